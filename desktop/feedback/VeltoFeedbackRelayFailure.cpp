/*
 * Chooses the sentence shown for a failure: fixed for `cancelled`, stored otherwise.
 */
#include "desktop/feedback/VeltoFeedbackRelayFailure.hpp"

namespace velto {

std::string VeltoFeedbackRelayFailure::userMessage() const {
    return kind == Kind::cancelled ? std::string(VeltoFeedbackRelayText::cancelled) : text;
}

} // namespace velto

/*
 * Turns a recovery failure into a sentence, drawing on the one field that its code gives meaning
 * to, if any.
 */
#include "desktop/documents/VeltoEditRecoveryError.hpp"

namespace velto {

std::string VeltoEditRecoveryError::description() const {
    switch (code) {
    case Code::corruptFrame: return "recovery transaction " + std::to_string(sequence) + " is damaged";
    case Code::limit: return text;
    case Code::io: return "recovery storage failed (POSIX " + std::to_string(errorNumber) + ")";
    case Code::invalidBase: return "the saved file is not a regular recoverable file";
    case Code::invalidHeader: return "the recovery header is damaged or incompatible";
    case Code::locked: return "another Velto window owns this recovery file";
    }
    // Reached only if the code holds a value outside the enumeration; the switch has no default.
    return {};
}

} // namespace velto

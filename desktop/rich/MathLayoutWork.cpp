/*
 * Charges each layout visit to the guard and latches the first refusal, so later visits fail
 * without asking it.
 */
#include "desktop/rich/MathLayoutWork.hpp"

namespace velto {

bool MathLayoutWork::visit(int64_t bytes) {
    if (stopped_) return false;
    ++visits_;
    if (visits_ % guardInterval == 0 && guardState_.shouldStop()) {
        stopped_ = true;
        return false;
    }
    if (bytes >= 0 && guardState_.reserveScratch(bytes)) return true;
    stopped_ = true;
    return false;
}

} // namespace velto

/*
 * Places one external change and at most one local change, both given in baseline offsets, in a
 * combined text. Range checks come first, then the case without a local change. After that the
 * order of the two decides: the later change is shifted by the size change of the earlier one.
 */
#include "editor/liveedit/EditorLiveIntegration.hpp"

#include "editor/liveedit/LiveEditArithmetic.hpp"

namespace velto::EditorLiveEdits {

std::expected<EditorLiveIntegrationPlan, EditorLiveIntegrationError>
integrate(const EditorLiveExternalChange& external, const std::optional<EditorLiveLocalChange>& local) {
    using LiveEditArithmetic::moved;
    using LiveEditArithmetic::sum;
    const auto overflow = std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
    const uint64_t eL = external.baseRange.lowerBound;
    const uint64_t eU = external.baseRange.upperBound;
    const uint64_t eN = external.replacementByteCount;
    const auto changedEnd = sum(eL, eN);
    if (eL > eU || !changedEnd) return overflow;
    if (!local) return EditorLiveIntegrationPlan(std::nullopt, external.baseRange, {eL, *changedEnd});

    const uint64_t bL = local->baseRange.lowerBound;
    const uint64_t bU = local->baseRange.upperBound;
    // Equal insertion points have no order of their own. This test must precede the next one,
    // since bL >= eU also holds here and would put the external bytes first.
    if (eL == eU && bL == bU && eL == bL) return std::unexpected(EditorLiveIntegrationError::overlap);

    // External [10, 14) with 6 new bytes moves a local base range [20, 22) by 2 to [22, 24).
    if (bL >= eU) {
        const auto dE = LiveEditArithmetic::sizeChange(eN, eU - eL);
        const auto lower = dE ? moved(bL, *dE) : std::nullopt;
        const auto upper = dE ? moved(bU, *dE) : std::nullopt;
        const auto currentEnd = lower ? sum(*lower, local->currentRange.count()) : std::nullopt;
        if (!upper || !currentEnd) return overflow;
        return EditorLiveIntegrationPlan(EditorLiveLocalChange{{*lower, *upper}, {*lower, *currentEnd}},
                                         external.baseRange, {eL, *changedEnd});
    }
    // If the local change added 3 bytes, external [10, 14) stands at [13, 17) in the open
    // document.
    if (bU <= eL) {
        const int64_t dL = local->delta();
        const auto lower = moved(eL, dL);
        const auto upper = moved(eU, dL);
        const auto end = lower ? sum(*lower, eN) : std::nullopt;
        if (!upper || !end) return overflow;
        return EditorLiveIntegrationPlan(local, {*lower, *upper}, {*lower, *end});
    }
    return std::unexpected(EditorLiveIntegrationError::overlap);
}

} // namespace velto::EditorLiveEdits

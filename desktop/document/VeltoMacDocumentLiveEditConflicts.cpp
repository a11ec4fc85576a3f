#include "desktop/document/VeltoMacDocument.hpp"

#include <limits>

namespace velto {

namespace {

int64_t cappedSigned(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

} // namespace

void VeltoMacDocument::resolveLiveEditConflict(int64_t index, VeltoMacLiveEditConflictAction action) {
    if (index < 0 || static_cast<uint64_t>(index) >= liveEditConflicts_.size()) return;
    const auto position = liveEditConflicts_.begin() + static_cast<std::ptrdiff_t>(index);
    switch (action) {
    case VeltoMacLiveEditConflictAction::keepMine:
        // The local bytes stay, still a local change against the baseline.
        liveEditConflicts_.erase(position);
        liveEditConflictsDidChange();
        return;
    case VeltoMacLiveEditConflictAction::editMerge: {
        if (!canvas_) return;
        const ByteRange range = position->range;
        canvas_->setAccessibilitySelectedTextRange({cappedSigned(range.lowerBound), cappedSigned(range.count())});
        canvas_->setFocus(Qt::OtherFocusReason);
        canvas_->setToolTip(QStringLiteral("Edit the selected region, then choose Keep Mine to mark it resolved or "
                                           "Use Disk to discard it."));
        return;
    }
    case VeltoMacLiveEditConflictAction::useDisk: {
        const std::optional<std::string> path = documentPath();
        const bool diskStillFits = editPath_ && liveEditBaseline_ && path && savedExternalDiskState_ &&
                                   savedExternalDiskState_->kind() == VeltoExternalDiskState::Kind::file &&
                                   VeltoExternalDiskState::inspect(*path) == *savedExternalDiskState_;
        if (!diskStillFits) {
            liveEditCalls_.push_back("showLiveEditPausedFeedback:Disk changed again — review the newest version first");
            return;
        }
        // Rebuilding from the baseline and adopting the result belong to the
        // live-edit flow.
        liveEditCalls_.push_back("useDisk:" + std::to_string(index));
        return;
    }
    }
}

void VeltoMacDocument::liveEditConflictsDidChange() {
    if (canvas_) canvas_->setLiveEditConflicts(liveEditConflicts_, false);
    refreshTooltip();
    refreshWindowTitles();
    if (environment_.updateMainMenu) environment_.updateMainMenu();
}

} // namespace velto

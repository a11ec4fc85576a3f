#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QPointer>

#include <algorithm>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "editor/presentation/EditorConcealment.hpp"

namespace velto {

// Edit refresh, checkpoint reconciling and live-edit adoption.

namespace {

bool contains(ByteRange outer, ByteRange inner) {
    return inner.lowerBound >= outer.lowerBound && inner.upperBound <= outer.upperBound;
}

} // namespace

// Whether the construct being typed is finished, so its markup may conceal.
bool VeltoMacCanvasView::typedConstructIsFinished() const {
    const auto& inputting = editPath_->inputting();
    if (!inputting) return false;
    const MarkdownSource& source = *editPath_->source();
    const uint64_t caret = editPath_->selection().focus;

    const EditorConcealment::RoleMasks masks = EditorConcealment::roleMasks(concealTable_);
    std::vector<const SyntaxSpan*> concealed;
    for (const SyntaxSpan& span : spans_)
        if (span.role && EditorConcealment::hides(masks, span.kind.category(), *span.role)) concealed.push_back(&span);

    const auto prefix = EditorTypingCommands::prefix(caret, source);
    if (prefix.listMarker && contains(*inputting, *prefix.listMarker)) {
        const ByteRange marker = *prefix.listMarker;
        const auto bytes = source.readBytes(marker);
        if (!bytes.empty() && (bytes.back() == 0x20 || bytes.back() == 0x09)) {
            const bool parsed = std::any_of(spans_.begin(), spans_.end(), [&](const SyntaxSpan& span) {
                return span.role == MarkdownTokenRole::listMarker && span.range.lowerBound == marker.lowerBound &&
                       span.range.upperBound <= marker.upperBound;
            });
            if (parsed) return true;
        }
    }

    return std::any_of(spans_.begin(), spans_.end(), [&](const SyntaxSpan& span) {
        if (span.role || !contains(*inputting, span.range) || span.range.upperBound >= caret) return false;
        return std::any_of(concealed.begin(), concealed.end(),
                           [&](const SyntaxSpan* markup) { return contains(span.range, markup->range); });
    });
}

void VeltoMacCanvasView::refreshAfterEdit() {
    isSettling_ = true;
    // A document without footnotes keeps its empty catalog through an edit
    // that writes no footnote marker.
    if (editPath_) footnoteIndex_->finishWithoutMarkers(*editPath_->source(), footnoteDiscoveryUpperBound());
    // The blocks the edit left alone keep their laid-out lines.
    layoutReuse_->enabled = true;
    reparseBand(std::nullopt, visibleTopAnchor());
    scheduleFootnoteDiscovery(discoveryRetryDelay);
    if (editPath_ && typedConstructIsFinished()) {
        editPath_->endInputting();
        reparseBand(std::nullopt, visibleTopAnchor());
    }
    layoutReuse_->enabled = false;
    scheduleCheckpointReconcile();
    auto* scrollView = enclosingScrollView();
    if (scrollView) scrollView->layoutSubtreeIfNeeded();
    settleViewportAroundCaret();
    if (scrollView) scrollView->layoutSubtreeIfNeeded();
    rerunFindAfterChange();
    refreshTokenEstimate();
    if (bytesDidChange) bytesDidChange();
    restartCaretBlink();
    isSettling_ = false;
    accessibilitySelectionDidChange();
}

void VeltoMacCanvasView::selectionDidChange() {
    isSettling_ = true;
    settleViewportAroundCaret();
    refreshConstructControl();
    refreshFormatBar();
    updateFormatBarInset();
    restartCaretBlink();
    isSettling_ = false;
}

void VeltoMacCanvasView::scheduleCheckpointReconcile() {
    if (!reconcileTimer_)
        reconcileTimer_ = std::make_unique<OneShotTimer>(environment_.scheduler, [canvas = QPointer(this)] {
            if (canvas) canvas->reconcileCheckpoints();
        });
    reconcileTimer_->cancel();
    reconcileTimer_->arm(reconcileDelay);
}

void VeltoMacCanvasView::reconcileCheckpoints() {
    if (reconcileTimer_) reconcileTimer_->cancel();
    if (!editPath_) return;
    if (!checkpoints_->reconcile(*editPath_->source(), *engine_, CheckpointStore::reconcileBudgetBytes))
        scheduleCheckpointReconcile(); // suspects remain
}

void VeltoMacCanvasView::adoptLiveEditPath(std::shared_ptr<EditorEditPath> path, std::optional<ByteRange> changedRange,
                                           const EditorLiveIntegrationPlan* integration,
                                           uint64_t replacementByteCount,
                                           std::optional<std::vector<ByteRange>> changedRanges) {
    // 1. The anchor that keeps the text on screen in place.
    std::optional<VisibleTopAnchor> anchor;
    liveEditViewportAnchorForTesting.reset();
    if (integration != nullptr || !changedRange) {
        anchor = visibleTopAnchor();
        if (anchor && integration != nullptr) {
            const uint64_t before = anchor->offset;
            if (auto moved = integration->transform(before, replacementByteCount)) {
                anchor->offset = *moved;
                liveEditViewportAnchorForTesting = LiveEditAnchor{before, *moved};
            } else {
                anchor.reset();
            }
        } else if (anchor) {
            liveEditViewportAnchorForTesting = LiveEditAnchor{anchor->offset, anchor->offset};
        }
    }

    // 2-6. The new path and the parse state that cannot survive the swap.
    editPath_ = std::move(path);
    composition_ = editPath_ ? std::make_unique<EditorComposition>(editPath_) : nullptr;
    if (textCheckingBridge_)
        textCheckingBridge_->discardResults();
    else
        textCheckingBridge_ = std::make_shared<VeltoMacTextCheckingBridge>(this, *environment_.defaults);
    checkpoints_ = std::make_shared<CheckpointStore>(environment_.clock);
    structure_ = std::make_shared<StructuralIndex>(environment_.clock);
    tableColumns_ = std::make_shared<TableMeasurement>(524288);
    if (referenceDiscoveryTimer_) referenceDiscoveryTimer_->cancel();
    referenceDiscoveryDemand_.clear();
    referenceIndex_ = std::make_shared<ReferenceDefinitionIndex>();
    // The footnote index and return anchor hold the old document's offsets.
    footnoteDiscoveryTimer_->cancel();
    footnoteIndex_ = std::make_shared<FootnoteIndex>();
    footnoteReturnAnchor_->reset();
    // Every wide table scrolls back to its start.
    tableScrollStates_.clear();
    tableFramesByRange_.clear();

    // 7. Registered with the new path's registry in the fixed order.
    registeredRegistry_.reset();
    registerCaches();

    // 8. Discovery starts again.
    scheduleFootnoteDiscovery(0);
    startReferenceDiscovery();

    // 9-11. The band around the anchor, and how far the anchor's line moved on screen.
    reparseBand(std::nullopt, anchor);
    auto* scrollView = enclosingScrollView();
    if (scrollView) scrollView->layoutSubtreeIfNeeded();
    liveEditViewportScreenErrorForTesting.reset();
    if (anchor && scrollView) {
        if (const EditorDisplayLine* line = anchorLine(anchor->offset))
            liveEditViewportScreenErrorForTesting =
                static_cast<double>(line->y) / 65536.0 + topMargin() - scrollView->clipOriginY() - anchor->y;
    }

    // 12-14.
    rerunFindAfterChange();
    refreshConstructControl();
    refreshFormatBar();
    updateFormatBarInset();
    updateCaretOverlay(false);
    if (bytesDidChange) bytesDidChange();
    if (changedRanges && !changedRanges->empty())
        showLiveEditFeedback(*changedRanges);
    else if (changedRange)
        showLiveEditFeedback(*changedRange);
}

} // namespace velto

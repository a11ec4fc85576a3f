#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "editor/presentation/EditorConcealment.hpp"

namespace velto {

// Edit refresh, checkpoint reconciling and live-edit adoption.

namespace {

bool contains(ByteRange outer, ByteRange inner) {
    return inner.lowerBound >= outer.lowerBound && inner.upperBound <= outer.upperBound;
}

using Spans = std::vector<std::pair<double, double>>;

// The parts of two sorted lists of disjoint spans that both hold.
Spans intersection(const Spans& a, const Spans& b) {
    Spans both;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const double low = std::max(a[i].first, b[j].first);
        const double high = std::min(a[i].second, b[j].second);
        if (low < high) both.emplace_back(low, high);
        if (a[i].second < b[j].second)
            ++i;
        else
            ++j;
    }
    return both;
}

// The y spans, in layout units, of the blocks a layout copied to where they
// stood before, joined across the gap between two such blocks that followed
// each other when no line or table of either layout meets the gap: nothing
// there draws differently.
std::vector<std::pair<int64_t, int64_t>> unmovedBlocks(std::span<const EditorLayoutReuse::Copy> copies,
                                                       const EditorLayoutResult& before,
                                                       const EditorLayoutResult& after) {
    struct Gap {
        int64_t top = 0;
        int64_t bottom = 0;
        bool clean = true;
    };
    std::vector<std::pair<int64_t, int64_t>> kept;
    std::vector<Gap> gaps; // gaps[i] lies after kept[i], before kept[i + 1]
    for (std::size_t at = 0; at < copies.size(); ++at) {
        const auto& copy = copies[at];
        if (copy.from != copy.to) continue;
        const bool follows = at > 0 && copies[at - 1].from == copies[at - 1].to && !kept.empty();
        if (!kept.empty()) gaps.push_back({kept.back().second, copy.to, follows});
        kept.emplace_back(copy.to, saturatingAdd(copy.to, copy.advance));
    }
    if (kept.empty()) return kept;
    // Above the first and below the last such block too, when nothing is laid out there.
    gaps.insert(gaps.begin(), {INT64_MIN, kept.front().first, true});
    gaps.push_back({kept.back().second, INT64_MAX, true});
    const auto meet = [&](int64_t top, int64_t bottom) {
        auto gap = std::partition_point(gaps.begin(), gaps.end(), [&](const Gap& g) { return g.bottom <= top; });
        for (; gap != gaps.end() && gap->top < bottom; ++gap) gap->clean = false;
    };
    for (const EditorLayoutResult* layout : {&before, &after}) {
        // A blank line between blocks draws nothing.
        for (const auto& line : layout->lines)
            if (!line.sourceRange.isEmpty() || !line.blockRange.isEmpty())
                meet(line.y, saturatingAdd(line.y, line.height));
        for (const auto& table : layout->tables) meet(table.y, saturatingAdd(table.y, table.height));
    }
    if (gaps.front().clean) kept.front().first = INT64_MIN / 2;
    if (gaps.back().clean) kept.back().second = INT64_MAX / 2;
    gaps.erase(gaps.begin());
    std::vector<std::pair<int64_t, int64_t>> joined;
    for (std::size_t at = 0; at < kept.size(); ++at) {
        if (at > 0 && gaps[at - 1].clean)
            joined.back().second = kept[at].second;
        else
            joined.push_back(kept[at]);
    }
    return joined;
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
    beginEditRepaint();
    // A document without footnotes keeps its empty catalog through an edit
    // that writes no footnote marker.
    if (editPath_) footnoteIndex_->finishWithoutMarkers(*editPath_->source(), footnoteDiscoveryUpperBound());
    // The blocks the edit left alone keep their laid-out lines.
    layoutReuse_->enabled = true;
    // The parse does not read the typed range, only concealment and layout
    // do: a construct the edit finished ends its typing before the one
    // layout, which then conceals its markup.
    const std::optional<VisibleTopAnchor> anchor = visibleTopAnchor();
    if (const std::optional<ByteRange> covered = parseBand(std::nullopt)) {
        if (typedConstructIsFinished()) editPath_->endInputting();
        layoutBand(*covered, anchor);
    }
    scheduleFootnoteDiscovery(discoveryRetryDelay);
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
    flushEditRepaint();
    isSettling_ = false;
    accessibilitySelectionDidChange();
}

// ---- Repaint after an edit ----
// Blocks the layout copied unchanged and left where they stood draw as
// before; so does the gap between two of them. Every other part of the
// view is repainted, widened by what a block draws beyond its lines
// (surfaces, quote bars, rules). Modes without copied blocks, find
// highlights, selection ranges, tables scrolled sideways and a page scale
// repaint everything.

void VeltoMacCanvasView::beginEditRepaint() {
    // A refresh inside a refresh adds to the outer one's repaint.
    if (editRepaint_.depth++ > 0) return;
    editRepaint_.kept.reset();
    // Sideways offsets are kept by block range, which an edit before the
    // block moves.
    const bool scrolledSideways =
        std::ranges::any_of(tableScrollStates_, [](const TableScrollState& state) { return state.offset != 0; });
    editRepaint_.everything = mode_ != Mode::rendered || !editPath_ || !editPath_->selection().isCaret() ||
                              paintedRangeSelection_ || findIsShowing() || pageScale_ != 1 || scrolledSideways;
}

void VeltoMacCanvasView::noteLayoutChange(const std::optional<EditorLayoutResult>& previous) {
    if (editRepaint_.depth == 0) {
        update();
        return;
    }
    if (editRepaint_.everything) return;
    if (!previous || !layoutResult_ || pageScale_ != 1 || mode_ != Mode::rendered || !layoutReuse_->enabled) {
        editRepaint_.everything = true;
        return;
    }
    const double top = topMargin();
    Spans kept;
    for (const auto& [from, to] : unmovedBlocks(layoutReuse_->copies(), *previous, *layoutResult_))
        kept.emplace_back(top + CanvasFixedPoint::points(from), top + CanvasFixedPoint::points(to));
    editRepaint_.kept = editRepaint_.kept ? intersection(*editRepaint_.kept, kept) : std::move(kept);
    const EditorLayoutResult* layouts[] = {&*previous, &*layoutResult_};
    for (const EditorLayoutResult* layout : layouts) {
        const auto meet = [&](int64_t y, int64_t height) {
            const double a = top + CanvasFixedPoint::points(y);
            const double b = top + CanvasFixedPoint::points(saturatingAdd(y, height));
            auto& drawn = editRepaint_.drawn;
            drawn = drawn ? std::pair{std::min(drawn->first, a), std::max(drawn->second, b)} : std::pair{a, b};
        };
        for (const auto& line : layout->lines) meet(line.y, line.height);
        for (const auto& table : layout->tables) meet(table.y, table.height);
    }
}

void VeltoMacCanvasView::flushEditRepaint() {
    if (editRepaint_.depth == 0 || --editRepaint_.depth > 0) return;
    const EditRepaint repaint = std::exchange(editRepaint_, {});
    if (repaint.everything || !repaint.kept) {
        update();
        return;
    }
    const VeltoThemeDefinition theme = themeDefinition();
    const VeltoRhythm& rhythm = theme.rhythm;
    const double reach = std::max({rhythm.codeSurfacePadding, rhythm.headingRuleOffset + 1.0,
                                   CanvasFixedPoint::points(EditorLayout::quotePadding(metrics(), rhythm))}) +
                         2.0;
    // Below the last line and above the first nothing but the background
    // draws, before the edit or after it: the typed line at the end of a
    // document repaints alone, not the empty view under it.
    const double clip = clipOriginY();
    const double low = repaint.drawn ? std::max(clip, repaint.drawn->first - reach) : clip;
    const double bottom = repaint.drawn ? std::min(clip + height(), repaint.drawn->second + reach) : clip + height();
    const auto repaintSpan = [&](double from, double to) {
        const double a = std::max(from - reach, low) - clip;
        const double b = std::min(to + reach, bottom) - clip;
        if (a < b) {
            const int y = static_cast<int>(std::floor(a));
            update(QRect(0, y, width(), static_cast<int>(std::ceil(b)) - y));
        }
    };
    double y = low;
    for (const auto& [from, to] : *repaint.kept) {
        if (to <= y) continue;
        if (from >= bottom) break;
        if (from > y) repaintSpan(y, from);
        y = std::max(y, to);
    }
    if (y < bottom) repaintSpan(y, bottom);
}

void VeltoMacCanvasView::relayoutAfterDiscovery() {
    beginEditRepaint();
    const bool reusing = std::exchange(layoutReuse_->enabled, true);
    reparseAndLayout();
    layoutReuse_->enabled = reusing;
    flushEditRepaint();
}

void VeltoMacCanvasView::selectionDidChange() {
    isSettling_ = true;
    settleViewportAroundCaret();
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

/*
 * Decides which bytes of the document are parsed and laid out, and installs the result. band picks
 * a range around an offset or the visible area, parseBand parses it and rebuilds the state derived
 * from its spans, layoutBand turns the covered range into lines, and applyLayout publishes them
 * and updates what depends on them. parseBand must come before layoutBand, which reads the spans
 * and run table it leaves behind. Relayout without a text change can reuse that state through
 * relayoutCurrentBand.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "editor/commands/features/ListPresentation.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "editor/presentation/SyntaxHighlightSourceColorLimits.hpp"

namespace velto {

namespace {
// Compares with the room left before adding, so a large overscan cannot wrap round and put the
// band's end before its start.
uint64_t saturatingSum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

bool holdsOpenTable(const ParserState& state) {
    return state.openLeaf && state.openLeaf->category == MarkdownKindCategory::table;
}
} // namespace

// With a centre, the band is overscan bytes to either side: centre 10000 and overscan 4096 give
// 5904 to 14096, cut to the source. Without one, it follows the visible lines, or an estimate
// where no lines are laid out.
ByteRange VeltoMacCanvasView::band(std::optional<uint64_t> centre, uint64_t overscan) const {
    const uint64_t count = editPath_ ? editPath_->source()->byteCount() : 0;
    uint64_t start = 0;
    uint64_t end = 0;
    if (centre) {
        start = *centre <= overscan ? 0 : *centre - overscan;
        end = saturatingSum(*centre, overscan);
    } else {
        const bool nothingLaidOut = !layoutResult_ || layoutResult_->lines.empty() || count == 0;
        if (nothingLaidOut || isPreview()) {
            if (isPreview()) return {0, std::min(previewPrefixBytes(), count)};
            // With no lines to go by, a short stretch from the start is enough to begin with.
            return {0, std::min<uint64_t>(count, 4096)};
        }
        const QRectF visible = visibleRect();
        // A view without height shows no lines to choose from, so the whole source is taken. The
        // negated test also catches NaN.
        if (!(visible.height() > 0)) return {0, count};
        // Lines count their y from below the top margin, so the margin comes off before the two
        // are compared.
        const int64_t topY = CanvasFixedPoint::int64Units(visible.top() - topMargin());
        const int64_t bottomY = CanvasFixedPoint::int64Units(visible.bottom() - topMargin());
        const auto& lines = layoutResult_->lines;
        const auto& last = lines.back();
        if (lines.front().y <= topY && topY <= saturatingAdd(last.y, last.height)) {
            // In line order: table cells share rows, so y is not monotonic.
            for (const auto& line : lines)
                if (line.y <= topY) start = line.sourceRange.lowerBound;
            const auto atOrBelow = std::find_if(lines.begin(), lines.end(),
                                                [&](const EditorDisplayLine& line) { return line.y >= bottomY; });
            end = atOrBelow == lines.end() ? last.sourceRange.upperBound : atOrBelow->sourceRange.upperBound;
        } else {
            // The visible area lies outside the laid-out lines, as after a long jump, so both ends
            // are estimated from heights. The end is held at or after the start in case the
            // estimates cross.
            start = std::min(estimatedOffset(topY), count);
            end = std::min(std::max(start, estimatedOffset(bottomY)), count);
        }
        start = start <= overscan ? 0 : start - overscan;
        end = saturatingSum(end, overscan);
    }
    end = std::min(end, count);
    if (start < end) return {start, end};
    // An empty or inverted range falls back to the whole source. With 100 bytes, centre 5000 and
    // overscan 1000 the start is 4000 but the end is cut to 100, so the result is 0 to 100.
    return {0, count};
}

// Turns a layout y into a byte offset through the recorded heights. On a scaled page y is first
// stretched back: at scale 0.5, 1000 stands for 2000.
uint64_t VeltoMacCanvasView::estimatedOffset(int64_t layoutY) const {
    int64_t y = layoutY;
    if (pageScale_ > 0 && pageScale_ < 1) {
        y = CanvasFixedPoint::saturating<int64_t>(std::round(static_cast<double>(y) / pageScale_));
    }
    // measurer() is not const, hence the cast in this const method.
    auto& self = const_cast<VeltoMacCanvasView&>(*this);
    return heights_.estimatedOffset(y, self.measurer().lineHeight(EditorTextStyle::body));
}

// Parses and lays out in one go; without a document parseBand returns nothing and the old layout
// stays.
void VeltoMacCanvasView::reparseBand(std::optional<uint64_t> centre, std::optional<VisibleTopAnchor> anchor) {
    if (const std::optional<ByteRange> covered = parseBand(centre)) layoutBand(*covered, anchor);
}

// Returns the range to lay out, which may start before the band and end after it. All span-based
// state is replaced here, so layoutBand should follow before lines and spans are used together.
std::optional<ByteRange> VeltoMacCanvasView::parseBand(std::optional<uint64_t> centre) {
    if (!editPath_) return std::nullopt;
    const auto& source = *editPath_->source();
    // resizeEvent compares with this width to tell whether the text must be wrapped again.
    laidOutWidth_ = width();
    ByteRange range = band(centre);

    // An entry prepared for exactly this start saves the seek through the checkpoints.
    ParseContext entry;
    if (preparedSeekEntry_ && preparedSeekEntry_->offset == range.lowerBound)
        entry = preparedSeekEntry_->entry;
    else
        entry = checkpoints_->entryForBoundedSeek(range.lowerBound, source, *engine_, seekSliceBytes, structure_.get(),
                                                  std::nullopt);
    // Dropped whether it matched or not, so it cannot serve a later parse.
    preparedSeekEntry_.reset();
    // A table is parsed whole, so that its columns are measured over every
    // row wherever the band starts or ends: the entry moves back before a
    // table open at it, and the band grows past a table still open at its end.
    while (holdsOpenTable(entry.entryState) && entry.entryOffset > 0) {
        const uint64_t consumed = entry.entryState.openLeaf->consumedBytes;
        // Steps back by what the table has consumed, at least one byte and at most to the start:
        // from 500, 120 consumed bytes give 380, none give 499, and 700 give 0. The loop condition
        // keeps the clamp's upper bound above zero.
        const uint64_t before = entry.entryOffset - std::clamp<uint64_t>(consumed, 1, entry.entryOffset);
        entry = checkpoints_->entryForBoundedSeek(before, source, *engine_, seekSliceBytes, structure_.get(),
                                                  std::nullopt);
    }
    currentParseContext_ = entry;

    ParsedWindow parsed = engine_->parse(source, range, currentParseContext_, checkpoints_.get());
    const uint64_t count = source.byteCount();
    while (holdsOpenTable(parsed.endingState) && parsed.scannedRange.upperBound < count) {
        const uint64_t reached = parsed.scannedRange.upperBound;
        // Grows by the band's present length, so long tables need few rounds: a band of 0 to 4096
        // that was scanned to its end becomes 8192, then 16384.
        range.upperBound = std::min(count, saturatingSum(reached, range.count()));
        ParsedWindow longer = engine_->parse(source, range, currentParseContext_, checkpoints_.get());
        // A parse that gets no further would repeat for ever, so the previous result is kept.
        if (longer.scannedRange.upperBound <= reached) break;
        parsed = std::move(longer);
    }
    lastParseBandStart_ = range.lowerBound;
    lastParseResumeOffset_ = parsed.scannedRange.lowerBound;
    ++parseCount_;

    if (discoveriesAwaitBand_) startDiscoveriesFromBand(parsed, range);
    spans_ = parsed.spans;
    styledRuns_.reset();
    spansInStartOrder_.reset();
    collectReferenceDemand(spans_);
    tableParseBoundary_ = TableParseBoundary(parsed);
    // References and footnotes are resolved with what is known now; the catalogue is passed as
    // null while there is none.
    runTable_ = EditorInlineRunTable(spans_, &source, footnoteIndex_->catalog() ? &*footnoteIndex_->catalog() : nullptr,
                                     referenceIndex_.get(), parsed.scannedRange);
    codeColors_ = SyntaxHighlightColorTable(spans_, source);
    if (mode_ == Mode::sourceCode)
        sourceCodeColors_ = SyntaxHighlightSourceColorPlan(parsed, parsed.scannedRange, codeColors_,
                                                           SyntaxHighlightSourceColorLimits::screen(),
                                                           source.generation(), [] { return false; });
    else
        sourceCodeColors_ = {};

    // Notices from the parse and from both colour tables are presented together, so that one
    // source does not replace another's.
    std::vector<VeltoLimitNotice> notices = parsed.limitNotices;
    notices.insert(notices.end(), codeColors_.limitNotices().begin(), codeColors_.limitNotices().end());
    notices.insert(notices.end(), sourceCodeColors_.limitNotices().begin(), sourceCodeColors_.limitNotices().end());
    presentLimitNotices(std::move(notices));

    // Metadata is read again only when the band starts at offset 0; bands further down keep the
    // last known values.
    if (range.lowerBound == 0) {
        auto metadata = frontMatterScanner_.metadata(source, *engine_);
        auto title = [](const std::optional<FrontMatterMetadata>& data) {
            return data ? data->value("title") : std::nullopt;
        };
        const bool titleChanged = title(frontMatter_) != title(metadata);
        frontMatter_ = std::move(metadata);
        // The new metadata is stored before the callback runs, and a change that leaves the title
        // alone is not announced.
        if (titleChanged && onFrontMatterChange) onFrontMatterChange(frontMatter_);
    }

    ByteRange covered = parsed.scannedRange;
    if (parsed.scannedRange.lowerBound < range.lowerBound) {
        // The parse resumed at an earlier entry: lay out from the top-level
        // block holding the band start.
        uint64_t start = parsed.scannedRange.lowerBound;
        // There is no break, so the last matching block in the list sets the start.
        for (const auto& span : spans_)
            if (!span.role && span.depth == 0 && span.range.lowerBound <= range.lowerBound)
                start = span.range.lowerBound;
        covered = {std::min(start, parsed.scannedRange.upperBound), parsed.scannedRange.upperBound};
    }
    parsedCovered_ = covered;
    return covered;
}

// Needs the state parseBand left for this range. Preview pages are handled by layoutPreviewPage,
// and a true result from it ends the work here.
void VeltoMacCanvasView::layoutBand(ByteRange covered, std::optional<VisibleTopAnchor> anchor) {
    if (!editPath_ || layoutPreviewPage(covered, anchor)) return;
    const auto& source = *editPath_->source();
    const VeltoRhythm rhythm = appearance_.themeSnapshot().definition.rhythm;
    // The column is the width less both side margins, between the minimum and the theme's maximum:
    // width 900, margins 40 and maximum 700 give 700, while width 600 gives 520 if the minimum
    // allows.
    columnWidth_ = std::max(minimumColumnWidth,
                            std::min(rhythm.maximumColumnWidth, width() - 2 * rhythm.pageSideMargin));
    // Only an edit's refresh copies blocks: any other layout may follow a
    // change the store does not see (an arrived image, another folder for
    // relative images), so it empties the store and keeps its own blocks
    // for the next edit.
    if (!layoutReuse_->enabled || layoutReuseDisabledForTesting) layoutReuse_->clear();
    EditorLayoutReuse* reuse = layoutReuse_.get();
    const EditorLayout engine(measurer(), CanvasFixedPoint::int32Units(columnWidth_), metrics(),
                              CanvasFixedPoint::int32Units(rhythm.indentStep), rhythm,
                              EditorLayoutOverflowPolicy::preserve, *tableColumns_, heights_);
    auto result = [&] {
        switch (mode_) {
        case Mode::sourceCode:
            activeEmptyListPlaceholder_.reset();
            return engine.literalLayout(source, covered);
        case Mode::rendered: {
            // Set before the layout call, which takes the placeholder as an argument; the other
            // modes clear it so that no old one remains.
            activeEmptyListPlaceholder_ =
                ListPresentation::emptyPlaceholder(editPath_->selection(), spans_, source, editPath_->inputting());
            const auto softBreaks = editPath_->authoredLineBreaks().offsets(covered);
            return engine.layout(source, spansStartingBefore(covered.upperBound), covered, &runTable_,
                                 editPath_->inputting(), activeEmptyListPlaceholder_, softBreaks, reuse);
        }
        case Mode::view:
            break;
        }
        // View mode arrives here and is laid out without composition, placeholder or soft breaks,
        // since these belong to editing.
        activeEmptyListPlaceholder_.reset();
        return engine.layout(source, spansStartingBefore(covered.upperBound), covered, &runTable_, std::nullopt,
                             std::nullopt, {}, reuse);
    }();
    // Source-code mode shows no list badges.
    auto badges = mode_ == Mode::sourceCode ? std::vector<ListBadge>{} : makeListBadges(result.listMarkers);
    // The badges are built above because this call moves the result away.
    applyLayout(std::move(result), std::move(badges), anchor);
}

// Installs a finished layout and then updates its dependants. Size and scroll position come before
// the caret, which is placed by the visible area.
void VeltoMacCanvasView::applyLayout(EditorLayoutResult result, std::vector<ListBadge> badges,
                                     std::optional<VisibleTopAnchor> anchor) {
    const double maximum = maximumPageHeightForTesting.value_or(maximumPageHeight);
    const double total = CanvasFixedPoint::points(result.totalHeightEstimate);
    if (maximum < total && total > 0) {
        // A page over the limit is scaled down by moving the band, not by shrinking lines. With a
        // limit of 1000 and a total of 4000 the scale is 0.25, so a band starting at 2000 moves up
        // by 1500 to 500.
        pageScale_ = maximum / total;
        const int64_t y0 = result.lines.empty() ? 0 : result.lines.front().y;
        const double moved = std::round(pageScale_ * static_cast<double>(y0)) - static_cast<double>(y0);
        result = result.shifted(CanvasFixedPoint::saturating<int64_t>(moved));
    } else {
        pageScale_ = 1;
    }
    tableFramesByRange_.clear();
    for (const auto& frame : result.tables) tableFramesByRange_[frame.blockRange] = frame;
    const std::optional<EditorLayoutResult> previous = std::exchange(layoutResult_, std::move(result));
    addWideCodeBlockFrames();
    // Part of the key of the cached caret rectangle, so raising it makes caretRect measure again
    // in the new layout.
    ++layoutCount_;
    refreshFormatBar();
    listBadges_ = std::move(badges);
    coveredRange_ = layoutResult_->coveredRange;
    resizeToLayout(*layoutResult_, anchor);
    updateCaretOverlay(false);
    layoutLiveEditConflictMarkers();
    if (textCheckingBridge_) textCheckingBridge_->applyPreferences(0.12);
    noteLayoutChange(previous);
    // The content may have moved under a resting pointer, so the cursor is chosen again.
    if (underMouse()) resetCursorRects();
    accessibilityLayoutDidChange();
}

void VeltoMacCanvasView::resizeToLayout(const EditorLayoutResult& result, std::optional<VisibleTopAnchor> anchor) {
    const double total = CanvasFixedPoint::points(result.totalHeightEstimate);
    const double height = total * pageScale_ + 2 * topMargin() + revealBottomPadding_;
    // Differences of up to half a point leave the frame alone, but the anchor is restored either
    // way.
    if (std::abs(frameHeight_ - height) > 0.5) setFrameHeight(std::max(minimumFrameHeight, height));
    restoreVisibleTopAnchor(anchor);
}

// Lays out the same range again from the spans already parsed, for changes that leave the text
// alone. Before the first layout there is no range and nothing happens.
void VeltoMacCanvasView::relayoutCurrentBand() {
    if (!coveredRange_) return;
    layoutBand(*coveredRange_, visibleTopAnchor());
}

void VeltoMacCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLimitFeedbackView();
    // Only a change in width wraps the text anew; a change in height can still bring the caret
    // into or out of view.
    if (std::abs(width() - laidOutWidth_) > 0.5)
        reparseBand(std::nullopt, visibleTopAnchor());
    else
        refreshCaretVisibility();
}

} // namespace velto

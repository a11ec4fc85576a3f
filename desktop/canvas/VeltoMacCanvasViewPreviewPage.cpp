#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>
#include <vector>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"

namespace velto {

// Preview pages: a preview drawn as one page of a known height lays out the
// top-level blocks down to that height and no further; and a preview's first
// band, which is its whole prefix, serves its discoveries' first windows.

namespace {

// Below the page, room for what a block draws above its first line (quote
// padding, code surfaces) and for a line's ink above its top.
constexpr double pageSlackPoints = 64;
constexpr double pageSlackBodyLines = 4;

int64_t laidOutBottom(const EditorLayoutResult& result) {
    int64_t bottom = 0;
    for (const EditorDisplayLine& line : result.lines) bottom = std::max(bottom, line.y + line.height);
    for (const EditorTableFrame& frame : result.tables) bottom = std::max(bottom, frame.y + frame.height);
    return bottom;
}

} // namespace

bool VeltoMacCanvasView::layoutPreviewPage(ByteRange covered, std::optional<VisibleTopAnchor> anchor) {
    if (!previewPageHeight_ || layingOutPreviewPage_ || !isPreview() || mode_ == Mode::sourceCode) return false;
    // A relayout of what the page laid out may grow again to what was parsed.
    ByteRange whole = covered;
    if (parsedCovered_ && parsedCovered_->lowerBound == covered.lowerBound &&
        covered.upperBound <= parsedCovered_->upperBound)
        whole = *parsedCovered_;
    std::vector<uint64_t> blockStarts;
    for (const SyntaxSpan& span : spans_)
        if (!span.role && span.depth == 0 && span.range.lowerBound > whole.lowerBound &&
            span.range.lowerBound < whole.upperBound)
            blockStarts.push_back(span.range.lowerBound);
    std::ranges::sort(blockStarts);

    const int32_t bodyLine = measurer().lineHeight(EditorTextStyle::body);
    const double slack = std::max(pageSlackPoints, pageSlackBodyLines * CanvasFixedPoint::points(bodyLine));
    const int64_t pageBottom = CanvasFixedPoint::int64Units(*previewPageHeight_ - topMargin() + slack);
    // Twice the estimate, so that one pass mostly suffices; twice as far again
    // while the laid-out blocks end above the page's bottom.
    uint64_t reach = std::max<uint64_t>(2 * heights_.estimatedOffset(pageBottom, bodyLine), 1024);
    layingOutPreviewPage_ = true;
    for (;;) {
        const uint64_t target = whole.lowerBound + std::min(reach, whole.count());
        const auto cut = std::ranges::lower_bound(blockStarts, target);
        const uint64_t end = cut == blockStarts.end() ? whole.upperBound : *cut;
        layoutBand({whole.lowerBound, end}, anchor);
        if (end >= whole.upperBound || !layoutResult_ || laidOutBottom(*layoutResult_) >= pageBottom) break;
        reach = reach > whole.count() / 2 ? whole.count() : 2 * reach;
    }
    layingOutPreviewPage_ = false;
    return true;
}

std::span<const SyntaxSpan> VeltoMacCanvasView::spansStartingBefore(uint64_t offset) const {
    // A layout to where the parse ended reads every span, empty ones there too.
    if (!parsedCovered_ || offset >= parsedCovered_->upperBound) return spans_;
    std::size_t count = spans_.size();
    while (count > 0 && spans_[count - 1].range.lowerBound >= offset) --count;
    return std::span<const SyntaxSpan>(spans_).first(count);
}

void VeltoMacCanvasView::startDiscoveriesFromBand(const ParsedWindow& parsed, ByteRange range) {
    discoveriesAwaitBand_ = false;
    const MarkdownSource& source = *editPath_->source();
    const ParseContext& entry = currentParseContext_;

    const uint64_t footnoteBound = footnoteDiscoveryUpperBound();
    const bool footnoteWindow = footnoteIndex_->nextWindow(source, footnoteBound, seekSliceBytes) == range &&
                                entry.entryOffset == footnoteIndex_->frontier() &&
                                entry.entryState == footnoteIndex_->frontierState();
    if (!footnoteWindow)
        startFootnoteDiscovery();
    else if (!footnoteIndex_->advance(source, parsed, footnoteBound))
        scheduleFootnoteDiscovery(0);

    // A first reference window at most as long as the engine's that ends
    // with the prefix: the band, whose definitions count up to the prefix.
    const uint64_t referenceBound = referenceDiscoveryUpperBound();
    const bool referenceWindow = range.lowerBound == referenceIndex_->frontier() &&
                                 referenceIndex_->frontierState() == entry.entryState &&
                                 entry.entryOffset == range.lowerBound && range.upperBound == referenceBound &&
                                 range.count() <= ContainerEngine::windowChunkBytes;
    if (!referenceWindow || !ReferenceDefinitionScanner().discover(source, parsed, referenceBound, *referenceIndex_))
        startReferenceDiscovery();
}

} // namespace velto

/*
 * Parses and lays out a Markdown source window by window and cuts the lines into pages drawn on a
 * target. paginate drives it: each window fills shared per-window tables, placeLines maps layout
 * positions to the page through an origin, and ensureRoom, beginPage and endPage open and close
 * pages. The cursor carries the position from one window to the next, and headings wait in a queue
 * until a line or window end reaches them. Cancellation and limits throw Stop, which paginate
 * turns into its error, so the helpers that can throw must run beneath it.
 */
#include "desktop/export/VeltoMacPDFPaginator.hpp"

#include <QPainter>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "editor/commands/features/ListPresentation.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "editor/presentation/EditorConcealment.hpp"
#include "editor/presentation/EditorHeightEstimate.hpp"
#include "editor/tables/TableMeasurement.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/indexes/FootnoteScanner.hpp"
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"
#include "markdown/parse/FeatureRegistry.hpp"

namespace velto {

namespace {

constexpr int32_t tableBucketQuantum = 8 * 65536;
constexpr std::size_t cancellationLineInterval = 128;

using CanvasFixedPoint::points;
using CanvasFixedPoint::unitsPerPoint;

// Thrown inside `paginate` only, which answers it as its error.
struct Stop {
    VeltoPDFExportError error;
};

// The first `count` grapheme clusters of `text`.
std::string firstClusters(const std::string& text, std::size_t count) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t clusters = 0;
    qsizetype end = 0;
    while (clusters < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return string.toStdString();
        end = next;
        ++clusters;
    }
    return string.left(end).toStdString();
}

} // namespace

// The initializers read the members `configuration_` and `richBlocks_`, not the moved-from
// parameters, so both must stay declared before the members built from them. The source and target
// are kept by reference and must outlive the paginator.
VeltoMacPDFPaginator::VeltoMacPDFPaginator(const MarkdownSource& source, VeltoPDFValidatedConfiguration configuration,
                                           VeltoPDFPageTarget& target, OutputSize outputSize,
                                           std::function<bool()> isCancelled,
                                           std::shared_ptr<const VeltoMacRichBlocks> richBlocks)
    : source_(source), configuration_(std::move(configuration)), target_(target), outputSize_(std::move(outputSize)),
      isCancelled_(std::move(isCancelled)), richBlocks_(std::move(richBlocks)),
      themeDefinition_(VeltoThemeCatalog::definition(configuration_.source.resolvedThemeName())),
      theme_(VeltoTheme::named(configuration_.source.resolvedThemeName(), 1.0, false)),
      metrics_(configuration_.source.resolvedThemeName(), themeDefinition_.appearance,
               themeDefinition_.rhythm.pdfBodyPointSize, 1.0, 1),
      measurer_(themeDefinition_, metrics_, configuration_.source.documentURL,
                configuration_.source.remoteImageAuthorization, richBlocks_),
      concealTable_(EditorFeatureBindings::concealedRoles(FeatureRegistry::registeredFeatures())),
      engine_(FeatureRegistry::registeredFeatures()) {
    // Lines reserve the heights of the renders the pages draw.
    measurer_.setRichBlockTarget(RichContentRenderMode::pdf);
}

// Without a cancellation test this does nothing.
void VeltoMacPDFPaginator::checkCancelled() const {
    if (isCancelled_ && isCancelled_()) throw Stop{VeltoPDFExportError::cancelled()};
}

std::expected<VeltoMacPDFPaginator::Result, VeltoPDFExportError> VeltoMacPDFPaginator::paginate() {
    try {
        paginateWindows();
        // A source that placed no line, such as an empty one, still gets one page with its
        // background and chrome.
        if (!reachedPageRangeEnd_ && !pageIsOpen_) beginPage();
        if (pageIsOpen_) endPage();
    } catch (const Stop& stop) {
        return std::unexpected(stop.error);
    }
    // With pages 5 to 6 chosen from a three-page document, all three are laid out but none is
    // emitted, so the count is still zero here.
    if (configuration_.source.pageRange && pageCount_ == 0)
        return std::unexpected(VeltoPDFExportError::invalidConfiguration(
            "the selected page range begins after the document's final page"));
    // Moves the headings out, which is one reason a paginator cannot be run twice.
    Result result{pageCount_, std::move(headings_), {}};
    // Without a page range, 2050 headings give 2048 destinations and a warning about 2.
    if (suppressedHeadings_ >= 1)
        result.warnings.push_back(std::to_string(suppressedHeadings_) + " heading destinations beyond the " +
                                  std::to_string(maximumHeadingDestinations) + " cap were not recorded.");
    return result;
}

void VeltoMacPDFPaginator::paginateWindows() {
    checkCancelled();
    const auto shouldContinue = [this] { return !(isCancelled_ && isCancelled_()); };
    // Footnotes and link references may be defined after their use, so both are gathered over the
    // whole source before the first window is laid out. A scan that stops early is taken as
    // cancelled.
    const auto catalog = FootnoteScanner().catalog(source_, engine_, std::nullopt, shouldContinue);
    if (!catalog) throw Stop{VeltoPDFExportError::cancelled()};
    ReferenceDefinitionIndex references;
    if (!ReferenceDefinitionScanner().discover({}, source_, engine_, references, nullptr, shouldContinue))
        throw Stop{VeltoPDFExportError::cancelled()};

    const uint64_t count = source_.byteCount();
    if (count == 0) return;
    const VeltoRhythm& rhythm = themeDefinition_.rhythm;
    // The conversion drops any fraction of a unit, so the layout width never exceeds the content
    // width.
    const auto contentWidth = static_cast<int32_t>(configuration_.contentRect.width() * unitsPerPoint);
    const auto indentWidth = static_cast<int32_t>(rhythm.pdfIndentStep * unitsPerPoint);
    ParseContext context = ParseContext::documentStart();
    // The layout position, in points, that falls on the top of the current page's content. With
    // origin 700, a line at 730 sits 30 points down the page.
    double origin = 0;
    while (!reachedPageRangeEnd_) {
        checkCancelled();
        // Each window starts where the last one stopped, and the context carries the parser's
        // ending state so that constructs open at the boundary continue.
        const uint64_t start = context.entryOffset;
        const ParsedWindow parsed =
            engine_.parse(source_, {start, std::min(count, start + ContainerEngine::windowChunkBytes)}, context);
        const ByteRange covered = parsed.scannedRange;
        // Queued before any line is placed, because recordHeadings takes headings from this queue
        // as lines reach them.
        for (const SyntaxSpan& span : parsed.spans)
            if (!span.role && span.kind.category() == MarkdownKindCategory::heading) pendingHeadings_.push_back(span.range);

        // Built before the hidden ranges, which it filters, and before the layout, which reads it.
        runTable_ = EditorInlineRunTable(parsed.spans, &source_, &*catalog, &references, covered);
        hiddenRanges_ =
            runTable_.preservingLiteralFallbacks(EditorConcealment::concealedRanges(parsed.spans, std::nullopt, concealTable_).concealed);
        TableMeasurement tables(tableBucketQuantum);
        EditorHeightEstimate heights;
        const EditorLayout layout(measurer_, contentWidth, metrics_, indentWidth, rhythm,
                                  EditorLayoutOverflowPolicy::fitPaginatedWidth, tables, heights);
        const EditorLayoutResult result = layout.layout(source_, parsed.spans, covered, &runTable_);
        codeColors_ = SyntaxHighlightColorTable(parsed.spans, source_);

        windowSpans_ = parsed.spans;
        windowBlocks_.clear();
        windowContainers_.clear();
        // The depths the layout indents spans by (a list item's nesting counts one step).
        const std::vector<uint16_t> visualDepths = ListPresentation::visualIndentDepths(windowSpans_, std::nullopt);
        for (std::size_t index = 0; index < windowSpans_.size(); ++index) {
            const SyntaxSpan& span = windowSpans_[index];
            if (span.role) continue;
            // When blocks share a range, the first one listed is kept; isRichBlock later looks a
            // line's block up here.
            windowBlocks_.try_emplace(span.range, span);
            const MarkdownKindCategory category = span.kind.category();
            if (category == MarkdownKindCategory::blockQuote || category == MarkdownKindCategory::callout)
                windowContainers_.push_back({span, visualDepths[index]});
        }
        windowTableFrames_.clear();
        for (const EditorTableFrame& frame : result.tables) windowTableFrames_[frame.blockRange] = frame;
        tableGridsDrawn_.clear();
        windowBadges_ = VeltoMacCanvasView::makeListBadges(result.listMarkers);
        // Bands are compared by layout position, which has no meaning across separate layouts.
        previousBand_.reset();

        // Puts the window's first line at the cursor. With the cursor at 300 and a first line at
        // 0, origin is -300, and a line at 20 lands at 320.
        if (!result.lines.empty()) origin = points(result.lines.front().y) - cursorY_;
        placeLines(result.lines, origin);
        // Records headings that ended in this window without a line having claimed them; they get
        // an empty name and the cursor's position.
        recordHeadings(covered.upperBound, std::nullopt);

        // The first test stops a window that made no progress, which would otherwise be parsed
        // again forever.
        if (covered.upperBound <= start || covered.upperBound >= count) break;
        context = ParseContext{covered.upperBound, parsed.endingState};
    }
}

// A line's place on the page is its layout position minus the origin, so each page break must also
// move the origin. Returns early once the page range is finished.
void VeltoMacPDFPaginator::placeLines(const std::vector<EditorDisplayLine>& lines, double& origin) {
    const double fullHeight = contentHeight();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const EditorDisplayLine& line = lines[index];
        if (index % cancellationLineInterval == 0) checkCancelled();
        const double lineY = points(line.y);
        const double lineHeight = points(line.height);

        const std::optional<Band> band = bandOf(line);
        // Decides once for each table row, at its first line, since later lines of the row have an
        // equal band.
        if (band && band != previousBand_) {
            const double bandTop = points(band->top);
            const double bandHeight = points(band->height);
            const double topOnPage = bandTop - origin;
            if (pageIsOpen_) {
                // Moves a row that fits a page but not the space left. With 700 points of content,
                // a row 40 high at 680 would end at 720, so it starts the next page. A row taller
                // than a page is left to break line by line, and one already at the top stays.
                if (bandHeight <= fullHeight && topOnPage > 0 && topOnPage + bandHeight > fullHeight) {
                    endPage();
                    // Uses the row's top instead of the line's, so the space above the row's first
                    // line is kept on the new page.
                    origin = bandTop;
                }
            } else if (topOnPage < 0) {
                // With no page open, the origin may sit at the first line, below its row's top. If
                // the row starts at 0 and the line at 6, moving the origin from 6 to 0 keeps those
                // 6 points.
                origin = bandTop;
            }
        }
        previousBand_ = band;

        if (lineHeight > fullHeight && isRichBlock(line)) {
            // A page with nothing above the cursor is reused, which avoids leaving a blank one
            // before the block.
            if (pageIsOpen_ && cursorY_ > 0) endPage();
            cursorY_ = 0;
            ensureRoom(fullHeight);
            if (reachedPageRangeEnd_) return;
            recordHeadings(line.sourceRange.upperBound, line);
            // A block 1400 points high on 700 points of content is drawn at 0.5.
            draw(line, fullHeight / lineHeight);
            // The page counts as full. The next line of this window lies a whole unscaled block
            // height below the origin, and a new window starts from this cursor, so both move to a
            // new page.
            cursorY_ = fullHeight;
            origin = lineY;
            continue;
        }
        double y = lineY - origin;
        // Requiring y above 0 leaves an overlong line where it is when it already starts the page;
        // breaking there would gain no room.
        if (pageIsOpen_ && y > 0 && y + lineHeight > fullHeight) {
            endPage();
            y = 0;
            origin = lineY;
        }
        // A line that begins above the origin is held at the content top.
        const double top = std::max(y, 0.0);
        cursorY_ = top;
        ensureRoom(lineHeight);
        if (reachedPageRangeEnd_) return;
        // Set again because opening a page in ensureRoom resets the cursor to zero, which would
        // lose a first line's offset within its table row.
        cursorY_ = top;
        // Must come before the cursor advances, as the destination is taken from the line's top.
        recordHeadings(line.sourceRange.upperBound, line);
        draw(line, 1.0);
        // Following lines in this window are placed by the origin; this sum matters for headings
        // at the window's end and for the start of the next window.
        cursorY_ += lineHeight;
    }
}

// Finds the row around a line from the rules, which are offsets from the table's top. With rules
// at 20 and 45, a line at offset 30 gives a band from 20 with height 25. A line exactly on a rule
// belongs to the row below.
std::optional<VeltoMacPDFPaginator::Band> VeltoMacPDFPaginator::bandOf(const EditorDisplayLine& line) const {
    const auto found = windowTableFrames_.find(line.blockRange);
    if (found == windowTableFrames_.end()) return std::nullopt;
    const EditorTableFrame& frame = found->second;
    const int64_t offset = line.y - frame.y;
    if (offset < 0 || offset >= frame.height) return std::nullopt;
    int64_t top = 0;
    int64_t bottom = frame.height;
    for (const int64_t rule : frame.rowRules) {
        if (rule <= offset) top = std::max(top, rule);
        else bottom = std::min(bottom, rule);
    }
    if (bottom <= top) return std::nullopt;
    return Band{frame.blockRange, frame.y + top, bottom - top};
}

// A cheap category test comes first, then detectKind decides. It dereferences `richBlocks_`, so a
// caller supplying its own must not pass null.
bool VeltoMacPDFPaginator::isRichBlock(const EditorDisplayLine& line) const {
    const auto found = windowBlocks_.find(line.blockRange);
    if (found == windowBlocks_.end()) return false;
    const MarkdownKindCategory category = found->second.kind.category();
    if (category != MarkdownKindCategory::mathBlock && category != MarkdownKindCategory::fencedCodeBlock &&
        category != MarkdownKindCategory::paragraph)
        return false;
    return richBlocks_->detectKind(found->second, windowSpans_, source_, configuration_.source.documentURL)
        .has_value();
}

// Takes headings from the front of the queue until one lies beyond the bound, so later ones wait
// behind it.
void VeltoMacPDFPaginator::recordHeadings(uint64_t bound, const std::optional<EditorDisplayLine>& line) {
    while (pendingHeadingFront_ < pendingHeadings_.size()) {
        const ByteRange heading = pendingHeadings_[pendingHeadingFront_];
        // Within a line: headings that begin before its end; at a window's
        // end: those that end by the covered range's end.
        if (line ? heading.lowerBound >= bound : heading.upperBound > bound) break;
        // Advances before the checks below, so a heading that is dropped is still consumed and not
        // met again.
        ++pendingHeadingFront_;
        if (headings_.size() >= maximumHeadingDestinations) {
            ++suppressedHeadings_;
            continue;
        }
        // Headings on pages outside the range are dropped without counting towards the cap's
        // warning.
        if (!pageIsEmitted_ && configuration_.source.pageRange) continue;
        const QRectF& content = configuration_.contentRect;
        // The page number is the logical one, so with a range from 5 the first emitted page is
        // still 5; it is at least 1 even before a page opens. The vertical position counts upward:
        // with content top 72, height 648 and cursor 100, it is 620.
        headings_.push_back({heading.lowerBound, line ? firstClusters(lineText(*line), headingNameClusters) : "",
                             std::max<int64_t>(logicalPageCount_, 1),
                             QPointF(content.left(), content.top() + content.height() - cursorY_)});
    }
    // Empties the queue once it is used up, so it does not grow with the document; unfinished
    // headings keep their place for the next window.
    if (pendingHeadingFront_ == pendingHeadings_.size()) {
        pendingHeadings_.clear();
        pendingHeadingFront_ = 0;
    }
}

// Passes no hidden ranges, so markup that the page conceals stays in the text. The bytes are
// joined before decoding, and invalid UTF-8 becomes replacement characters.
std::string VeltoMacPDFPaginator::lineText(const EditorDisplayLine& line) const {
    std::string bytes;
    for (const ByteRange& range : VeltoMacInlineText::uncoveredRanges(line.sourceRange, {}))
        bytes += source_.readText(range);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

void VeltoMacPDFPaginator::beginPage() {
    // Counts logical pages, so pages outside a range use up the limit too.
    if (logicalPageCount_ >= VeltoPDFHardLimits::maximumPages)
        throw Stop{VeltoPDFExportError::limitExceeded("pages", static_cast<uint64_t>(logicalPageCount_),
                                                      static_cast<uint64_t>(VeltoPDFHardLimits::maximumPages))};
    ++logicalPageCount_;
    const auto& range = configuration_.source.pageRange;
    pageIsEmitted_ = !range || range->contains(logicalPageCount_);
    if (pageIsEmitted_) {
        target_.beginPage();
        // Pictures keep their pixels: without it Qt writes them as JPEG.
        target_.painter().setRenderHint(QPainter::LosslessImageRendering, true);
        ++pageCount_;
        // Painted before the chrome and lines, which it would otherwise cover. Other colour modes
        // leave the paper unfilled.
        if (configuration_.source.colorMode == VeltoPDFColorMode::color)
            VeltoMacChrome::fillRect(target_.painter(), QRectF(QPointF(0, 0), configuration_.pageRect.size()),
                                     VeltoColors::qColor(VeltoColors::color(themeDefinition_.background)), 0);
        drawChrome();
    }
    // Set for pages outside the range as well, because their lines must still take up space for
    // later page numbers to be right.
    pageIsOpen_ = true;
    cursorY_ = 0;
    // A table that continues onto this page must not count as having its grid drawn already.
    tableGridsDrawn_.clear();
}

void VeltoMacPDFPaginator::draw(const EditorDisplayLine& line, double scale) {
    // Skipped pages have no page on the target, so nothing may reach its painter.
    if (!pageIsEmitted_) return;
    if (lineDrawing_)
        lineDrawing_(line, hiddenRanges_, scale);
    else
        drawLine(line, hiddenRanges_, scale);
}

void VeltoMacPDFPaginator::endPage() {
    if (pageIsEmitted_) {
        // Measured after each emitted page, so an oversized export stops early. Without a size
        // function the output counts as 0.
        const auto size = outputSize_ ? outputSize_() : std::expected<uint64_t, VeltoPDFExportError>(0);
        if (!size) throw Stop{size.error()};
        if (*size > VeltoPDFHardLimits::maximumOutputBytes)
            throw Stop{VeltoPDFExportError::limitExceeded("temporary bytes", *size,
                                                          VeltoPDFHardLimits::maximumOutputBytes)};
    }
    pageIsOpen_ = false;
    pageIsEmitted_ = false;
    const auto& range = configuration_.source.pageRange;
    // With pages 2 to 3 chosen, closing page 3 sets this; no further page opens and the rest of
    // the source is not parsed.
    if (range && logicalPageCount_ >= range->lastPage) reachedPageRangeEnd_ = true;
}

// Content too tall for any page stays at the top of an empty one instead of closing it. Once the
// range has ended no page is open on return, so callers must test for that before drawing.
void VeltoMacPDFPaginator::ensureRoom(double height) {
    if (pageIsOpen_ && cursorY_ + height > contentHeight() && cursorY_ > 0) endPage();
    if (pageIsOpen_) return;
    if (!reachedPageRangeEnd_) beginPage();
}

void VeltoMacPDFPaginator::drawChrome() {
    const VeltoPDFConfiguration& settings = configuration_.source;
    const QColor ink = settings.colorMode == VeltoPDFColorMode::color ? VeltoColors::qColor(VeltoColors::color(themeDefinition_.mutedText))
                                                                      : QColor(Qt::black);
    const VeltoFont& font = measurer_.bodyFont();
    const double pageWidth = configuration_.pageRect.width();
    const auto centred = [&](const std::string& text, double baselineFromTop) {
        // Centres on the whole sheet, not between the margins: text 100 wide on a 600-point page
        // starts at 250.
        const double x = (pageWidth - VeltoMacChrome::stringWidth(text, font)) / 2;
        VeltoMacChrome::drawString(target_.painter(), text, font, ink, QPointF(x, baselineFromTop), false);
    };
    const VeltoPDFPageChrome& chrome = settings.chrome;
    // Puts the baseline halfway down the top margin, at 36 for a margin of 72.
    if (chrome.header && !chrome.header->empty()) centred(*chrome.header, settings.margins.top / 2);
    std::string footer = chrome.footer.value_or("");
    // Prints the logical number, so a range starting at page 5 shows 5 on its first sheet. It
    // follows the footer text, or stands alone without one.
    if (chrome.showsPageNumber)
        footer = footer.empty() ? std::to_string(logicalPageCount_)
                                : footer + " \xE2\x80\x94 " + std::to_string(logicalPageCount_);
    // The footer's baseline lies half the bottom margin above the page's foot.
    if (!footer.empty()) centred(footer, configuration_.pageRect.height() - settings.margins.bottom / 2);
}

} // namespace velto

/*
 * Runs the paginator on generated Markdown and checks where pages break, which headings are
 * recorded and how limits stop a run. One helper does each run: it validates the configuration,
 * hooks a callback into line drawing and keeps the callback's records beside the pages and the
 * result. The callback takes the place of painting lines, so recorded pages hold just the
 * background and footer, while text positions are read from the line records. A stub for rich
 * blocks supplies blocks of a chosen height, so break rules can be tested without real formulas or
 * images.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/tests/export/PDFTestSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

using testing::RecordingPageTarget;
using testing::RecordingPaintDevice;

// Paragraphs that begin with "tall" are rich blocks of a fixed height.
class TallMarkedParagraphs final : public VeltoMacRichBlocks {
public:
    explicit TallMarkedParagraphs(double height) : height_(height) {}
    // Claims just paragraphs without a role whose first four bytes are "tall"; nullopt leaves a
    // block to be laid out as text. The kind returned is a dummy, as render ignores it.
    std::optional<Kind> detectKind(const SyntaxSpan& block, std::span<const SyntaxSpan>, const MarkdownSource& source,
                                   const std::optional<std::string>&) const override {
        if (block.role || block.kind.category() != MarkdownKindCategory::paragraph) return std::nullopt;
        // The min keeps the read inside the block: a paragraph of two bytes is read as two bytes
        // and does not match.
        if (source.readText({block.range.lowerBound, std::min(block.range.upperBound, block.range.lowerBound + 4)}) != "tall")
            return std::nullopt;
        return Kind{Kind::Case::math, "x", {}, std::nullopt, std::nullopt};
    }
    // Width, theme and mode are ignored, so the block has the same height on any page size and
    // only the paginator can scale it.
    Rendered render(const Kind&, double, const VeltoTheme&, VeltoRemoteImageAuthorization,
                    RichContentRenderMode) const override {
        return testing::emptyBlockOfHeight(height_);
    }

private:
    double height_;
};

// One call of the line drawing callback, with the position read at the moment of the call.
struct DrawnLine {
    std::size_t page = 0; // 1-based among written pages
    // Measured from the top of the content area, so 0 means the first line on a page.
    double cursorY = 0;
    double height = 0;
    // Byte offset of the line's start in the Markdown source.
    uint64_t offset = 0;
    // 1 for a line at its natural size, less for a block shrunk to fit its page.
    double scale = 1;
    std::string text;
};

// Holds what a run leaves behind. The target must outlive the paginator that writes to it, so it
// lives here and not in the helper.
struct Pagination {
    explicit Pagination(QSizeF pageSize) : target(pageSize) {}
    RecordingPageTarget target;
    std::expected<VeltoMacPDFPaginator::Result, VeltoPDFExportError> result;
    std::vector<DrawnLine> drawn;
};

// Fields left null fall back to the standard rich blocks, no size query and no cancellation check.
struct Options {
    std::shared_ptr<const VeltoMacRichBlocks> richBlocks = nullptr;
    VeltoMacPDFPaginator::OutputSize outputSize = nullptr;
    std::function<bool()> isCancelled = nullptr;
};

// The source and the paginator are locals that the callback captures by reference. That holds
// because lines are drawn only within paginate(); what a test needs later is copied into the
// returned object.
std::unique_ptr<Pagination> paginated(std::string_view text, const VeltoPDFConfiguration& configuration, Options options = {}) {
    testing::ensurePDFApplication();
    const auto validated = VeltoPDFValidatedConfiguration::validating(configuration);
    EXPECT_TRUE(validated);
    auto run = std::make_unique<Pagination>(configuration.pageSize());
    testing::TextSource source(text);
    VeltoMacPDFPaginator paginator(source.source, *validated, run->target, options.outputSize, options.isCancelled,
                                   options.richBlocks ? options.richBlocks : VeltoMacRichBlocks::standard());
    Pagination& state = *run;
    paginator.setLineDrawing([&](const EditorDisplayLine& line, std::span<const ByteRange>, double scale) {
        // The page count at the time of the call is the 1-based number of the page being written.
        // Line heights are fixed-point with 16 fraction bits: 1310720 / 65536 is 20 points.
        state.drawn.push_back({state.target.pages.size(), paginator.cursorY(), line.height / 65536.0,
                              line.sourceRange.lowerBound, scale, source.source.readText(line.sourceRange)});
    });
    run->result = paginator.paginate();
    return run;
}

std::vector<RecordingPaintDevice::Element> texts(const RecordingPaintDevice& page) {
    std::vector<RecordingPaintDevice::Element> found;
    for (const auto& element : page.elements)
        if (element.kind == RecordingPaintDevice::Element::Kind::text) found.push_back(element);
    return found;
}

// A blank line follows each heading. With the prefix "h" the first heading is "# h0" and two
// newlines, 6 bytes, which gives the second one its offset of 6.
std::string headings(int count, std::string_view prefix = "Heading ") {
    std::string text;
    for (int index = 0; index < count; ++index) text += "# " + std::string(prefix) + std::to_string(index) + "\n\n";
    return text;
}

// Margins of 18 leave 180 - 36 = 144 points each way, the smallest content area a configuration
// may have.
VeltoPDFConfiguration smallPages() {
    VeltoPDFConfiguration configuration;
    configuration.pageSizeOverride = QSizeF(180, 180);
    configuration.margins = VeltoPDFMargins::all(18);
    return configuration;
}

TEST(PDFPaginatorTest, AnEmptySourceGivesOnePageShowingOnlyItsNumber) {
    for (const VeltoPDFColorMode mode : allVeltoPDFColorModes) {
        VeltoPDFConfiguration configuration;
        configuration.colorMode = mode;
        const auto run = paginated("", configuration);
        ASSERT_TRUE(run->result) << run->result.error().printedForm();
        EXPECT_EQ(run->result->pageCount, 1);
        ASSERT_EQ(run->target.pages.size(), 1u);
        const auto& page = *run->target.pages[0];
        const auto shown = texts(page);
        ASSERT_EQ(shown.size(), 1u) << rawValue(mode);
        const auto& light = VeltoThemeCatalog::sharedDefinition(VeltoThemeName::veltoLight);
        const QColor ink = mode == VeltoPDFColorMode::color ? VeltoColors::qColor(VeltoColors::color(light.mutedText))
                                                            : QColor(Qt::black);
        EXPECT_EQ(shown[0].pen.color(), ink) << rawValue(mode);
        const auto fills = std::count_if(page.elements.begin(), page.elements.end(),
                                         [](const auto& element) { return element.filled(); });
        if (mode == VeltoPDFColorMode::color) {
            ASSERT_GE(page.elements.size(), 1u);
            // The background must be the first element, since painted later it would cover the
            // page number.
            EXPECT_EQ(page.elements[0].deviceRect(), QRectF(0, 0, 612, 792));
            EXPECT_EQ(page.elements[0].brush.color(), VeltoColors::qColor(VeltoColors::color(light.background)));
        } else {
            EXPECT_EQ(fills, 0) << "monochrome pages keep the paper white";
        }
    }
}

TEST(PDFPaginatorTest, APageRangeWritesOnlyItsPagesButBreaksAsTheWholeDocument) {
    std::string text;
    std::unique_ptr<Pagination> whole;
    // Grows the text until it fills exactly three pages rather than fixing a count, because the
    // number of headings on a page depends on font metrics.
    for (int count = 1; count < 40; ++count) {
        text = headings(count);
        whole = paginated(text, smallPages());
        ASSERT_TRUE(whole->result);
        if (whole->result->pageCount == 3) break;
    }
    ASSERT_EQ(whole->result->pageCount, 3);
    std::vector<VeltoPDFHeadingDestination> onPageTwo;
    for (const auto& heading : whole->result->headings)
        if (heading.pageNumber == 2) onPageTwo.push_back(heading);
    ASSERT_FALSE(onPageTwo.empty());

    VeltoPDFConfiguration range = smallPages();
    // Both ends are included and count from 1, so 2 to 2 is a single page.
    range.pageRange = VeltoPDFPageRange{2, 2};
    const auto second = paginated(text, range);
    ASSERT_TRUE(second->result) << second->result.error().printedForm();
    EXPECT_EQ(second->result->pageCount, 1);
    ASSERT_EQ(second->target.pages.size(), 1u);
    // Compared with the whole run's own records for page two, which shows that the range does not
    // change which headings fall there.
    EXPECT_EQ(second->result->headings, onPageTwo);
    EXPECT_EQ(texts(*second->target.pages[0]).size(), 1u) << "the footer";
    std::vector<std::string> wholeSecond;
    for (const DrawnLine& line : whole->drawn)
        if (line.page == 2) wholeSecond.push_back(line.text);
    std::vector<std::string> drawn;
    for (const DrawnLine& line : second->drawn) {
        // Line records count written pages, so the document's second page is number 1 in this run.
        EXPECT_EQ(line.page, 1u);
        drawn.push_back(line.text);
    }
    EXPECT_EQ(drawn, wholeSecond);

    // The text has three pages, so a range that starts at 5 selects nothing and must give an error
    // rather than an empty PDF.
    range.pageRange = VeltoPDFPageRange{5, 6};
    const auto beyond = paginated(text, range);
    ASSERT_FALSE(beyond->result);
    EXPECT_EQ(beyond->result.error(), VeltoPDFExportError::invalidConfiguration(
                                          "the selected page range begins after the document's final page"));
}

TEST(PDFPaginatorTest, ARichBlockTallerThanAPageFillsAPageOfItsOwn) {
    VeltoPDFConfiguration configuration;
    // The default top and bottom margins, 61 and 58, leave 673 points. The block is 1.5 times
    // that, 1009.5 points, and has to be scaled by 673 / 1009.5 = 2/3 to fit.
    const double content = 792 - 61 - 58;
    const auto run = paginated("# Intro\n\ntall\n\n# After\n", configuration,
                               {std::make_shared<TallMarkedParagraphs>(1.5 * content)});
    ASSERT_TRUE(run->result) << run->result.error().printedForm();
    EXPECT_EQ(run->result->pageCount, 3);
    std::vector<DrawnLine> shown;
    // Blank lines between the blocks are drawn as lines without text and are dropped here.
    for (const DrawnLine& line : run->drawn)
        if (!line.text.empty()) shown.push_back(line);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].page, 1u);
    EXPECT_EQ(shown[1].page, 2u);
    EXPECT_EQ(shown[1].cursorY, 0);
    EXPECT_NEAR(shown[1].scale, 2.0 / 3.0, 1e-4);
    EXPECT_EQ(shown[2].text, "After");
    EXPECT_EQ(shown[2].page, 3u) << "the line after the block starts a new page";
    // Goes through the unfiltered records, so even a blank line sharing the block's page would
    // fail.
    for (const DrawnLine& line : run->drawn) {
        if (line.page != 2) continue;
        EXPECT_EQ(line.text.substr(0, 4), "tall") << "the block has its page alone";
    }
}

TEST(PDFPaginatorTest, TableRowsMoveWholeUnlessTallerThanAPage) {
    const std::string words = "several words that wrap over lines in a narrow cell";
    std::string text = "| row | text |\n|---|---|\n";
    for (int row = 0; row < 12; ++row) text += "| " + std::to_string(row) + " | " + words + " |\n";
    std::string giant;
    // Twelve repeats in a cell of a page 144 points wide make this row taller than a whole page,
    // so it has to be split.
    for (int repeat = 0; repeat < 12; ++repeat) giant += words + " ";
    text += "| giant | " + giant + " |\n";
    const auto run = paginated(text, smallPages());
    ASSERT_TRUE(run->result) << run->result.error().printedForm();
    ASSERT_GE(run->result->pageCount, 3);
    // Rows are source lines: the lines of one row share a page.
    const auto rowOf = [&](uint64_t offset) { return std::count(text.begin(), text.begin() + offset, '\n'); };
    std::map<long, std::set<std::size_t>> pagesOfRow;
    for (const DrawnLine& line : run->drawn)
        if (!line.text.empty()) pagesOfRow[rowOf(line.offset)].insert(line.page);
    const long giantRow = rowOf(text.rfind("| giant"));
    for (const auto& [row, pages] : pagesOfRow) {
        if (row == giantRow) continue;
        EXPECT_EQ(pages.size(), 1u) << "row " << row;
    }
    // The giant row is not moved: it starts below the row before it.
    const auto firstGiant = std::find_if(run->drawn.begin(), run->drawn.end(),
                                         [&](const DrawnLine& line) { return rowOf(line.offset) == giantRow; });
    ASSERT_NE(firstGiant, run->drawn.end());
    // A row moved to a fresh page would start at 0.
    EXPECT_GT(firstGiant->cursorY, 0);
}

TEST(PDFPaginatorTest, HeadingDestinationsAreCappedAndNamedByTheirFirstClusters) {
    const auto many = paginated(headings(2050, "h"), VeltoPDFConfiguration());
    ASSERT_TRUE(many->result) << many->result.error().printedForm();
    // The two headings past the cap give a warning, not an error: the document is still paginated
    // to its end.
    EXPECT_EQ(many->result->headings.size(), 2048u);
    EXPECT_EQ(many->result->warnings,
              std::vector<std::string>{"2 heading destinations beyond the 2048 cap were not recorded."});
    EXPECT_EQ(many->result->headings[0].name, "h0");
    EXPECT_EQ(many->result->headings[0].headingID, 0u);
    // The point is in PDF coordinates, which grow upwards from the bottom of the page: a top
    // margin of 61 puts the first heading at 792 - 61 = 731.
    EXPECT_EQ(many->result->headings[0].point, QPointF(63, 792 - 61));
    EXPECT_EQ(many->result->headings[1].headingID, 6u);

    // Each "í" is one cluster of two code points.
    std::string accented;
    // Three bytes a cluster: the letter i and a combining acute accent. Names keep 256 of the 300
    // clusters, which is 512 code points or 768 bytes; a cut counted in code points would keep
    // only 128 letters.
    for (int index = 0; index < 300; ++index) accented += "i\xCC\x81";
    VeltoPDFConfiguration wide;
    wide.pageSizeOverride = QSizeF(2000, 600);
    wide.margins = VeltoPDFMargins::all(18);
    const auto named = paginated("# " + accented + "\n", wide);
    ASSERT_TRUE(named->result);
    ASSERT_EQ(named->result->headings.size(), 1u);
    std::string expected;
    for (int index = 0; index < 256; ++index) expected += "i\xCC\x81";
    EXPECT_EQ(named->result->headings[0].name, expected);
}

TEST(PDFPaginatorTest, LimitsCancellationAndSizeFailuresStopThePagination) {
    std::string tall;
    // Each block is 200 points high on pages with 144 points of content, so each takes a page and
    // the last one asks for page 10001.
    for (int index = 0; index < 10001; ++index) tall += "tall\n\n";
    const auto pages = paginated(tall, smallPages(), {std::make_shared<TallMarkedParagraphs>(200)});
    ASSERT_FALSE(pages->result);
    EXPECT_EQ(pages->result.error(), VeltoPDFExportError::limitExceeded("pages", 10000, 10000));
    // The limit is checked before another page is begun, so the 10000 pages already written remain
    // in the target.
    EXPECT_EQ(pages->target.pages.size(), 10000u);

    struct Row {
        const char* name;
        Options options;
        VeltoPDFExportError error;
    };
    // Each row sets one callback, so only that one can stop the run. 1073741825 is one byte over
    // the limit of 2^30, and an error from the size query itself must come out unchanged.
    const Row rows[] = {
        {"cancelled", {nullptr, nullptr, [] { return true; }}, VeltoPDFExportError::cancelled()},
        {"over a gibibyte", {nullptr, [] { return std::expected<uint64_t, VeltoPDFExportError>(1073741825); }, nullptr},
         VeltoPDFExportError::limitExceeded("temporary bytes", 1073741825, 1073741824)},
        {"size unknown",
         {nullptr, [] { return std::expected<uint64_t, VeltoPDFExportError>(std::unexpected(VeltoPDFExportError::writeFailed(5))); },
          nullptr},
         VeltoPDFExportError::writeFailed(5)},
    };
    for (const Row& row : rows) {
        const auto run = paginated(headings(3), VeltoPDFConfiguration(), row.options);
        ASSERT_FALSE(run->result) << row.name;
        EXPECT_EQ(run->result.error(), row.error) << row.name;
    }
}

} // namespace
} // namespace velto

/*
 * Calls the canvas's accessibility methods directly, without Qt's interface layer between.
 * Requests are a location and a length in source bytes, whereas the text that comes back is what
 * the canvas shows, so concealed markup makes an answer shorter than its request. The tests go
 * from a canvas with no document, through large documents whose answers stop at 262144 bytes, to
 * selection targets, styled runs, lines and frames. Several expectations come from the canvas's
 * own layout result, so a document must be open before they are read.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include "desktop/canvas/accessibility/VeltoMacAccessibilityElement.hpp"
#include "editor/layout/EditorAccessibility.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;
using Range = VeltoMacCanvasView::AccessibilityRange;

class CanvasAccessibilityTest : public testing::CanvasTest {};

TEST_F(CanvasAccessibilityTest, WithoutAnEditPathEverythingIsEmpty) {
    CanvasServices services;
    CanvasWindow view(services);
    auto& canvas = *view.canvas;
    // No document is opened. Counts, ranges and plain strings then answer empty values, while
    // accessibilityString and accessibilitySelectionTarget answer nullopt, which keeps "no answer"
    // distinct from "empty text". The role description does not depend on a document.
    EXPECT_EQ(canvas.accessibilityNumberOfCharacters(), 0);
    EXPECT_EQ(canvas.accessibilityVisibleCharacterRange(), Range{});
    EXPECT_EQ(canvas.accessibilityValue(), "");
    EXPECT_EQ(canvas.accessibilitySelectedText(), "");
    EXPECT_EQ(canvas.accessibilitySelectedTextRange(), Range{});
    EXPECT_EQ(canvas.accessibilityString({0, 10}), std::nullopt);
    EXPECT_EQ(canvas.accessibilitySelectionTarget({0, 1}), std::nullopt);
    EXPECT_EQ(canvas.accessibilityRoleDescription(), "Markdown document");
}

TEST_F(CanvasAccessibilityTest, LargeDocumentAnswersTheBoundedBand) {
    CanvasServices services;
    CanvasWindow view(services);
    // One letter per byte in source mode makes shown size equal source size. The document has
    // 1048576 bytes, four times the 262144-byte bound.
    view.open(std::string(1 << 20, 'a'), Mode::sourceCode);
    auto& canvas = *view.canvas;
    ASSERT_TRUE(canvas.layoutResult());
    // The count covers the whole document even though the visible range below is bounded.
    EXPECT_EQ(canvas.accessibilityNumberOfCharacters(), 1 << 20);
    const auto band = canvas.accessibilityVisibleCharacterRange();
    EXPECT_EQ(band.location, static_cast<int64_t>(canvas.layoutResult()->coveredRange.lowerBound));
    EXPECT_LE(band.length, 262144);
    // The band holds a location and a length, but visibleText takes a lower and an upper bound,
    // hence the addition.
    EXPECT_EQ(canvas.accessibilityValue(),
              canvas.visibleText({static_cast<uint64_t>(band.location),
                                  static_cast<uint64_t>(band.location + band.length)}));
    // A request for the whole document reads at most the bound.
    const auto whole = canvas.accessibilityString({0, 1 << 20});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 262144u);
}

TEST_F(CanvasAccessibilityTest, ThreeHundredKiBLaidOutReadAsTheFirst256KiB) {
    CanvasServices services;
    CanvasWindow view(services);
    // 300 * 1024 is 307200 bytes, 45056 more than the bound. With that much laid out, the reported
    // range can end at 262144 only because of the bound, not because the layout stops there.
    view.canvas->applyPreview(defaultVeltoThemeName, 14, 300 * 1024, 1);
    view.open(testing::mixedDocument(1 << 20), Mode::view);
    auto& canvas = *view.canvas;
    ASSERT_EQ(canvas.layoutResult()->coveredRange.lowerBound, 0u);
    ASSERT_GE(canvas.layoutResult()->coveredRange.upperBound, 300u * 1024); // to the end of its last block
    EXPECT_EQ(canvas.accessibilityVisibleCharacterRange(), (Range{0, 262144}));
    const std::string value = canvas.accessibilityValue();
    // The bound is applied to source bytes before markup is concealed, so the value is not topped
    // up to 262144 bytes of shown text.
    EXPECT_EQ(value, canvas.visibleText({0, 262144}));
    EXPECT_LT(value.size(), 262144u); // concealed markup is left out
    // Its start is concealed (past the concealment limit markup stays shown).
    EXPECT_EQ(value.substr(0, 2000).find("##"), std::string::npos);
    EXPECT_NE(value.find("Section 0\n"), std::string::npos);
}

TEST_F(CanvasAccessibilityTest, SelectionTargetsClampRequests) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Some text here.\n", Mode::rendered); // 16 bytes
    struct Case {
        Range request;
        std::optional<ByteRange> target;
    };
    // The end is the location plus the length, cut to the document's 16 bytes: {4, 5} gives 4..<9,
    // and {12, 100} stops at 16 instead of 112. The largest int64_t length needs care, because
    // adding 3 to it directly would overflow.
    const Case cases[] = {
        {{10, -5}, ByteRange{10, 10}},                                  // negative length: a caret
        {{100, 3}, ByteRange{16, 16}},                                  // past the end: caret at the end
        {{-1, 3}, std::nullopt},                                        // negative location: ignored
        {{4, 5}, ByteRange{4, 9}},
        {{12, 100}, ByteRange{12, 16}},
        {{3, std::numeric_limits<int64_t>::max()}, ByteRange{3, 16}}, // no overflow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.request.location) + "," + std::to_string(c.request.length));
        EXPECT_EQ(view.canvas->accessibilitySelectionTarget(c.request), c.target);
    }
    // Targets as wide as 3..<16 were computed above, yet the selection is still a caret: asking
    // for a target does not select it.
    EXPECT_EQ(view.canvas->accessibilitySelectedText(), ""); // a caret reads as empty text
    EXPECT_EQ(view.canvas->accessibilityString({-1, 3}), std::nullopt);
    // "Some " takes bytes 0 to 4, so "text" is at 5..<9.
    EXPECT_EQ(view.canvas->accessibilityString({5, 4}), "text");
}

TEST_F(CanvasAccessibilityTest, StrongWordReadsAloneInRenderedMode) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Intro line.\n\nA **bold** word.\n", Mode::rendered);
    // "**bold**" is at 15..<23; the caret stays at 0, away from it.
    EXPECT_EQ(view.canvas->accessibilityString({15, 8}), "bold");
    // The same eight source bytes now include both pairs of asterisks, so the answer grows from
    // four characters to eight without the request changing.
    view.canvas->setMode(Mode::sourceCode);
    EXPECT_EQ(view.canvas->accessibilityString({15, 8}), "**bold**");
}

TEST_F(CanvasAccessibilityTest, AttributedTextCarriesFontsStylesAndElements) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = "# Head *it*\n\nA **bold** word, [a link](x) and ~~gone~~.\n";
    view.open(text, Mode::rendered);
    auto& canvas = *view.canvas;
    EXPECT_EQ(canvas.accessibilityAttributedString({-1, 4}), std::nullopt);
    // A valid request of length 0 answers an empty list of runs, unlike the negative location
    // above, which answers nullopt.
    EXPECT_EQ(canvas.accessibilityAttributedString({3, 0}), std::vector<VeltoMacCanvasView::AccessibilityTextRun>{});

    const auto whole = canvas.accessibilityAttributedString({0, static_cast<int64_t>(text.size())});
    ASSERT_TRUE(whole);
    std::string joined;
    for (const auto& run : *whole) joined += run.text;
    // Splitting into runs must not lose, repeat or reorder text, so the joined runs have to equal
    // the plain string for the same range.
    EXPECT_EQ(joined, canvas.accessibilityString({0, static_cast<int64_t>(text.size())}));
    // Finds a run whose text matches exactly, so a run that still held its markers would not be
    // found. On a miss it records a failure and returns the first run, which keeps the reference
    // valid. The references point into whole and must not outlive it.
    auto runOf = [&](const std::string& shown) -> const VeltoMacCanvasView::AccessibilityTextRun& {
        const auto found = std::find_if(whole->begin(), whole->end(), [&](const auto& run) { return run.text == shown; });
        EXPECT_NE(found, whole->end()) << shown;
        return found == whole->end() ? whole->front() : *found;
    };
    const auto& bold = runOf("bold").attributes;
    // The expected font is taken from the canvas's own measurer, so the test does not depend on
    // which fonts are installed.
    const VeltoFont& boldFace = canvas.measurer().face(EditorTextStyle::body, EditorInlineRunStyle::bold);
    EXPECT_TRUE(bold.bold);
    EXPECT_FALSE(bold.italic);
    EXPECT_EQ(bold.fontName, boldFace.face.postScriptName);
    EXPECT_EQ(bold.fontFamily, boldFace.face.familyName);
    EXPECT_DOUBLE_EQ(bold.fontSize, boldFace.size);
    // A run takes the face of the line holding its start: the heading's.
    const auto& heading = runOf("it").attributes;
    EXPECT_TRUE(heading.italic);
    EXPECT_GT(heading.fontSize, bold.fontSize);
    EXPECT_TRUE(runOf("gone").attributes.strikethrough);
    const auto& link = runOf("a link").attributes;
    EXPECT_TRUE(link.underline);
    ASSERT_NE(link.link, nullptr);
    EXPECT_EQ(link.link->record().role.kind(), EditorAccessibilityElement::Role::Case::link);
    // The link element starts at its opening bracket, byte 30, while the run's shown text starts
    // one byte later, at the "a".
    EXPECT_EQ(link.link->record().sourceRange.lowerBound, text.find("[a link]"));
    EXPECT_EQ(bold.link, nullptr);
}

TEST_F(CanvasAccessibilityTest, LinesAndFrames) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("first\nsecond\n\nthird\n", Mode::sourceCode);
    auto& canvas = *view.canvas;
    ASSERT_TRUE(canvas.layoutResult());
    const auto& lines = canvas.layoutResult()->lines;
    ASSERT_GE(lines.size(), 3u);
    // Both ends of a line's range count as on it; the first line holding wins.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Both checks can hold for neighbouring lines only if one range ends before the next
        // begins. With a shared boundary, the earlier line would win and the lower-bound check
        // would fail.
        EXPECT_EQ(canvas.accessibilityLine(static_cast<int64_t>(lines[i].sourceRange.lowerBound)), int64_t(i));
        EXPECT_EQ(canvas.accessibilityLine(static_cast<int64_t>(lines[i].sourceRange.upperBound)), int64_t(i));
    }
    EXPECT_EQ(canvas.accessibilityLine(-1), 0);
    EXPECT_EQ(canvas.accessibilityLine(100'000), 0);
    // The explicit int64_t selects the overload that takes a line number; the one at the end of
    // this test takes a point.
    EXPECT_EQ(canvas.accessibilityRange(int64_t{1}),
              (Range{static_cast<int64_t>(lines[1].sourceRange.lowerBound),
                     static_cast<int64_t>(lines[1].sourceRange.upperBound - lines[1].sourceRange.lowerBound)}));
    // The line count is one past the last valid index, so it answers an empty range, as -1 does.
    EXPECT_EQ(canvas.accessibilityRange(static_cast<int64_t>(lines.size())), Range{});
    EXPECT_EQ(canvas.accessibilityRange(int64_t{-1}), Range{});

    EXPECT_EQ(canvas.accessibilityFrame({-1, 0}), QRectF());
    // An empty range still gets a frame at least 1 wide, so a caret has a rectangle to report.
    const QRectF first = canvas.accessibilityFrame({0, 0});
    EXPECT_GE(first.width(), 1.0);
    // Layout heights are stored scaled by 65536: a stored 1310720 would be a frame height of 20.
    EXPECT_DOUBLE_EQ(first.height(), lines[0].height / 65536.0);
    // Past the last line: the frame of the last line ending before it.
    const QRectF past = canvas.accessibilityFrame({1000, 0});
    // Subtracting the two tops cancels whatever offset the frames share, leaving the distance
    // between the lines as the layout has it.
    EXPECT_DOUBLE_EQ(past.top() - first.top(), (lines.back().y - lines[0].y) / 65536.0);
    // A hit on empty space answers an empty range at 0.
    EXPECT_EQ(canvas.accessibilityRange(QPointF(-5000, -5000)), Range{});
}

} // namespace
} // namespace velto

/*
 * Drives the canvas's editor and table commands and checks the text, the selection, the typing
 * range and the beeps they leave behind. Commands arrive either by a direct call to perform or
 * through a sender whose data or object name holds the command's raw value, and the two ways
 * differ for images. The format-state queries are checked first at fixed offsets and then against
 * a decision recomputed in the test. The last test needs no window: it hands a counting source to
 * the line-feed check to bound how much text is read.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QAction>
#include <QPushButton>

#include <algorithm>

#include "desktop/framework/ActionDispatcher.hpp"
#include "editor/commands/EditorCommands.hpp"
#include "editor/commands/EditorInlineDelimiters.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CanvasCommandsTest : public testing::CanvasTest {
protected:
    CanvasServices services;
};

// Sends a command as a menu would: the selector name travels on the action and the command's raw
// value in its data, so the canvas has to decode both.
void send(VeltoMacCanvasView& canvas, std::string_view action, QVariant data) {
    QAction item;
    ActionDispatcher::setActionName(item, action);
    item.setData(data);
    canvas.performAction(action, item);
}

TEST_F(CanvasCommandsTest, InlineTogglesAtACaretKeepTheInsertedPairAsTyping) {
    struct Case {
        EditorCommand command;
        const char* text;
        // Length of the opening and closing markers together. For strong it is 4, so the typing
        // range is 2 to 6 and the caret lands at 2 + 4 / 2 = 4, between the two halves.
        uint64_t pairBytes;
    };
    const Case cases[] = {
        {EditorCommand::strong, "a **** b", 4},
        {EditorCommand::emphasis, "a ** b", 2},
        {EditorCommand::inlineCode, "a `` b", 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(rawValue(test.command));
        CanvasServices local;
        CanvasWindow view(local);
        view.open("a  b");
        // Offset 2 lies between the two spaces, so there is no word at the caret for the command
        // to wrap.
        view.canvas->moveSelection(EditorSelection::caret(2));
        ASSERT_TRUE(view.canvas->perform(test.command));
        EXPECT_EQ(view.document->text(), test.text);
        EXPECT_EQ(view.document->editPath().inputting(), ByteRange(2, 2 + test.pairBytes));
        EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(2 + test.pairBytes / 2));
    }

    CanvasWindow view(services);
    view.open("a word b");
    view.canvas->moveSelection(EditorSelection(2, 6));
    // Plants a typing range first; without it the nullopt expected below would hold even if
    // wrapping the selection left typing untouched.
    view.document->editPath().beginInputting(ByteRange{0, 1});
    ASSERT_TRUE(view.canvas->perform(EditorCommand::strong));
    EXPECT_EQ(view.document->text(), "a **word** b");
    EXPECT_EQ(view.document->editPath().inputting(), std::nullopt) << "a wrapped selection ends typing";
}

// The beep count is cumulative across the test, so each expectation also shows that the silent
// calls in between added nothing.
TEST_F(CanvasCommandsTest, RefusalsInViewModeAndWithoutAPlan) {
    CanvasWindow view(services);
    view.open("text", Mode::view);
    VeltoMacCanvasView& canvas = *view.canvas;
    EXPECT_FALSE(canvas.perform(EditorCommand::quote));
    EXPECT_EQ(services.beeps, 0) << "an editor command in view mode is silent";
    canvas.deleteCurrentBlock();
    EXPECT_EQ(services.beeps, 1);
    EXPECT_FALSE(canvas.perform(TableEditCommand::addRowAbove));
    EXPECT_EQ(services.beeps, 2);
    EXPECT_EQ(view.document->text(), "text");

    canvas.setMode(Mode::rendered);
    EXPECT_FALSE(canvas.perform(EditorCommand::clearFormat)) << "nothing to clear";
    EXPECT_EQ(services.beeps, 3);
    EXPECT_TRUE(canvas.perform(EditorCommand::quote));
    EXPECT_EQ(view.document->text(), "> text");
}

TEST_F(CanvasCommandsTest, SendersCarryTheirCommand) {
    CanvasWindow view(services);
    view.open("text");
    VeltoMacCanvasView& canvas = *view.canvas;

    send(canvas, "performEditorCommand:", "image");
    EXPECT_EQ(canvas.chooseLocalImageCallsForTesting, 1) << "the menu's Image opens the chooser";
    EXPECT_EQ(view.document->text(), "text");

    // A wrongly capitalised name, a number and an invalid variant each go to both selectors, and
    // none may fall back to some default command.
    for (const QVariant& data : {QVariant("Heading1"), QVariant(3), QVariant()}) {
        send(canvas, "performEditorCommand:", data);
        send(canvas, "performTableCommand:", data);
    }
    EXPECT_EQ(view.document->text(), "text") << "no raw value, nothing done";

    QPushButton control;
    control.setObjectName("heading2");
    canvas.performEditorCommand(&control);
    EXPECT_EQ(view.document->text(), "## text") << "a control's identifier";

    // Offset 7 is the end of "## text". The chooser count stays at 1 afterwards, which separates
    // the direct path from the menu path taken above.
    canvas.moveSelection(EditorSelection::caret(7));
    ASSERT_TRUE(canvas.perform(EditorCommand::image));
    EXPECT_NE(view.document->text(), "## text") << "called directly, image inserts its template";
    EXPECT_EQ(canvas.chooseLocalImageCallsForTesting, 1);
}

TEST_F(CanvasCommandsTest, TableCommandsNeedTheRenderedModeAndATable) {
    CanvasWindow view(services);
    view.open("| a | b |\n| --- | --- |\n| 1 | 2 |\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    // The first two lines take 10 and 14 bytes, so the last row starts at 24 and offset 26 is just
    // before its "1".
    canvas.moveSelection(EditorSelection::caret(26));
    ASSERT_TRUE(canvas.activeTableContext());
    ASSERT_TRUE(canvas.perform(TableEditCommand::addRowBelow));
    const std::string grown = view.document->text();
    // rfind with position 0 is a prefix test: the three original lines must stand unchanged, and
    // the closing "|" requires the new row to follow them.
    EXPECT_EQ(grown.rfind("| a | b |\n| --- | --- |\n| 1 | 2 |\n|", 0), 0u) << grown;
    EXPECT_EQ(std::ranges::count(grown, '\n'), 4) << "one row more";

    // Takes the added row back, so the source-code half runs on the original three-line table.
    canvas.undo();
    canvas.setMode(Mode::sourceCode);
    canvas.moveSelection(EditorSelection::caret(26));
    EXPECT_FALSE(canvas.activeTableContext()) << "no table context in source-code mode";
    // Taken afresh because the beeps so far are not under test; only the one added by the refused
    // copy is.
    const int beeps = services.beeps;
    EXPECT_FALSE(canvas.perform(TableEditCommand::copyTabular));
    EXPECT_EQ(services.beeps, beeps + 1);
    EXPECT_EQ(services.pasteboard.writes, 0);
}

TEST_F(CanvasCommandsTest, FormatStateAtTheSelection) {
    CanvasWindow view(services);
    view.open("# Head\n\nplain **bold** and $m$\n\n```\ncode\n```\n\n> quoted\n\n- item\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    const auto at = [&](uint64_t anchor, uint64_t focus) { canvas.moveSelection(EditorSelection(anchor, focus)); };

    at(3, 3);
    EXPECT_EQ(canvas.activeParagraphCommand(), EditorCommand::heading1);
    // The paragraph starts at 8 and its strong run covers 14 to 22, so this caret touches the run
    // only at its upper bound.
    at(22, 22); // the end of "**bold**"
    EXPECT_TRUE(canvas.inlineContainment(EditorCommand::strong)) << "the upper bound counts";
    EXPECT_FALSE(canvas.inlineContainment(EditorCommand::inlineMath));
    at(16, 20);
    EXPECT_EQ(canvas.inlineState(EditorCommand::strong), true);
    EXPECT_EQ(canvas.inlineState(EditorCommand::emphasis), false);
    EXPECT_EQ(canvas.inlineState(EditorCommand::hyperlink), std::nullopt) << "no inline marker";
    // The paragraph's line feed is at 30, inside 10 to 40, so the answer is "no state" rather than
    // false.
    at(10, 40);
    EXPECT_EQ(canvas.inlineState(EditorCommand::strong), std::nullopt) << "a line feed inside";
    const std::string text = view.document->text();
    const uint64_t fence = text.find("```");
    const uint64_t fenceEnd = text.find("```\n\n") + 3;
    // Both outer edges of the fenced block count as inside it: 32, before the opening fence, and
    // 44, after the closing one.
    for (uint64_t caret : {fence, fenceEnd}) {
        at(caret, caret);
        EXPECT_EQ(canvas.activeParagraphCommand(), EditorCommand::codeFence) << caret;
    }
    at(text.find("quoted"), text.find("quoted"));
    EXPECT_EQ(canvas.activeParagraphCommand(), EditorCommand::quote);
    // List and paragraph state are separate answers: the item reports its list kind and is still a
    // plain paragraph.
    at(text.find("item"), text.find("item"));
    EXPECT_EQ(canvas.activeListCommand(), EditorCommand::unorderedList);
    EXPECT_EQ(canvas.activeParagraphCommand(), EditorCommand::paragraph);
}

// The inline state at every caret and at selections around nested and
// adjacent styles is the decision made over all the band's styled runs.
TEST_F(CanvasCommandsTest, InlineStateDecidesOverEveryStyledRun) {
    CanvasWindow view(services);
    view.open("a ***both*** and **b *e* b** `c` ~~s~~ ==h== $m$ **x****y** *\n\n**after** `code` end\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    const std::string text = view.document->text();
    using Case = EditorInlineDelimiters::Decision::Case;
    // The reference answer: maps the delimiter decision to a toggle state. Wrapping or extending
    // means the style is off, unwrapping means it is on, and a refusal has no state.
    const auto decided = [&](EditorCommand command, ByteRange range) -> std::optional<bool> {
        const auto marker = EditorCommands::inlineMarker(command);
        // Only a real selection is widened over the markers at its edges; a caret is passed on as
        // it stands.
        if (!range.isEmpty()) range = EditorInlineDelimiters::rangeIncludingBoundaryStyleMarkers(range, canvas.spans());
        switch (EditorInlineDelimiters::decide(*marker, range, *view.document->source, canvas.spans()).kind()) {
        case Case::wrap:
        case Case::extend: return false;
        case Case::unwrap:
        case Case::unwrapRun: return true;
        case Case::refuse: return std::nullopt;
        }
        return std::nullopt;
    };
    std::vector<ByteRange> ranges;
    // The bound is inclusive, so the caret after the last byte is tried too.
    for (uint64_t at = 0; at <= text.size(); ++at) ranges.push_back({at, at});
    for (const char* word : {"both", "e", "b *e* b", "x", "y", "after", "code"}) {
        // Takes the first occurrence, so the words are chosen to be found inside the styled runs:
        // "e" is first met at 22, within the emphasis nested in strong.
        const uint64_t at = text.find(word);
        ranges.push_back({at, at + std::string_view(word).size()});
    }
    for (const ByteRange range : ranges) {
        canvas.moveSelection(EditorSelection(range.lowerBound, range.upperBound));
        for (EditorCommand command :
             {EditorCommand::strong, EditorCommand::emphasis, EditorCommand::inlineCode, EditorCommand::inlineMath})
            EXPECT_EQ(canvas.inlineState(command), decided(command, range))
                << rawValue(command) << " at " << range.lowerBound << "-" << range.upperBound;
    }
}

// Counts the bytes a scan reads.
class CountingSource final : public MarkdownSource {
public:
    explicit CountingSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), source_(bytes_) {}
    // Mutable because the reading methods are const and still have to add to it.
    mutable uint64_t readBytes = 0;
    uint64_t byteCount() const override { return source_.byteCount(); }
    uint64_t generation() const override { return 0; }
    ByteWindow bytes(ByteRange range) const override {
        ByteWindow window = source_.bytes(range);
        readBytes += window.bytes.size();
        return window;
    }
    std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const override {
        auto found = source_.scanForward(from, predicate);
        // Counts the distance to the hit, or to the end of the source when there is none, so an
        // unbounded search in a long line shows up as a large count.
        readBytes += found.value_or(byteCount()) - from;
        return found;
    }
    std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const override {
        return source_.scanBackward(from, predicate);
    }

private:
    // Must stay declared before source_: members are initialised in declaration order, and source_
    // is constructed from these bytes.
    std::vector<uint8_t> bytes_;
    BufferMarkdownSource source_;
};

TEST(CanvasCommandsScan, ALineFeedIsLookedForOnlyInsideTheSelection) {
    for (std::size_t size : {std::size_t{8192}, std::size_t{8 << 20}}) {
        SCOPED_TRACE(size);
        CountingSource line(std::vector<uint8_t>(size, 'x'));
        EXPECT_FALSE(VeltoMacCanvasView::rangeHoldsLineFeed(line, {100, 110}));
        // The count is exactly the selection's length, 110 - 100, at 8 KiB and at 8 MiB alike.
        EXPECT_EQ(line.readBytes, 10u) << "the same for both sizes";
    }
    std::vector<uint8_t> text(64, 'x');
    // The three ranges below contain this line feed, start just after it and end just before it,
    // which pins the range as half-open.
    text[30] = '\n';
    CountingSource lines(text);
    EXPECT_TRUE(VeltoMacCanvasView::rangeHoldsLineFeed(lines, {20, 40}));
    EXPECT_FALSE(VeltoMacCanvasView::rangeHoldsLineFeed(lines, {31, 40}));
    EXPECT_FALSE(VeltoMacCanvasView::rangeHoldsLineFeed(lines, {20, 30})) << "the line feed just past the end";
}

} // namespace
} // namespace velto

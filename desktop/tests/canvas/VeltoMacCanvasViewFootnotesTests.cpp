/*
 * Tests how a canvas finds footnotes and jumps between references and definitions. Discovery scans
 * the text in steps that advance the index's frontier; once it is complete a catalog exists, and
 * activateFootnote can use it to move the caret. A jump from a reference is remembered, so
 * activating the definition's label leads back there. Edits can drop the catalog and shift or
 * forget the remembered reference, which is why tests finish discovery again after an edit and
 * before they activate anything. The last tests check what a line draws in place of its markup and
 * that a click on a drawn number jumps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/canvas/MouseTestSupport.hpp"

namespace velto::testing {
namespace {

using Mode = VeltoMacCanvasView::Mode;

class CanvasFootnotesTest : public CanvasTest {
protected:
    CanvasServices services;

    // Fires discovery steps while one is pending; answers their number.
    static int runSteps(VeltoMacCanvasView& canvas) {
        // Steps are fired by hand, without moving the scheduler's clock. The limit of 1000 ends
        // the loop if a step keeps queuing another.
        int steps = 0;
        while (canvas.footnoteDiscoveryPendingForTesting() && steps < 1000) {
            canvas.footnoteDiscoveryDidFire();
            ++steps;
        }
        return steps;
    }
};

// Two references to "a", one to an undefined "b", then a's definition.
const std::string notes = "First[^a] and second[^a] and[^b] end.\n\nMiddle paragraph.\n\n[^a]: The note.\n";

// Finds the given occurrence of needle in notes, counted from 0: at("[^a]") is 5 and at("[^a]", 1)
// is 20. Offsets refer to the unedited notes, so cases that insert text add the shift themselves.
uint64_t at(std::string_view needle, std::size_t occurrence = 0) {
    std::size_t found = notes.find(needle);
    while (occurrence-- > 0) found = notes.find(needle, found + 1);
    return found;
}

TEST_F(CanvasFootnotesTest, ActivationJumpsBetweenReferencesAndDefinitions) {
    const uint64_t firstReference = at("[^a]");
    const uint64_t secondReference = at("[^a]", 1);
    const uint64_t definition = at("[^a]:");
    const uint64_t content = at("The note");
    // Where the definition's content starts, as the catalog has it.
    uint64_t contentStart = 0;
    {
        // This window serves just to read contentStart, which the bounds place after the label's
        // colon at 62 and no later than the T at 64.
        CanvasWindow view(services);
        view.open(notes, Mode::view);
        view.canvas->finishFootnoteDiscoveryForTesting();
        contentStart = view.canvas->footnoteCatalogForTesting()->entry("a")->definitionContentStart;
        ASSERT_LE(contentStart, content);
        ASSERT_GT(contentStart, definition + 4);
    }
    // Steps before the activation under test: activations and edits.
    using Step = std::function<void(CanvasWindow&)>;
    const Step none = [](CanvasWindow&) {};
    // Leaves the second reference, at 20, as the one to return to. Without this step a jump from
    // the definition goes to the first reference, at 5.
    const Step jumpFromSecond = [=](CanvasWindow& view) { ASSERT_TRUE(view.canvas->activateFootnote(secondReference + 1)); };
    const struct {
        const char* name;
        Mode mode;
        Step before;
        // An offset in the text as it stands after before has run: the case that inserts the six
        // bytes of "Ahead " activates definition + 7, one past the start of the moved label.
        uint64_t clicked;
        bool jumps;
        uint64_t caret; // where a jump lands
    } cases[] = {
        {"reference without a discovered definition", Mode::view, none, at("[^b]") + 2, false, 0},
        {"reference to its definition's content", Mode::view, none, secondReference, true, contentStart},
        {"the reference's closing bracket counts", Mode::view, none, secondReference + 4, true, contentStart},
        {"definition content does not jump", Mode::view, none, content + 2, false, 0},
        {"opening label back to the first reference without a jump", Mode::view, none, definition + 1, true,
         firstReference},
        {"back to the clicked reference, not the first", Mode::view, jumpFromSecond, definition + 1, true,
         secondReference},
        {"the colon ending the label still jumps back", Mode::view, jumpFromSecond, definition + 4, true,
         secondReference},
        {"an edit over the remembered reference forgets it", Mode::view,
         [=](CanvasWindow& view) {
             // The label's a is replaced by another a, so the text stays the same and the
             // different landing place comes from the edit touching the remembered range.
             jumpFromSecond(view);
             view.canvas->applyEditPlan({{edit(secondReference + 2, secondReference + 3, "a")}, EditorSelection::caret(0)});
             view.canvas->finishFootnoteDiscoveryForTesting();
         },
         definition + 1, true, firstReference},
        {"an edit before the remembered reference shifts it", Mode::view,
         [=](CanvasWindow& view) {
             jumpFromSecond(view);
             // Six bytes go in at the front, so the remembered reference moves from 20 to 26 and
             // the definition from 58 to 64.
             view.canvas->applyEditPlan({{edit(0, 0, "Ahead ")}, EditorSelection::caret(0)});
             view.canvas->finishFootnoteDiscoveryForTesting();
         },
         definition + 7, true, secondReference + 6},
        {"source-code mode activates nothing", Mode::sourceCode, none, secondReference, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasServices services;
        CanvasWindow view(services);
        view.open(notes, c.mode);
        view.canvas->finishFootnoteDiscoveryForTesting();
        c.before(view);
        // The caret is parked at "Middle" first, a place where none of the jumps land, so an
        // activation that answers false can be seen to leave it there.
        view.document->editPath().moveSelection(EditorSelection::caret(at("Middle")));
        EXPECT_EQ(view.canvas->activateFootnote(c.clicked), c.jumps);
        const uint64_t expected = c.jumps ? c.caret : at("Middle");
        EXPECT_EQ(view.document->editPath().selection().focus, expected);
    }
}

TEST_F(CanvasFootnotesTest, NothingActivatesBeforeTheCatalogIsComplete) {
    CanvasWindow view(services, {800, 600});
    const std::string text = "Far[^x].\n\n" + fillerParagraphs(3 * 65536) + "[^x]: At the end.\n";
    view.open(text, Mode::view);
    EXPECT_FALSE(view.canvas->footnoteCatalogForTesting());
    // Offset 4 is the ^ in "Far[^x]". The definition lies behind the filler and has not been
    // reached yet, so the activation is refused.
    EXPECT_FALSE(view.canvas->activateFootnote(4));
    EXPECT_TRUE(view.canvas->footnoteDiscoveryPendingForTesting());
    // One slice per step, then the band is parsed again with the catalog.
    const int64_t parses = view.canvas->parseCount();
    // The bytes still to scan divided by 65536, rounded up: 196,700 left gives 4. One step fewer
    // is accepted too.
    const int windows = static_cast<int>((text.size() - view.canvas->footnoteIndex().frontier() + 65535) / 65536);
    const int steps = runSteps(*view.canvas);
    EXPECT_GE(steps, windows - 1);
    EXPECT_LE(steps, windows);
    ASSERT_TRUE(view.canvas->footnoteCatalogForTesting());
    EXPECT_EQ(view.canvas->footnoteCatalogForTesting()->entries.size(), 1u);
    EXPECT_GT(view.canvas->parseCount(), parses);
    EXPECT_TRUE(view.canvas->activateFootnote(4));
    EXPECT_EQ(view.document->editPath().selection().focus,
              view.canvas->footnoteCatalogForTesting()->entry("x")->definitionContentStart);
}

// A document without footnotes keeps its empty catalog through typing that
// writes no '[^', so no discovery is queued; typing one starts discovery over.
TEST_F(CanvasFootnotesTest, TypingWithoutMarkersInADocumentWithoutFootnotesQueuesNoDiscovery) {
    CanvasWindow view(services);
    // The text holds a [ and a ^ but not side by side, so neither character alone may count as a
    // marker.
    const std::string text = "Plain [text] here ^ and " + fillerParagraphs(3 * 65536);
    view.open(text, Mode::rendered);
    view.canvas->finishFootnoteDiscoveryForTesting();
    const auto type = [&](uint64_t at, std::string bytes) {
        ASSERT_TRUE(view.canvas->applyEditPlan(EditPlan{{edit(at, at, bytes)}, EditorSelection::caret(at + bytes.size())}));
    };
    type(5, "x");
    ASSERT_TRUE(view.canvas->footnoteCatalogForTesting());
    EXPECT_TRUE(view.canvas->footnoteCatalogForTesting()->entries.empty());
    EXPECT_FALSE(view.canvas->footnoteDiscoveryPendingForTesting());

    type(8, "^x]"); // after "Plainx [": "[^x]"
    EXPECT_FALSE(view.canvas->footnoteCatalogForTesting());
    EXPECT_TRUE(view.canvas->footnoteDiscoveryPendingForTesting());
    // The length is read now, since the earlier insertions have grown the document. The definition
    // is added before the queued discovery runs, so one pass finds it together with the reference,
    // and they share one entry.
    type(view.document->editPath().source()->byteCount(), "\n\n[^x]: Now a note.\n");
    runSteps(*view.canvas);
    ASSERT_TRUE(view.canvas->footnoteCatalogForTesting());
    EXPECT_EQ(view.canvas->footnoteCatalogForTesting()->entries.size(), 1u);
}

TEST_F(CanvasFootnotesTest, DiscoveryBacksOffWhileTyping) {
    CanvasWindow view(services);
    view.open("Far[^x].\n\n" + fillerParagraphs(3 * 65536) + "[^x]: At the end.\n", Mode::view);
    view.document->editPath().beginInputting(ByteRange{0, 1});
    services.scheduler().runDue();
    // The step backed off without scanning and waits 0.2 s.
    EXPECT_FALSE(view.canvas->footnoteCatalogForTesting());
    EXPECT_TRUE(view.canvas->footnoteDiscoveryPendingForTesting());
    const uint64_t before = view.canvas->footnoteIndex().frontier();
    services.scheduler().advance(0.1);
    EXPECT_EQ(view.canvas->footnoteIndex().frontier(), before);
    view.document->editPath().endInputting();
    // The two advances add up to 0.2 s, so the postponed step fires now; with the input ended it
    // scans and the frontier moves.
    services.scheduler().advance(0.1);
    EXPECT_GT(view.canvas->footnoteIndex().frontier(), before);
}

TEST_F(CanvasFootnotesTest, APreviewDiscoversOnlyItsPrefix) {
    const std::string text = "Near[^n].\n\n[^n]: Near note.\n\n" + fillerParagraphs(70000) + "[^n2]: Beyond.\n";
    CanvasWindow preview(services);
    // The preview covers 4096 bytes, less than a single 65536-byte slice, so the frontier has to
    // stop at that limit. The definition of n2 lies behind the filler and stays out of the
    // catalog.
    preview.canvas->applyPreview(defaultVeltoThemeName, 14, 4096, 1);
    preview.open(text, Mode::view);
    runSteps(*preview.canvas);
    EXPECT_EQ(preview.canvas->footnoteIndex().frontier(), 4096u);
    ASSERT_TRUE(preview.canvas->footnoteCatalogForTesting());
    EXPECT_EQ(preview.canvas->footnoteCatalogForTesting()->entries.size(), 1u);
}

TEST_F(CanvasFootnotesTest, JumpsFollowADefinitionMovedByALiveEdit) {
    CanvasWindow view(services);
    view.open(notes, Mode::view);
    view.canvas->finishFootnoteDiscoveryForTesting();
    const std::string merged = "Inserted on disk.\n\n" + notes;
    EditingDocument disk(merged);
    // The canvas switches from the window's own document to disk, whose text is notes moved by the
    // 19 inserted bytes, so the first reference is now at 24. From here on the selection has to be
    // read from disk, not from view.document.
    view.canvas->adoptLiveEditPath(disk.sharedEditPath(), std::nullopt, nullptr, 0, std::nullopt);
    view.canvas->finishFootnoteDiscoveryForTesting();
    const uint64_t reference = merged.find("[^a]");
    ASSERT_TRUE(view.canvas->activateFootnote(reference));
    EXPECT_EQ(disk.editPath().selection().focus,
              view.canvas->footnoteCatalogForTesting()->entry("a")->definitionContentStart);
    EXPECT_GT(disk.editPath().selection().focus, merged.find("[^a]:"));
    EXPECT_EQ(view.canvas->footnoteReturnAnchor().range->lowerBound, reference);
}

// The text a display line draws.
std::string drawnText(VeltoMacCanvasView& canvas, const EditorDisplayLine& line) {
    const auto projection = canvas.textProjection(line, canvas.concealedRanges());
    return projection ? QString::fromStdU16String(projection->attributed.text()).toStdString() : "<none>";
}

// Where a reference stands its number is drawn, in every container, at the
// end of a line too; so is every other construct that shows other text.
TEST_F(CanvasFootnotesTest, ChipsAndSubstitutionsAreDrawnInEveryContainer) {
    const std::string note = "\n\n[^1]: The note.\n";
    const struct {
        const char* name;
        std::string text;
        // Searched from the start of text, so the first occurrence has to be the right one: "A"
        // works for the tip because no capital A comes before it.
        std::string line; // the first bytes of the line checked
        std::string drawn;
    } cases[] = {
        {"paragraph", "Plain with note.[^1] and **bold** text." + note, "Plain", "Plain with note.1 and bold text."},
        {"paragraph end", "Plain with note.[^1]" + note, "Plain", "Plain with note.1"},
        {"quote", "> Quote with note.[^1]" + note, "Quote", "Quote with note.1"},
        {"nested quote", "> > Deep with note.[^1]" + note, "Deep", "Deep with note.1"},
        {"list item", "- Item with note.[^1]" + note, "Item", "Item with note.1"},
        {"callout", "> [!NOTE]\n> Callout with note.[^1]" + note, "Callout", "Callout with note.1"},
        {"callout title", "> [!NOTE] Title with note.[^1] &amp; more" + note, "Title", "Title with note.1 & more"},
        {"callout title with strong text and a link", "> [!TIP] A **bold** [site](https://example.com) :smile:\n", "A",
         "A bold site \xF0\x9F\x98\x84"},
        {"table cell", "| a | b |\n|---|---|\n| Cell[^1] | x |" + note, "Cell", "Cell1"},
        {"inline math in a quote", "> Sum $x$\n", "Sum", "Sum x"},
        {"link in a quote", "> See [site](https://example.com)\n", "See", "See site"},
        {"image in a quote", "> Picture ![alt](missing.png)\n", "Picture", "Picture alt"},
        {"superscript in a quote", "> Square <sup>2</sup>\n", "Square", "Square 2"},
        {"emoji in a quote", "> Smile :smile:\n", "Smile", "Smile \xF0\x9F\x98\x84"},
        {"entity in a quote", "> Ampersand &amp;\n", "Ampersand", "Ampersand &"},
    };
    for (const auto& c : cases) {
        for (const Mode mode : {Mode::view, Mode::rendered}) {
            SCOPED_TRACE(std::string(c.name) + (mode == Mode::view ? " (view)" : " (rendered)"));
            CanvasServices services;
            CanvasWindow view(services);
            view.open(c.text, mode);
            view.canvas->finishFootnoteDiscoveryForTesting();
            const uint64_t start = c.text.find(c.line);
            // Looks the line up afresh on each call, because moving the caret may lay the text out
            // again and leave an earlier pointer stale. The range is half-open, so a line ending
            // at start is not taken.
            const auto holding = [&]() -> const EditorDisplayLine* {
                for (const EditorDisplayLine& line : view.canvas->layoutResultForTesting()->lines)
                    if (line.sourceRange.lowerBound <= start && start < line.sourceRange.upperBound) return &line;
                return nullptr;
            };
            ASSERT_TRUE(holding());
            // In the editing mode, with the caret resting at the line's end.
            if (mode == Mode::rendered) view.canvas->moveSelection(EditorSelection::caret(holding()->sourceRange.upperBound));
            ASSERT_TRUE(holding());
            EXPECT_EQ(drawnText(*view.canvas, *holding()), c.drawn);
        }
    }
}

TEST_F(CanvasFootnotesTest, ClickingTheChipAtTheEndOfAQuoteJumpsToItsDefinition) {
    const std::string text = "> Quote with note.[^1]\n\nMiddle.\n\n[^1]: The note.\n";
    CanvasWindow view(services);
    view.open(text, Mode::view);
    view.canvas->finishFootnoteDiscoveryForTesting();
    // Finds the label in the reference, at byte 20, as it comes before the one in the definition.
    // The rectangle of that one byte stands for the drawn chip, whose centre is clicked.
    const uint64_t label = text.find("1]");
    const std::optional<QRectF> chip = view.canvas->selectionRectForTesting({label, label + 1});
    ASSERT_TRUE(chip);
    CanvasMouse mouse{*view.canvas};
    mouse.click(chip->center());
    EXPECT_EQ(view.document->editPath().selection().focus,
              view.canvas->footnoteCatalogForTesting()->entry("1")->definitionContentStart);
}

} // namespace
} // namespace velto::testing

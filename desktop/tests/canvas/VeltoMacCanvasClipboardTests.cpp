/*
 * Drives the canvas's clipboard commands, the validation of its menu items and its appearance
 * actions, and checks the outcome in the document, the pasteboard and the preference store.
 * CanvasServices stands in for the surroundings: its pasteboard records writes, can be told to
 * fail and can be filled with offered formats, and its beep count shows when a command was turned
 * down aloud. A test opens a document in a CanvasWindow, sets mode and selection, then runs a
 * command directly or by its action name. Several tests are one running sequence, where counts and
 * settings carry over from step to step, so their steps can't be reordered freely.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QAction>

#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "editor/clipboard/EditorClipboard.hpp"
#include "editor/tests/find/SearchSessionTestSupport.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;
using P = VeltoPasteboard;

// The test framework builds a new fixture for each test, so the pasteboard, the beep count and the
// store start afresh every time.
class CanvasClipboardTest : public testing::CanvasTest {
protected:
    // The last refusal is static and outlives a test. Clearing it keeps a message left by an
    // earlier test from satisfying a later check.
    void SetUp() override { VeltoMacCanvasView::setLastRefusal(std::nullopt); }
    CanvasServices services;
};

// Returns a marker for a format that is absent, so a failed comparison tells a missing format from
// an empty one.
std::string text(const VeltoPasteboard& pasteboard, std::string_view format) {
    return pasteboard.string(format).value_or("<none>");
}

// Names the action on the item, attaches its data and asks the canvas whether the item is enabled.
// The caller keeps the item because validation can also change its title or tick.
bool validate(VeltoMacCanvasView& canvas, QAction& item, std::string_view action, QVariant data = {}) {
    ActionDispatcher::setActionName(item, action);
    item.setData(data);
    return canvas.validateAction(item);
}

// For checks that need only the enabled state; the item is thrown away.
bool validate(VeltoMacCanvasView& canvas, std::string_view action, QVariant data = {}) {
    QAction item;
    return validate(canvas, item, action, data);
}

TEST_F(CanvasClipboardTest, EachCopyFlavourWritesItsFormatsInOrder) {
    CanvasWindow view(services);
    view.open("a **b** c");
    VeltoMacCanvasView& canvas = *view.canvas;
    canvas.moveSelection(EditorSelection(0, 9));
    // The expected flavours come straight from EditorClipboard, so the test pins which formats
    // each command writes and in what order, not how the RTF or HTML is made.
    const auto payload = EditorClipboard::payload("a **b** c", EditorClipboardLimits::standard());
    ASSERT_TRUE(payload);
    // The pasteboard holds raw bytes, so the RTF becomes a string to compare in the same way as
    // the text flavours.
    const std::string rtf(payload->rtf.begin(), payload->rtf.end());

    struct Case {
        const char* label;
        void (VeltoMacCanvasView::*action)(QObject*);
        std::vector<std::pair<std::string_view, std::string>> written;
    };
    // The order within each list matters, since entries are compared by position. HTML source puts
    // the markup under plain text as well, so pasting it into a text field shows the tags.
    const std::vector<Case> cases = {
        {"copy", &VeltoMacCanvasView::copy,
         {{P::markdownType, "a **b** c"}, {P::registeredMarkdownType, "a **b** c"},
          {P::plainTextType, payload->plainText}, {P::rtfType, rtf}, {P::htmlType, payload->html}}},
        {"markdown", &VeltoMacCanvasView::copyAsMarkdown,
         {{P::markdownType, "a **b** c"}, {P::registeredMarkdownType, "a **b** c"},
          {P::plainTextType, "a **b** c"}}},
        {"plain text", &VeltoMacCanvasView::copyAsPlainText, {{P::plainTextType, payload->plainText}}},
        {"rich text", &VeltoMacCanvasView::copyAsRichText,
         {{P::plainTextType, payload->plainText}, {P::rtfType, rtf}, {P::htmlType, payload->html}}},
        {"HTML source", &VeltoMacCanvasView::copyAsHTMLSource,
         {{P::plainTextType, payload->html}, {P::htmlType, payload->html}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // Without this, the items of the previous command could be counted with those of the next.
        services.pasteboard.items.clear();
        (canvas.*test.action)(nullptr);
        std::vector<std::pair<std::string_view, std::string>> written;
        for (const auto& item : services.pasteboard.items)
            written.emplace_back(item.format, std::string(item.bytes.begin(), item.bytes.end()));
        // Stops here on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(written.size(), test.written.size());
        for (std::size_t index = 0; index < written.size(); ++index) {
            EXPECT_EQ(written[index].first, test.written[index].first);
            EXPECT_EQ(written[index].second, test.written[index].second);
        }
    }
    EXPECT_EQ(payload->plainText, "a b c") << "delimiters dropped from plain text";
}

TEST_F(CanvasClipboardTest, NothingIsCopiedWithoutASelectionOrOverTheLimits) {
    CanvasWindow view(services);
    // The text is 4 * 1024 * 1024 + 1 = 4194305 bytes, one more than a copy may hold, so the same
    // document serves both sides of the limit.
    view.open(std::string(4194305, 'x'), Mode::view);
    VeltoMacCanvasView& canvas = *view.canvas;
    // The document has just been opened and nothing is selected, so no write happens and the menu
    // item is disabled.
    canvas.copy();
    EXPECT_EQ(services.pasteboard.writes, 0);
    EXPECT_FALSE(validate(canvas, "copy:"));

    canvas.moveSelection(EditorSelection(0, 4194304));
    canvas.copyAsMarkdown();
    EXPECT_EQ(services.pasteboard.writes, 1) << "exactly 4 MiB copies as Markdown, in view mode too";
    EXPECT_TRUE(validate(canvas, "copy:"));

    // One byte more is refused, and the two commands give different messages. The write count
    // stays at 1, so the earlier copy is still on the pasteboard.
    canvas.moveSelection(EditorSelection(0, 4194305));
    canvas.copyAsMarkdown();
    EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), "The selection is too large to copy as Markdown.");
    canvas.copy();
    EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), "The selection is too large or could not be represented safely.");
    EXPECT_EQ(services.pasteboard.writes, 1) << "the pasteboard stays untouched";
}

TEST_F(CanvasClipboardTest, CutDeletesOnlyWhatReachedThePasteboard) {
    CanvasWindow view(services);
    view.open("keep cut keep", Mode::view);
    VeltoMacCanvasView& canvas = *view.canvas;
    // Offsets 5 to 9 cover "cut " with its trailing space, so removing them leaves "keep keep".
    canvas.moveSelection(EditorSelection(5, 9));
    canvas.cut();
    EXPECT_EQ(services.beeps, 1) << "view mode";
    EXPECT_EQ(view.document->text(), "keep cut keep");

    canvas.setMode(Mode::rendered);
    // A cut in view mode beeps, but an empty selection does not, so the count stays at 1.
    canvas.moveSelection(EditorSelection::caret(5));
    canvas.cut();
    EXPECT_EQ(services.beeps, 1) << "a caret cuts nothing, silently";

    canvas.moveSelection(EditorSelection(5, 9));
    // The write has to succeed before the deletion. If the order were turned round, a failed write
    // would lose the text from both places.
    services.pasteboard.failsWrites = true;
    canvas.cut();
    EXPECT_EQ(view.document->text(), "keep cut keep") << "a failed write deletes nothing";

    services.pasteboard.failsWrites = false;
    canvas.cut();
    EXPECT_EQ(view.document->text(), "keep keep");
    EXPECT_EQ(text(services.pasteboard, P::markdownType), "cut ");
    // The caret ends where the removed range began.
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(5));
}

TEST_F(CanvasClipboardTest, AFailedReadPutsNothingOnThePasteboard) {
    auto calls = std::make_shared<SearchSessionTestSupport::FailingReads>();
    CanvasWindow view(services);
    // Built by hand instead of through open, so that the document reads through the switchable
    // calls object. The mode and edit path are then set on the canvas directly.
    view.document = std::make_unique<testing::EditingDocument>("start ", VeltoPieceTableLimits{}, calls);
    view.canvas->setMode(Mode::rendered);
    view.canvas->configure(view.document->sharedEditPath());
    VeltoMacCanvasView& canvas = *view.canvas;
    canvas.moveSelection(EditorSelection::caret(6));
    // Inserted while reads still work: 6 bytes of "start " and 40000 more give the 40006 that is
    // selected next.
    canvas.insertLiteralText(std::string(40000, 'y'), UndoCoalescingClass::structural);
    canvas.moveSelection(EditorSelection(0, 40006));

    calls->failReads = true;
    // Remembers the count so far, so that only the beep of the failed copy is measured.
    const int beeps = services.beeps;
    canvas.copy();
    EXPECT_EQ(services.pasteboard.writes, 0);
    EXPECT_EQ(services.beeps, beeps + 1);
    canvas.cut();
    EXPECT_EQ(services.pasteboard.writes, 0);
    // Reads must work again before the document is inspected. All 40006 bytes are still there,
    // because a cut that can't read its selection stops before deleting.
    calls->failReads = false;
    EXPECT_EQ(view.document->text().size(), 40006u) << "the cut deleted nothing";

    canvas.copy();
    EXPECT_EQ(text(services.pasteboard, P::markdownType).size(), 40006u);
}

TEST_F(CanvasClipboardTest, PasteTakesTheBestFlavourOffered) {
    CanvasWindow view(services);
    view.open("");
    VeltoMacCanvasView& canvas = *view.canvas;
    // Runs one paste from a clean start: empties the document, puts the caret at 0, fills the
    // pasteboard and calls the action, which is paste unless another is given.
    const auto pasted = [&](std::vector<std::pair<std::string, std::string>> offered,
                            void (VeltoMacCanvasView::*action)(QObject*) = &VeltoMacCanvasView::paste) {
        ASSERT_TRUE(view.document->editPath().apply(
            EditPlan{{testing::edit(0, view.document->text().size(), "")}, EditorSelection::caret(0)}));
        // The edit above went straight to the edit path, so the canvas has to rebuild its layout
        // before the action uses it.
        view.canvas->reparseAndLayout();
        services.pasteboard.set(std::move(offered));
        (canvas.*action)(nullptr);
    };
    pasted({{"text/html", "<b>html</b>"}, {std::string(P::markdownType), "*md*"}});
    EXPECT_EQ(view.document->text(), "*md*") << "the Markdown type wins, verbatim";
    pasted({{"text/html", "<b>html</b>"}, {"text/markdown", "*registered*"}});
    EXPECT_EQ(view.document->text(), "*registered*") << "the registered Markdown type is Markdown too";
    pasted({{"text/markdown", "*registered*"}, {std::string(P::markdownType), "*ours*"}});
    EXPECT_EQ(view.document->text(), "*ours*") << "our own flavour first";
    // Pasting as plain text drops the Markdown syntax, so "# t" arrives as "t".
    pasted({{"text/markdown", "# t"}}, &VeltoMacCanvasView::pasteAsPlainText);
    EXPECT_EQ(view.document->text(), "t");
    pasted({{"text/markdown", "*m*"}, {"text/html", "<p>h</p>"}}, &VeltoMacCanvasView::pasteAsMarkdownSource);
    EXPECT_EQ(view.document->text(), "*m*");
    // An ordinary paste prefers HTML to plain text and converts it to Markdown. Pasting as plain
    // text, further down, prefers the plain flavour and falls back to the text of the HTML.
    pasted({{"text/plain", "plain"}, {"text/html", "<p>a <b>bold</b> word</p>"}});
    EXPECT_EQ(view.document->text(), "a **bold** word\n\n") << "HTML converted";
    pasted({{"text/plain", "only plain"}});
    EXPECT_EQ(view.document->text(), "only plain");
    pasted({{"text/plain", "plain"}, {"text/html", "<p>x <em>y</em></p>"}}, &VeltoMacCanvasView::pasteAsPlainText);
    EXPECT_EQ(view.document->text(), "plain");
    pasted({{"text/html", "<p>x <em>y</em></p>"}}, &VeltoMacCanvasView::pasteAsPlainText);
    EXPECT_EQ(view.document->text(), "x y");
    pasted({{std::string(P::markdownType), "# t"}}, &VeltoMacCanvasView::pasteAsPlainText);
    EXPECT_EQ(view.document->text(), "t");
    pasted({{"text/html", "<p>x <em>y</em></p>"}, {"image/png", "png"}}, &VeltoMacCanvasView::pasteAsMarkdownSource);
    EXPECT_EQ(view.document->text(), "x *y*\n\n");
    // Of the five ordinary pastes, the first three offer a Markdown type and finish before images
    // are considered. Only the HTML paste and the "only plain" paste get that far, which makes 2.
    // The image offered to pasteAsMarkdownSource is not asked for.
    EXPECT_EQ(canvas.pasteImageCallsForTesting, 2) << "only paste: asks for an image, and only past the Markdown type";
}

TEST_F(CanvasClipboardTest, PastedTextIsAdmittedUpToFourMebibytes) {
    CanvasWindow view(services);
    view.open("");
    VeltoMacCanvasView& canvas = *view.canvas;
    // One byte over 4 MiB is refused whole rather than shortened: the document stays empty and a
    // message is left.
    services.pasteboard.set({{"text/plain", std::string(4194305, 'p')}});
    canvas.paste();
    EXPECT_EQ(view.document->text(), "");
    EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), "The clipboard text is too large to paste safely.");
    services.pasteboard.set({{"text/plain", std::string(4194304, 'p')}});
    canvas.paste();
    EXPECT_EQ(view.document->text().size(), 4194304u);
}

TEST_F(CanvasClipboardTest, ViewModePastesAskForAnImageFirstThenBeep) {
    CanvasWindow view(services);
    view.open("text", Mode::view);
    VeltoMacCanvasView& canvas = *view.canvas;
    // No Markdown type is offered, so paste looks for an image before it turns the text down with
    // a beep.
    services.pasteboard.set({{"text/plain", "x"}});
    canvas.paste();
    EXPECT_EQ(canvas.pasteImageCallsForTesting, 1);
    EXPECT_EQ(services.beeps, 1);
    // With a Markdown type, paste skips the image question. This paste and the two variants each
    // beep once, taking the count from 1 to 4 while the image count stays at 1.
    services.pasteboard.set({{std::string(P::markdownType), "x"}});
    canvas.paste();
    canvas.pasteAsPlainText();
    canvas.pasteAsMarkdownSource();
    EXPECT_EQ(services.beeps, 4);
    EXPECT_EQ(canvas.pasteImageCallsForTesting, 1);
    EXPECT_EQ(view.document->text(), "text");
}

TEST_F(CanvasClipboardTest, TabSeparatedTextFillsATableOnlyInsideOne) {
    CanvasWindow view(services);
    view.open("| a | b |\n| --- | --- |\n| 1 | 2 |\n\nafter\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    services.pasteboard.set({{"text/plain", "x\ty"}});
    // The header row takes 10 bytes and the delimiter row 14, so the last row starts at 24 and
    // offset 26 is its first cell, just before the "1".
    canvas.moveSelection(EditorSelection::caret(26));
    canvas.paste();
    EXPECT_EQ(view.document->text().find("x\ty"), std::string::npos);
    EXPECT_NE(view.document->text().find("x"), std::string::npos);
    // Three rows of three bars make 9, the same as before the paste, so the two values went into
    // existing cells and added no row or column.
    EXPECT_EQ(std::ranges::count(view.document->text(), '|'), 9) << "written into the cells";

    // Looked up again, since the paste may have moved the text after the table.
    const uint64_t after = view.document->text().find("after");
    canvas.moveSelection(EditorSelection::caret(after));
    canvas.paste();
    EXPECT_NE(view.document->text().find("x\tyafter"), std::string::npos) << "outside a table, literally";

    canvas.moveSelection(EditorSelection::caret(26));
    EXPECT_TRUE(canvas.perform(TableEditCommand::copyTabular));
    // Finding the header at position 0 makes this a test of how the text begins.
    EXPECT_EQ(text(services.pasteboard, P::markdownType).rfind("| a | b |", 0), 0u);
}

TEST_F(CanvasClipboardTest, CopySourceTakesTheOpaqueBlockAtTheCaret) {
    CanvasWindow view(services);
    const std::string document = "- item\n\n  ```\n  code\n  ```\n\nplain\n";
    view.open(document);
    VeltoMacCanvasView& canvas = *view.canvas;
    const uint64_t fence = document.find("```");
    // The fence starts at 10, after "- item", a blank line and two spaces of indent. Six further
    // on is 16, the "c" of "code", so the caret is well inside the block.
    canvas.moveSelection(EditorSelection::caret(fence + 6));
    const auto block = canvas.fallbackBlockRange();
    ASSERT_TRUE(block);
    // The block begins at the backticks, not at the list indent before them.
    EXPECT_EQ(block->lowerBound, fence);
    canvas.moveSelection(EditorSelection::caret(block->upperBound));
    EXPECT_EQ(canvas.fallbackBlockRange(), block) << "the upper bound counts";
    EXPECT_TRUE(validate(canvas, "copySource:"));
    canvas.copySource();
    EXPECT_EQ(text(services.pasteboard, P::markdownType), document.substr(block->lowerBound, block->count()));
    // The source goes out under both Markdown types and as plain text, with no RTF or HTML.
    EXPECT_EQ(services.pasteboard.formats(), (std::vector<std::string>{std::string(P::markdownType),
                                                                      std::string(P::registeredMarkdownType),
                                                                      "text/plain"}));

    canvas.moveSelection(EditorSelection::caret(document.find("plain")));
    EXPECT_FALSE(canvas.fallbackBlockRange());
    EXPECT_FALSE(validate(canvas, "copySource:"));
}

// Each step changes one thing, such as the mode, the pasteboard, the selection or the undo
// history, and then checks the items that depend on it. Later rows rely on the state left by
// earlier ones.
TEST_F(CanvasClipboardTest, MenuValidationRowByRow) {
    CanvasWindow view(services);
    view.open("| a | b |\n| --- | --- |\n| 1 | 2 |\n", Mode::view);
    VeltoMacCanvasView& canvas = *view.canvas;

    QAction editing;
    EXPECT_TRUE(validate(canvas, editing, "toggleEditing:"));
    // Validation also sets the title, so the same item reads "Edit" in view mode and "Done" once
    // editing is on.
    EXPECT_EQ(editing.text().toStdString(), "Edit");
    EXPECT_FALSE(validate(canvas, "performEditorCommand:", "strong"));
    EXPECT_FALSE(validate(canvas, "undo:"));
    EXPECT_FALSE(validate(canvas, "paste:")) << "view mode";

    canvas.setMode(Mode::rendered);
    EXPECT_TRUE(validate(canvas, editing, "toggleEditing:"));
    EXPECT_EQ(editing.text().toStdString(), "Done");
    EXPECT_TRUE(validate(canvas, "performEditorCommand:", "strong"));
    EXPECT_FALSE(validate(canvas, "paste:")) << "nothing to paste";
    // Paste depends on both the mode and the contents: it was disabled in view mode, and again in
    // rendered mode while the pasteboard was empty.
    services.pasteboard.set({{"text/plain", "x"}});
    EXPECT_TRUE(validate(canvas, "paste:"));
    EXPECT_TRUE(validate(canvas, "pasteAsMarkdownSource:"));
    EXPECT_FALSE(validate(canvas, "cut:"));
    // Selects the "a" of the header. That enables cut and also puts the selection inside the
    // table, as the table commands need.
    canvas.moveSelection(EditorSelection(2, 3));
    EXPECT_TRUE(validate(canvas, "cut:"));
    EXPECT_TRUE(validate(canvas, "copyAsRichText:"));
    EXPECT_TRUE(validate(canvas, "performTableCommand:", "addRowBelow"));
    EXPECT_TRUE(validate(canvas, "performTableCommand:", "pasteTabular"));
    // The command's name travels as the item's data, and a name that matches no command disables
    // the item.
    EXPECT_FALSE(validate(canvas, "performTableCommand:", "notACommand"));
    // Makes one real edit, so undo has something to take back while redo still has nothing.
    EXPECT_TRUE(canvas.perform(TableEditCommand::addRowBelow));
    EXPECT_TRUE(validate(canvas, "undo:"));
    EXPECT_FALSE(validate(canvas, "redo:"));

    canvas.setMode(Mode::sourceCode);
    // The table text is still there, but its commands work on the rendered table, so source mode
    // disables each of them.
    for (TableEditCommand command : allTableEditCommands)
        EXPECT_FALSE(validate(canvas, "performTableCommand:", QString::fromUtf8(rawValue(command).data())))
            << rawValue(command);

    EXPECT_TRUE(validate(canvas, "showSpellingAndGrammar:")) << "the canvas has a text-checking bridge";
    EXPECT_FALSE(validate(canvas, "lookUpSelection:")) << "no look-up text yet";
    // An action name that validation has no rule for stays enabled.
    EXPECT_TRUE(validate(canvas, "someOtherAction:"));

    // Written to the store the canvas reads. Only dashes are turned on, so the quotes item staying
    // unticked shows that each item follows its own setting.
    VeltoMacTextCheckingPreferences::setEnabled(true, VeltoMacTextCheckingPreferences::Choice::smartDashes,
                                                services.store.defaults);
    QAction dashes;
    EXPECT_TRUE(validate(canvas, dashes, "toggleAutomaticDashSubstitution:"));
    EXPECT_TRUE(dashes.isChecked());
    QAction quotes;
    validate(canvas, quotes, "toggleAutomaticQuoteSubstitution:");
    EXPECT_FALSE(quotes.isChecked());

    QAction follows;
    validate(canvas, follows, "toggleFollowSystemAppearance:");
    // Compared with the stored preference instead of a fixed value, so the check holds whatever
    // the default is.
    EXPECT_EQ(follows.isChecked(), VeltoMacCanvasPreference::followsSystemAppearance(services.store.defaults));
}

TEST_F(CanvasClipboardTest, ActionsReachTheCanvasThroughItsActionTable) {
    CanvasWindow view(services);
    view.open("abc");
    VeltoMacCanvasView& canvas = *view.canvas;
    for (std::string_view action : {"copy:", "cut:", "paste:", "pasteAsPlainText:", "pasteAsMarkdownSource:",
                                    "copyAsMarkdown:", "copyAsPlainText:", "copyAsRichText:", "copyAsHTMLSource:",
                                    "copySource:", "performEditorCommand:", "performTableCommand:",
                                    "deleteCurrentBlock:", "showFindBar:", "showReplaceBar:", "hideFindBar:",
                                    "findNext:", "findPrevious:", "findAll:", "replaceCurrentFindMatch:",
                                    "replaceAllFindMatches:", "cancelFind:"})
        EXPECT_TRUE(canvas.respondsToAction(action)) << action;
    // Having an entry for a name doesn't prove that it runs the right command, so one action is
    // performed by name: cutting the first two letters of "abc" leaves "c".
    canvas.moveSelection(EditorSelection(0, 2));
    QAction item;
    ActionDispatcher::setActionName(item, "cut:");
    canvas.performAction("cut:", item);
    EXPECT_EQ(view.document->text(), "c");
}

// The Appearance menu ticks the theme the window draws with: the chosen one,
// its light or dark member while following the system, none with a
// customer theme.
TEST_F(CanvasClipboardTest, TheAppearanceMenuTicksTheThemeInUse) {
    CanvasWindow view(services);
    view.open("abc");
    VeltoMacCanvasView& canvas = *view.canvas;
    UserDefaults& defaults = services.store.defaults;
    SystemAppearance& system = SystemAppearance::shared();
    // The process's appearance goes back to the palette's when the test ends.
    const std::unique_ptr<SystemAppearance, void (*)(SystemAppearance*)> restore(
        &system, [](SystemAppearance* injected) { injected->injectColorScheme(std::nullopt); });
    struct Row {
        const char* label;
        VeltoThemeName chosen;
        bool follows;
        uint32_t colorScheme; // the portal's: 1 dark, 2 light
        std::optional<VeltoThemeName> ticked;
    };
    // While following, the chosen theme decides the family and the system decides light or dark.
    // GitHub Light on a dark system therefore ticks GitHub Dark, not Velto Dark.
    const Row rows[] = {
        {"chosen, not following", VeltoThemeName::githubDark, false, 2, VeltoThemeName::githubDark},
        {"following a light system", VeltoThemeName::veltoDark, true, 2, VeltoThemeName::veltoLight},
        {"following a dark system", VeltoThemeName::veltoLight, true, 1, VeltoThemeName::veltoDark},
        {"a GitHub theme following a dark system", VeltoThemeName::githubLight, true, 1, VeltoThemeName::githubDark},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        system.injectColorScheme(row.colorScheme);
        VeltoMacCanvasPreference::setThemeName(row.chosen, defaults);
        VeltoMacCanvasPreference::setFollowsSystemAppearance(row.follows, defaults);
        // Checks every built-in theme, so a second tick beside the right one would fail too.
        for (VeltoThemeName theme : allVeltoThemeNames) {
            QAction item;
            EXPECT_TRUE(validate(canvas, item, "selectTheme:", QString::fromUtf8(rawValue(theme).data())));
            EXPECT_EQ(item.isChecked(), theme == row.ticked) << rawValue(theme);
        }
    }
    VeltoThemeSnapshot custom = VeltoThemeSnapshot::builtIn(VeltoThemeName::githubLight);
    custom.identifier = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    custom.displayName = "Mine";
    // The last row left GitHub Light chosen and following on. The custom theme overrides both, so
    // no built-in theme keeps its tick.
    ASSERT_TRUE(VeltoMacCanvasPreference::setActiveCustomTheme(custom, defaults));
    for (VeltoThemeName theme : allVeltoThemeNames) {
        QAction item;
        validate(canvas, item, "selectTheme:", QString::fromUtf8(rawValue(theme).data()));
        EXPECT_FALSE(item.isChecked()) << "a customer theme is in use: " << rawValue(theme);
    }
}

// The Appearance menu reaches the focused canvas: zoom and theme items
// write the store, so they are not left to nobody (and disabled).
TEST_F(CanvasClipboardTest, AppearanceActionsWriteTheStore) {
    CanvasWindow view(services);
    view.open("abc");
    VeltoMacCanvasView& canvas = *view.canvas;
    UserDefaults& defaults = services.store.defaults;
    const QString dark = QString::fromUtf8(rawValue(VeltoThemeName::githubDark).data());
    struct Row {
        const char* action;
        QString data;
        std::function<bool()> done;
    };
    // The rows run in order on one store, and each starts from what the last one left: zooming
    // goes 120, 130, back to 120, then to 100. Choosing a theme turns following off, which is why
    // the toggle in the final row must turn it on.
    const Row rows[] = {
        {"zoomIn:", {}, [&] { return VeltoMacCanvasPreference::zoomPercent(defaults) == 120; }},
        {"zoomIn:", {}, [&] { return VeltoMacCanvasPreference::zoomPercent(defaults) == 130; }},
        {"zoomOut:", {}, [&] { return VeltoMacCanvasPreference::zoomPercent(defaults) == 120; }},
        {"actualSize:", {}, [&] { return VeltoMacCanvasPreference::zoomPercent(defaults) == 100; }},
        {"selectTheme:", dark,
         [&] {
             return VeltoMacCanvasPreference::themeName(defaults) == VeltoThemeName::githubDark &&
                    !VeltoMacCanvasPreference::followsSystemAppearance(defaults);
         }},
        {"toggleFollowSystemAppearance:", {}, [&] { return VeltoMacCanvasPreference::followsSystemAppearance(defaults); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        ASSERT_TRUE(canvas.respondsToAction(row.action));
        QAction item;
        ActionDispatcher::setActionName(item, row.action);
        // Only the theme row carries data; the other items are left without it.
        if (!row.data.isEmpty()) item.setData(row.data);
        canvas.performAction(row.action, item);
        // The check reads the store when called, so it sees the value written by the action just
        // performed.
        EXPECT_TRUE(row.done());
    }
}

} // namespace
} // namespace velto

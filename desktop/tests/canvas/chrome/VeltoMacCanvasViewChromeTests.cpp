#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "desktop/canvas/chrome/VeltoMacConstructControl.hpp"
#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"
#include "desktop/canvas/chrome/VeltoMacFormatBarControls.hpp"
#include "desktop/canvas/chrome/VeltoMacTokenEstimatorChoice.hpp"
#include "desktop/shell/VeltoMenuItems.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "editor/commands/EditorCommandCatalog.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto::testing {
namespace {

using Mode = VeltoMacCanvasView::Mode;
using Destination = VeltoMacConstructControl::Destination;

class CanvasChromeTest : public CanvasTest {
protected:
    CanvasServices services;

    static double barInset(VeltoMacCanvasView& canvas) {
        return canvas.measurer().lineHeight(EditorTextStyle::body) / 65536.0 +
               VeltoMacFormatBar::documentBottomOcclusion;
    }
    static double bottomInset(const CanvasWindow& view) { return view.scrollView->contentInsets().bottom(); }
    static void placeCaret(CanvasWindow& view, uint64_t caret) {
        view.canvas->moveSelection(EditorSelection::caret(caret));
        view.canvas->selectionDidChange();
    }
};

TEST_F(CanvasChromeTest, FormatBarFollowsTheModeAndKeepsTheTextClearOfIt) {
    CanvasWindow view(services);
    view.open("Some text.\n");
    VeltoMacFormatBar* bar = view.canvas->formatBarForTesting();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), view.scrollView);
    EXPECT_EQ(bar->hostForTesting(), view.scrollView);
    EXPECT_GE(bar->refreshCountForTesting(), 1);
    EXPECT_DOUBLE_EQ(bottomInset(view), barInset(*view.canvas));
    EXPECT_DOUBLE_EQ(view.canvas->formatBarBottomInset(), barInset(*view.canvas));
    EXPECT_NE(view.canvas->constructControlForTesting(), nullptr);

    view.canvas->setMode(Mode::view);
    EXPECT_EQ(view.canvas->formatBarForTesting(), nullptr);
    EXPECT_EQ(view.canvas->constructControlForTesting(), nullptr);
    EXPECT_EQ(bottomInset(view), 0);
    EXPECT_EQ(view.canvas->formatBarBottomInset(), 0);

    view.canvas->setMode(Mode::sourceCode);
    EXPECT_NE(view.canvas->formatBarForTesting(), nullptr);
    EXPECT_DOUBLE_EQ(bottomInset(view), barInset(*view.canvas));
}

TEST_F(CanvasChromeTest, APreviewGetsNoChromeButTakesFocusWhenEditing) {
    CanvasWindow preview(services);
    preview.canvas->applyPreview(defaultVeltoThemeName, 14, 4096, 1);
    preview.open("Some text.\n", Mode::view);
    preview.canvas->setMode(Mode::rendered);
    EXPECT_EQ(preview.canvas->formatBarForTesting(), nullptr);
    EXPECT_EQ(preview.canvas->constructControlForTesting(), nullptr);
    EXPECT_EQ(bottomInset(preview), 0);
    EXPECT_TRUE(preview.canvas->isFirstResponder());
}

TEST_F(CanvasChromeTest, TurningTheSelectionBarOffAndOnKeepsTheTopLine) {
    CanvasWindow view(services, {800, 400});
    view.open(mixedDocument(40000));
    view.scrollView->scrollClipTo(QPointF(0, 2000));
    view.canvas->settleViewportBandForTesting();
    const auto before = view.canvas->visibleTopAnchor();
    ASSERT_TRUE(before);

    // The bar's own "hide" stores the preference and applies it.
    view.canvas->formatBarForTesting()->onHideToolbar();
    EXPECT_FALSE(VeltoMacCanvasPreference::showsSelectionToolbar(services.store.defaults));
    EXPECT_FALSE(view.canvas->chromeVisibility().selectionBar);
    EXPECT_EQ(view.canvas->formatBarForTesting(), nullptr);
    EXPECT_EQ(bottomInset(view), 0);
    EXPECT_NE(view.canvas->constructControlForTesting(), nullptr);
    auto after = view.canvas->visibleTopAnchor();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->offset, before->offset);
    EXPECT_NEAR(after->y, before->y, 1.0);

    VeltoMacCanvasPreference::setShowsSelectionToolbar(true, services.store.defaults);
    view.canvas->applySelectionToolbarPreference();
    ASSERT_NE(view.canvas->formatBarForTesting(), nullptr);
    EXPECT_DOUBLE_EQ(bottomInset(view), barInset(*view.canvas));
    after = view.canvas->visibleTopAnchor();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->offset, before->offset);
    EXPECT_NEAR(after->y, before->y, 1.0);

    // Without construct controls the control goes; it comes back with them.
    VeltoMacChromeVisibility visibility = view.canvas->chromeVisibility();
    visibility.constructControls = false;
    view.canvas->applyChromeVisibility(visibility);
    EXPECT_EQ(view.canvas->constructControlForTesting(), nullptr);
    visibility.constructControls = true;
    view.canvas->applyChromeVisibility(visibility);
    EXPECT_NE(view.canvas->constructControlForTesting(), nullptr);
}

const std::string links = "See [site](https://a.example/x) here.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";

TEST_F(CanvasChromeTest, ConstructControlShowsTheConstructAtTheCaret) {
    const uint64_t destinationStart = links.find("https");
    const uint64_t destinationEnd = links.find(')');
    const struct {
        const char* name;
        Mode mode;
        uint64_t caret;
        std::optional<VeltoMacConstructControl::Subject> subject; // none: hidden
    } cases[] = {
        {"caret inside a destination", Mode::rendered, destinationStart + 3, Destination{"https://a.example/x"}},
        {"caret at the destination's very end", Mode::rendered, destinationEnd, Destination{"https://a.example/x"}},
        {"caret at the link's end", Mode::rendered, destinationEnd + 1, Destination{"https://a.example/x"}},
        {"caret in the link text", Mode::rendered, links.find("site"), Destination{"https://a.example/x"}},
        {"caret in plain text", Mode::rendered, links.find("here") + 2, std::nullopt},
        {"source-code mode hides it in a link", Mode::sourceCode, destinationStart + 3, std::nullopt},
        {"source-code mode hides it in a table", Mode::sourceCode, links.find("| 1") + 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasServices services;
        CanvasWindow view(services);
        view.open(links, c.mode);
        placeCaret(view, c.caret);
        VeltoMacConstructControl* control = view.canvas->constructControlForTesting();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->subject(), c.subject);
        EXPECT_EQ(control->isVisible(), c.subject.has_value());
    }

    // In a table the subject is the table, placed below its box.
    CanvasWindow view(services);
    view.open(links);
    placeCaret(view, links.find("| 1") + 2);
    VeltoMacConstructControl* control = view.canvas->constructControlForTesting();
    ASSERT_TRUE(control->subject());
    const auto* table = std::get_if<TableEditContext>(&*control->subject());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowIndex, 1);
    const auto frame = view.canvas->tableViewportGeometry(table->tableRange);
    ASSERT_TRUE(frame && control->placementForTesting());
    EXPECT_NEAR(control->placementForTesting()->bottom(),
                view.canvas->mapTo(view.scrollView, frame->rect.bottomLeft() - QPointF(0, view.scrollView->clipOriginY())).y(),
                1.0);

    // A link's control is placed below the caret's line.
    const uint64_t caret = links.find("https") + 3;
    placeCaret(view, caret);
    const auto line = view.canvas->currentCaretLine(caret);
    ASSERT_TRUE(line && control->placementForTesting());
    const double lineBottom = view.canvas->topMargin() + (line->y + line->height) / 65536.0 - view.scrollView->clipOriginY();
    EXPECT_NEAR(control->placementForTesting()->bottom(), view.canvas->mapTo(view.scrollView, QPointF(0, lineBottom)).y(),
                1.0);
}

// The control stays with its line: scrolling the line out of view takes the
// control away, scrolling back brings it again.
TEST_F(CanvasChromeTest, TheConstructControlLeavesWithItsLine) {
    CanvasWindow view(services, {800, 300});
    std::string text = "See [the tracker](https://tracker.example.com/x) here.\n";
    for (int i = 0; i < 60; ++i) text += "\nFiller line " + std::to_string(i) + "\n";
    view.open(text);
    placeCaret(view, text.find("tracker"));
    VeltoMacConstructControl* control = view.canvas->constructControlForTesting();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isVisibleTo(view.scrollView));
    for (const double y : {400.0, 10000.0}) {
        SCOPED_TRACE(y);
        view.scrollView->scrollClipTo(QPointF(0, y));
        EXPECT_GT(view.scrollView->clipOriginY(), 100);
        EXPECT_FALSE(control->isVisibleTo(view.scrollView));
        view.scrollView->scrollClipTo(QPointF(0, 0));
        EXPECT_TRUE(control->isVisibleTo(view.scrollView));
    }
}

TEST_F(CanvasChromeTest, CommittingADestinationReplacesItAndMovesACaretAfterTheLink) {
    const uint64_t start = links.find("https");
    const uint64_t end = links.find(')');
    const uint64_t after = links.find("here");
    const struct {
        const char* name;
        uint64_t caret;
        std::string destination;
        std::string text;
        uint64_t caretAfter;
    } cases[] = {
        {"longer, caret after the link", end + 1, "https://a.example/longer",
         "See [site](https://a.example/longer) here.", end + 1 + 5},
        {"shorter, caret at the destination's end", end, "http://b", "See [site](http://b) here.", end - 11},
        {"longer, caret inside stays", start + 3, "https://a.example/longer",
         "See [site](https://a.example/longer) here.", start + 3},
        {"no link at the caret changes nothing", after + 2, "https://c.example", "See [site](https://a.example/x) here.",
         after + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasServices services;
        CanvasWindow view(services);
        view.open(links);
        placeCaret(view, c.caret);
        view.canvas->constructControlForTesting()->onDestination(c.destination);
        EXPECT_EQ(view.document->text().substr(0, view.document->text().find('\n')), c.text);
        EXPECT_EQ(view.document->editPath().selection().focus, c.caretAfter);
        EXPECT_TRUE(view.canvas->isFirstResponder());
    }
}

TEST_F(CanvasChromeTest, TokenEstimateFollowsTheDocumentAndTheChosenModel) {
    CanvasWindow bare(services);
    std::vector<std::string> reported;
    bare.canvas->onTokenEstimateChange = [&](const std::string& text) { reported.push_back(text); };
    bare.canvas->refreshTokenEstimate();
    EXPECT_EQ(bare.canvas->tokenEstimateTextForTesting(), "~0 tokens");
    EXPECT_EQ(reported, (std::vector<std::string>{"~0 tokens"}));

    const struct {
        const char* name;
        std::optional<std::string> model;
        std::optional<std::string> profile;
        std::string text;
        const char* estimate;
    } cases[] = {
        {"11 bytes of prose for GPT-4", "GPT-4", std::nullopt, "Eleven byte", "~3 tokens"},
        {"pinned code", "GPT-4", "Code", "Seven b", "~3 tokens"},
        {"unknown model falls back to GPT-4o", "gpt4", std::nullopt, std::string(10000, 'a'), "~2.2K tokens"},
        {"unknown profile detects", "GPT-4", "prose", "Eleven byte", "~3 tokens"},
        {"detected JSON", "GPT-4", std::nullopt, R"({"a":[1],"b":[2]})", "~7 tokens"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasServices services;
        auto& defaults = services.store.defaults;
        if (c.model) defaults.set(VeltoMacTokenEstimatorChoice::modelKey, PropertyList(*c.model));
        if (c.profile) defaults.set(VeltoMacTokenEstimatorChoice::profileKey, PropertyList(*c.profile));
        CanvasWindow view(services);
        view.open(c.text);
        EXPECT_EQ(view.canvas->tokenEstimateTextForTesting(), c.estimate);
    }

    // A change of model is picked up when announced, and reported each time.
    CanvasWindow view(services);
    view.open(std::string(10000, 'a'));
    reported.clear();
    view.canvas->onTokenEstimateChange = [&](const std::string& text) { reported.push_back(text); };
    services.store.defaults.set(VeltoMacTokenEstimatorChoice::modelKey, PropertyList(std::string("Claude")));
    services.center.post(NotificationNames::tokenModelChanged);
    services.scheduler().runDue();
    view.canvas->refreshTokenEstimate();
    EXPECT_EQ(reported, (std::vector<std::string>{"~2.5K tokens", "~2.5K tokens"}));
}

TEST_F(CanvasChromeTest, TokenChoicesAreStoredAsTheirRawValues) {
    namespace Choice = VeltoMacTokenEstimatorChoice;
    UserDefaults& defaults = services.store.defaults;
    EXPECT_EQ(Choice::model(defaults), TokenEstimatorModel::gpt4o);
    EXPECT_FALSE(Choice::pinnedProfile(defaults));

    Choice::setModel(TokenEstimatorModel::llama, defaults);
    Choice::setPinnedProfile(TokenContentProfile::json, defaults);
    EXPECT_EQ(defaults.text(Choice::modelKey), "Llama 3.1");
    EXPECT_EQ(defaults.text(Choice::profileKey), "JSON");
    EXPECT_EQ(Choice::model(defaults), TokenEstimatorModel::llama);
    EXPECT_EQ(Choice::pinnedProfile(defaults), TokenContentProfile::json);

    Choice::setPinnedProfile(std::nullopt, defaults);
    EXPECT_FALSE(defaults.object(Choice::profileKey));
    // Only a known raw value stored as text counts.
    defaults.set(Choice::modelKey, PropertyList(int64_t{1}));
    EXPECT_EQ(Choice::model(defaults), TokenEstimatorModel::gpt4o);
    defaults.set(Choice::profileKey, PropertyList(std::string("cjk")));
    EXPECT_FALSE(Choice::pinnedProfile(defaults));
}

TEST_F(CanvasChromeTest, LoadingRemoteImagesWidensOnlyADocumentsWithheldPermission) {
    using Authorization = VeltoRemoteImageAuthorization;

    CanvasWindow preview(services);
    preview.canvas->applyPreview(defaultVeltoThemeName, 14, 4096, 1);
    preview.open("Text.\n", Mode::view);
    preview.canvas->loadRemoteImagesForDocument();
    EXPECT_EQ(preview.canvas->remoteImageAuthorization(), Authorization::withheld);
    EXPECT_FALSE(preview.canvas->remoteImagesAreAuthorized());

    CanvasWindow view(services);
    view.open("Text.\n");
    ASSERT_EQ(view.canvas->remoteImageAuthorization(), Authorization::withheld);
    view.canvas->loadRemoteImagesForDocument();
    EXPECT_EQ(view.canvas->remoteImageAuthorization(), Authorization::documentAction);
    EXPECT_TRUE(view.canvas->remoteImagesAreAuthorized());
    // Already allowed: nothing is parsed again.
    const int64_t parses = view.canvas->parseCount();
    view.canvas->loadRemoteImagesForDocument();
    EXPECT_EQ(view.canvas->parseCount(), parses);
}

TEST_F(CanvasChromeTest, ToolbarItemsAndTheMenuItemFollowTheMode) {
    CanvasWindow view(services);
    auto* toolbar = new QToolBar(&view.window);
    QAction* editDone = toolbar->addAction(QStringLiteral("?"));
    editDone->setObjectName(QStringLiteral("VeltoEditDone"));
    QAction* sourceCode = toolbar->addAction(QStringLiteral("?"));
    sourceCode->setObjectName(QStringLiteral("VeltoSourceCode"));
    // The window's main menu, with the item among others in a submenu.
    auto* menuBar = new QMenuBar(&view.window);
    QMenu* file = menuBar->addMenu(QStringLiteral("File"));
    addCommandItem(*file, QStringLiteral("Close"), "performClose:");
    QMenu* viewMenu = menuBar->addMenu(QStringLiteral("View"));
    QAction& menuItem = addCommandItem(*viewMenu, QStringLiteral("?"), "toggleEditing:");
    view.open("Text.\n", Mode::view);
    const struct {
        Mode mode;
        const char* title;
        const char* tooltip;
        const char* sourceTooltip;
    } cases[] = {
        {Mode::rendered, "Done", "Stop editing", "Edit Source Code"},
        {Mode::sourceCode, "Done", "Stop editing", "Return to Rendered Mode"},
        {Mode::view, "Edit", "Edit this document", "Edit Source Code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        editDone->setIcon(QIcon());
        view.canvas->setMode(c.mode);
        EXPECT_EQ(editDone->text(), c.title);
        EXPECT_EQ(editDone->toolTip(), c.tooltip);
        EXPECT_FALSE(editDone->icon().isNull());
        EXPECT_EQ(menuItem.text(), c.title);
        EXPECT_EQ(sourceCode->toolTip(), c.sourceTooltip);
    }
}

TEST_F(CanvasChromeTest, FormatBarCallbacksReachTheCanvasAndZenSurfacesNameWhatChanges) {
    CanvasWindow view(services);
    view.open(links);
    VeltoMacFormatBar* bar = view.canvas->formatBarForTesting();
    ASSERT_TRUE(view.canvas->applyEditPlan({{edit(0, 0, "New ")}, EditorSelection::caret(4)}));
    const int refreshes = bar->refreshCountForTesting();
    // A responder action goes to the canvas, wherever the focus was.
    bar->onResponderAction("undo:");
    EXPECT_EQ(view.document->text(), links);
    bar->onResponderAction("noSuchAction:");
    EXPECT_EQ(view.document->text(), links);
    EXPECT_GT(bar->refreshCountForTesting(), refreshes);
    EXPECT_TRUE(view.canvas->isFirstResponder());
    EXPECT_EQ(bar->activeParagraph(), view.canvas->activeParagraphCommand());

    VeltoMacChromeVisibility from = view.canvas->chromeVisibility();
    VeltoMacChromeVisibility to = from;
    to.isZenMode = true;
    to.selectionBar = false;
    to.constructControls = false;
    // The construct control shows nothing, so only the bar changes.
    auto surfaces = view.canvas->zenTransitionSurfaces(from, to);
    ASSERT_TRUE(surfaces.primary);
    EXPECT_EQ(surfaces.primary->surface, bar);
    EXPECT_FALSE(surfaces.secondary);
    EXPECT_FALSE(surfaces.edge);
    placeCaret(view, links.find("https"));
    surfaces = view.canvas->zenTransitionSurfaces(from, to);
    ASSERT_TRUE(surfaces.secondary);
    EXPECT_EQ(surfaces.secondary->surface, view.canvas->constructControlForTesting());
    EXPECT_FALSE(view.canvas->zenTransitionSurfaces(from, from).primary);
}

// Typing changes the block kind, the inline state at the caret and the list
// around it: after every key the bar shows what its providers answer then.
TEST_F(CanvasChromeTest, FormatBarShowsTheStateAtTheCaretAfterEveryKey) {
    CanvasWindow view(services);
    view.open("Text\n\nmore\n");
    VeltoMacFormatBar* bar = view.canvas->formatBarForTesting();
    ASSERT_NE(bar, nullptr);
    const auto expectShowsCanvas = [&](const std::string& label) {
        VeltoMacCanvasView& canvas = *view.canvas;
        const EditorCommand paragraph = canvas.activeParagraphCommand();
        EXPECT_EQ(bar->paragraphButton()->currentData().toString().toStdString(), rawValue(paragraph)) << label;
        EXPECT_EQ(bar->commandButton(EditorCommand::quote)->isLit(), paragraph == EditorCommand::quote) << label;
        for (EditorCommand command : {EditorCommand::strong, EditorCommand::emphasis, EditorCommand::inlineCode}) {
            EXPECT_EQ(bar->commandButton(command)->isEnabled(), canvas.inlineState(command).has_value())
                << label << " " << rawValue(command);
            EXPECT_EQ(bar->commandButton(command)->isLit(), canvas.inlineContainment(command))
                << label << " " << rawValue(command);
            EXPECT_EQ(bar->commandButton(command)->isChecked(), canvas.inlineContainment(command))
                << label << " " << rawValue(command);
        }
        const std::optional<EditorCommand> list = canvas.activeListCommand();
        EXPECT_EQ(bar->listButton()->isLit(), list.has_value()) << label;
        if (list) {
            EXPECT_EQ(bar->listButton()->accessibleName().toStdString(),
                      "List: " + EditorCommandCatalog::descriptor(*list)->title)
                << label;
        }
    };
    struct Key {
        const char* label;
        uint64_t from;
        uint64_t to;
        const char* text;
    };
    // Offsets into the text as each key leaves it.
    const Key keys[] = {
        {"a heading marker", 0, 0, "# "},          // "# Text"
        {"a letter in the heading", 6, 6, "s"},    // "# Texts"
        {"the marker removed", 0, 2, ""},          // "Texts"
        {"a quote marker", 0, 0, "> "},            // "> Texts"
        {"the quote removed", 0, 2, ""},           // "Texts"
        {"strong opened", 5, 5, " **b"},           // "Texts **b"
        {"strong closed", 9, 9, "**"},             // "Texts **b**"
        {"inside strong", 9, 9, "c"},              // "Texts **bc**"
        {"a list marker", 0, 0, "- "},             // "- Texts **bc**"
        {"the list item typed on", 2, 2, "x"},     // "- xTexts **bc**"
        {"the list marker removed", 0, 2, ""},     // "xTexts **bc**"
        {"a task marker", 0, 0, "- [ ] "},         // "- [ ] xTexts **bc**"
        {"a code fence", 0, 0, "```\n"},
        {"the fence removed", 0, 4, ""},
    };
    for (const Key& key : keys) {
        const uint64_t caret = key.from + std::string_view(key.text).size();
        ASSERT_TRUE(view.canvas->applyEditPlan(
            {{ByteEdit{{key.from, key.to}, std::vector<uint8_t>(key.text, key.text + std::string_view(key.text).size())}},
             EditorSelection::caret(caret)}))
            << key.label;
        expectShowsCanvas(key.label);
        // A caret move with no edit, into the other block and back.
        placeCaret(view, view.document->text().size());
        expectShowsCanvas(std::string(key.label) + ", caret in the last block");
        placeCaret(view, caret);
        expectShowsCanvas(std::string(key.label) + ", caret back");
    }
}

} // namespace
} // namespace velto::testing

/*
 * Checks what the document toolbar controller puts on its bar, how it tints symbols, and how its
 * token estimate is detected, chosen and worded. Many cases build a controller with
 * makeController, drive it through applyChromeVisibility, setZenMode, applyTheme or modelChosen,
 * and then compare the bar's actions by object name. Controllers made in one test share the
 * fixture's defaults and notification centre, so a choice made through one must show in the other.
 * Cases about profile detection open a real document instead, because the answer depends on its
 * bytes and on the cache its canvas keeps.
 */
#include <clocale>
#include <locale>
#include <regex>

#include <QMenu>

#include "desktop/tests/window/WindowTestSupport.hpp"
#include "desktop/window/VeltoMacDocumentToolbar.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/tokens/TokenEstimate.hpp"

namespace velto {
namespace {

using Toolbar = VeltoMacDocumentToolbar;

// Compared as a whole, so both order and repeats count: VeltoSpace stands in it twice. VeltoUpdate
// is absent because that item joins the bar only while there is an update state to show.
const std::vector<std::string> defaultOrder{"VeltoOpen",  "VeltoFind",      "VeltoOutline", "VeltoZen",
                                            "VeltoFlexibleSpace", "VeltoTokenCount", "VeltoSpace", "VeltoShare",
                                            "VeltoExportPDF", "VeltoSpace", "VeltoEditDone", "VeltoSourceCode"};

// A value-initialised visibility stands for everything shown; the tests use it to bring hidden
// items back.
VeltoMacChromeVisibility shown() { return {}; }

// The defaults let a call name just the part it hides: withToolbar(true, false) drops the token
// item and leaves the bar and the update notices on.
VeltoMacChromeVisibility withToolbar(bool toolbar, bool tokens = true, bool updates = true) {
    VeltoMacChromeVisibility visibility;
    visibility.documentToolbar = toolbar;
    visibility.tokenEstimate = tokens;
    visibility.updateNotices = updates;
    return visibility;
}

// QIcon has no comparison by content, so icons are drawn to images and compared pixel by pixel.
// Both sides must go through here to be drawn at the same size.
QImage iconImage(const QIcon& icon) { return icon.pixmap(Toolbar::iconSize).toImage(); }

// Returns the first match, so of the two VeltoSpace items it finds the earlier one. A null result
// means the item is not on the bar, which several tests check for.
QAction* item(QToolBar& toolbar, std::string_view identifier) {
    for (QAction* action : toolbar.actions())
        if (action->objectName().toStdString() == identifier) return action;
    return nullptr;
}

class ToolbarTest : public testing::WindowTest {
protected:
    // A controller with its toolbar, over the test's defaults and centre.
    std::unique_ptr<Toolbar> makeController() {
        // The environment takes the addresses of fixture objects, so a test can write to defaults
        // or updates directly and see the controller respond.
        auto controller = std::make_unique<Toolbar>(
            Toolbar::Environment{&defaults, &center, &updates, nullptr, MainQueue(scheduler)});
        // The fixture owns the bar, while the test body owns the returned controller. The
        // controller is therefore destroyed first, and the bar outlives it.
        toolbars.emplace_back(controller->makeToolbar());
        return controller;
    }

    // A list rather than a single pointer, because one test makes two controllers.
    std::vector<std::unique_ptr<QToolBar>> toolbars;
};

TEST_F(ToolbarTest, ANewWindowShowsTheDefaultItemsAndNoUpdateItem) {
    VeltoMacDocument* document = openText("notes.md", "# Notes\n");
    ASSERT_NE(document, nullptr);
    QToolBar* toolbar = document->toolbarController().toolbar();
    ASSERT_NE(toolbar, nullptr);
    // Queued work runs before the comparison, so an update item added late would be caught as
    // well.
    scheduler->runDue();
    EXPECT_EQ(itemIdentifiers(*toolbar), defaultOrder);
    EXPECT_EQ(toolbar->objectName(), "VeltoDocument");
    EXPECT_EQ(document->firstWindow()->toolBarArea(toolbar), Qt::TopToolBarArea);
    EXPECT_FALSE(toolbar->isMovable());
    EXPECT_FALSE(toolbar->isFloatable());
    // Without this policy, a right click would reach QMainWindow's own menu, where the user can
    // hide the toolbar.
    EXPECT_EQ(toolbar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(toolbar->iconSize(), QSize(16, 16));
    // The command items carry their labels and actions.
    QAction* zen = item(*toolbar, "VeltoZen");
    ASSERT_NE(zen, nullptr);
    EXPECT_EQ(zen->text(), "Zen");
    EXPECT_EQ(ActionDispatcher::actionName(*zen), "toggleZenMode:");
    EXPECT_EQ(item(*toolbar, "VeltoTokenCount")->text(), "Tokens");
    document->close();
}

TEST_F(ToolbarTest, HidingKeepsTheRecordAndShowingRestoresTheItemsWithAFreshCount) {
    auto controller = makeController();
    QToolBar& toolbar = *controller->toolbar();
    uint64_t bytes = 0;
    // Captured by reference so the byte count can change while the bar is hidden.
    controller->documentByteCount = [&bytes] { return bytes; };

    controller->applyChromeVisibility(withToolbar(false));
    EXPECT_TRUE(toolbar.actions().isEmpty());
    EXPECT_FALSE(toolbar.isHidden()) << "an empty toolbar, not a hidden one";
    EXPECT_EQ(controller->hiddenItemIdentifiers(), defaultOrder);
    // The bar is already empty here. Recording its items again would overwrite the saved order
    // with an empty list, and showing could restore nothing.
    controller->applyChromeVisibility(withToolbar(false));
    EXPECT_EQ(controller->hiddenItemIdentifiers(), defaultOrder) << "hiding twice keeps the record";

    // The count moves from 0 to 46,200 while no token item is there to display it. At 4.62 bytes
    // per token that is 10,000 tokens, so a readout kept from before hiding would fail the check
    // below.
    bytes = 46'200;
    controller->applyChromeVisibility(shown());
    EXPECT_EQ(itemIdentifiers(toolbar), defaultOrder);
    EXPECT_FALSE(controller->hiddenItemIdentifiers());
    EXPECT_EQ(controller->tokenReadout(), TokenEstimate::describe(bytes, TokenEstimatorModel::gpt4o,
                                                                  TokenContentProfile::prose));

    controller->applyChromeVisibility(shown());
    EXPECT_EQ(itemIdentifiers(toolbar), defaultOrder) << "showing with nothing recorded inserts nothing";
}

TEST_F(ToolbarTest, TheTokenItemComesBackBeforeShareOrAtTheEnd) {
    auto controller = makeController();
    QToolBar& toolbar = *controller->toolbar();
    controller->applyChromeVisibility(withToolbar(true, false));
    EXPECT_EQ(item(toolbar, "VeltoTokenCount"), nullptr);

    // The item does not return to its old slot: defaultOrder has a VeltoSpace between it and
    // VeltoShare, but it is put back directly before VeltoShare.
    controller->applyChromeVisibility(withToolbar(true, true));
    std::vector<std::string> identifiers = itemIdentifiers(toolbar);
    const auto share = std::find(identifiers.begin(), identifiers.end(), "VeltoShare");
    // Guards the step back to share - 1, which would be invalid at the first element.
    ASSERT_NE(share, identifiers.begin());
    EXPECT_EQ(*(share - 1), "VeltoTokenCount");

    controller->applyChromeVisibility(withToolbar(true, false));
    // VeltoShare is the anchor for the insertion. It goes while the token item is hidden, so the
    // next show has to fall back to the end of the bar.
    toolbar.removeAction(item(toolbar, "VeltoShare"));
    controller->applyChromeVisibility(withToolbar(true, true));
    EXPECT_EQ(itemIdentifiers(toolbar).back(), "VeltoTokenCount");
}

TEST_F(ToolbarTest, TheUpdateItemFollowsThePresentationAndTheChrome) {
    auto controller = makeController();
    QToolBar& toolbar = *controller->toolbar();
    scheduler->runDue();
    EXPECT_EQ(item(toolbar, "VeltoUpdate"), nullptr) << "idle";

    // The item must appear from this call alone: no chrome change and no scheduler run follows
    // before the bar is read.
    updates.setPresentationForTesting({VeltoUpdatePresentationKind::failed, std::nullopt, "Velto 2.1 is ready to install.", 0, false});
    std::vector<std::string> identifiers = itemIdentifiers(toolbar);
    const auto token = std::find(identifiers.begin(), identifiers.end(), "VeltoTokenCount");
    ASSERT_NE(token, identifiers.begin());
    EXPECT_EQ(*(token - 1), "VeltoUpdate");
    EXPECT_EQ(item(toolbar, "VeltoUpdate")->toolTip(), "Velto 2.1 is ready to install.");
    EXPECT_EQ(controller->updatePill()->text(), "Update issue");

    struct Row {
        const char* name;
        VeltoMacChromeVisibility visibility;
        bool visiblePresentation;
        bool present;
    };
    // The rows run in order on one controller, each starting from the state the last one left. The
    // item needs a visible presentation, the toolbar and the update notices all at once; the
    // second row leaves notices on and hides only the bar.
    const Row rows[] = {
        {"update notices hidden", withToolbar(true, true, false), true, false},
        {"document toolbar hidden", withToolbar(false), true, false},
        {"all shown again", shown(), true, true},
        {"presentation no longer visible", shown(), false, false},
    };
    for (const Row& row : rows) {
        updates.setPresentationForTesting({row.visiblePresentation ? VeltoUpdatePresentationKind::failed : VeltoUpdatePresentationKind::idle,
                                           std::nullopt, "Message", 0, false});
        controller->applyChromeVisibility(row.visibility);
        EXPECT_EQ(item(toolbar, "VeltoUpdate") != nullptr, row.present) << row.name;
    }

    // The last row left the presentation idle, so the item is inserted afresh below. With the
    // token item gone first, there is nothing to place it in front of.
    controller->applyChromeVisibility(withToolbar(true, false));
    updates.setPresentationForTesting({VeltoUpdatePresentationKind::failed, std::nullopt, "Message", 0, false});
    EXPECT_EQ(itemIdentifiers(toolbar).back(), "VeltoUpdate") << "without a token popup it goes to the end";
}

TEST_F(ToolbarTest, ZenModeAndThemesTintTheSymbols) {
    auto controller = makeController();
    QToolBar& toolbar = *controller->toolbar();
    QAction* zen = item(toolbar, "VeltoZen");
    // The tip is the plain label until setZenMode is first called; after that it names the action,
    // so switching off gives "Enter Zen Mode" and not "Zen". The same action is updated in place,
    // which is why the pointer stays in use.
    EXPECT_EQ(zen->toolTip(), "Zen");

    controller->setZenMode(true);
    EXPECT_EQ(zen->toolTip(), "Exit Zen Mode");
    EXPECT_EQ(iconImage(zen->icon()), iconImage(*Toolbar::tintedSymbolImage("z.circle.fill", controller->foreground())));
    controller->setZenMode(false);
    EXPECT_EQ(zen->toolTip(), "Enter Zen Mode");
    EXPECT_EQ(iconImage(zen->icon()), iconImage(*Toolbar::tintedSymbolImage("z.circle", controller->foreground())));

    // Zen mode is on before the theme changes, so retinting must keep the filled symbol and not
    // fall back to the one in the entry table.
    controller->setZenMode(true);
    const VeltoThemeDefinition light = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    const QColor before = controller->foreground();
    controller->applyTheme(light);
    // If both themes gave the same foreground, the icon comparisons below would pass without any
    // retinting.
    ASSERT_NE(controller->foreground(), before);
    for (const Toolbar::Entry& entry : Toolbar::entries) {
        const std::string_view symbol = entry.identifier == Toolbar::veltoZen ? "z.circle.fill" : entry.symbol;
        ASSERT_TRUE(Toolbar::tintedSymbolImage(symbol, before)) << symbol;
        EXPECT_EQ(iconImage(item(toolbar, entry.identifier)->icon()),
                  iconImage(*Toolbar::tintedSymbolImage(symbol, controller->foreground())))
            << entry.identifier;
    }

    // Unknown names give an empty result, not a blank image or a placeholder item.
    EXPECT_FALSE(Toolbar::tintedSymbolImage("no.such.symbol", before));
    EXPECT_EQ(controller->itemForIdentifier("VeltoNoSuchItem"), nullptr);
}

// ---- Token estimate menu -----------------------------------------------

std::vector<std::string> checkedObjects(const Toolbar& controller) {
    std::vector<std::string> checked;
    // Keeps menu order, so the model comes before the profile in the expected lists. A checked
    // entry must have a represented object, since it is dereferenced here.
    for (const auto& entry : controller.tokenMenu().entries())
        if (entry.checked) checked.push_back(*entry.representedObject);
    return checked;
}

TEST_F(ToolbarTest, WithNothingStoredTheFallbackModelAndDetectionAreChecked) {
    auto controller = makeController();
    controller->refreshTokenCount();
    // No byte count callback was set, and the readout is then zero tokens.
    EXPECT_EQ(controller->tokenReadout(), "~0 tokens");
    EXPECT_EQ(checkedObjects(*controller), (std::vector<std::string>{"model:GPT-4o", "profile:auto"}));
    // The index is fixed by the menu's layout: entry 8 is the detection choice, and its title
    // names the profile detected now. Adding or moving entries changes this index and perhaps the
    // count of 13 below.
    EXPECT_EQ(controller->tokenMenu().entries()[8].title, "Detect (Prose)");
    EXPECT_EQ(controller->tokenButton()->toolTip().toStdString(),
              "~0 tokens, for GPT-4o reading detected Prose at 4.62 bytes per token. A rough figure: what the "
              "document is made of moves it much more than which model is counting.");
    EXPECT_EQ(controller->tokenButton()->text(), "~0 tokens");
    EXPECT_EQ(controller->tokenButton()->accessibleName(), "Estimated token count");
    EXPECT_EQ(controller->tokenButton()->popupMode(), QToolButton::InstantPopup);
    // The menu holds entries 1 to 13; entry 0 is the button's text.
    ASSERT_NE(controller->tokenButton()->menu(), nullptr);
    EXPECT_EQ(controller->tokenButton()->menu()->actions().size(), 13);
}

TEST_F(ToolbarTest, StoredStringsMatchOnlyExactly) {
    struct Row {
        const char* model;
        const char* profile;
        TokenEstimatorModel expectedModel;
        std::optional<TokenContentProfile> expectedProfile;
    };
    // Case and spaces both matter: "claude" falls back to GPT-4o, and "JSON " with its trailing
    // space pins no profile, which leaves detection in charge.
    const Row rows[] = {
        {"gpt-4o", "prose", TokenEstimatorModel::gpt4o, std::nullopt},
        {"claude", "JSON ", TokenEstimatorModel::gpt4o, std::nullopt},
        {"Claude", "JSON", TokenEstimatorModel::claude, TokenContentProfile::json},
        {"Llama 3.1", "CJK", TokenEstimatorModel::llama, TokenContentProfile::cjk},
    };
    auto controller = makeController();
    for (const Row& row : rows) {
        // Written straight to the defaults, with no modelChosen and no refresh before the reads.
        // The getters must therefore consult the stored strings on each call and not a cached
        // choice.
        defaults.set(VeltoMacTokenEstimatorChoice::modelKey, std::string(row.model));
        defaults.set(VeltoMacTokenEstimatorChoice::profileKey, std::string(row.profile));
        EXPECT_EQ(controller->model(), row.expectedModel) << row.model;
        EXPECT_EQ(controller->pinnedProfile(), row.expectedProfile) << row.profile;
    }
}

TEST_F(ToolbarTest, ChoicesAreStoredAndEveryWindowRecounts) {
    auto first = makeController();
    auto second = makeController();
    first->refreshTokenCount();
    second->refreshTokenCount();

    // The argument is a menu entry's represented object, so this method takes profiles as well as
    // models. The prefix picks the key, and only the part after it is stored.
    first->modelChosen("profile:Code");
    EXPECT_EQ(defaults.text(VeltoMacTokenEstimatorChoice::profileKey), "Code");
    // The second controller was never told of the choice directly; it must recount because of the
    // announcement on the shared centre.
    for (const Toolbar* controller : {first.get(), second.get()}) {
        EXPECT_EQ(checkedObjects(*controller), (std::vector<std::string>{"model:GPT-4o", "profile:Code"}));
        const std::string tip = controller->tokenButton()->toolTip().toStdString();
        EXPECT_NE(tip.find("reading Code at 2.94 bytes"), std::string::npos) << tip;
        // The word appears when the profile comes from detection, so a pinned profile must drop
        // it.
        EXPECT_EQ(tip.find("detected"), std::string::npos);
    }

    first->modelChosen("model:Claude");
    EXPECT_EQ(defaults.text(VeltoMacTokenEstimatorChoice::modelKey), "Claude");
    EXPECT_EQ(checkedObjects(*second), (std::vector<std::string>{"model:Claude", "profile:Code"}));

    int posts = 0;
    // Delivery on the posting thread makes the count right as soon as modelChosen returns, with no
    // scheduler run in between.
    NotificationToken observer = center.addObserver(Toolbar::modelChanged, nullptr,
                                                    NotificationCenter::Delivery::postingThread,
                                                    [&posts](const Notification&) { ++posts; });
    second->modelChosen("model:Claude");
    EXPECT_EQ(posts, 1) << "choosing the model in use still announces it";

    second->modelChosen("profile:auto");
    // Choosing detection removes the key instead of storing "auto", so it reads the same as a
    // profile never chosen.
    EXPECT_FALSE(defaults.object(VeltoMacTokenEstimatorChoice::profileKey));
    EXPECT_EQ(checkedObjects(*first), (std::vector<std::string>{"model:Claude", "profile:auto"}));

    second->modelChosen("model:Nonsense");
    second->modelChosen("nothing");
    // One post came from the repeated Claude choice and one from "profile:auto"; the two unknown
    // strings add none.
    EXPECT_EQ(posts, 2) << "unknown entries store nothing";
}

TEST_F(ToolbarTest, ADocumentOfProseThenCodeIsEstimatedAtTheProseRate) {
    std::string text;
    while (text.size() < TokenEstimate::sampleBytes) text += "The quick brown fox jumps over the lazy dog, again. ";
    // Cuts the last sentence so that code starts exactly at the end of the sample. About two
    // thirds of the text is code, yet the whole length is counted at the prose rate because only
    // the start is sampled.
    text.resize(TokenEstimate::sampleBytes);
    while (text.size() < 3 * TokenEstimate::sampleBytes) text += "if (x) { y[i] = f(z); } // ;;\n";
    VeltoMacDocument* document = openText("mixed.md", text);
    ASSERT_NE(document, nullptr);
    Toolbar& controller = document->toolbarController();
    controller.refreshTokenCount();
    EXPECT_EQ(controller.detectedProfile(), TokenContentProfile::prose);
    EXPECT_EQ(controller.tokenReadout(),
              TokenEstimate::describe(text.size(), TokenEstimatorModel::gpt4o, TokenContentProfile::prose));

    // A pinned profile overrides detection, and the readout follows without another
    // refreshTokenCount.
    controller.setPinnedProfile(TokenContentProfile::code);
    EXPECT_EQ(controller.tokenReadout(),
              TokenEstimate::describe(text.size(), TokenEstimatorModel::gpt4o, TokenContentProfile::code));
    document->close();
}

// Typing past the leading sample keeps the detected profile; an edit inside
// it detects again, and the readout and badge follow what it now holds.
TEST_F(ToolbarTest, TheProfileIsDetectedAgainOnlyForEditsInsideTheSample) {
    std::string text;
    while (text.size() < TokenEstimate::sampleBytes + 4096) text += "The quick brown fox jumps over the lazy dog. ";
    VeltoMacDocument* document = openText("long.md", text);
    ASSERT_NE(document, nullptr);
    VeltoMacCanvasView& canvas = *document->canvas();
    canvas.setMode(VeltoMacCanvasView::Mode::rendered);
    Toolbar& controller = document->toolbarController();
    controller.refreshTokenCount();
    // A baseline, so detections made while opening and refreshing do not count in the steps.
    const uint64_t before = canvas.tokenProfileCache().detectionCount();
    EXPECT_EQ(controller.detectedProfile(), TokenContentProfile::prose);

    // Eight bytes repeated 3,750 times gives 30,000 bytes, enough at the front of the text to turn
    // the detected profile to JSON.
    std::string json;
    while (json.size() < 30000) json += "{\"k\":1},";
    // The steps build on one another in a single document. The sample covers offsets 0 up to but
    // not including sampleBytes, so typing at sampleBytes itself is the nearest edit that must not
    // detect again.
    const struct {
        const char* name;
        uint64_t caret;
        std::string typed;
        // A running total, not a count per step: the last row still expects the 1 from the step
        // before.
        uint64_t detections; // since the document opened
        TokenContentProfile profile;
    } steps[] = {
        {"typing at the end", text.size(), "abc", 0, TokenContentProfile::prose},
        {"typing just past the sample", TokenEstimate::sampleBytes, "x", 0, TokenContentProfile::prose},
        {"typing at the start", 0, json, 1, TokenContentProfile::json},
        {"typing at the end again", text.size() + json.size(), "d", 1, TokenContentProfile::json},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        canvas.navigate(step.caret);
        canvas.insertText(step.typed);
        // Read after typing, because the estimate covers the whole document: the first step adds
        // three bytes to it even though the profile is kept.
        const uint64_t bytes = document->editPath()->source()->byteCount();
        EXPECT_EQ(canvas.tokenProfileCache().detectionCount() - before, step.detections);
        EXPECT_EQ(controller.detectedProfile(), step.profile);
        EXPECT_EQ(controller.tokenReadout(), TokenEstimate::describe(bytes, TokenEstimatorModel::gpt4o, step.profile));
        EXPECT_EQ(canvas.tokenEstimateTextForTesting(), controller.tokenReadout());
    }
    document->close();
}

struct CommaDecimal : std::numpunct<char> {
    // Makes C++ streams that take the global locale write 4.62 as 4,62.
    char do_decimal_point() const override { return ','; }
};

TEST_F(ToolbarTest, TheToolTipWritesTheRateWithAPointUnderACommaLocale) {
    // The new locale takes ownership of the facet, so it is not deleted here. A locale built this
    // way has no name, and making it global leaves the C locale alone, which is why setlocale is
    // called separately.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Copied into a string because a later setlocale call may overwrite the buffer it returns.
    const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
    // If the locale is missing, this call changes nothing and the test still covers the C++ side.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // when installed
    auto controller = makeController();
    controller->refreshTokenCount();
    const std::string tip = controller->tokenButton()->toolTip().toStdString();
    // Both locales are restored before the check, so neither the regex nor later tests run under
    // the comma. The C one comes second because restoring a named global locale also sets the C
    // locale.
    std::locale::global(previous);
    std::setlocale(LC_NUMERIC, previousC.c_str());
    // The point is escaped; a bare one would match the comma too.
    EXPECT_TRUE(std::regex_search(tip, std::regex(" at 4\\.62 bytes per token\\."))) << tip;
}

} // namespace
} // namespace velto

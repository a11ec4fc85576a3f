/*
 * Drives the settings window the way a user does, finding controls by object name and clicking,
 * choosing or typing, then checks the stored preferences, the posted notifications and the
 * window's own state. Fixture ties one controller to a private store and notification centre and
 * counts beeps and cache clears through callbacks. The window is built when it is first asked for,
 * so a test that needs a starting preference writes it to the store before that, or has the
 * controller reread it. Posts are logged as they are made and can be compared straight after a
 * click.
 */
#include "desktop/settings/VeltoMacSettingsController.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"
#include "desktop/images/VeltoRemoteImagePipeline.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/export/VeltoHTMLPublishCommand.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/tests/settings/SettingsTestSupport.hpp"

namespace velto {
namespace {

using Preference = VeltoMacCanvasPreference;
using testing::control;

// The order of the members matters: the centre uses the store's scheduler, and the log and
// controller use the centre. Destruction runs the other way, so the controller goes first.
// Callbacks capture this, so a Fixture must not be copied or moved.
struct Fixture {
    testing::TestDefaults store;
    NotificationCenter center{MainQueue(store.scheduler)};
    testing::PostLog log{center};
    int beeps = 0;
    int cacheClears = 0;
    // The system appearance is pinned to dark, and beeping and cache clearing are replaced by
    // counters, so clicks here leave the shared image cache alone.
    VeltoMacSettingsController controller{
        store.defaults, "com.tessarwick.velto", center,
        VeltoMacSettingsController::Services{std::string("org.example.tests"),
                                             [] { return VeltoAppearance::dark; }, [this] { ++beeps; },
                                             [this] { ++cacheClears; }}};

    UserDefaults& defaults() { return store.defaults; }
    // The first call builds the window. The helpers below all go through it, so using any of them
    // builds it too.
    QWidget* window() { return controller.window(); }
    template <typename T> T* find(const char* name) { return control<T>(window(), name); }
    QComboBox* popup() { return find<QComboBox>("VeltoSettingsAppearance"); }
    // A separator shows up as an empty title.
    QStringList titles() {
        QStringList result;
        for (int index = 0; index < popup()->count(); ++index) result << popup()->itemText(index);
        return result;
    }
    // Acts as a user's pick. The first item with this title is taken, so a title must be unique to
    // be reliable. A missing title fails the test but returns from this helper only, and the
    // caller runs on.
    void choose(const QString& title) {
        const int index = popup()->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popup()->setCurrentIndex(index);
        // Qt sends activated for picks by the user, not for setCurrentIndex, so it has to be
        // emitted by hand.
        emit popup()->activated(index);
    }
};

class VeltoMacSettingsControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureApplication(); }
};

TEST_F(VeltoMacSettingsControllerTest, WindowIsBuiltOnFirstNeedWithItsFixedFrame) {
    Fixture fixture;
    // Has to come before the first window() call, which would build the window.
    EXPECT_FALSE(fixture.controller.isWindowLoaded());
    QWidget* window = fixture.window();
    EXPECT_EQ(window->objectName(), "VeltoSettingsWindow");
    EXPECT_EQ(window->windowTitle(), "Settings");
    EXPECT_EQ(window->size(), QSize(560, 420));
    auto* tabs = window->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QStringList labels;
    for (int index = 0; index < tabs->count(); ++index) labels << tabs->tabText(index);
    // Later tests address tabs by these positions, such as 2 for Editing and 4 for Export, so a
    // reordering has to be carried over there.
    EXPECT_EQ(labels, (QStringList{"General", "Appearance", "Editing", "Zen", "Export"}));
    EXPECT_EQ(fixture.find<QComboBox>("VeltoSettingsAppearance")->accessibleName(), "Document appearance");
    EXPECT_EQ(fixture.find<QSlider>("VeltoSettingsTextSize")->accessibleName(), "Editor text size");
}

TEST_F(VeltoMacSettingsControllerTest, EscapeAndCtrlWCloseTheWindow) {
    Fixture fixture;
    QWidget* window = fixture.window();
    const std::pair<const char*, QKeyCombination> keys[] = {
        {"Esc", QKeyCombination(Qt::Key_Escape)},
        {"Ctrl+W", QKeyCombination(Qt::ControlModifier, Qt::Key_W)},
    };
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        // The same window is shown again for the second key, since closing hides it and does not
        // destroy it.
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_EQ(QApplication::activeWindow(), window);
        // A window that has not given focus to a child has no focus widget; the key then goes to
        // the window itself.
        QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(focus, key.key(), key.keyboardModifiers());
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(VeltoMacSettingsControllerTest, PopupListsFixedItemsThenCustomerThemesAfterASeparator) {
    const QStringList fixed{"Follow System (VeltoDark / VeltoLight)", "Follow System (GitHub Light / Dark)",
                            "VeltoDark", "VeltoLight", "GitHub Light", "GitHub Dark", "Tessarwick"};
    Fixture fixture;
    // Without a provider there is no studio to open, so the list holds the fixed items alone and
    // the Themes button is disabled.
    EXPECT_EQ(fixture.titles(), fixed);
    EXPECT_FALSE(fixture.find<QPushButton>("VeltoSettingsThemes")->isEnabled());

    auto provider = std::make_shared<testing::FakeProvider>();
    fixture.controller.setCustomerThemeProvider(provider);
    EXPECT_EQ(fixture.titles(), fixed) << "no separator without themes";
    EXPECT_TRUE(fixture.find<QPushButton>("VeltoSettingsThemes")->isEnabled());

    // The second title equals a fixed item's on purpose, to bring out how a clash is settled.
    provider->summaries = {{"a1", "Harbour Night", VeltoThemeName::githubDark}, {"b2", "Tessarwick", VeltoThemeName::tessarwick}};
    fixture.controller.customerThemesDidChange();
    // The repeated title leaves its fixed place and comes last, with the customer tag.
    EXPECT_EQ(fixture.titles(), (QStringList{fixed.mid(0, 6)} << "" << "Harbour Night" << "Tessarwick"));
    // Six fixed items take 0 to 5, the separator 6, the customer themes 7 and 8. The separator
    // carries no data; a customer item carries "customer:" and the theme's identifier, which tells
    // it from a built-in one with the same title.
    EXPECT_EQ(fixture.popup()->itemData(6), QVariant());
    EXPECT_EQ(fixture.popup()->itemData(8).toString(), "customer:b2");

    fixture.find<QPushButton>("VeltoSettingsThemes")->click();
    EXPECT_EQ(provider->opened, 1);
}

TEST_F(VeltoMacSettingsControllerTest, StoredAppearanceSelectsItsItem) {
    struct Case {
        const char* label;
        std::optional<VeltoThemeName> theme;
        // Unset leaves the key unwritten, which is a different case from a stored false.
        std::optional<bool> follows;
        bool customer;
        QString selected; // empty: nothing selected
    };
    // When following the system, the stored theme names the pair: GitHub Dark selects the GitHub
    // item, VeltoLight the Velto one. Tessarwick belongs to neither pair, so its own item is
    // selected although the follow flag is true.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, false, "Follow System (VeltoDark / VeltoLight)"},
        {"follow with Tessarwick", VeltoThemeName::tessarwick, true, false, "Tessarwick"},
        {"follow with GitHub Dark", VeltoThemeName::githubDark, true, false, "Follow System (GitHub Light / Dark)"},
        {"follow with VeltoLight", VeltoThemeName::veltoLight, true, false, "Follow System (VeltoDark / VeltoLight)"},
        {"fixed GitHub Light", VeltoThemeName::githubLight, false, false, "GitHub Light"},
        {"unlisted customer theme", std::nullopt, std::nullopt, true, ""},
    };
    for (const auto& test : cases) {
        // A new store for each case, so that nothing stored by the one before can decide the
        // selection.
        Fixture fixture;
        if (test.theme) Preference::setThemeName(*test.theme, fixture.defaults());
        if (test.follows) fixture.defaults().set(Preference::followsSystemKey, PropertyList(*test.follows));
        // No provider is set here, so the active customer theme has no item and the popup must
        // show no selection instead of a wrong one.
        if (test.customer) {
            ASSERT_TRUE(Preference::setActiveCustomTheme(testing::customerTheme(), fixture.defaults()));
        }
        fixture.window();
        EXPECT_EQ(fixture.popup()->currentIndex() < 0 ? QString() : fixture.popup()->currentText(), test.selected)
            << test.label;
    }
}

TEST_F(VeltoMacSettingsControllerTest, ChoosingAnAppearanceStoresItAndAnnouncesIt) {
    Fixture fixture;
    auto provider = std::make_shared<testing::FakeProvider>();
    const auto theme = testing::customerTheme();
    // Summary and snapshot share the identifier: the summary makes the item, and the snapshot is
    // what gets stored when it is chosen.
    provider->summaries = {{theme.identifier, theme.displayName, theme.baseTheme}};
    provider->snapshots = {theme};
    fixture.controller.setCustomerThemeProvider(provider);

    // Starts with a customer theme active, so that the first choice has something to clear.
    // Writing to the store directly posts nothing, as the count at the end confirms.
    ASSERT_TRUE(Preference::setActiveCustomTheme(theme, fixture.defaults()));
    fixture.choose("Follow System (GitHub Light / Dark)");
    // A followed pair is stored as its dark theme plus the follow flag.
    EXPECT_EQ(Preference::themeName(fixture.defaults()), VeltoThemeName::githubDark);
    EXPECT_TRUE(Preference::followsSystemAppearance(fixture.defaults()));
    EXPECT_FALSE(Preference::activeCustomTheme(fixture.defaults()));

    fixture.choose("Tessarwick");
    EXPECT_EQ(Preference::themeName(fixture.defaults()), VeltoThemeName::tessarwick);
    // Choosing a fixed theme has to switch the flag off, or the system appearance would go on
    // deciding.
    EXPECT_FALSE(Preference::followsSystemAppearance(fixture.defaults()));

    fixture.choose(QString::fromStdString(theme.displayName));
    EXPECT_EQ(Preference::activeCustomTheme(fixture.defaults())->identifier, theme.identifier);
    EXPECT_EQ(fixture.popup()->currentText(), QString::fromStdString(theme.displayName));
    // One post for each of the three choices.
    EXPECT_EQ(fixture.log.entries, (std::vector<std::string>{"appearance", "appearance", "appearance"}));
    EXPECT_EQ(fixture.beeps, 0);
}

TEST_F(VeltoMacSettingsControllerTest, RefusedOrVanishedCustomerThemeChangesNothing) {
    Fixture fixture;
    auto provider = std::make_shared<testing::FakeProvider>();
    // A built-in snapshot under a customer tag: the store refuses it.
    auto refused = testing::customerTheme();
    refused.identifier = "builtin:VeltoDark";
    // Two ways to fail: the first theme has a snapshot that the store refuses, the second is
    // listed but has no snapshot at all.
    provider->summaries = {{"builtin:VeltoDark", "Imposter", VeltoThemeName::veltoDark},
                           {"gone", "Vanished", VeltoThemeName::veltoDark}};
    provider->snapshots = {refused};
    fixture.controller.setCustomerThemeProvider(provider);
    // A fixed light theme is stored so that there is a definite item to return to after a failed
    // choice.
    Preference::setThemeName(VeltoThemeName::githubLight, fixture.defaults());
    Preference::setFollowsSystemAppearance(false, fixture.defaults());
    // Makes the popup take up the provider's list and the appearance just stored.
    fixture.controller.customerThemesDidChange();

    fixture.choose("Imposter");
    EXPECT_EQ(fixture.beeps, 1);
    EXPECT_EQ(fixture.popup()->currentText(), "GitHub Light") << "the stored appearance is selected again";
    fixture.choose("Vanished");
    // Still 1 from the refused theme: a vanished one is dropped without a beep.
    EXPECT_EQ(fixture.beeps, 1);
    EXPECT_FALSE(Preference::activeCustomTheme(fixture.defaults()));
    // Nothing was stored, so open windows must not be told to redraw.
    EXPECT_TRUE(fixture.log.entries.empty());
}

TEST_F(VeltoMacSettingsControllerTest, TextSizeSnapsToTensAndShowsTheStoredZoom) {
    {
        Fixture fixture;
        // Written straight to the key, past the setter. The value 37 lies under the slider's
        // lowest step and is shown as 50.
        fixture.defaults().set(Preference::zoomKey, PropertyList(int64_t{37}));
        fixture.window();
        EXPECT_EQ(fixture.find<QSlider>("VeltoSettingsTextSize")->value(), 50);
        EXPECT_EQ(fixture.find<QLabel>("VeltoSettingsTextSizeValue")->text(), "50%");
    }
    Fixture fixture;
    auto* slider = fixture.find<QSlider>("VeltoSettingsTextSize");
    // With nothing stored the slider stands at the default of 110.
    EXPECT_EQ(slider->value(), 110);
    EXPECT_EQ(fixture.find<QLabel>("VeltoSettingsTextSizeValue")->text(), "110%");
    // Without tracking, a drag reports its value on release, so the preference is not rewritten at
    // each step on the way.
    EXPECT_FALSE(slider->hasTracking());
    // 125 lies midway between two steps and goes up to 130; the slider itself is moved there too.
    slider->setValue(125);
    EXPECT_EQ(Preference::zoomPercent(fixture.defaults()), 130);
    EXPECT_EQ(slider->value(), 130);
    EXPECT_EQ(fixture.find<QLabel>("VeltoSettingsTextSizeValue")->text(), "130%");
    // Correcting the slider from 125 to 130 must not announce a second change.
    EXPECT_EQ(fixture.log.entries, std::vector<std::string>{"appearance"});
    for (int tick = 50; tick <= 300; tick += 10) {
        // 130 was covered above, so 140 is set in its place. The next round then sets 140 again,
        // the value the slider already holds, and the stored zoom must stay.
        slider->setValue(tick == 130 ? 140 : tick);
        EXPECT_EQ(Preference::zoomPercent(fixture.defaults()), tick == 130 ? 140 : tick);
    }
}

TEST_F(VeltoMacSettingsControllerTest, PublishCommandCommitStoresClearsOrExplains) {
    Fixture fixture;
    auto* field = fixture.find<QLineEdit>("VeltoSettingsPublishCommand");
    auto* status = fixture.find<QLabel>("VeltoSettingsPublishStatus");
    EXPECT_EQ(field->placeholderText(), "publish --profile my_webprofile @filename");
    // setText alone does not commit; the emitted signal stands for the Return key.
    const auto commit = [&](const QString& text) {
        field->setText(text);
        emit field->returnPressed();
    };

    commit("scp @filename host:");
    EXPECT_EQ(VeltoHTMLPublishPreferences::commandTemplate(fixture.defaults()), "scp @filename host:");
    EXPECT_EQ(status->text(), "Publish command saved.");
    EXPECT_FALSE(status->property("veltoError").toBool());

    // A refused command leaves both sides alone: the store keeps the last good one and the field
    // keeps the typed text, so that it can be corrected.
    commit("cp @filename @filename");
    EXPECT_EQ(status->text(), "Use @filename exactly once in the publish command.");
    EXPECT_TRUE(status->property("veltoError").toBool());
    EXPECT_EQ(VeltoHTMLPublishPreferences::commandTemplate(fixture.defaults()), "scp @filename host:") << "kept";
    EXPECT_EQ(field->text(), "cp @filename @filename") << "the field is left as typed";

    // Blank text, with the no-break space counted as blank, removes the stored command. The
    // validator on its own refuses blank text, so the window treats this case as clearing and not
    // as an error.
    commit(QString::fromUtf8("  \t\u00a0 "));
    EXPECT_FALSE(fixture.defaults().object(VeltoHTMLPublishPreferences::key));
    EXPECT_EQ(status->text(), "No default publish command saved.");
    // The publish command has no post of its own: saving, refusing and clearing all leave the log
    // empty.
    EXPECT_TRUE(fixture.log.entries.empty());
}

TEST_F(VeltoMacSettingsControllerTest, PublishCommandValidation) {
    struct Case {
        std::string text;
        // Unset means that the text is accepted.
        std::optional<std::string> refusal;
    };
    // "a @filename" is 11 bytes, so 4085 more make exactly 4096, which is accepted, and 4086 make
    // 4097, which is refused. The blank text with a line break shows which check wins: it is
    // refused for the break, not for being empty. Two placeholders count as two even with nothing
    // between them.
    const Case cases[] = {
        {"rsync @filename host:", std::nullopt},
        {" \t ", "Enter a publish command."},
        {" \n ", "The publish command must be a single line."},
        {"a @filename" + std::string(4086, 'x'), "The publish command must be at most 4096 UTF-8 bytes."},
        {"a @filename" + std::string(4085, 'x'), std::nullopt},
        {"one @filename\ntwo", "The publish command must be a single line."},
        {"one @filename\rtwo", "The publish command must be a single line."},
        {"publish", "The publish command must contain @filename."},
        {"@filename@filename", "Use @filename exactly once in the publish command."},
    };
    for (const auto& test : cases) {
        const auto command = VeltoHTMLPublishCommand::make(test.text);
        if (test.refusal) {
            ASSERT_FALSE(command) << test.text;
            EXPECT_EQ(command.error().errorDescription(), *test.refusal);
            continue;
        }
        ASSERT_TRUE(command) << test.text;
        // An accepted template is kept byte for byte, without trimming.
        EXPECT_EQ(command->templateText(), test.text);
    }
}

TEST_F(VeltoMacSettingsControllerTest, CheckBoxesWriteTheirPreferenceAndPostOnlyWhatOpenWindowsFollow) {
    Fixture fixture;
    struct Case {
        const char* control;
        // Reads the preference back from the store, so that the click is checked by its effect and
        // not by the box's own state.
        std::function<bool(const UserDefaults&)> stored;
        // Empty for preferences that are stored without telling open windows.
        std::vector<std::string> posts;
        int cacheClears;
    };
    // The remote image switch is the one case here that also clears the image cache, and it does
    // so when switched on as well as off.
    const Case cases[] = {
        {"VeltoSettingsRemoteImages", VeltoRemoteImagePipeline::Setting::isEnabled, {"remoteImages"}, 1},
        {"VeltoSettingsAutomaticUpdates", VeltoUpdateCoordinator::automaticChecksEnabled, {}, 0},
        {"VeltoSettingsLiveEdits", VeltoMacDocumentPreferences::followsLiveEditsByDefault, {}, 0},
        {"VeltoSettingsCoreTextFontSmoothing",
         [](const UserDefaults& d) { return Preference::usesCoreTextFontSmoothing(d); },
         {"fontSmoothing"},
         0},
        {"VeltoSettingsSelectionBar", [](const UserDefaults& d) { return Preference::showsSelectionToolbar(d); },
         {"selectionBar"},
         0},
        {"VeltoSettingsZenTokenEstimate",
         [](const UserDefaults& d) { return VeltoMacZenPreferences::keepsVisible(VeltoMacZenSurface::tokenEstimate, d); },
         {"zen"},
         0},
        {"VeltoSettingsTextCheckingSmartDashes",
         [](const UserDefaults& d) {
             return VeltoMacTextCheckingPreferences::isEnabled(VeltoMacTextCheckingPreferences::Choice::smartDashes, d);
         },
         {"textChecking"},
         0},
    };
    for (const auto& test : cases) {
        auto* box = fixture.find<QCheckBox>(test.control);
        // Two rounds switch the preference there and back, so the case holds whatever the default
        // is and leaves the store as it was for the next one.
        for (int round = 0; round < 2; ++round) {
            // Reset in each round, so that the expected posts are those of a single click.
            fixture.log.entries.clear();
            fixture.cacheClears = 0;
            const bool before = test.stored(fixture.defaults());
            EXPECT_EQ(box->isChecked(), before) << test.control;
            box->click();
            EXPECT_EQ(test.stored(fixture.defaults()), !before) << test.control;
            EXPECT_EQ(fixture.log.entries, test.posts) << test.control;
            EXPECT_EQ(fixture.cacheClears, test.cacheClears) << test.control;
        }
    }
}

// Builds its controller by hand because Fixture replaces cache clearing with a counter. With the
// last service left empty, the switch has to reach the cache that the standard rich blocks use.
TEST_F(VeltoMacSettingsControllerTest, TheRemoteImageSwitchEmptiesTheSharedImageCache) {
    testing::TestDefaults store;
    NotificationCenter center{MainQueue(store.scheduler)};
    VeltoMacSettingsController controller{
        store.defaults, "com.tessarwick.velto", center,
        VeltoMacSettingsController::Services{std::string("org.example.tests"), [] { return VeltoAppearance::dark; },
                                             [] {}, {}}};
    VeltoMacImageCache& cache = VeltoMacRichBlocks::standard()->imageCache();
    cache.image("unsaved.png", std::nullopt, 10, VeltoRemoteImageAuthorization::withheld);
    // The count is of a cache shared across the process, so a test that leaves entries in it would
    // make this fail.
    ASSERT_EQ(cache.entryCountForTesting(), 1u);
    control<QCheckBox>(controller.window(), "VeltoSettingsRemoteImages")->click();
    EXPECT_EQ(cache.entryCountForTesting(), 0u);
    // Neither the lookup with authorization withheld nor the click may start a request.
    EXPECT_EQ(VeltoRemoteImagePipeline::requestCountForTesting(), 0);
}

TEST_F(VeltoMacSettingsControllerTest, ZenPreviewShowsZenChromeWithTheSelectionBarKeptAndShown) {
    Fixture fixture;
    auto* preview = fixture.find<QWidget>("VeltoSettingsZenPreview");
    EXPECT_EQ(preview->accessibleDescription(), "No optional Velto controls visible");
    // The zen choices start off, so these clicks turn two of them on. The description lists them
    // in a fixed order with a comma between.
    fixture.find<QCheckBox>("VeltoSettingsZenSelectionBar")->click();
    fixture.find<QCheckBox>("VeltoSettingsZenUpdateNotices")->click();
    EXPECT_EQ(preview->accessibleDescription(), "Visible: selection bar, update notices");
    // The general selection bar is on by default, so this click turns it off. The zen choice stays
    // stored, but the preview shows a bar only if both allow it.
    fixture.find<QCheckBox>("VeltoSettingsSelectionBar")->click();
    EXPECT_EQ(preview->accessibleDescription(), "Visible: update notices") << "kept but hidden outside zen mode";
}

// Moves settings on each of the five tabs away from their defaults, so that a reset has something
// to undo in all of them.
void changeEverything(Fixture& fixture) {
    fixture.choose("GitHub Light");
    fixture.find<QSlider>("VeltoSettingsTextSize")->setValue(200);
    for (const char* name : {"VeltoSettingsAutomaticUpdates", "VeltoSettingsRemoteImages",
                             "VeltoSettingsCoreTextFontSmoothing", "VeltoSettingsSelectionBar", "VeltoSettingsLiveEdits",
                             "VeltoSettingsZenDocumentToolbar", "VeltoSettingsTextCheckingSpelling"})
        fixture.find<QCheckBox>(name)->click();
    auto* field = fixture.find<QLineEdit>("VeltoSettingsPublishCommand");
    field->setText("up @filename");
    emit field->returnPressed();
    // A key that no control shows: it tells a reset of the whole store from one that rewrites just
    // the visible settings.
    fixture.defaults().set("VeltoUnshownKey", PropertyList(int64_t{4}));
    // Cleared last, so that the caller sees the posts and cache clears of the reset alone.
    fixture.log.entries.clear();
    fixture.cacheClears = 0;
}

// The click returns while the alert is still open, so the caller can press one of its buttons.
// Gives null if no alert appeared; callers assert on that before they use it.
QMessageBox* openResetAlert(Fixture& fixture) {
    fixture.find<QPushButton>("VeltoSettingsResetAll")->click();
    auto* alert = fixture.window()->findChild<QMessageBox*>("VeltoSettingsResetAlert");
    if (alert == nullptr) return nullptr;
    EXPECT_EQ(alert->icon(), QMessageBox::Critical);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "Reset all Velto settings?");
    EXPECT_EQ(alert->informativeText(),
              "This restores current application defaults. Documents and recovery data are not removed.");
    return alert;
}

// Compares without the mnemonic mark, so "&Cancel" is found as "Cancel". The text is a copy, and
// the button keeps its mark. Gives null if no button matches.
QAbstractButton* button(QMessageBox* alert, const QString& text) {
    for (QAbstractButton* candidate : alert->buttons())
        if (candidate->text().remove(u'&') == text) return candidate;
    return nullptr;
}

TEST_F(VeltoMacSettingsControllerTest, ConfirmedResetRestoresDefaultsThenAnnouncesInOrder) {
    Fixture fixture;
    changeEverything(fixture);
    QMessageBox* alert = openResetAlert(fixture);
    ASSERT_NE(alert, nullptr);
    QAbstractButton* reset = button(alert, "Reset All Settings");
    ASSERT_NE(reset, nullptr);
    // The destructive role marks the button as the one that discards settings, and platforms may
    // place or style it accordingly.
    EXPECT_EQ(alert->buttonRole(reset), QMessageBox::DestructiveRole);
    reset->click();

    EXPECT_FALSE(fixture.defaults().object("VeltoUnshownKey"));
    // The window stays open during the reset, so its controls have to be refilled from the
    // defaults.
    EXPECT_EQ(fixture.popup()->currentText(), "Follow System (VeltoDark / VeltoLight)");
    EXPECT_EQ(fixture.find<QSlider>("VeltoSettingsTextSize")->value(), 110);
    // Goes through all the check boxes, not just the changed ones: three are on by default, and a
    // new box that starts on has to be added here.
    for (const auto* box : fixture.window()->findChildren<QCheckBox*>()) {
        const bool on = box->objectName() == "VeltoSettingsAutomaticUpdates" ||
                        box->objectName() == "VeltoSettingsSelectionBar" || box->objectName() == "VeltoSettingsLiveEdits";
        EXPECT_EQ(box->isChecked(), on) << box->objectName().toStdString();
    }
    EXPECT_TRUE(fixture.find<QLineEdit>("VeltoSettingsPublishCommand")->text().isEmpty());
    EXPECT_EQ(fixture.cacheClears, 1);
    // One post for each kind of change, appearance first and the others in alphabetical order of
    // their raw values.
    EXPECT_EQ(fixture.log.entries, (std::vector<std::string>{"appearance", "fontSmoothing", "remoteImages",
                                                             "selectionBar", "textChecking", "zen"}));
}

TEST_F(VeltoMacSettingsControllerTest, CancelledResetChangesNothing) {
    Fixture fixture;
    changeEverything(fixture);
    QMessageBox* alert = openResetAlert(fixture);
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(button(alert, "Cancel"), nullptr);
    button(alert, "Cancel")->click();
    // The key without a control is the strictest witness: had any part of the reset run before the
    // answer, it could be gone.
    EXPECT_TRUE(fixture.defaults().object("VeltoUnshownKey"));
    EXPECT_EQ(Preference::zoomPercent(fixture.defaults()), 200);
    EXPECT_EQ(fixture.popup()->currentText(), "GitHub Light");
    EXPECT_TRUE(fixture.log.entries.empty());
}

TEST_F(VeltoMacSettingsControllerTest, TabCyclesInsideTheVisibleTab) {
    Fixture fixture;
    // With a provider the Themes button is enabled; a disabled button is skipped by Tab and would
    // break the second loop.
    fixture.controller.setCustomerThemeProvider(std::make_shared<testing::FakeProvider>());
    fixture.controller.showSettings();
    QWidget* window = fixture.window();
    // Focus can be given and read back only while the window is the active one.
    QApplication::setActiveWindow(window);
    auto* tabs = window->findChild<QTabWidget*>();
    struct Case {
        int tab;
        // Object names in the order in which Tab should reach them, starting from the one that is
        // focused first.
        std::vector<const char*> loop;
    };
    const Case cases[] = {
        {0, {"VeltoSettingsAutomaticUpdates", "VeltoSettingsRemoteImages", "VeltoSettingsResetAll"}},
        {1, {"VeltoSettingsAppearance", "VeltoSettingsThemes", "VeltoSettingsTextSize",
             "VeltoSettingsCoreTextFontSmoothing"}},
        {2, {"VeltoSettingsSelectionBar", "VeltoSettingsLiveEdits", "VeltoSettingsTextCheckingSpelling",
             "VeltoSettingsTextCheckingGrammar", "VeltoSettingsTextCheckingAutomaticCorrection",
             "VeltoSettingsTextCheckingSmartQuotes", "VeltoSettingsTextCheckingSmartDashes",
             "VeltoSettingsTextCheckingTextReplacement"}},
        {3, {"VeltoSettingsZenDocumentToolbar", "VeltoSettingsZenSelectionBar", "VeltoSettingsZenTokenEstimate",
             "VeltoSettingsZenConstructControls", "VeltoSettingsZenUpdateNotices"}},
        {4, {"VeltoSettingsPublishCommand"}},
    };
    for (const auto& test : cases) {
        tabs->setCurrentIndex(test.tab);
        fixture.find<QWidget>(test.loop.front())->setFocus(Qt::OtherFocusReason);
        // Runs one step past the last control, where step % size is 0 and focus must be back at
        // the first. On the Export tab, with one control, 1 % 1 is 0, so focus stays where it is.
        for (std::size_t step = 1; step <= test.loop.size(); ++step) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            // Sent to whichever widget has the focus now, so each press goes on from where the
            // last one ended.
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), test.loop[step % test.loop.size()])
                << "tab " << test.tab << " step " << step;
        }
    }
}

TEST_F(VeltoMacSettingsControllerTest, ReopeningKeepsPositionAndTabAndEmptiesTheStatus) {
    Fixture fixture;
    fixture.controller.showSettings();
    QWidget* window = fixture.window();
    auto* tabs = window->findChild<QTabWidget*>();
    tabs->setCurrentIndex(4);
    auto* field = fixture.find<QLineEdit>("VeltoSettingsPublishCommand");
    // Has no @filename, so the commit is refused and leaves a status text and an unsaved entry to
    // be cleared.
    field->setText("nope");
    emit field->returnPressed();
    EXPECT_FALSE(fixture.find<QLabel>("VeltoSettingsPublishStatus")->text().isEmpty());
    window->move(window->pos() + QPoint(17, 9));
    // Read back instead of computed, as the window system may place the window differently from
    // what was asked.
    const QPoint moved = window->pos();
    window->close();
    EXPECT_FALSE(window->isVisible());
    fixture.controller.showSettings();
    // Closing has only hidden the window: the same object comes back, which is how position and
    // tab survive.
    EXPECT_EQ(fixture.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved);
    EXPECT_EQ(tabs->currentIndex(), 4);
    // Reopening refills the page from the store, so the old message and the refused text must both
    // be gone.
    EXPECT_TRUE(fixture.find<QLabel>("VeltoSettingsPublishStatus")->text().isEmpty());
    EXPECT_TRUE(field->text().isEmpty()) << "nothing was stored";
}

TEST_F(VeltoMacSettingsControllerTest, ShowingATabSelectsItWhereTheSubstitutionChoicesAre) {
    Fixture fixture;
    fixture.controller.showSettings(VeltoMacSettingsController::Tab::editing);
    auto* tabs = fixture.window()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // Each substitution choice needs its check box inside the tab that was asked for; being
    // somewhere in the window is not enough.
    for (const auto choice : VeltoMacTextCheckingPreferences::allChoices)
        EXPECT_TRUE(tabs->currentWidget()->isAncestorOf(
            fixture.find<QCheckBox>(VeltoMacTextCheckingPreferences::accessibilityIdentifier(choice).c_str())));
    fixture.window()->close();
    fixture.controller.showSettings();
    EXPECT_EQ(tabs->currentIndex(), 2) << "no tab given: the last one stays";
    // Naming a tab overrides the remembered one, even while the window is already open.
    fixture.controller.showSettings(VeltoMacSettingsController::Tab::publishing);
    EXPECT_TRUE(tabs->currentWidget()->isAncestorOf(fixture.find<QLineEdit>("VeltoSettingsPublishCommand")));
}

} // namespace
} // namespace velto

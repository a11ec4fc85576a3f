/*
 * Tests the coordinator together with a real settings controller, a defaults store and an
 * appearance file, all kept under one private folder. Using or saving a theme writes the defaults,
 * publishes them to the appearance file and then announces the change; the tests read the result
 * at each of those places. File calls for the library and for the publication go through separate
 * hooks, so a test can make one fail while the other works. The remaining tests cover importing
 * and exporting portable theme files.
 */
#include "app/studio/VeltoCustomerThemeCoordinator.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "app/studio/VeltoCustomerThemeProjection.hpp"
#include "app/tests/studio/StudioTestSupport.hpp"
#include "desktop/settings/VeltoMacSettingsController.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto {
namespace {

using namespace StudioTestSupport;
namespace Preferences = VeltoMacAppearancePreferences;

// Shared by the import tests: an empty file, a folder, a FIFO and a link are all refused with this
// same error.
const VeltoStudioError notThemeJSON = VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::malformedJSON);

// QApplication keeps references to argc and argv for as long as it lives, so they are static. An
// application made by an earlier test is reused, because Qt allows one per process.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
}

struct CustomerThemeCoordinator : ::testing::Test {
    TemporaryFolder home;
    std::string appearancePath = home / "Velto/Appearance.plist";
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{UserDefaults::Options{home / "defaults", scheduler, nullptr}};
    NotificationCenter center{MainQueue(scheduler)};
    std::unique_ptr<VeltoMacSettingsController> settings;
    // Serves the coordinator's own file work, such as opening an import or renaming an export into
    // place. The next member serves the appearance file alone.
    std::shared_ptr<HookedCalls> calls = std::make_shared<HookedCalls>();
    std::shared_ptr<HookedCalls> projectionCalls = std::make_shared<HookedCalls>();
    // Counts attempts, as it is raised before the write and so includes publications that fail.
    int publications = 0;
    int appearanceChanges = 0;
    NotificationToken changes;
    std::shared_ptr<VeltoCustomerThemeCoordinator> coordinator;

    void SetUp() override {
        ensureApplication();
        // Made before the coordinator, whose environment takes a plain pointer to it.
        settings = std::make_unique<VeltoMacSettingsController>(defaults, "com.tessarwick.velto", center,
                                                                VeltoMacSettingsController::Services{});
        // Delivered on the posting thread, so the tests can read the count without running the
        // scheduler.
        changes = center.addObserver(NotificationNames::appearanceChanged, nullptr,
                                     NotificationCenter::Delivery::postingThread,
                                     [this](const Notification&) { ++appearanceChanges; });
        VeltoCustomerThemeCoordinator::Environment environment;
        environment.libraryFolder = home / "Themes";
        environment.defaults = &defaults;
        environment.center = &center;
        environment.settings = settings.get();
        environment.calls = calls;
        environment.publish = [this](const UserDefaults& published) {
            ++publications;
            return VeltoCustomerThemeProjection::publish(published, appearancePath,
                                                         std::string(MainBundle::applicationIdentifier),
                                                         *projectionCalls);
        };
        auto made = VeltoCustomerThemeCoordinator::make(std::move(environment));
        ASSERT_TRUE(made.has_value()) << made.error().message();
        coordinator = *made;
    }

    void TearDown() override {
        // The provider is detached before the settings controller is destroyed; the coordinator
        // itself is released later, with the fixture's members.
        settings->setCustomerThemeProvider(nullptr);
        settings.reset();
    }

    // Returns the data behind each entry, not its visible label. A custom theme appears as
    // "customer:" followed by its identifier. The list is empty when the popup is not found.
    std::vector<std::string> popupItems() {
        auto* popup = settings->window()->findChild<QComboBox*>(QStringLiteral("VeltoSettingsAppearance"));
        std::vector<std::string> items;
        for (int index = 0; popup && index < popup->count(); ++index) {
            items.push_back(popup->itemData(index).toString().toStdString());
        }
        return items;
    }

    // Gives the text of a portable file holding GitHub Dark's definition under the given name, or
    // an empty string if encoding fails.
    std::string portableFile(const std::string& name) {
        return VeltoThemeCodec::encode(
                   VeltoPortableThemeDocument::make(name, VeltoThemeName::githubDark,
                                                    VeltoThemeCatalog::definition(VeltoThemeName::githubDark)),
                   true)
            .value_or("");
    }
};

TEST_F(CustomerThemeCoordinator, RegistersAsTheSettingsProvider) {
    EXPECT_EQ(settings->customerThemeProvider(), coordinator);
    auto created = coordinator->createTheme(VeltoThemeName::veltoLight);
    ASSERT_TRUE(created);
    // The popup is read again after each change, which shows that creating and deleting a theme
    // updates the open settings without further calls.
    std::vector<std::string> items = popupItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "customer:" + created->identifier);
    ASSERT_TRUE(coordinator->deleteTheme(created->identifier));
    items = popupItems();
    EXPECT_NE(items.back(), "customer:" + created->identifier);
    EXPECT_EQ(std::ranges::count_if(items, [](const std::string& item) { return item.starts_with("customer:"); }), 0);

    // The studio does not exist until it is first shown, and showing it again must reuse the same
    // controller.
    EXPECT_EQ(coordinator->studio(), nullptr);
    coordinator->showCustomerThemes(nullptr);
    const VeltoCustomerThemeStudioController* studio = coordinator->studio();
    ASSERT_NE(studio, nullptr);
    coordinator->showCustomerThemes(nullptr);
    EXPECT_EQ(coordinator->studio(), studio) << "one controller";
}

TEST_F(CustomerThemeCoordinator, PublishesOnlyForItsDefaultsStore) {
    int other = 0;
    // One post carries no sender and the other the address of an unrelated int. Neither is this
    // defaults store, so neither may publish.
    center.post(NotificationNames::appearanceSelectionNeedsPublishing);
    center.post(NotificationNames::appearanceSelectionNeedsPublishing, &other);
    EXPECT_EQ(publications, 0);
    EXPECT_FALSE(std::filesystem::exists(appearancePath));
    Preferences::publishApplicationSelectionIfNeeded(defaults, center, std::string(Preferences::applicationDomain));
    EXPECT_EQ(publications, 1);
    EXPECT_TRUE(std::filesystem::exists(appearancePath));

    std::weak_ptr<VeltoCustomerThemeCoordinator> weak = coordinator;
    // Both the settings' provider and the fixture's pointer are let go before the weak pointer is
    // tested. The observer must not keep the coordinator alive.
    settings->setCustomerThemeProvider(nullptr);
    coordinator.reset();
    EXPECT_TRUE(weak.expired());
    Preferences::publishApplicationSelectionIfNeeded(defaults, center, std::string(Preferences::applicationDomain));
    EXPECT_EQ(publications, 1) << "the observer went with the coordinator";
}

TEST_F(CustomerThemeCoordinator, SavingAndUsingChangeTheAppearance) {
    auto first = coordinator->createTheme(VeltoThemeName::githubDark);
    auto second = coordinator->createTheme(VeltoThemeName::veltoLight);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(coordinator->useTheme(*first));
    EXPECT_TRUE(coordinator->isActiveTheme(first->identifier));

    VeltoThemeDefinition definition = second->definition;
    definition.rhythm.caretWidth = 3;
    // The second theme is not the active one at this point: saving it also makes it active, and
    // raises its revision to 2.
    auto saved = coordinator->saveTheme(second->identifier, "Paper", VeltoThemeName::veltoLight, definition);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->revision, 2u);
    EXPECT_TRUE(coordinator->isActiveTheme(saved->identifier));
    EXPECT_EQ(Preferences::readSnapshot(appearancePath)->customTheme, *saved);
    // One change comes from using the first theme and one from saving the second; creating the two
    // announced nothing.
    EXPECT_EQ(appearanceChanges, 2);

    // Identifiers are matched without regard to case, both for the active check and for the
    // lookup.
    std::string upper = saved->identifier;
    std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_TRUE(coordinator->isActiveTheme(upper));
    EXPECT_EQ(coordinator->customerThemeSnapshot(upper), *saved);

    // Choosing a built-in theme stores its name, turns following the system off and removes the
    // custom theme's key, so no stale custom theme stays selected.
    ASSERT_TRUE(coordinator->useTheme(VeltoThemeSnapshot::builtIn(VeltoThemeName::tessarwick)));
    EXPECT_EQ(defaults.text(Preferences::themeKey), "Tessarwick");
    EXPECT_EQ(defaults.object(Preferences::followsSystemKey), PropertyList(false));
    EXPECT_FALSE(defaults.object(Preferences::customThemeKey).has_value());
    EXPECT_FALSE(coordinator->isActiveTheme(saved->identifier));
}

TEST_F(CustomerThemeCoordinator, DeletingTheActiveThemeSwitchesToVeltoDarkFirst) {
    auto active = coordinator->createTheme(VeltoThemeName::githubLight);
    auto other = coordinator->createTheme(VeltoThemeName::githubDark);
    ASSERT_TRUE(active && other);
    ASSERT_TRUE(coordinator->useTheme(*active));
    ASSERT_TRUE(coordinator->deleteTheme(other->identifier));
    EXPECT_TRUE(coordinator->isActiveTheme(active->identifier)) << "another theme's deletion changes nothing";

    std::string upper = active->identifier;
    std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    // Deletes by the upper-case identifier, so the match with the active theme must ignore case
    // too. Otherwise the theme would leave the library while the defaults still selected it.
    ASSERT_TRUE(coordinator->deleteTheme(upper));
    EXPECT_EQ(defaults.text(Preferences::themeKey), "VeltoDark");
    EXPECT_EQ(defaults.object(Preferences::followsSystemKey), PropertyList(false));
    EXPECT_FALSE(defaults.object(Preferences::customThemeKey).has_value());
    EXPECT_TRUE(coordinator->snapshots().empty());
    EXPECT_EQ(Preferences::readSnapshot(appearancePath)->themeName, VeltoThemeName::veltoDark);
}

// A failed publication puts the three keys back with their types, absent
// ones absent, and announces nothing.
TEST_F(CustomerThemeCoordinator, AFailedPublicationRestoresTheKeys) {
    auto theme = coordinator->createTheme(VeltoThemeName::githubDark);
    ASSERT_TRUE(theme);
    // These starting values differ from what a successful use would leave: using a built-in theme,
    // for one, sets the second key to false. A key that was not restored therefore shows up below.
    defaults.set(Preferences::themeKey, PropertyList(std::string("Tessarwick")));
    defaults.set(Preferences::followsSystemKey, PropertyList(true));
    // Fails the rename of the appearance file alone; the library's calls still work.
    projectionCalls->renameError = EACCES;
    // The custom theme would add the custom key and the built-in one would not, so both ways of
    // writing the keys are rolled back.
    for (const VeltoThemeSnapshot& snapshot : {*theme, VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoLight)}) {
        SCOPED_TRACE(snapshot.displayName);
        auto used = coordinator->useTheme(snapshot);
        ASSERT_FALSE(used.has_value());
        EXPECT_EQ(used.error().message(), "Could not publish appearance.");
        EXPECT_EQ(defaults.object(Preferences::themeKey), PropertyList(std::string("Tessarwick")));
        EXPECT_EQ(defaults.object(Preferences::followsSystemKey), PropertyList(true));
        EXPECT_FALSE(defaults.object(Preferences::customThemeKey).has_value());
    }
    EXPECT_EQ(appearanceChanges, 0);

    // Saving stores the theme in the library before it publishes. The failed publication is
    // reported, yet revision 2 remains.
    auto saved = coordinator->saveTheme(theme->identifier, "Kept", VeltoThemeName::githubDark, theme->definition);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(coordinator->customerThemeSnapshot(theme->identifier)->revision, 2u) << "the revision stays stored";
}

TEST_F(CustomerThemeCoordinator, ImportReadsOnlySmallRegularFiles) {
    const std::string valid = portableFile("Imported");
    // Trailing newlines bring the file to exactly 32768 bytes, the largest size accepted, and
    // leave the JSON valid. One more newline makes the refused 32769.
    std::string padded = valid + std::string(32768 - valid.size(), '\n');
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> make;
        std::optional<VeltoStudioError> expected;
        // Whether the import may get as far as opening the path. Opening a FIFO for reading can
        // block until a writer comes, so unsuitable files must be refused before that.
        bool opened;
    };
    const std::vector<Case> cases = {
        {"empty", [](const std::string& path) { writeFile(path, ""); }, notThemeJSON, false},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, notThemeJSON, false},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, notThemeJSON, false},
        {"link to a theme file",
         [&](const std::string& path) {
             writeFile(home / "real.json", valid);
             std::filesystem::create_symlink(home / "real.json", path);
         },
         notThemeJSON, false},
        {"32769 bytes", [&](const std::string& path) { writeFile(path, padded + "\n"); },
         VeltoThemeCodecError::withNumber(VeltoThemeCodecError::Kind::fileTooLarge, 32768), false},
        {"32768 bytes", [&](const std::string& path) { writeFile(path, padded); }, std::nullopt, true},
        {"not a theme", [&](const std::string& path) { writeFile(path, "{}"); },
         VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::unexpectedShape), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = home / "chosen.velto-theme.json";
        // The previous case may have left a folder, a FIFO or a link here. A link is removed
        // itself, and its target stays.
        std::filesystem::remove_all(path);
        c.make(path);
        // Cleared so that the count below covers this import alone.
        calls->openedPaths.clear();
        auto imported = coordinator->importTheme(path);
        EXPECT_EQ(std::ranges::count(calls->openedPaths, path) > 0, c.opened);
        if (c.expected) {
            ASSERT_FALSE(imported.has_value());
            EXPECT_EQ(imported.error(), *c.expected) << imported.error().message();
        } else {
            ASSERT_TRUE(imported.has_value()) << imported.error().message();
            EXPECT_EQ(imported->displayName, "Imported");
        }
    }
    EXPECT_EQ(notThemeJSON.message(), "The file is not valid Velto theme JSON.");
}

// A FIFO or a link swapped in after the checks by path is refused at once.
TEST_F(CustomerThemeCoordinator, ImportRefusesWhatTookTheNameAfterTheChecks) {
    const std::string path = home / "download.velto-theme.json";
    writeFile(home / "elsewhere.json", portableFile("Elsewhere"));
    const std::vector<std::pair<const char*, std::function<void()>>> swaps = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link", [&] { std::filesystem::create_symlink(home / "elsewhere.json", path); }},
    };
    for (const auto& [label, swap] : swaps) {
        SCOPED_TRACE(label);
        writeFile(path, portableFile("Chosen"));
        // Runs inside the hooked open, just before the real one. The checks by path have then seen
        // a regular file, while the open itself meets the FIFO or the link.
        calls->beforeOpen = [&, swap = swap](const char* opened) {
            if (opened == path) {
                std::filesystem::remove(path);
                swap();
            }
        };
        auto imported = coordinator->importTheme(path);
        // The hook refers to variables of this test and would swap the file again on a later open,
        // so it is removed at once.
        calls->beforeOpen = nullptr;
        ASSERT_FALSE(imported.has_value());
        EXPECT_EQ(imported.error(), notThemeJSON);
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(coordinator->snapshots().empty());
}

TEST_F(CustomerThemeCoordinator, ExportReplacesTheTargetAndSharesIt) {
    auto theme = coordinator->createTheme(VeltoThemeName::tessarwick);
    ASSERT_TRUE(theme);
    const std::string target = home / "Shared.velto-theme.json";
    writeFile(home / "victim", "keep");
    // The target starts as a link to another file. Writing through it would change "victim", which
    // must still read "keep" afterwards.
    std::filesystem::create_symlink(home / "victim", target);
    ASSERT_TRUE(coordinator->exportTheme(theme->identifier, target));
    EXPECT_FALSE(std::filesystem::is_symlink(target)) << "a link at the target is replaced, not followed";
    EXPECT_EQ(readFile(home / "victim"), "keep");
    auto document = VeltoThemeCodec::decode(textBytes(readFile(target)));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->name, "Tessarwick Copy");
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0666 less 022, which is 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);

    // Makes the export fail at the rename, and is reset before the checks so that the last export
    // runs with working calls.
    calls->renameError = EPERM;
    auto refused = coordinator->exportTheme(theme->identifier, target);
    calls->renameError = 0;
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message().find("Could not publish the export ("), std::string::npos)
        << refused.error().message();
    EXPECT_EQ(coordinator->exportTheme("missing", target).error().message(),
              "That custom theme is no longer in Velto's library.");
}

} // namespace
} // namespace velto

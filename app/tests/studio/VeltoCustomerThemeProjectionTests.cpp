/*
 * Checks how the chosen appearance goes from user defaults into a property list file that other
 * processes can read. Publishing reads the selection from the defaults, encodes it and hands the
 * bytes to a writer that fills a temporary file, renames it over the old one and synchronizes the
 * folder. The tests read the result back through the project's own reader and through Python, then
 * force refusals and failing system calls to see which file is left on disk.
 */
#include "app/studio/VeltoCustomerThemeProjection.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/studio/StudioTestSupport.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

using namespace StudioTestSupport;
using Code = VeltoAppearanceError::Code;
using Selection = VeltoMacAppearancePreferences::Selection;
namespace Projection = VeltoCustomerThemeProjection;

// Publishing compares the caller's bundle identifier with this one; it is optional because the
// parameter is.
const std::optional<std::string> application = std::string(MainBundle::applicationIdentifier);

// A valid snapshot with a non-zero revision; the refusal test breaks it by setting the revision to
// 0.
VeltoThemeSnapshot customerTheme() {
    return {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", 3, "Harbour Night", VeltoThemeName::githubDark,
            VeltoThemeCatalog::definition(VeltoThemeName::githubDark)};
}

// The Velto folder is deliberately not created here, so the first write has to make it.
// `scheduler` must stay declared before `defaults`, which takes it during construction.
struct AppearanceProjection : ::testing::Test {
    TemporaryFolder home;
    std::string path = home / "Velto/Appearance.plist";
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{UserDefaults::Options{home / "defaults", scheduler, nullptr}};
    // Passed to `write` to make chosen system calls fail; a field left at 0 lets its call succeed.
    HookedCalls calls;

    // The keys python3's plistlib finds: top level, then "selection".
    std::string peerKeys() {
        // Reading with an independent parser shows that the file is a real property list and not
        // just something the project's own reader accepts. Keys are sorted so that the printed
        // text does not depend on their order in the file.
        std::string command = "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                              "print(sorted(d), d['schema'], sorted(d['selection']), "
                              "d['selection']['followsSystemAppearance'])\" '" +
                              path + "' > '" + home.path() + "/peer.txt'";
        // A missing schema, selection or follow flag raises an error in Python and gives a
        // non-zero exit status, so that is caught here before the text is compared.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return readFile(home / "peer.txt");
    }
};

// Publishes twice over the same path, first a built-in theme and then a customer theme. The
// customTheme key appears only in the second file.
TEST_F(AppearanceProjection, PublishesTheDefaultsSelection) {
    defaults.set(VeltoMacAppearancePreferences::themeKey, PropertyList(std::string("GitHubLight")));
    defaults.set(VeltoMacAppearancePreferences::followsSystemKey, PropertyList(true));
    ASSERT_TRUE(Projection::publish(defaults, path, application).has_value());
    EXPECT_EQ(peerKeys(), "['schema', 'selection'] 2 ['followsSystemAppearance', 'themeName'] True\n");
    auto read = VeltoMacAppearancePreferences::readSnapshot(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, Selection::make(VeltoThemeName::githubLight, true, std::nullopt));

    ASSERT_TRUE(VeltoMacAppearancePreferences::setActiveCustomTheme(customerTheme(), defaults).has_value());
    // Asks to follow the system while a customer theme is active. The published flag is still
    // False, because an active customer theme overrides it, and the theme name is that theme's
    // base.
    defaults.set(VeltoMacAppearancePreferences::followsSystemKey, PropertyList(true));
    ASSERT_TRUE(Projection::publish(defaults, path, application).has_value());
    EXPECT_EQ(peerKeys(), "['schema', 'selection'] 2 ['customTheme', 'followsSystemAppearance', 'themeName'] False\n");
    read = VeltoMacAppearancePreferences::readSnapshot(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, Selection::make(VeltoThemeName::githubDark, false, customerTheme()));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Only the owner may read or write the file, and only the owner may enter the folder made for
    // it.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((home / "Velto").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "a missing folder is made private";
}

// A foreign identifier or an absent path counts as success with nothing to do, so the results
// alone prove little; the missing folder is what shows that no write took place.
TEST_F(AppearanceProjection, OnlyTheApplicationWritesAndOnlyWithAPath) {
    for (const std::optional<std::string>& identifier :
         {std::optional<std::string>(std::string(MainBundle::thumbnailerIdentifier)),
          std::optional<std::string>(std::string("org.example.other"))}) {
        EXPECT_TRUE(Projection::publish(defaults, path, identifier).has_value());
    }
    EXPECT_TRUE(Projection::publish(defaults, std::nullopt, application).has_value());
    EXPECT_FALSE(std::filesystem::exists(home / "Velto"));
}

TEST_F(AppearanceProjection, RefusalsLeaveTheOldFile) {
    // The mode is set separately because the process umask may narrow the one given at creation.
    std::filesystem::create_directory(home / "Velto");
    ::chmod((home / "Velto").c_str(), 0755);
    ASSERT_TRUE(Projection::write(Selection::make(VeltoThemeName::tessarwick, false, std::nullopt), path).has_value());
    const std::string old = readFile(path);
    struct stat status {};
    ASSERT_EQ(::stat((home / "Velto").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u) << "an existing folder keeps its mode";

    // Revision 0 fails validation, so the selection is refused during encoding, before the file is
    // touched.
    VeltoThemeSnapshot refused = customerTheme();
    refused.revision = 0;
    auto invalid = Projection::write(Selection::make(VeltoThemeName::githubDark, false, refused), path);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().code, Code::propertyListReadCorrupt);
    EXPECT_EQ(invalid.error().message(), "The theme failed validation and was not stored.");

    // The limit is inclusive: 32,768 bytes are written and 32,769 refused. The filler is not a
    // property list, so `writeEncoded` checks the size and not the content.
    const std::vector<uint8_t> limit(32768, 'x');
    const std::vector<uint8_t> over(32769, 'x');
    auto large = Projection::writeEncoded(over, path);
    ASSERT_FALSE(large.has_value());
    EXPECT_EQ(large.error().code, Code::fileWriteOutOfSpace);
    EXPECT_EQ(large.error().message(), "The theme is larger than 32,768 bytes and was not stored.");
    // Compared after both refusals, so neither the invalid theme nor the oversized data has
    // changed the file.
    EXPECT_EQ(readFile(path), old);
    ASSERT_TRUE(Projection::writeEncoded(limit, path).has_value());
    EXPECT_EQ(readFile(path).size(), 32768u);

    // What `write` writes is the encoder's output, through the same writer.
    Selection selection = Selection::make(VeltoThemeName::veltoLight, true, std::nullopt);
    ASSERT_TRUE(Projection::write(selection, path).has_value());
    auto encoded = Projection::encode(selection);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(readFile(path), std::string(encoded->begin(), encoded->end()));
}

// An error does not always mean that the old file is still there; that depends on whether the
// rename had already happened.
TEST_F(AppearanceProjection, FailedStepsAreNamed) {
    const Selection selection = Selection::make(VeltoThemeName::veltoDark, false, std::nullopt);
    ASSERT_TRUE(Projection::write(Selection::make(VeltoThemeName::tessarwick, false, std::nullopt), path, calls));
    const std::string old = readFile(path);

    // The rename is the step that replaces the file. When it fails, the old content stays and the
    // temporary file is removed. Each hook is set back to 0 at once so that it cannot affect the
    // next write.
    calls.renameError = EXDEV;
    auto renamed = Projection::write(selection, path, calls);
    calls.renameError = 0;
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error().code, Code::posix);
    EXPECT_EQ(renamed.error().errorNumber, EXDEV);
    EXPECT_EQ(renamed.error().message(), "Could not publish appearance.");
    EXPECT_EQ(readFile(path), old);
    EXPECT_TRUE(entriesStartingWith(home / "Velto", ".appearance-write-").empty());

    // The folder is synchronized after the rename, so this failure is reported although readers
    // already see the new selection.
    calls.directoryFsyncError = EIO;
    auto flushed = Projection::write(selection, path, calls);
    calls.directoryFsyncError = 0;
    ASSERT_FALSE(flushed.has_value());
    EXPECT_EQ(flushed.error().message(), "Could not synchronize appearance directory.");
    EXPECT_EQ(*VeltoMacAppearancePreferences::readSnapshot(path), selection) << "the new file is in place";

    // Two interrupted writes do not fail the call; the complete selection still reaches the file.
    calls.interruptedWrites = 2;
    EXPECT_TRUE(Projection::write(Selection::make(VeltoThemeName::githubLight, false, std::nullopt), path, calls));
    EXPECT_EQ(VeltoMacAppearancePreferences::readSnapshot(path)->themeName, VeltoThemeName::githubLight);
}

} // namespace
} // namespace velto

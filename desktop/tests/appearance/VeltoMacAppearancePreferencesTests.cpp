/*
 * Checks how the appearance selection is read from user defaults, resolved to a theme, stored,
 * announced and passed on through a shared envelope file. The defaults tests write raw keys into a
 * fresh store and compare what is read back. The file tests put real files, links, folders and
 * FIFOs at one path, and subclasses of FileSystemCalls interfere between the steps of a read. Two
 * fallbacks must be kept apart: empty defaults give veltoDark following the system, an unusable
 * file gives veltoDark not following it.
 */
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "desktop/appearance/VeltoThemePropertyListCoding.hpp"
#include "desktop/tests/appearance/AppearanceTestSupport.hpp"
#include "platform/notifications/NotificationCenter.hpp"

namespace velto {
namespace {

namespace Preferences = VeltoMacAppearancePreferences;
using Preferences::Selection;
using Code = VeltoAppearanceError::Code;
using Format = PropertyListCoding::Format;
using testing::customerTheme;
using testing::TestDefaults;
using testing::TestFolder;

// Encoding does not validate the theme, so tests can store one that the reader must reject. The
// result is dereferenced unchecked, so the snapshot has to be encodable.
std::vector<uint8_t> storedTheme(const VeltoThemeSnapshot& snapshot) {
    return *VeltoThemePropertyListCoding::encodeBytes(snapshot, Format::binary);
}

// An XML encoding padded with trailing white space to exactly `size` bytes.
std::vector<uint8_t> paddedTheme(const VeltoThemeSnapshot& snapshot, std::size_t size) {
    auto bytes = *VeltoThemePropertyListCoding::encodeBytes(snapshot, Format::xml);
    // White space after the root element is legal XML, so the padded bytes still decode. The size
    // must not be below the encoded length, or resize would cut the document.
    bytes.resize(size, '\n');
    return bytes;
}

// Opening the stream empties an existing file first, so the file ends up holding just these bytes.
void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The schema number is not checked when encoding, which lets a test write an envelope with schema
// 3 for the reader to refuse.
std::vector<uint8_t> envelope(uint8_t schema, const Selection& selection, Format format = Format::binary) {
    return *Preferences::encodeSnapshotBytes(Preferences::Snapshot{schema, selection}, format);
}

TEST(VeltoMacAppearancePreferences, ReadingTheStoredSelection) {
    struct Case {
        const char* label;
        // Writes the keys directly and not through the setter, which would refuse several of these
        // values.
        std::function<void(UserDefaults&)> store;
        Selection expected;
    };
    const VeltoThemeSnapshot mine = customerTheme();
    // Each value is judged by its exact type and spelling. "githubdark" is no theme name, and "NO"
    // or the integer 0 is no flag, so the default of true stays; only the boolean false turns
    // following off. A customer theme may have 32768 bytes but not 32769. One that is refused is
    // ignored, and the rest of the selection is read as if it were absent.
    const Case cases[] = {
        {"empty defaults", [](UserDefaults&) {}, {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"theme name in the wrong case",
         [](UserDefaults& d) { d.set("VeltoThemeName", "githubdark"); },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"theme name", [](UserDefaults& d) { d.set("VeltoThemeName", "GitHubDark"); },
         {VeltoThemeName::githubDark, true, std::nullopt}},
        {"follow flag as text", [](UserDefaults& d) { d.set("VeltoFollowsSystemAppearance", "NO"); },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"follow flag as integer 0", [](UserDefaults& d) { d.set("VeltoFollowsSystemAppearance", 0); },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"follow flag false", [](UserDefaults& d) { d.set("VeltoFollowsSystemAppearance", false); },
         {VeltoThemeName::veltoDark, false, std::nullopt}},
        {"customer theme of exactly 32768 bytes",
         [&](UserDefaults& d) { d.set("VeltoActiveCustomTheme", paddedTheme(mine, 32768)); },
         {VeltoThemeName::veltoDark, false, mine}},
        {"customer theme of 32769 bytes",
         [&](UserDefaults& d) { d.set("VeltoActiveCustomTheme", paddedTheme(mine, 32769)); },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"empty data", [](UserDefaults& d) { d.set("VeltoActiveCustomTheme", PropertyList::Data{}); },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"a valid built-in snapshot",
         [](UserDefaults& d) {
             // The snapshot is valid in itself but built-in, and a built-in theme does not count
             // as a customer theme.
             d.set("VeltoActiveCustomTheme", storedTheme(VeltoThemeSnapshot::builtIn(VeltoThemeName::githubLight)));
         },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"a snapshot the validation rejects",
         [&](UserDefaults& d) {
             VeltoThemeSnapshot rejected = mine;
             // The surrounding spaces are what make the name fail the validation.
             rejected.displayName = " padded ";
             d.set("VeltoActiveCustomTheme", storedTheme(rejected));
         },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"undecodable data", [](UserDefaults& d) { d.set("VeltoActiveCustomTheme", PropertyList::Data{1, 2, 3}); },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"text instead of data",
         [&](UserDefaults& d) {
             // These bytes would decode as a theme; stored as text they are ignored because of
             // their type.
             auto bytes = storedTheme(mine);
             d.set("VeltoActiveCustomTheme", std::string(bytes.begin(), bytes.end()));
         },
         {VeltoThemeName::veltoDark, true, std::nullopt}},
        {"customer theme forces the flag false",
         [&](UserDefaults& d) {
             // The stored flag is true, yet the selection must report false as soon as a customer
             // theme is in force.
             d.set("VeltoFollowsSystemAppearance", true);
             d.set("VeltoActiveCustomTheme", storedTheme(mine));
         },
         {VeltoThemeName::veltoDark, false, mine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new store for each case keeps the keys of one case out of the next.
        TestDefaults store;
        c.store(store.defaults);
        EXPECT_EQ(Preferences::selection(store.defaults), c.expected);
    }
}

TEST(VeltoMacAppearancePreferences, ResolutionForTheEffectiveAppearance) {
    using enum VeltoAppearance;
    struct Case {
        const char* label;
        Selection selection;
        VeltoAppearance appearance;
        VeltoThemeSnapshot expected;
    };
    const VeltoThemeSnapshot mine = customerTheme(VeltoThemeName::githubLight);
    VeltoThemeSnapshot rejected = mine;
    // Revision 0 is enough to fail the validation; everything else is the same as in the valid
    // theme.
    rejected.revision = 0;
    std::vector<Case> cases;
    auto add = [&](const char* label, Selection selection, VeltoAppearance appearance, VeltoThemeSnapshot expected) {
        cases.push_back(Case{label, std::move(selection), appearance, std::move(expected)});
    };
    // Following swaps the chosen theme for its counterpart: githubLight becomes githubDark under a
    // dark appearance.
    add("following, dark", {VeltoThemeName::githubLight, true, std::nullopt}, dark,
        VeltoThemeSnapshot::builtIn(VeltoThemeName::githubDark));
    add("following, light", {VeltoThemeName::githubLight, true, std::nullopt}, light,
        VeltoThemeSnapshot::builtIn(VeltoThemeName::githubLight));
    // Without following, the stored name is used whatever the appearance.
    add("not following, dark", {VeltoThemeName::githubLight, false, std::nullopt}, dark,
        VeltoThemeSnapshot::builtIn(VeltoThemeName::githubLight));
    add("not following, light", {VeltoThemeName::githubLight, false, std::nullopt}, light,
        VeltoThemeSnapshot::builtIn(VeltoThemeName::githubLight));
    // A valid customer theme wins over both the flag and the appearance, so a light-based theme
    // stays in use under dark.
    add("customer theme, dark", {VeltoThemeName::veltoDark, true, mine}, dark, mine);
    add("customer theme, light", {VeltoThemeName::veltoDark, false, mine}, light, mine);
    // With the customer theme dropped, the ordinary rule applies: veltoLight, following, under
    // dark gives veltoDark.
    add("rejected customer theme is ignored", {VeltoThemeName::veltoLight, true, rejected}, dark,
        VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoDark));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Preferences::resolvedThemeSnapshot(c.selection, c.appearance), c.expected);
        // For a customer theme the resolved name is that of its base theme, here githubLight.
        EXPECT_EQ(Preferences::resolvedThemeName(c.selection, c.appearance), c.expected.baseTheme);
    }

    TestDefaults store;
    ASSERT_TRUE(Preferences::setActiveCustomTheme(mine, store.defaults).has_value());
    // Storing the theme has just set the flag to false. Setting it back to true shows that
    // resolving from the defaults also lets the customer theme win.
    store.defaults.set("VeltoFollowsSystemAppearance", true);
    EXPECT_EQ(Preferences::resolvedThemeSnapshot(store.defaults, dark), mine);
    EXPECT_EQ(Preferences::resolvedThemeSnapshot(store.defaults, light), mine);
}

TEST(VeltoMacAppearancePreferences, StoringTheCustomerTheme) {
    TestDefaults store;
    UserDefaults& defaults = store.defaults;
    const VeltoThemeSnapshot mine = customerTheme(VeltoThemeName::githubDark);
    // Both values differ from what storing the theme must write, so the expectations below can't
    // pass by leaving them alone.
    defaults.set("VeltoThemeName", "Tessarwick");
    defaults.set("VeltoFollowsSystemAppearance", true);
    // One call writes three keys: the name of the base theme, the flag as false and the encoded
    // theme.
    ASSERT_TRUE(Preferences::setActiveCustomTheme(mine, defaults).has_value());
    EXPECT_EQ(defaults.text("VeltoThemeName"), "GitHubDark");
    EXPECT_EQ(defaults.object("VeltoFollowsSystemAppearance"), PropertyList(false));
    auto data = defaults.data("VeltoActiveCustomTheme");
    ASSERT_TRUE(data.has_value());
    // A binary property list begins with these eight bytes, so this tells the stored format from
    // XML.
    EXPECT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
    EXPECT_EQ(Preferences::activeCustomTheme(defaults), mine);

    // Clearing removes the theme data alone. The name and flag keep what storing wrote; the
    // earlier "Tessarwick" and true do not come back.
    ASSERT_TRUE(Preferences::setActiveCustomTheme(std::nullopt, defaults).has_value());
    EXPECT_FALSE(defaults.object("VeltoActiveCustomTheme").has_value());
    EXPECT_EQ(defaults.text("VeltoThemeName"), "GitHubDark");
    EXPECT_EQ(defaults.object("VeltoFollowsSystemAppearance"), PropertyList(false));
}

TEST(VeltoMacAppearancePreferences, RefusalsToStoreLeaveTheDefaultsUnchanged) {
    VeltoThemeSnapshot rejected = customerTheme();
    rejected.displayName = "";
    VeltoThemeSnapshot unencodable = customerTheme();
    // One above the largest signed 64-bit integer. The theme passes the validation and is refused
    // only when it is encoded, which gives a different code and no reason.
    unencodable.revision = uint64_t{1} << 63;
    struct Case {
        const char* label;
        VeltoThemeSnapshot snapshot;
        Code code;
        VeltoAppearanceError::Reason reason;
        const char* sentence;
    };
    const Case cases[] = {
        {"built-in", VeltoThemeSnapshot::builtIn(VeltoThemeName::githubDark), Code::propertyListReadCorrupt,
         VeltoAppearanceError::Reason::failedValidation, "The theme failed validation and was not stored."},
        {"rejected", rejected, Code::propertyListReadCorrupt, VeltoAppearanceError::Reason::failedValidation,
         "The theme failed validation and was not stored."},
        {"revision above the signed range", unencodable, Code::encoding, VeltoAppearanceError::Reason::none,
         "The theme could not be encoded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestDefaults store;
        // A value to compare afterwards: a refusal must come before the first write, so this name
        // stays and the other two keys stay absent.
        store.defaults.set("VeltoThemeName", "Tessarwick");
        auto stored = Preferences::setActiveCustomTheme(c.snapshot, store.defaults);
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error().code, c.code);
        EXPECT_EQ(stored.error().reason, c.reason);
        EXPECT_EQ(stored.error().message(), c.sentence);
        EXPECT_EQ(store.defaults.text("VeltoThemeName"), "Tessarwick");
        EXPECT_FALSE(store.defaults.object("VeltoFollowsSystemAppearance").has_value());
        EXPECT_FALSE(store.defaults.object("VeltoActiveCustomTheme").has_value());
    }
    // None of the cases above exceeds the size limit, so this error is built by hand to check its
    // sentence.
    EXPECT_EQ((VeltoAppearanceError{Code::fileWriteOutOfSpace, 0, VeltoAppearanceError::Reason::tooLarge, {}}).message(),
              "The theme is larger than 32,768 bytes and was not stored.");
    // The numbers themselves are checked, so renumbering the codes fails here.
    EXPECT_EQ(static_cast<int>(Code::fileWriteOutOfSpace), 640);
    EXPECT_EQ(static_cast<int>(Code::propertyListReadCorrupt), 3840);
}

TEST(VeltoMacAppearancePreferences, PublishingIsRequestedOnlyInTheApplication) {
    TestDefaults store;
    NotificationCenter center(MainQueue(store.scheduler));
    std::vector<const void*> objects;
    // Delivery on the posting thread runs the observer inside the publishing call, so the list can
    // be examined straight after it without running the queue.
    auto token = center.addObserver(Preferences::applicationSelectionNeedsPublishing(), nullptr,
                                    NotificationCenter::Delivery::postingThread,
                                    [&](const Notification& note) { objects.push_back(note.object); });
    EXPECT_EQ(Preferences::applicationSelectionNeedsPublishing(), "VeltoAppearanceSelectionNeedsPublishing");
    // No identifier, two longer ones and one that differs only in the capital V: the match has to
    // be exact.
    for (const std::optional<std::string>& identifier :
         {std::optional<std::string>(), std::optional<std::string>("com.tessarwick.velto.QLThumbnail"),
          std::optional<std::string>("com.tessarwick.velto.QLPreview"), std::optional<std::string>("com.tessarwick.Velto")}) {
        Preferences::publishApplicationSelectionIfNeeded(store.defaults, center, identifier);
    }
    EXPECT_TRUE(objects.empty());
    Preferences::publishApplicationSelectionIfNeeded(store.defaults, center, "com.tessarwick.velto");
    // The notification carries the address of the defaults it was given, which lets an observer
    // tell stores apart.
    EXPECT_EQ(objects, std::vector<const void*>{&store.defaults});

    // Undeclared in tests: the process-wide form posts nothing.
    int posted = 0;
    auto standardToken = NotificationCenter::defaultCenter().addObserver(
        Preferences::applicationSelectionNeedsPublishing(), nullptr, NotificationCenter::Delivery::postingThread,
        [&](const Notification&) { ++posted; });
    Preferences::publishApplicationSelectionIfNeeded(store.defaults);
    EXPECT_EQ(posted, 0);
}

TEST(VeltoMacAppearancePreferences, SharedFileLocationComesFromTheUserDatabaseHome) {
    // The home lookup is passed in, so the path is checked without depending on the account
    // running the tests.
    EXPECT_EQ(Preferences::sharedSnapshotPath([] { return std::optional<std::string>("/home/ada"); }),
              "/home/ada/.local/share/Velto/Appearance.plist");
    // Without a home there is no path at all, not a relative one.
    EXPECT_FALSE(Preferences::sharedSnapshotPath([] { return std::optional<std::string>(); }).has_value());
    EXPECT_EQ(Preferences::sharedSnapshotURL(), Preferences::sharedSnapshotPath(Folders::userDatabaseHome));
    EXPECT_EQ(Preferences::sharedSnapshotURL()->find(getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "\x01"),
              std::string::npos);
}

TEST(VeltoMacAppearancePreferences, EnvelopeRoundTrips) {
    const Selection selections[] = {
        {VeltoThemeName::tessarwick, true, std::nullopt},
        {VeltoThemeName::githubLight, false, std::nullopt},
        {VeltoThemeName::veltoDark, true, customerTheme()},  // decoding keeps the flag as stored
    };
    // Each selection goes through both formats and has to come back equal, including a true flag
    // beside a customer theme, which reading from the defaults would turn to false.
    for (const Selection& selection : selections) {
        for (Format format : {Format::xml, Format::binary}) {
            auto bytes = Preferences::encodeSnapshotBytes({2, selection}, format);
            ASSERT_TRUE(bytes.has_value());
            // The limit of 1 MiB is far above these envelopes, so it plays no part in the result.
            auto value = PropertyListCoding::read(*bytes, 1 << 20);
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(Preferences::decodeSnapshot(*value), (Preferences::Snapshot{2, selection}));
            // Without a customer theme the key is left out altogether, not written as an empty
            // value.
            EXPECT_EQ(value->find("selection")->find("customTheme") != nullptr, selection.customTheme.has_value());
        }
    }
    auto value = *Preferences::encodeSnapshot({1, selections[0]});
    // Cut down to eight bits, 256 would become 0 and -1 would become 255. Both must be refused as
    // out of range before any such narrowing.
    value.set("schema", 256);
    EXPECT_EQ(Preferences::decodeSnapshot(value).error().code, Code::propertyListReadCorrupt);
    value.set("schema", -1);
    EXPECT_EQ(Preferences::decodeSnapshot(value).error().code, Code::propertyListReadCorrupt);
}

// The shared appearance file, read by the thumbnailer and the preview.
class SharedFile : public ::testing::Test {
protected:
    TestFolder folder;
    std::string path = folder / "Appearance.plist";

    // Reads through the form that can't report an error, and checks that it took under five
    // seconds. The steady clock keeps changes of the system time out of the measurement.
    Selection shared(FileSystemCalls& calls = *FileSystemCalls::standard()) {
        auto start = std::chrono::steady_clock::now();
        Selection selection = Preferences::sharedSelection(path, calls);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        return selection;
    }
};

TEST_F(SharedFile, EdgeCasesFallBackOrRead) {
    // Following is off here, unlike the selection that empty defaults give.
    const Selection fallback{VeltoThemeName::veltoDark, false, std::nullopt};
    EXPECT_EQ(Preferences::fallbackSelection(), fallback);
    const Selection published{VeltoThemeName::githubLight, true, std::nullopt};
    const VeltoThemeSnapshot mine = customerTheme();
    VeltoThemeSnapshot rejected = mine;
    rejected.displayName = "";
    // The link target lives in a folder of its own, so clearing the path between cases leaves it
    // in place.
    TestFolder other;
    std::string target = other / "target.plist";
    writeFile(target, envelope(2, published));

    struct Case {
        const char* label;
        std::function<void()> make;
        // A selection when the file is readable, otherwise the code readSnapshot must give. For an
        // error, sharedSelection has to return the fallback.
        std::expected<Selection, Code> expected;
    };
    // Schemas 1 and 2 are read, 3 is refused. The wrong kind of file, too many bytes or an unknown
    // schema give fileReadCorruptFile; bytes that are no property list, or a theme that fails the
    // validation, give propertyListReadCorrupt. A missing file is the one case with a posix code.
    const Case cases[] = {
        {"missing", [] {}, std::unexpected(Code::posix)},
        {"schema 1", [&] { writeFile(path, envelope(1, published)); }, published},
        {"schema 2, XML", [&] { writeFile(path, envelope(2, published, Format::xml)); }, published},
        {"schema 3", [&] { writeFile(path, envelope(3, published)); }, std::unexpected(Code::fileReadCorruptFile)},
        {"symbolic link", [&] { ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); },
         std::unexpected(Code::fileReadCorruptFile)},
        {"folder", [&] { std::filesystem::create_directory(path); }, std::unexpected(Code::fileReadCorruptFile)},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, std::unexpected(Code::fileReadCorruptFile)},
        {"40000 bytes", [&] { writeFile(path, std::vector<uint8_t>(40000, ' ')); },
         std::unexpected(Code::fileReadCorruptFile)},
        {"not a property list", [&] { writeFile(path, std::vector<uint8_t>{'x'}); },
         std::unexpected(Code::propertyListReadCorrupt)},
        {"customer theme the validation rejects",
         [&] { writeFile(path, envelope(2, {VeltoThemeName::veltoDark, false, rejected})); },
         std::unexpected(Code::propertyListReadCorrupt)},
        {"customer theme with the flag true is kept as stored",
         [&] { writeFile(path, envelope(2, {VeltoThemeName::veltoDark, true, mine})); },
         Selection{VeltoThemeName::veltoDark, true, mine}},
        {"built-in snapshot in the customer place is not refused here",
         [&] {
             // The defaults reader ignores a built-in snapshot in this place; the envelope reader
             // returns it as it stands.
             writeFile(path, envelope(2, {VeltoThemeName::veltoDark, false,
                                          VeltoThemeSnapshot::builtIn(VeltoThemeName::githubDark)}));
         },
         Selection{VeltoThemeName::veltoDark, false, VeltoThemeSnapshot::builtIn(VeltoThemeName::githubDark)}},
        {"hard link is not examined",
         [&] {
             // By its file status a hard link is an ordinary regular file, so it is read like one.
             ASSERT_EQ(::link(target.c_str(), path.c_str()), 0);
         },
         published},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears whatever the last case left, be it a file, folder, FIFO or link. A symbolic link
        // is removed itself, not its target, and a missing path is no error.
        std::filesystem::remove_all(path);
        c.make();
        auto read = Preferences::readSnapshot(path);
        if (c.expected) {
            ASSERT_TRUE(read.has_value()) << read.error().message();
            EXPECT_EQ(*read, *c.expected);
            EXPECT_EQ(shared(), *c.expected);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().code, c.expected.error());
            EXPECT_EQ(shared(), fallback);
        }
    }
    // Resolution still picks the customer theme while it passes the validation.
    EXPECT_EQ(Preferences::resolvedThemeSnapshot(Selection{VeltoThemeName::veltoDark, true, mine}, VeltoAppearance::light),
              mine);
    // Having no path, as when no home is known, ends in the same fallback as an unreadable file.
    EXPECT_EQ(Preferences::sharedSelection(std::nullopt, *FileSystemCalls::standard()), fallback);
}

// Swaps the file after the checks by path, before it is opened.
class SwappingCalls : public FileSystemCalls {
public:
    // Called with the path just before the real open, when the checks by path have already seen a
    // regular file.
    std::function<void(const char* path)> swap;
    int openFlags = 0;
    int open(const char* path, int flags, mode_t mode) override {
        openFlags = flags;
        if (swap) {
            swap(path);
        }
        return FileSystemCalls::open(path, flags, mode);
    }
};

TEST_F(SharedFile, FilesSwappedAfterThePathChecksAreRefusedAtOnce) {
    TestFolder other;
    std::string target = other / "target.plist";
    writeFile(target, envelope(2, {VeltoThemeName::githubLight, true, std::nullopt}));
    struct Case {
        const char* label;
        std::function<void(const char*)> swap;
    };
    // Each swap unlinks the file first, because mkfifo, symlink and mkdir fail if the name exists.
    const Case cases[] = {
        {"FIFO",
         [](const char* swapped) {
             ::unlink(swapped);
             ASSERT_EQ(::mkfifo(swapped, 0600), 0);
         }},
        {"symbolic link",
         [&](const char* swapped) {
             ::unlink(swapped);
             ASSERT_EQ(::symlink(target.c_str(), swapped), 0);
         }},
        {"folder",
         [](const char* swapped) {
             ::unlink(swapped);
             ASSERT_EQ(::mkdir(swapped, 0700), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(path);
        writeFile(path, envelope(2, {VeltoThemeName::githubLight, true, std::nullopt}));
        SwappingCalls calls;
        calls.swap = c.swap;
        auto read = Preferences::readSnapshot(path, calls);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code, Code::fileReadCorruptFile);
        // O_NOFOLLOW makes opening the symbolic link fail, and O_NONBLOCK lets a FIFO without a
        // writer open at once where it would otherwise wait. A folder can still be opened
        // read-only, so it has to be refused after the open.
        EXPECT_EQ(calls.openFlags, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // The first read left the swapped object behind. A regular file is put back so that the
        // second read passes the path checks again before the swap.
        std::filesystem::remove_all(path);
        writeFile(path, envelope(2, {VeltoThemeName::githubLight, true, std::nullopt}));
        EXPECT_EQ(shared(calls), Preferences::fallbackSelection());
    }
}

TEST_F(SharedFile, AFileThatGrowsAfterTheChecksIsTooLarge) {
    // Both status calls report 10 bytes for a file of 50000, so the size checks pass and only the
    // reading itself can notice the excess.
    class GrowingCalls : public FileSystemCalls {
    public:
        int fstat(int descriptor, struct stat* status) override {
            int result = FileSystemCalls::fstat(descriptor, status);
            status->st_size = 10;
            return result;
        }
        int lstat(const char* path, struct stat* status) override {
            int result = FileSystemCalls::lstat(path, status);
            status->st_size = 10;
            return result;
        }
        ssize_t read(int descriptor, void* buffer, std::size_t count) override {
            // Adds up the bytes asked for, not those received, so the total shows how far the
            // reader was prepared to go.
            requested += count;
            return FileSystemCalls::read(descriptor, buffer, count);
        }
        std::size_t requested = 0;
    };
    writeFile(path, std::vector<uint8_t>(50000, ' '));
    GrowingCalls calls;
    auto read = Preferences::readSnapshot(path, calls);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, Code::fileReadTooLarge);
    // The limit of 32768 plus one byte: receiving that extra byte proves the file too large
    // without reading the other 17231.
    EXPECT_EQ(calls.requested, 32769u);
}

} // namespace
} // namespace velto

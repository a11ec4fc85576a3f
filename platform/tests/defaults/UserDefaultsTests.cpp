/*
 * Exercises UserDefaults from typed readings to the file on disk: delayed saves, merging of two
 * stores on one file, the lock file and refused files. Store pairs the defaults with a
 * ManualScheduler, so the saving delay passes only when a test advances it, while synchronize
 * saves at once. What was saved is checked by parsing the file directly or by opening a second
 * Store on the same folder. The standard store is asked just for its path and address, so no test
 * writes to it.
 */
#include "platform/defaults/UserDefaults.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/defaults/StoredBoolean.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/plist/PropertyListCoding.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::TestFolder;

// Reals and digit texts beyond the 64-bit range read as the nearer of these two ends.
constexpr int64_t largest = std::numeric_limits<int64_t>::max();
constexpr int64_t smallest = std::numeric_limits<int64_t>::min();

struct Store {
    explicit Store(const std::string& folder)
        : defaults(UserDefaults::Options{folder, scheduler, nullptr}) {}
    // Declared before `defaults` because members are initialised in this order: the other way
    // round, the options would copy a pointer not yet constructed. On destruction `defaults` goes
    // first, while the scheduler is still there for its last save.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults;
};

// Reads past the store's memory, straight from disk. None stands for a missing file as well as for
// one that does not parse, so callers check for a value before they look for keys.
std::optional<PropertyList> fileContents(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        return std::nullopt;
    }
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    auto read = PropertyListCoding::read(bytes, UserDefaults::maximumFileBytes);
    return read ? std::optional(*read) : std::nullopt;
}

TEST(UserDefaults, IntegerAndBooleanReadingsOfEveryStoredType) {
    struct Case {
        const char* label;
        PropertyList value;
        int64_t integer;
        bool boolean;
    };
    // The two readings are independent: 0.5 truncates to 0 yet is true, and "YES" is true without
    // any digits. For " \t-0042x" white space is skipped, the sign taken, the zeros passed over
    // and the reading ends at "x", giving -42. Data, dates, arrays and dictionaries give 0 and
    // false even when they hold something.
    const Case cases[] = {
        {"true", true, 1, true},
        {"false", false, 0, false},
        {"integer", int64_t{-42}, -42, true},
        {"zero", 0, 0, false},
        {"real truncates toward zero", -2.9, -2, true},
        {"small real is true but reads 0", 0.5, 0, true},
        {"real above range", 1e300, largest, true},
        {"real below range", -1e300, smallest, true},
        {"NaN", std::nan(""), 0, true},
        {"text digits then letters", "12abc", 12, true},
        {"text letters", "abc", 0, false},
        {"text with white space and sign", " \t-0042x", -42, true},
        {"text above range", "99999999999999999999", largest, true},
        {"text below range", "-99999999999999999999", smallest, true},
        {"text smallest", "-9223372036854775808", smallest, true},
        {"text yes", "  YES", 0, true},
        {"text true lowercase", "true", 0, true},
        {"text zeros then 7", "+0007", 7, true},
        {"text zeros only", "000", 0, false},
        {"text no", "no", 0, false},
        {"text empty", "", 0, false},
        {"text sign then y", "-y", 0, true},
        {"data", PropertyList::Data{1}, 0, false},
        {"date", PropertyListDate{5}, 0, false},
        {"array", PropertyList::Array{1}, 0, false},
        {"dictionary", PropertyList::dictionary(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UserDefaults::integerReading(c.value), c.integer);
        EXPECT_EQ(UserDefaults::booleanReading(c.value), c.boolean);
    }
}

TEST(UserDefaults, StoredBooleanTakesOnlyABooleanAndOtherwiseTheGivenAbsentValue) {
    struct Case {
        const char* label;
        std::optional<PropertyList> stored;
        bool absent;
        bool expected;
    };
    // In the rows with a wrong type, the absent value is the opposite of what a lenient reading
    // would give. "NO" with absent true must give true, which shows that the text is ignored and
    // not read as false.
    const Case cases[] = {
        {"nothing stored", std::nullopt, true, true},
        {"Boolean false over absent true", false, true, false},
        {"Boolean true over absent false", true, false, true},
        {"integer 1 is not a Boolean", int64_t{1}, false, false},
        {"text YES is not a Boolean", "YES", false, false},
        {"text NO is not a Boolean", "NO", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestFolder folder;
        Store store(folder.path());
        if (c.stored) store.defaults.set("key", *c.stored);
        EXPECT_EQ(storedBoolean(store.defaults, "key", c.absent), c.expected);
    }
}

TEST(UserDefaults, ValuesKeepTheirTypesAndTextAndDataReadOnlyThemselves) {
    TestFolder folder;
    Store store(folder.path());
    UserDefaults& defaults = store.defaults;
    defaults.set("flag", true);
    defaults.set("one", 1);
    defaults.set("name", "GitHubDark");
    defaults.set("bytes", PropertyList::Data{1, 2});
    EXPECT_TRUE(defaults.object("flag")->isBoolean());
    EXPECT_TRUE(defaults.object("one")->isInteger());
    EXPECT_EQ(defaults.text("name"), "GitHubDark");
    // There is no conversion between types: the integer 1 is not offered as the text "1", nor the
    // text "GitHubDark" as bytes.
    EXPECT_FALSE(defaults.text("one").has_value());
    EXPECT_FALSE(defaults.text("bytes").has_value());
    EXPECT_EQ(defaults.data("bytes"), (PropertyList::Data{1, 2}));
    EXPECT_FALSE(defaults.data("name").has_value());
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_FALSE(defaults.boolean("missing"));

    // Without this the changes could still be waiting in memory when the second store opens the
    // file. The reopened store shows that the file itself keeps true apart from 1.
    ASSERT_TRUE(defaults.synchronize().has_value());
    Store reopened(folder.path());
    EXPECT_TRUE(reopened.defaults.object("flag")->isBoolean());
    EXPECT_TRUE(reopened.defaults.object("one")->isInteger());
    EXPECT_EQ(reopened.defaults.object("bytes"), PropertyList(PropertyList::Data{1, 2}));
}

TEST(UserDefaults, SavesHalfASecondAfterTheLastChangeAsAPrivateXMLFile) {
    TestFolder folder;
    // The folder "Velto" does not exist yet, so the store has to create it, with the mode checked
    // at the end.
    Store store(folder / "Velto");
    store.defaults.set("a", 1);
    store.scheduler->advance(0.25);
    store.defaults.set("b", 2);
    // Now 0.625 seconds have passed since the first change but 0.375 since the second, so the
    // second must have restarted the wait. Another 0.125 makes exactly 0.5; these fractions are
    // exact in binary, so no rounding moves the deadline.
    store.scheduler->advance(0.375);
    EXPECT_FALSE(std::filesystem::exists(store.defaults.path()));
    store.scheduler->advance(0.125);
    auto saved = fileContents(store.defaults.path());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved->find("a"), PropertyList(1));
    EXPECT_EQ(*saved->find("b"), PropertyList(2));

    EXPECT_EQ(store.defaults.path(), folder / "Velto/com.tessarwick.velto.plist");
    std::ifstream text(store.defaults.path());
    std::string head(5, '\0');
    text.read(head.data(), 5);
    // The XML declaration tells this form from a binary property list, which starts with "bplist".
    EXPECT_EQ(head, "<?xml");
    struct stat status {};
    ASSERT_EQ(::stat(store.defaults.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "Velto").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(UserDefaults, TwoStoresChangingDifferentKeysBothKeepTheirChanges) {
    TestFolder folder;
    Store application(folder.path());
    Store preview(folder.path());
    application.defaults.set("shared", "old");
    ASSERT_TRUE(application.defaults.synchronize().has_value());

    application.defaults.set("fromApplication", 1);
    preview.defaults.set("fromPreview", 2);
    // The removal has to be kept as a change of its own, since the file still holds "shared" when
    // this store saves.
    preview.defaults.remove("shared");
    ASSERT_TRUE(application.defaults.synchronize().has_value());
    // The second save applies its own changes to what the file holds by then: "shared" and
    // "fromApplication" are read, "fromPreview" is added and "shared" dropped. Writing out its own
    // memory instead would lose "fromApplication".
    ASSERT_TRUE(preview.defaults.synchronize().has_value());

    auto saved = fileContents(application.defaults.path());
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(saved->find("fromApplication"), nullptr);
    EXPECT_NE(saved->find("fromPreview"), nullptr);
    EXPECT_EQ(saved->find("shared"), nullptr);
    // The last saver keeps the merged result in memory.
    EXPECT_EQ(preview.defaults.integer("fromApplication"), 1);
}

TEST(UserDefaults, ASaveWaitsForTheAdvisoryLockOfTheSiblingLockFile) {
    TestFolder folder;
    Store store(folder.path());
    std::string lockPath = folder / "com.tessarwick.velto.plist.lock";
    // flock belongs to the open file description, so a lock taken through this descriptor also
    // holds up a store in the same process that opens the file for itself.
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    store.defaults.set("a", 1);
    std::atomic<bool> saved = false;
    // The save blocks, so it needs a thread of its own. Until the join the checks are EXPECTs: an
    // ASSERT would return with the thread still joinable, and its destructor would terminate the
    // program.
    std::thread saver([&] {
        EXPECT_TRUE(store.defaults.synchronize().has_value());
        saved = true;
    });
    // Time for the saver to reach the lock. A slow start cannot fail the test, as it also leaves
    // nothing saved.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(std::filesystem::exists(store.defaults.path()));
    ::flock(lock, LOCK_UN);
    ::close(lock);
    // Joined after the lock is released, or both threads would wait for ever.
    saver.join();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(store.defaults.path()));
}

TEST(UserDefaults, RemoveAllEmptiesTheStoreAndTheFile) {
    TestFolder folder;
    Store store(folder.path());
    store.defaults.set("a", 1);
    ASSERT_TRUE(store.defaults.synchronize().has_value());
    store.defaults.removeAll();
    store.defaults.set("b", 2);
    EXPECT_FALSE(store.defaults.object("a").has_value());
    ASSERT_TRUE(store.defaults.synchronize().has_value());
    auto saved = fileContents(store.defaults.path());
    ASSERT_TRUE(saved.has_value());
    // A single entry shows that the save did not merge "a" back in from the earlier file.
    EXPECT_EQ(saved->asDictionary()->size(), 1u);
    EXPECT_NE(saved->find("b"), nullptr);
}

TEST(UserDefaults, ARefusedOrDamagedFileReadsEmptyAndIsReplacedAtTheNextSave) {
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"not a property list", [](const std::string& path) { std::ofstream(path) << "garbage"; }},
        {"a property list that is no dictionary",
         [](const std::string& path) { std::ofstream(path) << "<plist><array><true/></array></plist>"; }},
        {"over 4 MiB",
         [](const std::string& path) {
             // The text alone fills 4 MiB, and the markup around it takes the file over.
             std::ofstream(path) << "<plist><dict><key>a</key><string>" << std::string(4 << 20, 'x')
                                 << "</string></dict></plist>";
         }},
        {"linked twice",
         [](const std::string& path) {
             std::ofstream(path) << "<plist><dict><key>a</key><true/></dict></plist>";
             // The content is valid and holds "a", so the empty reading below comes from the
             // second hard link and not from the data.
             ASSERT_EQ(::link(path.c_str(), (path + ".other").c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestFolder folder;
        c.make(folder / "com.tessarwick.velto.plist");
        Store store(folder.path());
        EXPECT_FALSE(store.defaults.object("a").has_value());
        store.defaults.set("b", true);
        ASSERT_TRUE(store.defaults.synchronize().has_value());
        auto saved = fileContents(store.defaults.path());
        ASSERT_TRUE(saved.has_value());
        // Comparing the whole dictionary shows that nothing of the refused file, such as its "a",
        // was merged into the new one.
        EXPECT_EQ(*saved, [] {
            PropertyList expected;
            expected.set("b", true);
            return expected;
        }());
    }
}

TEST(UserDefaults, TheStandardStoreLivesInTheConfigFolder) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The test environment has to set this variable; building a string from a null pointer below
    // would be undefined.
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(UserDefaults::standard().path(), std::string(config) + "/Velto/com.tessarwick.velto.plist");
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::standard());
}

TEST(UserDefaults, DestructionSavesPendingChanges) {
    TestFolder folder;
    {
        // The clock is not advanced and synchronize is not called, so the destructor at the end of
        // this scope is what has to write the value.
        Store store(folder.path());
        store.defaults.set("late", "kept");
    }
    Store reopened(folder.path());
    EXPECT_EQ(reopened.defaults.text("late"), "kept");
}

} // namespace
} // namespace velto

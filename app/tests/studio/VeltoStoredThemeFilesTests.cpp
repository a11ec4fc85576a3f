/*
 * Exercises the custom theme library against real files in a temporary folder, so that file kinds,
 * permissions and replaced names are those of the operating system. A record goes out through
 * store, comes back as bytes from readRecord and becomes a snapshot again in decodeRecord; the
 * tests check each of these stages and the errors they give. The fixture hands the library a
 * shared set of hooked system calls, through which a test sees which paths were opened, swaps a
 * file just before an open, or makes a rename or directory sync fail. A hook stays in force until
 * it is reset, so tests that go on using the library clear it right after the call it was meant
 * for.
 */
#include "app/studio/VeltoCustomerThemeLibrary.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/studio/StudioTestSupport.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

using namespace StudioTestSupport;
using LibraryError = VeltoCustomerThemeLibraryError;

// The lower-case spelling matters: one test stores the same UUID in upper case and expects the
// record under the file name built from this one.
const std::string identifier = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string fileName = identifier + ".velto-theme";

// Revision 1 is the lowest one accepted, as 0 is refused. The slash in the default name lets a
// test see that it is written without a backslash.
VeltoThemeSnapshot sampleSnapshot(std::string name = "Night / Day") {
    return {identifier, 1, std::move(name), VeltoThemeName::veltoDark,
            VeltoThemeCatalog::definition(VeltoThemeName::veltoDark)};
}

// Gives the record as a tree that tests can edit before they turn it back into text. If encoding
// fails, the text "null" is parsed instead, so the failure shows up as a failed expectation and
// not as an exception from the parser.
nlohmann::json sampleRecord() {
    auto text = VeltoCustomerThemeLibrary::encodeRecord(sampleSnapshot());
    EXPECT_TRUE(text.has_value());
    return nlohmann::json::parse(text.value_or("null"));
}

// The text is the bare file name, never the full path, with " (record shape)" added when the JSON
// parses but its members are wrong.
VeltoStudioError corrupt(const std::string& text) { return LibraryError::corruptStoredTheme(text); }

// GoogleTest builds a new fixture for each test, so files and hooks set in one test do not reach
// the next.
struct StoredThemeFiles : ::testing::Test {
    TemporaryFolder home;
    // Built from the folder above, so home must stay declared first: members are initialised in
    // the order of their declaration.
    std::string root = home / "Themes";
    std::shared_ptr<HookedCalls> calls = std::make_shared<HookedCalls>();

    // A failed open is recorded without ending the test and yields null, which is why callers
    // assert the pointer before they use it. Tests place files in root straight after this call,
    // so they rely on the folder existing once it returns.
    std::unique_ptr<VeltoCustomerThemeLibrary> openLibrary() {
        auto library = VeltoCustomerThemeLibrary::open(root, calls);
        EXPECT_TRUE(library.has_value()) << library.error().message();
        return library ? std::move(*library) : nullptr;
    }
};

TEST_F(StoredThemeFiles, ErrorSentences) {
    // The first three errors carry a value that ends up in the sentence: a limit, a file name or
    // an operation with its errno number. The others have fixed sentences.
    const std::vector<std::pair<LibraryError, std::string>> cases = {
        {LibraryError::libraryFull(32), "Velto can store at most 32 custom themes."},
        {LibraryError::corruptStoredTheme("a.velto-theme (record shape)"),
         "The stored theme a.velto-theme (record shape) is invalid."},
        {LibraryError::io("publish", 13), "Could not publish the theme library (POSIX 13)."},
        {LibraryError::of(LibraryError::Kind::unsafeLibraryDirectory),
         "Velto's Themes folder is not a private regular directory."},
        {LibraryError::of(LibraryError::Kind::missingTheme), "That custom theme is no longer in Velto's library."},
        {LibraryError::of(LibraryError::Kind::revisionExhausted),
         "That theme can no longer be revised. Duplicate it to continue."},
    };
    for (const auto& [error, sentence] : cases) {
        EXPECT_EQ(error.message(), sentence);
    }
}

// The size limit is inclusive: 32768 bytes are read and 32769 are refused. All refusals give the
// same error, whatever was found under the name.
TEST_F(StoredThemeFiles, ReadingRefusesWhatIsNoSmallRegularFile) {
    auto library = openLibrary();
    ASSERT_TRUE(library);
    const std::string record = sampleRecord().dump(2);
    // The sample record must be shorter than 32768 bytes, since the unsigned subtraction would
    // otherwise wrap round to a huge length.
    std::string padded = record + std::string(32768 - record.size(), ' ');
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> make;
        bool readable;
    };
    // The link points to a valid record, so it is refused for being a link and not for what it
    // holds. Opening a FIFO for reading can block until a writer turns up, so that case would hang
    // a reader that opened it in the ordinary way.
    const std::vector<Case> cases = {
        {"empty file", [](const std::string& path) { writeFile(path, ""); }, false},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, false},
        {"link to a record",
         [&](const std::string& path) {
             writeFile(home / "target", record);
             std::filesystem::create_symlink(home / "target", path);
         },
         false},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
        {"32768 bytes", [&](const std::string& path) { writeFile(path, padded); }, true},
        {"32769 bytes", [&](const std::string& path) { writeFile(path, padded + " "); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = root + "/x.velto-theme";
        // The previous case may have left a folder, a link or a FIFO here. remove_all copes with
        // all of them and removes a link without touching its target.
        std::filesystem::remove_all(path);
        // A fatal assertion inside make leaves only that lambda, so the read below still runs if
        // the FIFO could not be made.
        c.make(path);
        // Drops the paths recorded by earlier cases, so the check for an empty list below speaks
        // of this read alone.
        calls->openedPaths.clear();
        auto bytes = library->readRecord(path);
        if (c.readable) {
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->size(), 32768u);
        } else {
            ASSERT_FALSE(bytes.has_value());
            EXPECT_EQ(bytes.error(), corrupt("x.velto-theme"));
            EXPECT_EQ(bytes.error().message(), "The stored theme x.velto-theme is invalid.");
            // The empty file, the link and the FIFO must be turned away by the checks on the path.
            // For the folder and the oversized file the test does not say whether an open comes
            // first.
            if (std::string(c.label) != "folder" && std::string(c.label) != "32769 bytes") {
                EXPECT_TRUE(calls->openedPaths.empty()) << "refused before it was opened";
            }
        }
    }
}

// A FIFO or a link that takes the record's name between the path checks and
// the open is refused at once instead of blocking or being followed.
TEST_F(StoredThemeFiles, ReadingRefusesWhatTookTheNameAfterTheChecks) {
    auto library = openLibrary();
    ASSERT_TRUE(library);
    const std::string path = root + "/" + fileName;
    struct Case {
        const char* label;
        std::function<void()> swap;
    };
    // Both swaps put something in place that the checks on the path would have refused, had it
    // been there from the start.
    const std::vector<Case> cases = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link", [&] { std::filesystem::create_symlink(home / "elsewhere", path); }},
    };
    // The link's target is a valid record, so a reader that followed the link would succeed and
    // the test would notice.
    writeFile(home / "elsewhere", sampleRecord().dump(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(path, sampleRecord().dump(2));
        // The hook compares paths so that opens of other files, such as the folder itself, pass
        // undisturbed. At that moment the regular file has already been checked; it is removed and
        // replaced before the real open goes ahead.
        calls->beforeOpen = [&](const char* opened) {
            if (opened == path) {
                std::filesystem::remove(path);
                c.swap();
            }
        };
        auto bytes = library->readRecord(path);
        calls->beforeOpen = nullptr;
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error(), corrupt(fileName));
        // The FIFO has to go before the next case writes its record, because opening it for
        // writing would block without a reader.
        std::filesystem::remove(path);
    }
}

// Faults in the record's own members, such as the schema, revision or base theme, are reported as
// a corrupt record with the shape note. Faults in the identifier, the name or inside the
// definition come back as the codec's own errors, and callers may see either family.
TEST_F(StoredThemeFiles, DecodingChecksTheRecordInOrder) {
    const VeltoStudioError shape = corrupt(fileName + " (record shape)");
    struct Case {
        const char* label;
        std::function<void(nlohmann::json&)> change;
        std::optional<VeltoStudioError> expected;
    };
    // The returned lambda keeps the bare key pointer, so key has to be a string literal or
    // something else that outlives the table. The value is copied.
    auto set = [](const char* key, nlohmann::json value) {
        return [key, value](nlohmann::json& record) { record[key] = value; };
    };
    // A record has exactly six members, so one more or one fewer is a shape fault. Numbers are
    // judged by value: 1.0 passes as 1, while 1.5 and true do not. The largest revision is 2^64 -
    // 1; the case above it uses 2^64 doubled, that is 2^65, which a double holds exactly but a
    // 64-bit integer cannot.
    const std::vector<Case> cases = {
        {"unchanged", [](nlohmann::json&) {}, std::nullopt},
        {"array", [](nlohmann::json& record) { record = nlohmann::json::array({record}); }, shape},
        {"seventh key", set("comment", "x"), shape},
        {"no definition", [](nlohmann::json& record) { record.erase("definition"); }, shape},
        {"schema 2", set("schemaVersion", 2), shape},
        {"schema 1.0", set("schemaVersion", 1.0), std::nullopt},
        {"schema true", set("schemaVersion", true), shape},
        {"revision 0", set("revision", 0), shape},
        {"revision 1.0", set("revision", 1.0), std::nullopt},
        {"revision 1.5", set("revision", 1.5), shape},
        {"largest revision", set("revision", UINT64_MAX), std::nullopt},
        {"revision above the largest", set("revision", 18446744073709551616.0 * 2), shape},
        {"unknown base theme", set("baseTheme", "Dark"), shape},
        {"identifier not a UUID", set("identifier", "night"),
         VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::invalidIdentifier)},
        {"extra definition key", [](nlohmann::json& record) { record["definition"]["extra"] = 1; },
         VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::unexpectedShape)},
        {"number out of range", [](nlohmann::json& record) { record["definition"]["text"]["red"] = 2; },
         VeltoThemeCodecError::withText(VeltoThemeCodecError::Kind::invalidNumber, "text.red")},
        {"name with a blank", set("name", "Night "), VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::invalidName)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a fresh record, so no change carries over to the next.
        nlohmann::json record = sampleRecord();
        c.change(record);
        // Going through text keeps the difference between 1 and 1.0, since the JSON library writes
        // a floating-point 1 as 1.0.
        std::string text = record.dump(2);
        auto snapshot = VeltoCustomerThemeLibrary::decodeRecord(textBytes(text), fileName);
        expectOutcome(snapshot, c.expected);
    }
    // Text that does not parse is reported with the bare file name, without the shape note.
    auto notJSON = VeltoCustomerThemeLibrary::decodeRecord(textBytes("{\"name\": "), fileName);
    ASSERT_FALSE(notJSON.has_value());
    EXPECT_EQ(notJSON.error(), corrupt(fileName));
    EXPECT_EQ(corrupt(fileName + " (record shape)").message(),
              "The stored theme " + fileName + " (record shape) is invalid.");
}

TEST_F(StoredThemeFiles, StoredRecordsReadBackAndSortTheirKeys) {
    auto library = openLibrary();
    ASSERT_TRUE(library);
    VeltoThemeSnapshot snapshot = sampleSnapshot();
    // Stored with an upper-case identifier, the record must still land under the lower-case file
    // name, so that two spellings of one UUID cannot become two files.
    snapshot.identifier = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    ASSERT_TRUE(library->store(snapshot).has_value());
    const std::string path = root + "/" + fileName;
    std::string text = readFile(path);
    // The text ends in exactly one line break. Sorted keys put baseTheme first, and the indent is
    // two spaces.
    EXPECT_TRUE(text.ends_with("}\n"));
    EXPECT_FALSE(text.ends_with("\n\n"));
    EXPECT_TRUE(text.starts_with("{\n  \"baseTheme\""));
    EXPECT_NE(text.find("\"Night / Day\""), std::string::npos);
    EXPECT_TRUE(peerFindsSortedKeys(text));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits from the mode. What remains must be read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    auto bytes = library->readRecord(path);
    ASSERT_TRUE(bytes.has_value());
    auto decoded = VeltoCustomerThemeLibrary::decodeRecord(*bytes, fileName);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, snapshot);

    // store validates the snapshot itself and passes on the codec's error unchanged.
    VeltoThemeSnapshot invalid = sampleSnapshot();
    invalid.revision = 0;
    EXPECT_EQ(library->store(invalid).error(), VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::invalidRevision));
}

TEST_F(StoredThemeFiles, AFailedWriteLeavesTheOldRecord) {
    auto library = openLibrary();
    ASSERT_TRUE(library);
    const std::string path = root + "/" + fileName;
    ASSERT_TRUE(library->store(sampleSnapshot("Old")).has_value());
    const std::string old = readFile(path);

    // With the rename failing, the old record must stay byte for byte and the temporary file,
    // whose name starts with .theme-write-, must be gone again.
    calls->renameError = EACCES;
    auto renamed = library->store(sampleSnapshot("New"));
    calls->renameError = 0;
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error(), VeltoStudioError(LibraryError::io("publish", EACCES)));
    EXPECT_EQ(readFile(path), old);
    EXPECT_TRUE(entriesStartingWith(root, ".theme-write-").empty());

    // The directory is synchronized after the rename, so this failure is reported although the new
    // record already has its name. A caller must not take an error from store as proof that the
    // old record is still there.
    calls->directoryFsyncError = EIO;
    auto synchronized = library->store(sampleSnapshot("New"));
    calls->directoryFsyncError = 0;
    ASSERT_FALSE(synchronized.has_value());
    EXPECT_EQ(synchronized.error(), VeltoStudioError(LibraryError::io("synchronize", EIO)));
    EXPECT_NE(readFile(path).find("\"New\""), std::string::npos) << "the new record is in place";

    // Interrupted writes are no failure: store has to carry on and leave the complete record
    // without a temporary file.
    calls->interruptedWrites = 3;
    EXPECT_TRUE(library->store(sampleSnapshot("Newer")).has_value());
    EXPECT_NE(readFile(path).find("\"Newer\""), std::string::npos);
    EXPECT_TRUE(entriesStartingWith(root, ".theme-write-").empty());
}

TEST_F(StoredThemeFiles, TheFolderMustBeAPrivateDirectory) {
    const VeltoStudioError unsafe = LibraryError::of(LibraryError::Kind::unsafeLibraryDirectory);
    std::filesystem::create_directory(home / "real");
    // The target is a proper directory, so the refusal is due to the link alone.
    std::filesystem::create_directory_symlink(home / "real", root);
    auto linked = VeltoCustomerThemeLibrary::open(root, calls);
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error(), unsafe);
    EXPECT_EQ(linked.error().message(), "Velto's Themes folder is not a private regular directory.");
    // Removes the link and not the directory behind it, which frees the name for the library's own
    // folder.
    std::filesystem::remove(root);

    auto library = openLibrary();
    ASSERT_TRUE(library);
    struct stat status {};
    ::chmod(root.c_str(), 0755);
    // load and store each bring a folder that was opened up to 0755 back to 0700, which is why the
    // mode is loosened again before store is tried.
    ASSERT_TRUE(library->load().has_value());
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ::chmod(root.c_str(), 0755);
    ASSERT_TRUE(library->store(sampleSnapshot()).has_value());
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // The library is still open while its folder is replaced by a plain file. Both calls must
    // notice, so the check made by open is not enough and has to be repeated on later use.
    std::filesystem::remove_all(root);
    writeFile(root, "not a folder");
    EXPECT_EQ(library->load().error(), unsafe);
    EXPECT_EQ(library->store(sampleSnapshot()).error(), unsafe);
    EXPECT_EQ(VeltoCustomerThemeLibrary::open(root, calls).error(), unsafe);
}

TEST_F(StoredThemeFiles, DefaultFolder) {
    // The value ends in a slash and the expected path has just one there, so joining must not
    // double it. The lookup compares through string_view because comparing two char pointers would
    // compare addresses.
    Folders::Sources withData{[&](const char* name) -> std::optional<std::string> {
                                  if (std::string_view(name) == "XDG_DATA_HOME") return home.path() + "/data/";
                                  return std::nullopt;
                              },
                              [] { return std::optional<std::string>(); }};
    EXPECT_EQ(VeltoCustomerThemeLibrary::defaultRootURL(withData), home.path() + "/data/Velto/Themes");
    // With no data folder set and nothing from the second source, the temporary folder is the last
    // resort, with the same Velto/Themes below it.
    Folders::Sources nothing{[&](const char* name) -> std::optional<std::string> {
                                 if (std::string_view(name) == "TMPDIR") return home.path();
                                 return std::nullopt;
                             },
                             [] { return std::optional<std::string>(); }};
    EXPECT_EQ(VeltoCustomerThemeLibrary::defaultRootURL(nothing), home.path() + "/Velto/Themes");
}

} // namespace
} // namespace velto

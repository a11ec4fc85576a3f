/*
 * Runs the customer theme library against real record files in a temporary folder. Most tests
 * write records first, open the library over that folder, and then compare its sorted snapshots,
 * its load issues and the errors its calls return. A record reaches the library either from disk
 * at load time or through create, duplicate, import and revise, and both routes share one limit
 * and one rule for clashing names. Expected names and orders follow from the folded name key,
 * which the first test checks alone.
 */
#include "app/studio/VeltoCustomerThemeLibrary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/studio/VeltoCustomerThemeNames.hpp"
#include "app/studio/VeltoThemeCodec.hpp"
#include "app/tests/studio/StudioTestSupport.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/theme/VeltoThemeProjectionValidation.hpp"

namespace velto {
namespace {

using namespace StudioTestSupport;
using LibraryError = VeltoCustomerThemeLibraryError;

// Errors are compared by value, so these constants must be built with the same limit and kind as
// the library uses; the number 32 also appears in the message text.
const VeltoStudioError libraryFull = LibraryError::libraryFull(32);
const VeltoStudioError missingTheme = LibraryError::of(LibraryError::Kind::missingTheme);

// The fixed prefix is 24 characters and the zero-padded number 12, so 36 plus the terminator fill
// the 37-byte buffer. Padding keeps text order equal to number order, which the sorting tests
// need: uuid(7) ends in 000000000007.
std::string uuid(int number) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", number);
    return text;
}

// Base theme and definition are fixed, so two snapshots differ only in name, identifier and
// revision.
VeltoThemeSnapshot themeNamed(const std::string& name, int number, uint64_t revision = 1) {
    return {uuid(number), revision, name, VeltoThemeName::githubLight,
            VeltoThemeCatalog::definition(VeltoThemeName::githubLight)};
}

// A failed encode gives an empty string, which an import then refuses as an empty file, so the
// failure still shows in the calling test.
std::string portableFile(const std::string& name) {
    return VeltoThemeCodec::encode(VeltoPortableThemeDocument::make(name, VeltoThemeName::veltoDark,
                                                                    VeltoThemeCatalog::definition(VeltoThemeName::veltoDark)),
                                   true)
        .value_or("");
}

// GoogleTest builds a new fixture for each test, so no records carry over. `home` must stay
// declared before `root`, whose initializer reads it. The Themes folder itself is made only by
// `put` or by the code under test.
struct CustomerThemeLibrary : ::testing::Test {
    TemporaryFolder home;
    std::string root = home / "Themes";

    // Writes a record file named `fileName` (its identifier's by default).
    void put(const VeltoThemeSnapshot& snapshot, std::string fileName = {}) {
        // Does nothing when the folder already exists, so `put` can be called repeatedly.
        std::filesystem::create_directories(root);
        if (fileName.empty()) {
            fileName = VeltoCustomerThemeLibrary::recordFileName(snapshot.identifier);
        }
        // The name and the content are chosen separately, which lets a test store a valid record
        // under a name that does not belong to it.
        writeFile(root + "/" + fileName, VeltoCustomerThemeLibrary::encodeRecord(snapshot).value_or(""));
    }

    // Records a failure and returns null instead of stopping, because a fatal assertion cannot be
    // used in a function that returns a value. Callers therefore assert the pointer before using
    // it.
    std::unique_ptr<VeltoCustomerThemeLibrary> openLibrary() {
        auto library = VeltoCustomerThemeLibrary::open(root);
        EXPECT_TRUE(library.has_value()) << library.error().message();
        return library ? std::move(*library) : nullptr;
    }

    // Keeps the library's own order, so comparing the result checks sorting as well as content.
    static std::vector<std::string> names(const VeltoCustomerThemeLibrary& library) {
        std::vector<std::string> result;
        for (const auto& snapshot : library.snapshots()) result.push_back(snapshot.displayName);
        return result;
    }
};

TEST(VeltoCustomerThemeNames, Keys) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Caf\u00E9", "cafe"}, {"cafe", "cafe"},   {"\u00C4pfel", "apfel"}, {"Stra\u00DFe", "strasse"},
        {"Banana", "banana"},  {"A\u0301", "a"},    {"\u00D8re", "\u00F8re"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(VeltoCustomerThemeNames::key(name), key) << name;
    }
    // Identifiers are matched without regard to case but without the folding used for names: a
    // prefix does not match, and the sharp s does not equal "ss".
    EXPECT_TRUE(VeltoCustomerThemeNames::identifiersMatch("ABCdef", "abcDEF"));
    EXPECT_FALSE(VeltoCustomerThemeNames::identifiersMatch("abc", "abcd"));
    EXPECT_FALSE(VeltoCustomerThemeNames::identifiersMatch("stra\u00DFe", "strasse"));
}

// The limit applies to files on disk, not to themes that loaded. 32 valid records and one
// unreadable one make 33 files, so opening fails although only 32 themes could ever be listed.
TEST_F(CustomerThemeLibrary, TheLimitCountsEveryRecordFile) {
    for (int number = 0; number < 32; ++number) {
        put(themeNamed("Theme " + std::to_string(number), number));
    }
    writeFile(root + "/" + uuid(99) + ".velto-theme", "not JSON"); // counts, though invalid
    auto full = VeltoCustomerThemeLibrary::open(root);
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error(), libraryFull);
    EXPECT_EQ(full.error().message(), "Velto can store at most 32 custom themes.");

    // One valid record fewer leaves 32 files, which is exactly the limit: 31 load and one becomes
    // an issue.
    std::filesystem::remove(root + "/" + uuid(31) + ".velto-theme");
    auto library = openLibrary();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->snapshots().size(), 31u);
    EXPECT_EQ(library->loadIssues().size(), 1u);
    const std::string file = portableFile("Imported");
    // Only 31 themes are listed, yet each way of adding one is refused, because the unreadable
    // file still takes the last place.
    EXPECT_EQ(library->create(VeltoThemeName::veltoDark).error(), libraryFull);
    EXPECT_EQ(library->duplicate(library->snapshots().front()).error(), libraryFull);
    EXPECT_EQ(library->importTheme(textBytes(file)).error(), libraryFull);

    // These two bring the folder to 34 files behind the open library's back, so the reload fails
    // and must leave the earlier 31 snapshots in place.
    put(themeNamed("One more", 31));
    put(themeNamed("Two more", 32));
    EXPECT_EQ(library->load().error(), libraryFull);
    EXPECT_EQ(library->snapshots().size(), 31u) << "a failed load keeps the lists";
}

// Separates files that are passed over silently from files that are reported. A leading dot or a
// different ending gives neither a theme nor an issue, while a file with the right ending and
// unacceptable content or name gives an issue.
TEST_F(CustomerThemeLibrary, WhatTheLoadSkipsAndIgnores) {
    put(themeNamed("Kept", 1));
    put(themeNamed("Hidden", 2), ".hidden.velto-theme");
    put(themeNamed("Portable", 3), uuid(3) + ".velto-theme.json");
    // In this record and the next, the stored identifiers end in 4 and 5 and do not match the file
    // names, hence the shared "identity or filename" reason.
    put(themeNamed("Upper", 4), "00000000-0000-4000-8000-00000000000A.velto-theme");
    put(themeNamed("Copy", 5), "copy.velto-theme");
    VeltoThemeSnapshot extraKey = themeNamed("Extra", 6);
    put(extraKey);
    {
        // Starts from a record that would load and adds one unknown key, so the extra key alone
        // causes the "record shape" issue.
        auto record = nlohmann::json::parse(readFile(root + "/" + uuid(6) + ".velto-theme"));
        record["comment"] = "x";
        writeFile(root + "/" + uuid(6) + ".velto-theme", record.dump(2));
    }
    auto library = openLibrary();
    ASSERT_TRUE(library);
    EXPECT_EQ(names(*library), std::vector<std::string>{"Kept"});
    // Issues come in file name order by character code: the name ending in 6 precedes the one
    // ending in A, and "copy" follows both.
    const std::vector<VeltoCustomerThemeLibrary::LoadIssue> issues = {
        {uuid(6) + ".velto-theme", "The stored theme " + uuid(6) + ".velto-theme (record shape) is invalid."},
        {"00000000-0000-4000-8000-00000000000A.velto-theme",
         "The stored theme 00000000-0000-4000-8000-00000000000A.velto-theme (identity or filename) is invalid."},
        {"copy.velto-theme", "The stored theme copy.velto-theme (identity or filename) is invalid."},
    };
    // Stops here on a size mismatch, since the loop below indexes both lists.
    ASSERT_EQ(library->loadIssues().size(), issues.size());
    for (std::size_t index = 0; index < issues.size(); ++index) {
        EXPECT_EQ(library->loadIssues()[index].fileName, issues[index].fileName);
        EXPECT_EQ(library->loadIssues()[index].message, issues[index].message);
    }
}

// Two files with one identifier: the first by file name is checked first.
TEST_F(CustomerThemeLibrary, TwoFilesWithOneIdentifier) {
    VeltoThemeSnapshot theme = themeNamed("Twin", 7);
    const std::string own = uuid(7) + ".velto-theme";
    struct Case {
        const char* label;
        std::string otherName;
        std::vector<std::string> loaded;
        std::vector<std::string> ignored;
    };
    // "0-twin" sorts before "00000000-..." because '-' comes before '0'. Checked first, it is
    // rejected for its name but still claims the identifier, so the properly named file is then
    // ignored too. With "z-twin" the proper file comes first and loads, and only the later one is
    // ignored.
    const std::vector<Case> cases = {
        {"other name first", "0-twin.velto-theme", {}, {"0-twin.velto-theme", own}},
        {"own name first", "z-twin.velto-theme", {"Twin"}, {"z-twin.velto-theme"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the files of the previous case, which would otherwise count as further twins.
        std::filesystem::remove_all(root);
        put(theme);
        put(theme, c.otherName);
        auto library = openLibrary();
        ASSERT_TRUE(library);
        EXPECT_EQ(names(*library), c.loaded);
        std::vector<std::string> ignored;
        for (const auto& issue : library->loadIssues()) ignored.push_back(issue.fileName);
        EXPECT_EQ(ignored, c.ignored);
    }
}

// Opens with no Themes folder present, so an absent folder has to count as an empty library.
// Suffix numbering starts at 2, and duplicating a copy appends another " Copy" instead of raising
// a number.
TEST_F(CustomerThemeLibrary, NewThemesGetUniqueNames) {
    auto library = openLibrary();
    ASSERT_TRUE(library);
    auto first = library->create(VeltoThemeName::githubDark);
    auto second = library->create(VeltoThemeName::githubDark);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->displayName, "GitHub Dark Copy");
    EXPECT_EQ(second->displayName, "GitHub Dark Copy 2");
    EXPECT_EQ(first->revision, 1u);
    EXPECT_EQ(first->definition, VeltoThemeCatalog::definition(VeltoThemeName::githubDark));
    EXPECT_TRUE(VeltoThemeProjectionValidation::isCustomerThemeIdentifier(first->identifier));
    EXPECT_EQ(first->identifier, VeltoCustomerThemeLibrary::recordFileName(first->identifier).substr(0, 36))
        << "new identifiers are lower case";
    auto copy = library->duplicate(*first);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->displayName, "GitHub Dark Copy Copy");
    auto builtInCopy = library->duplicate(VeltoThemeSnapshot::builtIn(VeltoThemeName::tessarwick));
    ASSERT_TRUE(builtInCopy);
    EXPECT_EQ(builtInCopy->displayName, "Tessarwick Copy");

    // Both names have the key "cafe", so the second import clashes although the spellings differ,
    // and it keeps its own spelling in front of the number.
    auto cafe = library->importTheme(textBytes(portableFile("Caf\u00E9")));
    auto plain = library->importTheme(textBytes(portableFile("cafe")));
    ASSERT_TRUE(cafe && plain);
    EXPECT_EQ(plain->displayName, "cafe 2");
    // Two created, two duplicated and two imported themes.
    EXPECT_EQ(library->snapshots().size(), 6u);

    // 76 bytes plus the 5 of " Copy" make 81, one more than a name may have. Duplicating reports
    // this as an invalid name and does not shorten it.
    auto long76 = library->importTheme(textBytes(portableFile(std::string(76, 'x'))));
    ASSERT_TRUE(long76);
    EXPECT_EQ(library->duplicate(*long76).error(),
              VeltoStudioError(VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::invalidName)));
    EXPECT_EQ(library->importTheme(textBytes("")).error(),
              VeltoStudioError(VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::emptyFile)));
}

// A clashing name of 80 bytes of two-byte characters loses whole
// characters to make room for " 2".
TEST_F(CustomerThemeLibrary, LongClashingNamesLoseWholeCharacters) {
    std::string name;
    for (int index = 0; index < 40; ++index) name += "\u00E9";
    put(themeNamed(name, 1));
    auto library = openLibrary();
    ASSERT_TRUE(library);
    auto imported = library->importTheme(textBytes(portableFile(name)));
    ASSERT_TRUE(imported) << imported.error().message();
    std::string expected;
    // 40 characters of two bytes fill the 80-byte limit. Dropping one leaves 78, and the two bytes
    // of " 2" bring it back to exactly 80.
    for (int index = 0; index < 39; ++index) expected += "\u00E9";
    EXPECT_EQ(imported->displayName, expected + " 2");
}

TEST_F(CustomerThemeLibrary, RevisingKeepsTheIdentifierAndRaisesTheRevision) {
    put(themeNamed("Dawn", 1));
    // The largest revision cannot be raised any further, which sets up the exhausted case below.
    put(themeNamed("Dusk", 2, std::numeric_limits<uint64_t>::max()));
    auto library = openLibrary();
    ASSERT_TRUE(library);
    VeltoThemeDefinition definition = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    // Keeping its own name is no clash, because a theme is not compared with itself; the revision
    // goes from 1 to 2.
    auto own = library->revise(uuid(1), "Dawn", VeltoThemeName::veltoLight, definition);
    ASSERT_TRUE(own) << own.error().message();
    EXPECT_EQ(own->displayName, "Dawn");
    EXPECT_EQ(own->revision, 2u);
    EXPECT_EQ(own->baseTheme, VeltoThemeName::veltoLight);
    // The name is trimmed first, then its key "dusk" clashes with the other theme, so the number
    // is added to the trimmed spelling.
    auto clash = library->revise(uuid(1), "  DUSK ", VeltoThemeName::veltoLight, definition);
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->displayName, "DUSK 2");

    const std::string upper = "00000000-0000-4000-8000-000000000001";
    EXPECT_TRUE(library->revise(upper, "Dawn", VeltoThemeName::veltoLight, definition).has_value());
    EXPECT_TRUE(library->exportData(upper).has_value());
    // At the maximum the revision is refused and does not wrap round to 0.
    EXPECT_EQ(library->revise(uuid(2), "Dusk", VeltoThemeName::veltoLight, definition).error(),
              VeltoStudioError(LibraryError::of(LibraryError::Kind::revisionExhausted)));
    // A duplicate is a new theme and starts at revision 1, so even an exhausted theme can still be
    // copied.
    auto copy = library->duplicate(*library->snapshot(uuid(2)));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->revision, 1u);

    // A well-formed identifier that is not stored and a text that is no identifier at all give the
    // same error from all three calls.
    for (const std::string& unknown : {uuid(50), std::string("night")}) {
        EXPECT_EQ(library->revise(unknown, "x", VeltoThemeName::veltoLight, definition).error(), missingTheme);
        EXPECT_EQ(library->exportData(unknown).error(), missingTheme);
        EXPECT_EQ(library->remove(unknown).error(), missingTheme);
    }
}

TEST_F(CustomerThemeLibrary, ExportAndDelete) {
    put(themeNamed("Shared", 3));
    auto library = openLibrary();
    ASSERT_TRUE(library);
    // Decoding the export with the portable codec shows that it can be imported elsewhere; the
    // name travels while the identifier stays behind.
    auto exported = library->exportData(uuid(3));
    ASSERT_TRUE(exported);
    auto document = VeltoThemeCodec::decode(textBytes(*exported));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->name, "Shared");
    EXPECT_EQ(exported->find(uuid(3)), std::string::npos) << "no identifier travels";
    ASSERT_TRUE(library->remove("00000000-0000-4000-8000-000000000003").has_value());
    EXPECT_TRUE(library->snapshots().empty());
    EXPECT_FALSE(std::filesystem::exists(root + "/" + uuid(3) + ".velto-theme"));
}

// Sorting uses the name key first and the identifier only for equal keys.
TEST_F(CustomerThemeLibrary, ListedByNameKeyThenIdentifier) {
    put(themeNamed("apple", 1));
    put(themeNamed("Banana", 2));
    put(themeNamed("\u00C4pfel", 3));
    put(themeNamed("APPLE", 0));
    auto library = openLibrary();
    ASSERT_TRUE(library);
    // The keys are "apfel", "apple", "apple" and "banana". The two equal ones are ordered by
    // identifier, 0 before 1, which puts "APPLE" ahead of "apple".
    EXPECT_EQ(names(*library), (std::vector<std::string>{"\u00C4pfel", "APPLE", "apple", "Banana"}));
    std::vector<VeltoCustomerThemeSummary> summaries = library->summaries();
    ASSERT_EQ(summaries.size(), 4u);
    EXPECT_EQ(summaries[1].identifier, uuid(0));
    EXPECT_EQ(summaries[1].baseTheme, VeltoThemeName::githubLight);
    EXPECT_EQ(library->snapshot("00000000-0000-4000-8000-000000000002")->displayName, "Banana");
}

} // namespace
} // namespace velto

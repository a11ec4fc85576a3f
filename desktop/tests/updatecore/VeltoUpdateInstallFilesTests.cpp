/*
 * Checks how the install handoff and the install result become JSON files and how they come back.
 * Both values are built once with make, written by Storage::write into a temporary folder,
 * compared byte for byte, and then read back under a cap of 65536 bytes and once more by Python.
 * Further tests give the reader files that were written by hand, padded or emptied, which
 * separates a refusal by size from a failure in decoding. The last test uses no files and covers
 * the cuts that make applies to notes and message.
 */
#include "desktop/updatecore/VeltoUpdateInstallHandoff.hpp"
#include "desktop/updatecore/VeltoUpdateInstallResult.hpp"

#include <gtest/gtest.h>

#include <string>

#include "desktop/tests/updatecore/UpdateStorageSupport.hpp"
#include "desktop/updatecore/VeltoUpdateStorage.hpp"
#include "platform/tests/ShellCommand.hpp"

namespace velto {
namespace {

namespace Storage = VeltoUpdateStorage;
using Outcome = VeltoUpdateInstallResult::Outcome;
using testing::readFile;
using testing::writeFile;

// The values are picked for what JSON has to escape or keep: slashes in the paths, and a line
// feed, quotes and a two-byte character in the notes. The schema is no argument of make, yet the
// written file shows it as 1.
const VeltoUpdateInstallHandoff handoff = VeltoUpdateInstallHandoff::make(
    "/home/ada/Applications/Velto.app", "/tmp/velto-staging/extracted/Velto.app",
    "/home/ada/.local/share/com.tessarwick.velto/Updates/install-result.json", 42, "1.4", true, "Faster start.",
    "Faster start.\n\"Quoted\" caf\xC3\xA9");

// The slash in the notes shows that slashes are escaped in ordinary text too, not just in paths.
const VeltoUpdateInstallResult result =
    VeltoUpdateInstallResult::make(Outcome::installed, 42, "1.4", "Faster start.", "Notes/more", "Installed.");

// Gives each test its own temporary folder and file manager. The folder must stay the first
// member: members are initialized in the order of their declaration, and the three below it build
// their paths from it.
class VeltoUpdateInstallFilesTest : public ::testing::Test {
protected:
    testing::TestFolder folder;
    testing::TestFileManager files{folder / "support"};
    std::string handoffPath = folder / "install-handoff.json";
    std::string resultPath = folder / "install-result.json";
};

TEST_F(VeltoUpdateInstallFilesTest, FilesAreCompactWithSortedMembersAndEscapedSlashes) {
    ASSERT_TRUE(Storage::write(handoff, handoffPath, files).has_value());
    EXPECT_EQ(readFile(handoffPath),
              R"({"build":42,"firstNoteLine":"Faster start.","notes":"Faster start.\n\"Quoted\" caf)"
              "\xC3\xA9"
              R"(","relaunch":true,"resultPath":"\/home\/ada\/.local\/share\/com.tessarwick.velto\/Updates\/)"
              R"(install-result.json","schema":1,"stagedApplicationPath":"\/tmp\/velto-staging\/extracted\/Velto.app",)"
              R"("targetPath":"\/home\/ada\/Applications\/Velto.app","version":"1.4"})");
    ASSERT_TRUE(Storage::write(result, resultPath, files).has_value());
    EXPECT_EQ(readFile(resultPath),
              R"({"build":42,"firstNoteLine":"Faster start.","message":"Installed.","notes":"Notes\/more",)"
              R"("outcome":"installed","schema":1,"version":"1.4"})");

    // An equality with the plain value holds only if the read succeeded, so no separate test for a
    // value is needed.
    EXPECT_EQ(Storage::read<VeltoUpdateInstallHandoff>(handoffPath, 65536, files), handoff);
    EXPECT_EQ(Storage::read<VeltoUpdateInstallResult>(resultPath, 65536, files), result);
}

// Another JSON reader sees the same values.
TEST_F(VeltoUpdateInstallFilesTest, PythonsJSONReadsTheSameValues) {
    ASSERT_TRUE(Storage::write(handoff, handoffPath, files).has_value());
    ASSERT_TRUE(Storage::write(result, resultPath, files).has_value());
    const std::string script =
        "import json, sys\n"
        "h = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "r = json.load(open(sys.argv[2], encoding='utf-8'))\n"
        "print(h['targetPath'], h['stagedApplicationPath'], h['resultPath'], h['build'], h['version'],"
        " h['relaunch'], h['firstNoteLine'], h['schema'], repr(h['notes']), sep='|')\n"
        "print(r['outcome'], r['build'], r['version'], r['firstNoteLine'], r['notes'], r['message'], r['schema'],"
        " sep='|')\n";
    // The script goes into a file, so its quotes never pass through the shell; just the three
    // paths need quoting.
    writeFile(folder / "read.py", script);
    const auto [output, status] = testing::runShellCommand("python3 " + testing::shellQuoted(folder / "read.py") + " " +
                                                           testing::shellQuoted(handoffPath) + " " +
                                                           testing::shellQuoted(resultPath));
    ASSERT_EQ(status, 0);
    // Python prints the JSON value true as True. The notes are printed through repr, which keeps
    // their line feed visible as a backslash and an n, so the handoff stays on one line of output.
    EXPECT_EQ(output, "/home/ada/Applications/Velto.app|/tmp/velto-staging/extracted/Velto.app|"
                      "/home/ada/.local/share/com.tessarwick.velto/Updates/install-result.json|42|1.4|True|"
                      "Faster start.|1|'Faster start.\\n\"Quoted\" caf\xC3\xA9'\n"
                      "installed|42|1.4|Faster start.|Notes/more|Installed.|1\n");
}

TEST_F(VeltoUpdateInstallFilesTest, HandWrittenFilesDecodeAsTheyAreWritten) {
    writeFile(handoffPath, R"({"version":"1.4","targetPath":"/home/ada/Applications/Velto.app",)"
                           R"("stagedApplicationPath":"/tmp/velto-staging/extracted/Velto.app","schema":2,)"
                           R"("resultPath":"/home/ada/.local/share/com.tessarwick.velto/Updates/install-result.json",)"
                           R"("relaunch":true,"notes":"Faster start.\n\"Quoted\" caf\u00e9","firstNoteLine":)"
                           R"("Faster start.","build":42.0,"extra":[1]})");
    // A copy, because the shared handoff is const and the other tests compare against it.
    auto expected = handoff;
    expected.schema = 2; // decoded as it stands; the installer refuses it
    EXPECT_EQ(Storage::read<VeltoUpdateInstallHandoff>(handoffPath, 65536, files), expected);

    struct Case {
        const char* label;
        const char* outcome;
        bool decodes;
    };
    const Case cases[] = {
        {"installed", "installed", true}, {"failed", "failed", true}, {"capital first letter", "Installed", false},
        {"other word", "done", false},
    };
    for (const Case& c : cases) {
        // The files of all cases differ in the outcome word alone, so that word decides whether
        // decoding succeeds. The match is exact: "installed" decodes and "Installed" does not.
        writeFile(resultPath, std::string(R"({"build":1,"firstNoteLine":"","message":"m","notes":"","outcome":")") +
                                  c.outcome + R"(","schema":1,"version":"1"})");
        const auto read = Storage::read<VeltoUpdateInstallResult>(resultPath, 65536, files);
        EXPECT_EQ(read.has_value(), c.decodes) << c.label;
        if (!read) {
            // The cause is a decoding error here, unlike the installation failure that an empty or
            // oversized file gives.
            EXPECT_TRUE(std::holds_alternative<VeltoUpdateDecodingError>(read.error().cause)) << c.label;
        }
    }
    // The outcome is a good one, so the missing member is what makes this read fail.
    writeFile(resultPath, R"({"build":1,"firstNoteLine":"","message":"m","notes":"","outcome":"failed","schema":1})");
    EXPECT_FALSE(Storage::read<VeltoUpdateInstallResult>(resultPath, 65536, files).has_value()); // no version
}

TEST_F(VeltoUpdateInstallFilesTest, EmptyAndOversizedFilesAreRefusedBeforeDecoding) {
    // One error value serves both refusals, because a file that is too large and one that is empty
    // are reported with the same sentence.
    const VeltoUpdateStorageError refused{VeltoUpdateFailure(VeltoUpdateFailure::Kind::installation,
                                                             "The updater's private file is missing or malformed.")};
    ASSERT_TRUE(Storage::write(result, resultPath, files).has_value());
    std::string padded = readFile(resultPath);
    // JSON allows spaces after the opening brace, so the file grows to exactly 65536 bytes and
    // keeps its meaning. A file as large as the cap is still read.
    padded.insert(1, std::string(65536 - padded.size(), ' '));
    writeFile(resultPath, padded);
    EXPECT_EQ(Storage::read<VeltoUpdateInstallResult>(resultPath, 65536, files), result);
    // One more space makes 65537 bytes. The text is still valid JSON, so the size alone causes the
    // refusal.
    writeFile(resultPath, " " + padded);
    EXPECT_EQ(Storage::read<VeltoUpdateInstallResult>(resultPath, 65536, files).error(), refused);
    writeFile(handoffPath, "");
    EXPECT_EQ(Storage::read<VeltoUpdateInstallHandoff>(handoffPath, 65536, files).error(), refused);
}

// Limits count bytes, 4096 for the message and 16384 for the notes, and the two treat a split
// character differently. A message of 4095 letters and a two-byte character is cut at 4096, and
// the lone first byte is dropped, which leaves 4095. Notes of 16383 letters and the same character
// keep a replacement character in place of the half.
TEST(VeltoUpdateInstallResult, NotesAndMessageAreCutToTheirLimits) {
    const std::string twoByte = "\xC3\xA9";
    const std::string fourByte = "\xF0\x9F\x98\x80";
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* label;
        std::string notes;
        std::string message;
        std::string expectedNotes;
        std::string expectedMessage;
    };
    const Case cases[] = {
        {"within limits", "n", "m", "n", "m"},
        {"message of 4097 ASCII bytes", "n", std::string(4097, 'm'), "n", std::string(4096, 'm')},
        {"message of exactly 4096 bytes", "n", std::string(4096, 'm'), "n", std::string(4096, 'm')},
        {"message split in a two-byte character", "n", std::string(4095, 'm') + twoByte, "n", std::string(4095, 'm')},
        {"message split after three bytes of four", "n", std::string(4093, 'm') + fourByte + "m", "n",
         std::string(4093, 'm')},
        {"message ending in a whole character", "n", std::string(4092, 'm') + fourByte + "m", "n",
         std::string(4092, 'm') + fourByte},
        {"notes split in a two-byte character", std::string(16383, 'n') + twoByte, "m",
         std::string(16383, 'n') + replacement, "m"},
        {"notes of 16385 ASCII bytes", std::string(16385, 'n'), "m", std::string(16384, 'n'), "m"},
        {"notes of exactly 16384 bytes", std::string(16384, 'n'), "m", std::string(16384, 'n'), "m"},
    };
    for (const Case& c : cases) {
        const auto made = VeltoUpdateInstallResult::make(Outcome::failed, 1, "v", "f", c.notes, c.message);
        EXPECT_EQ(made.notes, c.expectedNotes) << c.label;
        EXPECT_EQ(made.message, c.expectedMessage) << c.label;
        EXPECT_EQ(made.schema, 1) << c.label;
    }
    // The limit applies before the replacement, so the result may be longer than 16384: 16383
    // letters plus the three bytes of the replacement character make 16386.
    EXPECT_EQ(VeltoUpdateInstallResult::make(Outcome::failed, 1, "v", "f", std::string(16383, 'n') + twoByte, "m")
                  .notes.size(),
              16386u);
    // 70000 bytes exceed both limits, so an equal result shows that make cuts neither the version
    // nor the first note line.
    const std::string longText(70000, 'x');
    const auto untouched = VeltoUpdateInstallResult::make(Outcome::installed, 1, longText, longText, "n", "m");
    EXPECT_EQ(untouched.version, longText);
    EXPECT_EQ(untouched.firstNoteLine, longText);
}

} // namespace
} // namespace velto

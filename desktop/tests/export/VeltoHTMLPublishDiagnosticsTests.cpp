/*
 * Checks the diagnostic record that a failed publish leaves beside the saved page. recordFailure()
 * is called directly with made-up captures and a fixed clock, so the whole text can be compared
 * without running a shell. It returns the original cause together with either the record's URL or
 * the reason why nothing was written. The later tests cover what may be replaced and how large a
 * record may grow.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <QUrl>

#include "desktop/export/VeltoHTMLPublisher.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using namespace std::chrono;

// It is 39 bytes long, the number the record reports, and contains a distinctive word that the
// test searches for to show that the text was left out.
const std::string templateText = "secret-upload --token hunter2 @filename";

// The roundabout shell path lets the record test show that the path is standardised to /bin/zsh.
// The 5-second limit plays no part, since the outcome line takes its number from the error passed
// in.
VeltoHTMLPublisher fixedClockPublisher() {
    // 2026-03-04T05:06:07.089Z
    return VeltoHTMLPublisher(5, "/bin/../bin/zsh",
                              [] { return system_clock::time_point(milliseconds(1772600767089)); });
}

// No test here creates the page itself; recordFailure() works from the URL alone.
QUrl pageIn(const testing::TestFolder& folder) {
    return QUrl::fromLocalFile(QString::fromStdString(folder / "page.html"));
}

// Uses lstat so that a symbolic link would report its own mode and not its target's. The mask
// drops the file type, and a failed lookup gives 0, which cannot be mistaken for 0600.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(HTMLPublishDiagnosticsTest, TheRecordSaysWhatRanAndHowItEndedWithoutTheCommand) {
    testing::TestFolder folder;
    // The byte 0xff is not valid UTF-8. The record shows it as U+FFFD, three bytes in the file,
    // but still counts the 4 bytes that were captured.
    const VeltoPublishCaptureResult output{{'o', 'k', 0xff, 'x'}, 4, true};
    const VeltoPublishCaptureResult errors{};
    const auto failure = fixedClockPublisher().recordFailure(VeltoHTMLPublishError::failed(2), templateText,
                                                             folder.path(), output, errors, pageIn(folder));
    const std::string path = folder / "velto_diag.log";
    ASSERT_EQ(failure.diagnosticURL, QUrl::fromLocalFile(QString::fromStdString(path)))
        << failure.diagnosticWriteErrorDescription.value_or("");
    EXPECT_FALSE(failure.diagnosticWriteErrorDescription);
    EXPECT_EQ(failure.errorDescription(),
              "The publish command exited with status 2. Diagnostics were saved to " + path + ".");
    EXPECT_EQ(modeOf(path), 0600u);
    // The record is compared as a whole, so any change to its wording, order or blank lines must
    // be made here too.
    EXPECT_EQ(testing::readFile(path),
              "Velto HTML publish diagnostic\n"
              "Recorded: 2026-03-04T05:06:07.089Z\n"
              "Shell: /bin/zsh -l -c\n"
              "Working directory: " + folder.path() + "\n"
              "Command: user-authored template (39 UTF-8 bytes); @filename substituted as one quoted "
              "absolute-path word; contents redacted\n"
              "Outcome: exited with status 2\n"
              "\nStandard output (captured all 4 bytes)\n--- begin ---\nok\xef\xbf\xbdx\n--- end ---\n"
              "\nStandard error (captured all 0 bytes)\n--- begin ---\n(empty)\n--- end ---\n");

    // A second failure replaces the record.
    const auto second = fixedClockPublisher().recordFailure(VeltoHTMLPublishError::timedOut(3), templateText,
                                                            folder.path(), errors, errors, pageIn(folder));
    ASSERT_TRUE(second.diagnosticURL);
    // Replacement is allowed because the first record meets the conditions tested further down:
    // private mode, a single link, the same owner and the expected first line.
    EXPECT_NE(testing::readFile(path).find("Outcome: timed out after 3 seconds\n"), std::string::npos);
    EXPECT_EQ(testing::readFile(path).find("hunter2"), std::string::npos);
}

TEST(HTMLPublishDiagnosticsTest, SectionsSummariseWhatWasKept) {
    struct Row {
        const char* name;
        VeltoPublishCaptureResult capture;
        std::string expected;
    };
    // The kept size comes from the vector and the total from the second field, so 65536 of 70000
    // reads as truncated. A line feed is added before the end marker only when the output lacks
    // one: "hi\n" gains none, the run of a's does.
    const Row rows[] = {
        {"silence", {}, "\nStandard error (captured all 0 bytes)\n--- begin ---\n(empty)\n--- end ---\n"},
        {"truncated", {std::vector<uint8_t>(65536, 'a'), 70000, true},
         "\nStandard error (captured first 65536 of 70000 bytes; truncated)\n--- begin ---\n" +
             std::string(65536, 'a') + "\n--- end ---\n"},
        {"open write end", {{'h', 'i', '\n'}, 3, false},
         "\nStandard error (captured 3 bytes; pipe did not close)\n--- begin ---\nhi\n--- end ---\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(VeltoHTMLPublishDiagnostics::section("Standard error", row.capture), row.expected) << row.name;
    }
}

TEST(HTMLPublishDiagnosticsTest, TimestampsAreUTCWithMilliseconds) {
    // Zero checks the padding of every field. The second value is the last millisecond of the
    // first second of a leap day, so rounding up or a wrong leap rule would show.
    EXPECT_EQ(VeltoHTMLPublishDiagnostics::timestamp(system_clock::time_point(milliseconds(0))),
              "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(VeltoHTMLPublishDiagnostics::timestamp(system_clock::time_point(milliseconds(951782400999))),
              "2000-02-29T00:00:00.999Z");
}

TEST(HTMLPublishDiagnosticsTest, OnlyAPrivateRecordIsEverReplaced) {
    const VeltoPublishCaptureResult empty{};
    const std::string notPrivate = "The existing velto_diag.log is not a private Velto diagnostic file.";
    const std::string notReplaceable = "The diagnostic destination is not a replaceable regular file.";
    const std::string header = "Velto HTML publish diagnostic\nolder record\n";
    struct Row {
        const char* name;
        std::function<void(const std::string& path)> prepare;
        std::string sentence;
    };
    // Each of the first four rows breaks one condition and keeps the others, so the refusal can be
    // traced to that condition. The "no header" row holds the header on its second line, which
    // shows that it must come first.
    const Row rows[] = {
        {"readable by others", [&](const std::string& path) { testing::writeFile(path, header, 0644); }, notPrivate},
        {"two hard links",
         [&](const std::string& path) {
             testing::writeFile(path, header, 0600);
             // A fatal assertion inside a lambda leaves only the lambda, so the row's checks would
             // still run after a failed link().
             ASSERT_EQ(::link(path.c_str(), (path + ".link").c_str()), 0);
         },
         notPrivate},
        {"no header", [&](const std::string& path) { testing::writeFile(path, "my notes\n" + header, 0600); },
         notPrivate},
        {::geteuid() == 0 ? "another owner" : "another owner (not root: mode 0640)",
         [&](const std::string& path) {
             testing::writeFile(path, header, 0600);
             // Needs root (as in CI); elsewhere the file stays the user's own.
             if (::geteuid() == 0) {
                 // Changing the owner takes root, and any id other than root's own serves the
                 // purpose.
                 ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
             } else {
                 // Without root the row falls back on a group-readable mode, which leads to the
                 // same refusal.
                 ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
             }
         },
         notPrivate},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, notReplaceable},
        {"a symbolic link",
         [](const std::string& path) { std::filesystem::create_symlink(path + ".target", path); },
         notReplaceable},
    };
    for (const Row& row : rows) {
        // A new folder for each row keeps one row's file, link or directory from affecting the
        // next.
        testing::TestFolder folder;
        const std::string path = folder / "velto_diag.log";
        row.prepare(path);
        const std::string before = testing::readFile(path);
        const auto failure = fixedClockPublisher().recordFailure(VeltoHTMLPublishError::failed(1), templateText,
                                                                 folder.path(), empty, empty, pageIn(folder));
        EXPECT_FALSE(failure.diagnosticURL) << row.name;
        EXPECT_EQ(failure.diagnosticWriteErrorDescription, row.sentence) << row.name;
        EXPECT_EQ(failure.errorDescription(),
                  "The publish command exited with status 1. Velto could not save publish diagnostics beside the "
                  "HTML: " + row.sentence)
            << row.name;
        EXPECT_EQ(testing::readFile(path), before) << row.name << " left alone";
        // The symbolic link dangles, so writing through it would have created the target. Its
        // absence shows that the link was not followed.
        EXPECT_FALSE(std::filesystem::exists(folder / "velto_diag.log.target")) << row.name;
    }
}

TEST(HTMLPublishDiagnosticsTest, ARecordOverTheLimitIsNotWritten) {
    testing::TestFolder folder;
    // One capture of 300000 bytes would fit under 524288, but two make 600000: the limit applies
    // to the record as a whole, not to each section.
    const VeltoPublishCaptureResult large{std::vector<uint8_t>(300000, 'z'), 300000, true};
    const auto failure = fixedClockPublisher().recordFailure(VeltoHTMLPublishError::failed(1), templateText,
                                                             folder.path(), large, large, pageIn(folder));
    EXPECT_EQ(failure.diagnosticWriteErrorDescription,
              "The bounded diagnostic record exceeded its 524288-byte limit.");
    // The refusal leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "velto_diag.log"));
}

} // namespace
} // namespace velto

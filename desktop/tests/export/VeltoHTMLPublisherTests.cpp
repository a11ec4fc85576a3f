/*
 * Runs real shells in temporary folders and checks what publish() returns, what it records and
 * which processes it leaves. Commands work in the page's folder, so they can pass pids, markers
 * and output to the test through files there. Many end in ": @filename" because a template must
 * name the placeholder, and the shell's ":" ignores its arguments. Time checks compare against
 * 30-second sleeps with wide margins, so a slow machine should not upset them.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <QUrl>

#include "desktop/export/VeltoHTMLPublisher.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;

// The text has to be a valid template, a single line with exactly one @filename. The check is
// EXPECT because a fatal assertion cannot be used in a function that returns a value.
VeltoHTMLPublishCommand command(const std::string& text) {
    auto made = VeltoHTMLPublishCommand::make(text);
    EXPECT_TRUE(made) << text;
    return *made;
}

QUrl fileURL(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

// Waits for a condition, with a generous hang guard.
bool eventually(const std::function<bool()>& condition) {
    // The steady clock keeps the deadline unaffected by changes to the system time.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        // The condition is tried before the deadline is looked at, so one that already holds
        // succeeds without any sleep.
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The folder is declared first because members are initialised in declaration order and both paths
// are built from it.
struct PublishFixture {
    testing::TestFolder folder;
    std::string page = folder / "page.html";
    std::string record = folder / "velto_diag.log";

    PublishFixture() { testing::writeFile(page, "<html></html>"); }

    // Each call makes its own publisher, so a rule that holds between two runs, such as one
    // publish at a time, cannot rest on a single publisher object.
    std::expected<void, VeltoHTMLPublishFailure> run(const std::string& text, double timeout = 30,
                                                     const std::string& shell = "/bin/zsh") const {
        return VeltoHTMLPublisher(timeout, shell).publish(command(text), fileURL(page));
    }
};

TEST(HTMLPublisherTest, ExitStatusDecidesBetweenSuccessAndARecord) {
    PublishFixture fixture;
    ASSERT_TRUE(fixture.run("true @filename"));
    EXPECT_FALSE(std::filesystem::exists(fixture.record)) << "success writes no record";

    // The exit comes before the placeholder is reached; that last part is there to satisfy
    // validation.
    const auto failed = fixture.run("echo out; echo err >&2; exit 2; : @filename");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().cause, VeltoHTMLPublishError::failed(2));
    EXPECT_EQ(failed.error().errorDescription(),
              "The publish command exited with status 2. Diagnostics were saved to " + fixture.record + ".");
    const std::string record = testing::readFile(fixture.record);
    EXPECT_NE(record.find("Shell: /bin/zsh -l -c\nWorking directory: " + fixture.folder.path() + "\n"),
              std::string::npos);
    // The 4 bytes are the three letters and the line feed that echo adds.
    EXPECT_NE(record.find("Standard output (captured all 4 bytes)\n--- begin ---\nout\n"), std::string::npos);
    EXPECT_NE(record.find("Standard error (captured all 4 bytes)\n--- begin ---\nerr\n"), std::string::npos);

    // $$ is the shell's own pid, so the shell dies of the signal and the outcome is a signal
    // number instead of an exit status.
    const auto killed = fixture.run("kill -9 $$; : @filename");
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error().cause.errorDescription(), "The publish command ended because of signal 9.");
}

// `timeout` is what the publisher is given and `seconds` the whole number it reports, which differ
// for fractions and negative values.
struct TimeOutCase {
    const char* name;
    double timeout;
    std::string text;
    int64_t seconds;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const TimeOutCase& row, std::ostream* out) { *out << row.name; }

class PublishTimeOutTest : public ::testing::TestWithParam<TimeOutCase> {};

TEST_P(PublishTimeOutTest, StopsTheCommand) {
    const TimeOutCase& row = GetParam();
    PublishFixture fixture;
    const auto start = Clock::now();
    const auto stopped = fixture.run(row.text, row.timeout);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().cause, VeltoHTMLPublishError::timedOut(row.seconds));
    // Each command would sleep for at least 30 seconds, so returning within 25 means that it was
    // cut short.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(25)) << "stopped, not waited for";
    EXPECT_NE(testing::readFile(fixture.record).find("Outcome: timed out after " + std::to_string(row.seconds) +
                                                     " seconds\n"),
              std::string::npos);
}

// The first case ignores SIGTERM, and ignored signals stay ignored in the programs a shell starts,
// so a polite request ends neither the shell nor its sleeps. The other two fix the reported
// number: 2.5 is rounded up to 3, and -1 is reported as 0.
INSTANTIATE_TEST_SUITE_P(Cases, PublishTimeOutTest,
                         ::testing::Values(TimeOutCase{"IgnoresSIGTERM", 1, "trap '' TERM; sleep 30; sleep 30; : @filename", 1},
                                           TimeOutCase{"TwoAndAHalfSecondsReadAsThree", 2.5, "sleep 30; : @filename", 3},
                                           TimeOutCase{"NegativeStopsAtOnce", -1, "sleep 30; : @filename", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HTMLPublisherTest, ATimeOutEndsEverythingTheCommandStarted) {
    PublishFixture fixture;
    // Orphaned descendants now pass to this process instead of init, which lets the loop below
    // reap them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string pidFile = fixture.folder / "pid";
    // The background job ignores SIGTERM and stays in the shell's process group, so ending the
    // shell alone, or only asking politely, would leave it running.
    const auto stopped = fixture.run("echo $$ > pid; sh -c 'trap \"\" TERM; sleep 30; sleep 30' & sleep 30; : @filename",
                                     1);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().cause, VeltoHTMLPublishError::timedOut(1));
    // The shell writes its own pid, which is also the group's id because the shell leads its
    // group, as the next test verifies.
    const pid_t group = std::stoi(testing::readFile(pidFile));
    // What the group's members leave behind comes to this process: reap it.
    const bool emptied = eventually([&] {
        // Zombies still count as members of the group, so they must be collected before the group
        // can appear empty.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        // Signal 0 delivers nothing and only tests for existence. ESRCH means that no member is
        // left, whereas another error, such as a permission failure, would not prove that.
        return ::kill(-group, 0) != 0 && errno == ESRCH;
    });
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(emptied) << "the background job outlived the time-out";
}

TEST(HTMLPublisherTest, TheCommandRunsInItsOwnGroupWithOnlyItsStandardDescriptors) {
    PublishFixture fixture;
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    // dup2 leaves close-on-exec unset on the new descriptor, so the shell would inherit 200 unless
    // the publisher closes it.
    ASSERT_EQ(::dup2(stray, 200), 200); // without close-on-exec
    // The first five fields of the stat file are pid, name, state, parent and group. The command
    // exits with 3 if descriptor 200 is open, which makes the publish fail.
    const auto published = fixture.run(
        "read -r pid name state parent group rest < /proc/$$/stat; echo \"$pid $group\" > group; "
        "if [ -e /proc/$$/fd/200 ]; then exit 3; fi; : @filename");
    ::close(200);
    ::close(stray);
    ASSERT_TRUE(published) << published.error().errorDescription();
    const std::string ids = testing::readFile(fixture.folder / "group");
    const auto blank = ids.find(' ');
    ASSERT_NE(blank, std::string::npos);
    // The file reads like "812 812\n". The second half keeps its line feed, so one is added to the
    // first half before they are compared.
    EXPECT_EQ(ids.substr(0, blank) + "\n", ids.substr(blank + 1)) << "the shell leads its group";
}

TEST(HTMLPublisherTest, OutputIsBounded) {
    PublishFixture fixture;
    // The output exceeds what is kept, and the full count of 100000 shows that reading goes on
    // past the cap. If it stopped there, the command could block on a full pipe. The exit status
    // of 1 is needed because success writes no record.
    const auto loud = fixture.run("head -c 100000 /dev/zero | tr '\\0' a; exit 1; : @filename");
    ASSERT_FALSE(loud);
    EXPECT_NE(testing::readFile(fixture.record).find("Standard output (captured first 65536 of 100000 bytes; truncated)"),
              std::string::npos);

    // Standard error has its own cap, and the different size keeps this record from being confused
    // with the previous one.
    const auto noisy = fixture.run("head -c 70000 /dev/zero | tr '\\0' e >&2; exit 1; : @filename");
    ASSERT_FALSE(noisy);
    EXPECT_NE(testing::readFile(fixture.record).find("Standard error (captured first 65536 of 70000 bytes; truncated)"),
              std::string::npos);
}

TEST(HTMLPublisherTest, ABackgroundJobCannotHoldThePublish) {
    PublishFixture fixture;
    // A job left holding standard output: its section says so.
    const auto held = fixture.run("sleep 30 2>/dev/null & echo $! > job; exit 1; : @filename");
    ::kill(std::stoi(testing::readFile(fixture.folder / "job")), SIGKILL);
    ASSERT_FALSE(held);
    // The job inherited standard output but had its standard error redirected, so the output pipe
    // is the one still open when the shell exits.
    EXPECT_NE(testing::readFile(fixture.record).find("Standard output (captured 0 bytes; pipe did not close)"),
              std::string::npos);

    // With exit status 0, a pipe still held open must not turn success into failure.
    const auto start = Clock::now();
    ASSERT_TRUE(fixture.run("sleep 30 2>/dev/null & echo $! > job; exit 0; : @filename"));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "returned after a bounded wait";
    ::kill(std::stoi(testing::readFile(fixture.folder / "job")), SIGKILL);
}

TEST(HTMLPublisherTest, ARunThatCannotStartStillLeavesARecord) {
    PublishFixture fixture;
    // The shell path does not exist, so nothing runs, yet the record is written with both sections
    // empty.
    const auto missing = fixture.run("true @filename", 30, "/nonexistent/shell");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().cause.errorDescription(), "Velto could not start the login shell.");
    const std::string record = testing::readFile(fixture.record);
    EXPECT_NE(record.find("Outcome: login shell launch failed\n"
                          "\nStandard output (captured all 0 bytes)\n--- begin ---\n(empty)\n--- end ---\n"
                          "\nStandard error (captured all 0 bytes)\n--- begin ---\n(empty)\n--- end ---\n"),
              std::string::npos)
        << record;

    const auto remote = VeltoHTMLPublisher(30).publish(command("touch started @filename"),
                                                      QUrl(QStringLiteral("https://example.com/page.html")));
    ASSERT_FALSE(remote);
    // The sentence appears twice: first as the cause, then as the reason for having no record,
    // since a page without a local path has no folder to put one in.
    EXPECT_EQ(remote.error().errorDescription(),
              "The saved HTML destination is not a local file path. Velto could not save publish diagnostics beside "
              "the HTML: The saved HTML destination is not a local file path.");
}

TEST(HTMLPublisherTest, OnePublishAtATime) {
    PublishFixture first;
    PublishFixture second;
    // The outer optional shows whether the thread stored a result at all, the inner value whether
    // the publish succeeded.
    std::optional<std::expected<void, VeltoHTMLPublishFailure>> running;
    std::thread publishing([&] {
        running = first.run("touch started; while [ ! -e go ]; do sleep 0.02; done; : @filename");
    });
    // The second publish may start only once the first command is known to be running; otherwise
    // the two might not overlap.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(first.folder / "started"); }));
    // This returns before "go" exists, so the second publish is refused at once and not queued.
    // Waiting for the first would never end here.
    const auto refused = second.run("true @filename");
    testing::writeFile(first.folder / "go", "");
    // The join comes before `running` is read, as the thread writes it without a lock.
    publishing.join();
    ASSERT_TRUE(running && *running);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorDescription(),
              "Another HTML publish command is already running. Diagnostics were saved to " + second.record + ".");
    EXPECT_NE(testing::readFile(second.record)
                  .find("Outcome: not started because another publish command was active\n"
                        "\nStandard output (captured all 0 bytes)\n--- begin ---\n(empty)\n--- end ---\n"
                        "\nStandard error (captured all 0 bytes)\n--- begin ---\n(empty)\n--- end ---\n"),
              std::string::npos);
}

TEST(HTMLPublisherTest, TheCommandGetsTheApplicationsEnvironment) {
    PublishFixture fixture;
    const char* saved = std::getenv("ZDOTDIR");
    // The value is copied because the pointer from getenv may not stay valid once the environment
    // changes; afterwards `saved` serves only as a flag.
    const std::string restore = saved ? saved : "";
    ::unsetenv("ZDOTDIR");
    ::setenv("VELTO_PUBLISH_PROBE", "42", 1);
    const auto published = fixture.run("env > environment; : @filename");
    ::unsetenv("VELTO_PUBLISH_PROBE");
    if (saved) ::setenv("ZDOTDIR", restore.c_str(), 1);
    ASSERT_TRUE(published) << published.error().errorDescription();
    // The leading line feed lets the first variable match the "\nNAME=" patterns too, and those
    // keep a longer name with the same ending from matching.
    const std::string environment = "\n" + testing::readFile(fixture.folder / "environment");
    EXPECT_EQ(environment.find("\nZDOTDIR="), std::string::npos);
    EXPECT_NE(environment.find("\nVELTO_PUBLISH_PROBE=42\n"), std::string::npos);
    EXPECT_NE(environment.find("\nHOME=" + std::string(std::getenv("HOME")) + "\n"), std::string::npos);
    // A login shell reads startup files, so this holds where those files leave PATH unchanged.
    // HOME and PATH must both be set for the tests.
    EXPECT_NE(environment.find("\nPATH=" + std::string(std::getenv("PATH")) + "\n"), std::string::npos);
}

// Page names that a shell would read specially; each must reach the command
// as exactly its own bytes, through every shell the publisher may pick.
const char* const hostileNames[] = {
    "it's.html",  "say \"hi\".html", "two  blanks.html", "tab\there.html", "line\nfeed.html",
    "$HOME.html", "`id`.html",       "back\\slash.html", "star*.html",     "~tilde.html",
    "naïve ünï.html", "$(touch pwned); `touch pwned2`'\"'.html",
};

// The parameters are a shell path and an index into hostileNames; the index is used because the
// names themselves could not form part of a test name.
class HostilePageNameTest : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(HostilePageNameTest, ReachesTheCommandAsExactlyOneWord) {
    const auto [shell, index] = GetParam();
    testing::TestFolder folder;
    const std::string page = folder / hostileNames[index];
    testing::writeFile(page, "<html></html>");
    // printf reuses its format for every argument and adds no separator, so a name split at its
    // blanks would come out as "twoblanks.html" and differ from the page's path.
    const auto published = VeltoHTMLPublisher(30, shell).publish(command("printf '%s' @filename > out"), fileURL(page));
    ASSERT_TRUE(published) << published.error().errorDescription();
    EXPECT_EQ(testing::readFile(folder / "out"), page);
    // These files would appear in the page's folder, the command's working directory, if the shell
    // had run the substitutions in the last name.
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned2"));
}

INSTANTIATE_TEST_SUITE_P(Shells, HostilePageNameTest,
                         ::testing::Combine(::testing::Values("/bin/zsh", "/bin/bash", "/bin/dash"),
                                            ::testing::Range(0, static_cast<int>(std::size(hostileNames)))),
                         [](const auto& info) {
                             // Dropping the five characters of "/bin/" gives names such as zsh_0,
                             // as GoogleTest allows only letters, digits and underscores.
                             return std::string(std::get<0>(info.param)).substr(5) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(HTMLPublisherTest, TheShellIsZshThenAPosixLoginShellThenSh) {
    struct Row {
        const char* name;
        std::set<std::string> executables;
        std::string loginShell;
        std::string expected;
    };
    // zsh wins even over a different login shell. fish is passed over although it is executable,
    // and so is a relative path. /bin/sh is the last resort and is returned even though no row
    // lists it as executable.
    const Row rows[] = {
        {"zsh present", {"/bin/zsh", "/bin/bash"}, "/bin/bash", "/bin/zsh"},
        {"no zsh, login shell bash", {"/usr/bin/bash"}, "/usr/bin/bash", "/usr/bin/bash"},
        {"no zsh, login shell fish", {"/usr/bin/fish"}, "/usr/bin/fish", "/bin/sh"},
        {"no zsh, login shell /nonexistent", {}, "/nonexistent", "/bin/sh"},
        {"no zsh, a relative login shell", {"bash"}, "bash", "/bin/sh"},
        {"neither", {}, "", "/bin/sh"},
    };
    for (const Row& row : rows) {
        // Both lookups are passed in as functions, so the result does not depend on the shells or
        // the account of the machine running the test.
        const auto shell = VeltoHTMLPublisher::standardShellPath(
            [&row](const std::string& path) { return row.executables.contains(path); },
            [&row] { return row.loginShell; });
        EXPECT_EQ(shell, row.expected) << row.name;
    }
}

} // namespace
} // namespace velto

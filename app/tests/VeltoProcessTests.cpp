#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/VeltoApplicationLifecycle.hpp"
#include "app/tests/AppTestSupport.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "platform/tests/ShellCommand.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::runShellCommand;
using testing::shellQuoted;

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A child runs the application on a file, edits it and is told to end as at
// logout: it exits with status 0, and the next open of the file replays the edit.
TEST(VeltoApplicationProcess, TerminationSignalLeavesADurableJournal) {
    testing::TestFolder folder; // no Qt in this process before the fork
    const std::string path = folder / "notes.md";
    std::ofstream(path) << "# Notes\n";
    ::setenv("VELTO_RECOVERY_ROOT", (folder / "recovery").c_str(), 1);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        QApplication& application = testing::application();
        // The real flush, noted in a file the parent reads afterwards.
        VeltoAppDelegateServices services = VeltoAppDelegateServices::standard();
        const std::string notes = folder / "terminated";
        services.flushJournal = [flush = services.flushJournal, notes](VeltoMacDocument& document) {
            flush(document);
            std::ofstream(notes, std::ios::app) << "flushed " << document.displayName() << "\n";
        };
        services.updatesWillTerminate = [notes] { std::ofstream(notes, std::ios::app) << "updates told\n"; };
        VeltoMacAppDelegate delegate(services);
        const VeltoApplicationLifecycle lifecycle(application, delegate);
        delegate.openFileURLs({path});
        const auto documents = delegate.documentController().documents();
        auto* document = documents.size() == 1 ? dynamic_cast<VeltoMacDocument*>(documents[0]) : nullptr;
        if (!document || !document->editRecovery()) ::_exit(3);
        const EditPlan plan{{ByteEdit{ByteRange{8, 8}, {'k', 'e', 'p', 't'}}}, EditorSelection::caret(12),
                            UndoCoalescingClass::typing, EditorEditPresentationIntent::none};
        if (!document->editPath()->apply(plan)) ::_exit(4);
        // Told before the writer's own durability delay has passed.
        if (::write(ready[1], "r", 1) != 1) ::_exit(5);
        application.exec();
        ::_exit(6); // only a signal ends this loop
    }
    ::close(ready[1]);
    pollfd entry{ready[0], POLLIN, 0};
    const bool started = ::poll(&entry, 1, 8000) == 1;
    char byte = 0;
    const bool told = started && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(told) << "the child did not start";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path), "# Notes\n"); // nothing saved
    EXPECT_EQ(readFile(folder / "terminated"), "flushed notes.md\nupdates told\n");

    testing::application();
    VeltoMacDocument reopened;
    ASSERT_TRUE(reopened.read(path, "text/markdown"));
    EXPECT_TRUE(reopened.recoveredUnsavedEdits());
    EXPECT_EQ(reopened.editPath()->source()->byteCount(), 12u);
    reopened.close();
    ::unsetenv("VELTO_RECOVERY_ROOT");
}

// The built program under a bare X server, with no session bus and no
// window manager: its window, titled with the file's name, appears; a
// second launch, from another folder with a relative path, hands its file
// to the first and exits 0; SIGTERM ends the first with status 0.
TEST(VeltoApplicationProcess, TheProgramShowsItsWindowUnderX) {
    testing::TestFolder folder("/tmp"); // holds the instance socket, whose path is short
    std::filesystem::create_directories(folder / "documents");
    std::ofstream(folder / "documents/start.md") << "# Start\n\nA line.\n";
    std::ofstream(folder / "documents/later.md") << "# Later\n";
    const std::string script = R"(
folder=$1; binary=$2
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$folder/run
export XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/data
export XDG_STATE_HOME=$folder/state XDG_CACHE_HOME=$folder/cache
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
waitFor() {
  for attempt in $(seq 100); do
    if xwininfo -root -tree | grep -q "\"$1\""; then echo 1; return; fi
    sleep 0.1
  done
  echo 0
}
"$binary" "$folder/documents/start.md" 2>"$folder/stderr" &
pid=$!
seen=$(waitFor start.md)
(cd "$folder/documents" && timeout 20 "$binary" later.md 2>"$folder/stderr-later")
handed=$?
forwarded=$(waitFor later.md)
kill -TERM $pid
wait $pid
echo "seen=$seen status=$? handed=$handed forwarded=$forwarded"
)";
    const auto [output, status] = runShellCommand(shellQuoted(VELTO_WITH_XVFB) + " bash -c " + shellQuoted(script) + " _ " +
                                                  shellQuoted(folder.path()) + " " + shellQuoted(VELTO_APP_BINARY));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "seen=1 status=0 handed=0 forwarded=1\n")
        << "first: " << readFile(folder / "stderr") << "\nsecond: " << readFile(folder / "stderr-later");
}

// A lock held by a process that never answers: a launch says so in one
// line and exits 1 after its two seconds.
TEST(VeltoApplicationProcess, ALaunchThatFindsNoAnswerEndsWithStatusOne) {
    testing::TestFolder folder("/tmp"); // holds the instance socket, whose path is short
    const std::string instance = folder / "run/velto";
    std::filesystem::create_directories(instance);
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    std::filesystem::permissions(instance, std::filesystem::perms::owner_all);
    const int lock = ::open((instance + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const auto [output, status] =
        runShellCommand("XDG_RUNTIME_DIR=" + shellQuoted(folder / "run") + " " + shellQuoted(VELTO_APP_BINARY) +
                        " notes.md 2>&1 >/dev/null");
    ::close(lock);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "velto: The running Velto instance did not answer.\n");
}

// The application's entry and the preview program's, which file managers
// offer under Open With after the application and menus never show.
TEST(VeltoDesktopEntry, ValidatesAndRoutesTheVeltoScheme) {
    testing::TestFolder folder;
    std::filesystem::create_directories(folder / "applications");
    for (const std::string name : {"com.tessarwick.velto.desktop", "com.tessarwick.velto.preview.desktop"}) {
        const std::string entry = std::string(VELTO_APP_RESOURCES) + "/" + name;
        const auto [problems, valid] = runShellCommand("desktop-file-validate " + shellQuoted(entry) + " 2>&1");
        EXPECT_EQ(valid, 0) << name;
        EXPECT_EQ(problems, "") << name;
        std::filesystem::copy_file(entry, folder / ("applications/" + name));
    }
    const std::string preview = readFile(std::string(VELTO_APP_RESOURCES) + "/com.tessarwick.velto.preview.desktop");
    for (const char* line : {"\nName=Velto Preview\n", "\nNoDisplay=true\n", "\nExec=velto-preview %f\n"})
        EXPECT_NE(preview.find(line), std::string::npos) << line;

    ASSERT_EQ(runShellCommand("update-desktop-database " + shellQuoted(folder / "applications")).second, 0);
    const std::string cache = readFile(folder / "applications/mimeinfo.cache");
    EXPECT_NE(cache.find("\nx-scheme-handler/velto=com.tessarwick.velto.desktop;\n"), std::string::npos) << cache;
    for (const char* type : {"text/markdown", "text/x-markdown"})
        EXPECT_NE(cache.find("\n" + std::string(type) +
                             "=com.tessarwick.velto.desktop;com.tessarwick.velto.preview.desktop;\n"),
                  std::string::npos)
            << cache;

    std::filesystem::create_directories(folder / "mime/packages");
    std::filesystem::copy_file(std::string(VELTO_APP_RESOURCES) + "/com.tessarwick.velto.xml",
                               folder / "mime/packages/com.tessarwick.velto.xml");
    ASSERT_EQ(runShellCommand("update-mime-database " + shellQuoted(folder / "mime") + " 2>&1").second, 0);
    const std::string globs = readFile(folder / "mime/globs2");
    EXPECT_NE(globs.find(":text/markdown:*.mdown\n"), std::string::npos) << globs;
    EXPECT_NE(globs.find(":text/markdown:*.mkdn\n"), std::string::npos) << globs;
}

} // namespace
} // namespace velto

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/tests/ShellCommand.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::runShellCommand;
using testing::shellQuoted;

// The program run offscreen with a runtime folder of its own, so Qt has
// nothing to say about the environment: what it writes is its own.
std::pair<std::string, int> runPreview(const testing::TestFolder& folder, const std::string& arguments) {
    const std::string runtime = folder / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return runShellCommand("QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + shellQuoted(runtime) + " " +
                           shellQuoted(VELTO_PREVIEW_BINARY) + " " + arguments + " 2>&1");
}

// Runs `script` under a bare X server with no session bus, after the
// program was started on the folder's note.md (its process is `$pid`, its
// standard error the folder's "stderr").
std::pair<std::string, int> runUnderXServer(const testing::TestFolder& folder, const std::string& script) {
    const std::string start = R"(
folder=$1; binary=$2
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$folder/run
export XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/data XDG_CACHE_HOME=$folder/cache
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
"$binary" "$folder/note.md" 2>"$folder/stderr" &
pid=$!
)";
    return runShellCommand(shellQuoted(VELTO_WITH_XVFB) + " bash -c " + shellQuoted(start + script) + " _ " +
                           shellQuoted(folder.path()) + " " + shellQuoted(VELTO_PREVIEW_BINARY));
}

TEST(VeltoPreviewProgram, AFileThatCannotBeShownEndsWithOneLineAndStatusOne) {
    testing::TestFolder folder;
    const auto [output, status] = runPreview(folder, shellQuoted(folder / "missing.md"));
    EXPECT_EQ(status, 1);
    ASSERT_TRUE(output.starts_with("velto-preview: ")) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

TEST(VeltoPreviewProgram, AnyOtherCommandLineIsAUsageError) {
    testing::TestFolder folder;
    for (const std::string arguments : {"", "one.md two.md"}) {
        const auto [output, status] = runPreview(folder, arguments);
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_EQ(output, "usage: velto-preview FILE\n") << arguments;
    }
}

// Under a bare X server with no session bus: the window, titled with the
// file's name, appears, and Escape closes it, which ends the program with
// status 0.
TEST(VeltoPreviewProgram, ShowsTheFileInAWindowThatEscapeCloses) {
    testing::TestFolder folder;
    std::ofstream(folder / "note.md") << "# Note\n\nA line.\n";
    const std::string script = R"(
seen=0
for attempt in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^note\.md$' 2>/dev/null | head -1)
  if [ -n "$window" ]; then seen=1; break; fi
  sleep 0.1
done
closed=0
if [ $seen = 1 ]; then
  xdotool windowfocus --sync "$window" key Escape
  for attempt in $(seq 200); do
    if ! kill -0 $pid 2>/dev/null; then closed=1; break; fi
    sleep 0.1
  done
fi
[ $closed = 1 ] || kill $pid
wait $pid
echo "seen=$seen closed=$closed status=$?"
)";
    const auto [output, status] = runUnderXServer(folder, script);
    EXPECT_EQ(status, 0);
    std::ifstream errors(folder / "stderr");
    EXPECT_EQ(output, "seen=1 closed=1 status=0\n") << errors.rdbuf();
}

// Under a bare X server: the file deleted, the title says it is missing;
// a file made again at the path is followed, and the title says so no more.
TEST(VeltoPreviewProgram, SaysWhileTheFileIsMissingAndFollowsItsReturn) {
    testing::TestFolder folder;
    std::ofstream(folder / "note.md") << "# Note\n\nA line.\n";
    const std::string script = R"(
titled() {
  for attempt in $(seq 300); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
titled '^note\.md$' && shown=1 || shown=0
rm "$folder/note.md"
titled '^note\.md — Missing$' && missing=1 || missing=0
sleep 1 # longer than the retries after a removal
printf '# Back\n' > "$folder/note.md"
titled '^note\.md$' && back=1 || back=0
kill $pid
wait $pid
echo "shown=$shown missing=$missing back=$back"
)";
    const auto [output, status] = runUnderXServer(folder, script);
    EXPECT_EQ(status, 0);
    std::ifstream errors(folder / "stderr");
    EXPECT_EQ(output, "shown=1 missing=1 back=1\n") << errors.rdbuf();
}

} // namespace
} // namespace velto

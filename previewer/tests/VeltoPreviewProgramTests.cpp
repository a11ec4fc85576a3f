#include <filesystem>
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

} // namespace
} // namespace velto

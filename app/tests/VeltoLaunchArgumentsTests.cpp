/*
 * Runs filePathsToOpen over a table of argument lists with one working directory and compares the
 * resulting paths, so each row states a complete input with its output. Results keep the order of
 * the arguments, and ignored arguments leave no gap.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "app/VeltoLaunchArguments.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

TEST(LaunchArguments, PathsAndFileURLsOpenOtherURLsAreIgnored) {
    testing::TestFolder folder;
    const std::string cwd = folder / "work";
    std::filesystem::create_directories(cwd);
    // A file whose name reads like a URL is still a file.
    std::ofstream(cwd + "/note:s.md") << "x";
    struct Row {
        std::vector<std::string> arguments;
        std::vector<std::string> paths;
    };
    // Relative names are joined to cwd and normalised: "./sub/../b.md" gives cwd + "/b.md"
    // although no sub folder exists. The %20 in a file URL becomes a space.
    const Row rows[] = {
        {{}, {}},
        {{"a.md"}, {cwd + "/a.md"}},
        {{"./sub/../b.md"}, {cwd + "/b.md"}},
        {{"/abs/c.md"}, {"/abs/c.md"}},
        {{"file:///abs/d%20e.md"}, {"/abs/d e.md"}},
        {{"https://example.com/x.md", "mailto:someone"}, {}},
        {{"velto://command-line/open?schema=1"}, {}},
        {{"note:s.md"}, {cwd + "/note:s.md"}},
        {{""}, {}},
        {{"a.md", "https://example.com", "file:///f.md"}, {cwd + "/a.md", "/f.md"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(filePathsToOpen(row.arguments, cwd), row.paths)
            << (row.arguments.empty() ? "(none)" : row.arguments.front());
    }
}

} // namespace
} // namespace velto

/*
 * Checks the helper's command line from outside, by its exit status and by whether it leaves
 * anything in its data folder. Each run gets an empty folder, so a status of 2 must come with no
 * trace, while a status of 1 must come with a stored result. A second check reads the binary's
 * dynamic section to keep GUI libraries out of it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tests/ShellCommand.hpp"
#include "updater/tests/UpdaterTestSupport.hpp"

namespace velto {
namespace {

using testing::TestFolder;

// Runs the helper with a data folder of its own: a status-2 run leaves it
// empty, an installer run leaves its result there.
struct EntryRun {
    testing::HelperRun run;
    bool touchedData = false;
};

EntryRun runEntry(const std::vector<std::string>& arguments) {
    TestFolder folder;
    const std::string data = folder / "data";
    std::filesystem::create_directories(data);
    EntryRun entry;
    entry.run = testing::runHelper(VELTO_UPDATER_BINARY, arguments, testing::environmentWith({"XDG_DATA_HOME=" + data}),
                                   folder);
    // Must be read before the function returns, while the run's temporary folder still exists.
    entry.touchedData = !std::filesystem::is_empty(data);
    return entry;
}

TEST(VeltoUpdaterMainTest, TheCommandLineDecidesWhetherTheInstallerRuns) {
    TestFolder folder;
    const std::string handoff = folder / "missing-handoff.json";
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // The accepted numbers are those of a signed 32-bit integer, with an optional sign and nothing
    // around it: 2147483647 reaches the installer and 2147483648 does not. Values such as 0 and -1
    // parse as well, so refusing them is left to the installer.
    const Case cases[] = {
        {{}, 2},
        {{handoff}, 2},
        {{handoff, "4242", "extra"}, 2},
        {{handoff, ""}, 2},
        {{handoff, "+"}, 2},
        {{handoff, "-"}, 2},
        {{handoff, " 1"}, 2},
        {{handoff, "1 "}, 2},
        {{handoff, "0x10"}, 2},
        {{handoff, "12a"}, 2},
        {{handoff, "2147483648"}, 2},
        {{handoff, "-2147483649"}, 2},
        // Accepted and handed to the installer, which finds no handoff.
        {{handoff, "4242"}, 1},
        {{handoff, "+4242"}, 1},
        {{handoff, "0"}, 1},
        {{handoff, "-1"}, 1},
        {{handoff, "-2147483648"}, 1},
        {{handoff, "2147483647"}, 1},
        {{"", "4242"}, 1},
    };
    for (const auto& [arguments, status] : cases) {
        // Rows with fewer than two arguments have no process identifier to show, so their count
        // serves as the label.
        const std::string label = arguments.size() > 1 ? "pid \"" + arguments[1] + "\"" : std::to_string(arguments.size());
        const EntryRun entry = runEntry(arguments);
        EXPECT_EQ(entry.run.status, status) << label;
        EXPECT_EQ(entry.touchedData, status != 2) << label;
        EXPECT_EQ(entry.run.output, "") << label;
        EXPECT_EQ(entry.run.error, "") << label;
    }
}

TEST(VeltoUpdaterMainTest, TheHelperLinksNoGuiLibrary) {
    const auto [dynamic, status] = testing::runShellCommand("readelf -d " + testing::shellQuoted(VELTO_UPDATER_BINARY));
    ASSERT_EQ(status, 0);
    // Guards the two checks below, which would also succeed on output that lists no libraries.
    EXPECT_NE(dynamic.find("NEEDED"), std::string::npos);
    EXPECT_EQ(dynamic.find("libQt6Gui"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libQt6Widgets"), std::string::npos) << dynamic;
}

} // namespace
} // namespace velto

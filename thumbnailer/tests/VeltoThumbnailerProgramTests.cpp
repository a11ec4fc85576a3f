/*
 * Runs the built thumbnailer as a separate process and judges it as a file manager would, by exit
 * status, error output and the file it leaves. Each test starts with a small Markdown input and an
 * output path in a test folder. The shortened-input test instead calls the run function in its own
 * process, because it needs the hook between drawing and writing. The last test takes its command
 * from the installed entry file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "thumbnailer/VeltoThumbnailer.hpp"
#include "updater/tests/UpdaterTestSupport.hpp"

namespace velto {
namespace {

using testing::HelperRun;

const std::string thumbnailer = VELTO_THUMBNAILER_BINARY;

// A given environment is used in place of the helper's default one, which lets a test start the
// program with almost nothing set.
HelperRun runThumbnailer(const std::vector<std::string>& arguments, const testing::TestFolder& folder,
                         std::optional<std::vector<std::string>> environment = std::nullopt) {
    return testing::runHelper(thumbnailer, arguments, environment ? *environment : testing::environmentWith({}), folder);
}

// A file that is missing or cannot be decoded gives a null image, which the callers' size checks
// reject.
QImage readPNG(const std::string& path) {
    QImageReader reader(QString::fromStdString(path), "png");
    return reader.read();
}

// The lines of the error output.
std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// GoogleTest builds a new fixture for each test, and set-up writes the input but not the output.
// An output found later was therefore put there by the test or the program.
class ThumbnailerProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Needed in the test process as well, since one test draws there without starting the
        // program.
        testing::ensureWidgetApplication();
        input = folder / "in.md";
        output = folder / "out.png";
        testing::writeFile(input, "# Release notes\n\nFirst paragraph.\n\n- one\n- two\n");
    }

    testing::TestFolder folder;
    std::string input;
    std::string output;
};

TEST_F(ThumbnailerProgramTest, WritesAPNGOfTheRequestedSize) {
    // Both rounds use the same output path, so the second must replace the PNG of the first.
    for (const int size : {256, 1024}) {
        const HelperRun run = runThumbnailer({"-s", std::to_string(size), input, output}, folder);
        EXPECT_EQ(run.status, 0) << run.error;
        const QImage image = readPNG(output);
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
        struct stat status {};
        ASSERT_EQ(::stat(output.c_str(), &status), 0);
        // The mask drops the file type bits; what remains must be read and write for the owner
        // alone.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
}

TEST_F(ThumbnailerProgramTest, ABadCommandLineExitsWithTwo) {
    // Covers wrong argument counts, a wrong flag, sizes just outside the range, text that is not
    // all digits, and empty values. The parser refuses them all, so the program ends before it
    // draws.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"-s", "128", input},
        {"-s", "128", input, output, "extra"},
        {"-x", "128", input, output},
        {"-s", "0", input, output},
        {"-s", "4097", input, output},
        {"-s", "-5", input, output},
        {"-s", "12a", input, output},
        {"-s", "", input, output},
        {"-s", "128", "", output},
    };
    for (const auto& arguments : cases) {
        const HelperRun run = runThumbnailer(arguments, folder);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_EQ(run.error, "usage: velto-thumbnailer -s SIZE INPUT OUTPUT\n");
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // 4096 is the largest size accepted, one below the 4097 refused above.
    EXPECT_EQ(runThumbnailer({"-s", "4096", input, output}, folder).status, 0);
}

TEST_F(ThumbnailerProgramTest, AMissingInputExitsWithOneAndWritesNothing) {
    const HelperRun run = runThumbnailer({"-s", "128", folder / "missing.md", output}, folder);
    EXPECT_EQ(run.status, 1);
    // One line with the program's prefix means that the failure was reported once and nothing else
    // reached the error output.
    EXPECT_EQ(lineCount(run.error), 1u) << run.error;
    EXPECT_TRUE(run.error.starts_with("velto-thumbnailer: ")) << run.error;
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(ThumbnailerProgramTest, ALinkAtTheOutputIsRefusedAndItsTargetLeftAlone) {
    const std::string target = folder / "target.png";
    testing::writeFile(target, "precious");
    // Writing through the link would change the target, and replacing it would remove the link.
    // The checks below rule out both.
    std::filesystem::create_symlink(target, output);
    const HelperRun run = runThumbnailer({"-s", "128", input, output}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.error), 1u) << run.error;
    EXPECT_EQ(testing::readFile(target), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(output));
}

TEST_F(ThumbnailerProgramTest, AnInputShortenedBeforeTheWriteFailsWithoutOutput) {
    // More than 200,000 bytes, so that cutting the file to 100 takes away whole pages of the
    // mapping and not just the end of one.
    std::string text = "# Long\n\n";
    while (text.size() < 200'000) text += "A line of text that fills the file up.\n\n";
    testing::writeFile(input, text);
    for (const int64_t size : {int64_t{128}, int64_t{1024}}) {
        // The hook of the previous round left the file at 100 bytes, so the full text is written
        // again before each size.
        testing::writeFile(input, text);
        std::vector<std::string> errors;
        VeltoThumbnailer::Hooks hooks;
        // Shortens the file after drawing and before the truncation check. A failed assertion
        // leaves only this lambda, not the test.
        hooks.beforeWrite = [&] { ASSERT_EQ(::truncate(input.c_str(), 100), 0); };
        const VeltoThumbnailProvider provider(
            {[] { return VeltoMacAppearancePreferences::Selection::make(VeltoThemeName::veltoDark, false, std::nullopt); },
             [] { return VeltoAppearance::light; }});
        // Drawing itself succeeds here, so the status 1 and the single message come from the
        // truncation check, and no file is written.
        const int status = VeltoThumbnailer::run({size, input, output}, provider,
                                                 [&](const std::string& line) { errors.push_back(line); }, hooks);
        EXPECT_EQ(status, 1) << size;
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_F(ThumbnailerProgramTest, RunsWithoutDisplaySessionBusOrHome) {
    // As `env -i HOME=…` starts it: nothing else in the environment.
    const HelperRun run = runThumbnailer({"-s", "128", input, output}, folder,
                                         std::vector<std::string>{"HOME=" + folder / "no-such-home"});
    // The run must not create the home folder that its environment names.
    EXPECT_FALSE(std::filesystem::exists(folder / "no-such-home"));
    EXPECT_EQ(run.status, 0) << run.error;
    const QImage image = readPNG(output);
    ASSERT_EQ(image.size(), QSize(128, 128));
    // The theme of the shared appearance file when there is one, else the
    // default theme; without a portal the appearance is light.
    const VeltoThemeSnapshot theme = VeltoMacAppearancePreferences::resolvedThemeSnapshot(
        VeltoMacAppearancePreferences::sharedSelection(), VeltoAppearance::light);
    // The pixel lies near the lower left corner of the card, where only the background is
    // expected.
    EXPECT_EQ(image.pixelColor(2, 125), VeltoColors::qColor(VeltoTheme::fromSnapshot(theme, 1, false).background));
}

TEST_F(ThumbnailerProgramTest, TheThumbnailerEntryRunsTheProgram) {
    const std::string entry = testing::readFile(VELTO_THUMBNAILER_ENTRY);
    EXPECT_EQ(entry, "[Thumbnailer Entry]\nTryExec=velto-thumbnailer\nExec=velto-thumbnailer -s %s %i %o\n"
                     "MimeType=text/markdown;text/x-markdown;\n");
    // The newline in the search text keeps "TryExec=" from matching, and 6 is the length of
    // "\nExec=", so the start falls on the command itself.
    const std::size_t start = entry.find("\nExec=") + 6;
    const std::string exec = entry.substr(start, entry.find('\n', start) - start);
    std::istringstream words(exec);
    std::vector<std::string> command;
    // Placeholders are replaced after the line is split, so a path with spaces in it would still
    // be one argument.
    for (std::string word; words >> word;) {
        if (word == "%s") word = "128";
        if (word == "%i") word = input;
        if (word == "%o") word = output;
        command.push_back(word);
    }
    ASSERT_EQ(command.front(), "velto-thumbnailer");
    // The program as a PATH search finds it beside the others.
    const std::string program = std::filesystem::path(thumbnailer).parent_path() / command.front();
    // The first word names the program, so only the words after it are passed as arguments: -s,
    // 128, the input and the output.
    const HelperRun run = testing::runHelper(program, std::vector<std::string>(command.begin() + 1, command.end()),
                                             testing::environmentWith({}), folder);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(readPNG(output).size(), QSize(128, 128));
}

} // namespace
} // namespace velto

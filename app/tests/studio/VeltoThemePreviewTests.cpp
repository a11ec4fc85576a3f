/*
 * Checks a theme preview through its sample text and through the live window. The window tests
 * share a fixture that grabs the preview widget as an image, so a draft colour counts only once it
 * is painted. They show the window first, then drive it through child widgets found by object
 * name, which ties them to those names.
 */
#include "app/studio/VeltoThemePreview.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/studio/VeltoThemeStudioFieldBinding.hpp"
#include "app/tests/studio/ThemesWindowTestSupport.hpp"
#include "desktop/appearance/AppearancePalettes.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {
namespace {

using namespace StudioTestSupport;

TEST(VeltoThemePreview, SampleLines) {
    const std::string sample(VeltoThemePreview::sample());
    // The line count below can't catch this: getline gives the same lines with or without one
    // final newline.
    EXPECT_FALSE(sample.ends_with('\n'));
    std::vector<std::string> lines;
    std::istringstream stream(sample);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    // Stops the test here on a mismatch, since the fixed indexes below could read past the end.
    ASSERT_EQ(lines.size(), 43u);
    EXPECT_EQ(lines[0], "---");
    EXPECT_EQ(lines[13], "a [link](" VELTO_TEST_HOMEPAGE "), H~2~O, x^2^, and a footnote.[^1]");
    EXPECT_EQ(lines[23], "```swift");
    EXPECT_EQ(lines[24], "struct Theme { let accent = \"blue\"; let size = 42 }");
    EXPECT_EQ(lines[25], "// Syntax roles appear together here.");
    EXPECT_EQ(lines.back(), "[^1]: Footnote text exercises the chip and definition.");
}

struct ThemePreview : ThemesWindowTest {
    QImage preview() {
        return controller->window()->findChild<QWidget*>("VeltoThemesPreview")->grab().toImage();
    }
};

TEST_F(ThemePreview, FollowsTheDraftAndLeavesNoFileBehind) {
    controller->show();
    // Runs while the window is still open, so the preview must not keep a named file even during
    // use.
    for (const auto& entry : std::filesystem::directory_iterator(VeltoPrivateTemporaryFiles::temporaryFolder())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("velto-theme-preview")) << entry.path();
    }
    ASSERT_NE(controller->canvas(), nullptr);
    controller->window()->findChild<QPushButton*>("VeltoThemesNew")->click();
    const QPoint corner(4, 4);
    // Taken after the click on New, so the reset is compared with the fresh draft.
    const QColor before = preview().pixelColor(corner);
    QLineEdit* hex = controller->window()->findChild<QLineEdit*>("background hexadecimal color");
    ASSERT_NE(hex, nullptr);
    hex->setText("#FF0000");
    // QLineEdit's setText doesn't emit editingFinished, so the test emits it as leaving the field
    // would.
    emit hex->editingFinished();
    EXPECT_TRUE(controller->isDirty());
    EXPECT_EQ(preview().pixelColor(corner), QColor(255, 0, 0));
    controller->window()->findChild<QPushButton*>("VeltoThemesReset")->click();
    EXPECT_EQ(preview().pixelColor(corner), before);
}

TEST_F(ThemePreview, ADarkThemeGetsTheDarkPaletteWhateverTheSystemSays) {
    controller->show();
    ASSERT_EQ(controller->model()->definition().appearance, VeltoAppearance::dark);
    EXPECT_EQ(controller->canvas()->palette().color(QPalette::Window),
              AppearancePalettes::dark().color(QPalette::Window));
}

TEST_F(ThemePreview, AnUnwritableTemporaryFolderLeavesTheWindowWorking) {
    // A regular file can't hold entries, so creating files beneath it fails whatever the user's
    // permissions.
    const std::string notAFolder = home / "plain-file";
    std::ofstream(notAFolder) << "x";
    const char* previous = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer only
    // tells unset from set.
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", notAFolder.c_str(), 1);
    controller->show();
    // Restored before any assertion, so an early return can't leak the setting into later tests.
    if (previous != nullptr) {
        ::setenv("TMPDIR", kept.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(status(), std::to_string(controller->model()->descriptors().size()) + " editable theme fields");
    controller->window()->findChild<QPushButton*>("VeltoThemesNew")->click();
    QLineEdit* hex = controller->window()->findChild<QLineEdit*>("background hexadecimal color");
    ASSERT_NE(hex, nullptr);
    hex->setText("#FF0000");
    emit hex->editingFinished();
    EXPECT_TRUE(controller->isDirty());
}

} // namespace
} // namespace velto

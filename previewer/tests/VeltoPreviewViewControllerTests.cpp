/*
 * Drives the controller through a harness environment with files written to a test folder, and
 * judges it by the direct children of its host view. The cases cover the size handed to a preview,
 * the replacement of one file by another, the fall back to the static preview, and a failure of
 * both. The harness also lets a case fail the first capture or replay an old change report.
 */
#include <string>

#include <gtest/gtest.h>

#include "desktop/tests/previews/LivePreviewTestSupport.hpp"
#include "previewer/VeltoPreviewViewController.hpp"

namespace velto {
namespace {

using testing::LivePreviewHarness;
using testing::shownText;
using testing::writeFile;

QUrl urlOf(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

class PreviewControllerTest : public ::testing::Test {
protected:
    // The widgets the host view shows.
    QList<QWidget*> shown() const {
        return controller.view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    }

    // Must stay declared before the controller, which is built from its environment and so is also
    // destroyed first.
    LivePreviewHarness harness;
    VeltoPreviewViewController controller{harness.environment()};
    testing::TestFolder folder;
};

TEST_F(PreviewControllerTest, AHostWithoutASizeIsPreparedAtTheDefaultSize) {
    const std::string path = folder / "note.md";
    writeFile(path, "# Note\n");
    // An empty size, so the controller has to fall back to 800 × 1000 rather than build a preview
    // with no area.
    controller.view()->resize(0, 0);
    ASSERT_TRUE(controller.preparePreviewOfFile(urlOf(path)).has_value());
    ASSERT_NE(controller.livePreview(), nullptr);
    EXPECT_EQ(controller.livePreview()->scrollView()->size(), QSize(800, 1000));
    EXPECT_EQ(shown(), QList<QWidget*>{controller.livePreview()->scrollView()});

    // A host with a size of its own gives it to the preview.
    controller.view()->resize(500, 300);
    ASSERT_TRUE(controller.preparePreviewOfFile(urlOf(path)).has_value());
    EXPECT_EQ(controller.livePreview()->scrollView()->size(), QSize(500, 300));
}

TEST_F(PreviewControllerTest, ASecondFileCancelsTheFirstFilesLivePreview) {
    const std::string first = folder / "first.md";
    const std::string second = folder / "second.md";
    writeFile(first, "# First\n");
    writeFile(second, "# Second\n");
    ASSERT_TRUE(controller.preparePreviewOfFile(urlOf(first)).has_value());
    // Held weakly so the test does not keep the first preview alive itself; expiry then proves
    // that nothing else does.
    std::weak_ptr<VeltoMacQuickLookLivePreview> firstPreview = controller.livePreview()->weak_from_this();
    // Copied now, because preparing the second file may put another callback into the harness.
    auto firstReport = harness.onChange;

    ASSERT_TRUE(controller.preparePreviewOfFile(urlOf(second)).has_value());
    EXPECT_TRUE(firstPreview.expired());
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().front(), controller.livePreview()->scrollView());
    EXPECT_EQ(shownText(*controller.livePreview()->canvas()), "# Second\n");

    // A late report of the first file's watch reaches nothing.
    testing::rewriteInPlace(first, "# First, changed\n");
    firstReport(VeltoExternalDiskState::inspect(first));
    // A report that still reached a preview could leave work waiting in the scheduler.
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);
}

TEST_F(PreviewControllerTest, AFailedFirstCaptureFallsBackToTheStaticPreview) {
    const std::string path = folder / "busy.md";
    writeFile(path, "# Busy\n");
    // Only the live preview's first capture is made to fail. The file itself stays readable, so
    // the static preview can still succeed.
    harness.firstCapture = [](const std::string&, std::optional<VeltoRecoveryBaseIdentity>) {
        return std::expected<VeltoMacQuickLookPrefixCapture, VeltoMacQuickLookLiveFailure>(
            std::unexpected(VeltoMacQuickLookCaptureError::changedDuringCapture()));
    };
    ASSERT_TRUE(controller.preparePreviewOfFile(urlOf(path)).has_value());
    EXPECT_EQ(controller.livePreview(), nullptr);
    ASSERT_EQ(shown().size(), 1);
    // With no live preview to ask, the static one can be reached only through the host view.
    auto* scrollView = qobject_cast<CanvasScrollView*>(shown().front());
    ASSERT_NE(scrollView, nullptr);
    ASSERT_NE(scrollView->canvas(), nullptr);
    EXPECT_EQ(shownText(*scrollView->canvas()), "# Busy\n");
}

TEST_F(PreviewControllerTest, WhenBothPreviewsFailTheStaticOnesErrorIsTheAnswerAndTheViewKeepsItsContent) {
    const std::string path = folder / "note.md";
    writeFile(path, "# Note\n");
    ASSERT_TRUE(controller.preparePreviewOfFile(urlOf(path)).has_value());
    // Kept for a comparison by address: this same widget has to remain in the view after the live
    // preview that made it is gone.
    QWidget* before = controller.livePreview()->scrollView();

    auto failed = controller.preparePreviewOfFile(urlOf(folder / "missing.md"));
    ASSERT_FALSE(failed.has_value());
    ASSERT_NE(failed.error().mappingError(), nullptr);
    EXPECT_EQ(controller.livePreview(), nullptr);
    EXPECT_EQ(shown(), QList<QWidget*>{before});
}

} // namespace
} // namespace velto

#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;
using Mode = VeltoMacCanvasView::Mode;

// A canvas in the document's window asks the document before leaving the
// view mode; while the text is not admitted as UTF-8 it stays and the
// document explains.
TEST_F(DocumentTest, ACanvasLeavesTheViewModeOnlyWhenItsDocumentAllows) {
    auto document = makeDocument();
    QMainWindow& window = addWindow(*document);
    auto* scroll = new CanvasScrollView;
    auto* canvas = new VeltoMacCanvasView;
    scroll->setCanvas(canvas);
    window.setCentralWidget(scroll);
    VeltoMacDocumentTestAccess access(*document);

    struct Row {
        VeltoMacDocument::UTF8AdmissionStatus status;
        Mode mode;
        std::size_t alerts;
    };
    const std::vector<Row> rows = {
        {VeltoMacDocument::UTF8AdmissionStatus::pending(), Mode::view, 1},
        {VeltoMacDocument::UTF8AdmissionStatus::invalid(3), Mode::view, 1},
        {VeltoMacDocument::UTF8AdmissionStatus::valid(), Mode::sourceCode, 0},
    };
    for (const Row& row : rows) {
        access.utf8() = row.status;
        scripted.alerts.clear();
        canvas->toggleSourceCodeMode();
        EXPECT_EQ(canvas->mode(), row.mode);
        EXPECT_EQ(scripted.alerts.size(), row.alerts);
    }
}

} // namespace
} // namespace velto

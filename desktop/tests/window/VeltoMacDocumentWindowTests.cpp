/*
 * Opens documents in real windows and checks the link between document, window and canvas: size,
 * title, mode, the start of file monitoring, and the prompt on closing with edits. Work put on the
 * main queue is held until scheduler->runDue(), so the tests can look at the state before and
 * after that turn. Alerts are answered from scripted.alertAnswers, which must be filled before the
 * call that raises the alert. The last case needs no document and tests the layout of the content
 * widget alone.
 */
#include <QMainWindow>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/tests/window/WindowTestSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {
namespace {

using DocumentWindowTest = testing::WindowTest;

TEST_F(DocumentWindowTest, AnOpenedFileShowsItsCanvasInTheWindow) {
    const std::string path = folder / "notes.md";
    testing::writeFile(path, "# Notes\n\n- one\n- two\n");
    VeltoMacDocument* document = open(path);
    ASSERT_NE(document, nullptr);
    QMainWindow* window = document->firstWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "notes.md");
    // The default size applies to the content, not to the window, which also has to fit the
    // toolbar.
    EXPECT_EQ(window->centralWidget()->size(), documentDefaultContentSize);

    auto* content = dynamic_cast<VeltoMacDocumentContent*>(window->centralWidget());
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->scrollView(), nullptr);
    VeltoMacCanvasView* canvas = content->scrollView()->canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(document->canvas(), canvas);
    // Canvas and document must share one edit path, or edits made in the canvas would not reach
    // the document.
    EXPECT_EQ(canvas->editPath(), document->editPath());
    EXPECT_EQ(canvas->documentURL(), path);
    EXPECT_EQ(canvas->mode(), VeltoMacCanvasView::Mode::rendered);
    // The window takes the theme's background.
    EXPECT_EQ(window->palette().color(QPalette::Window),
              VeltoColors::qColor(VeltoColors::color(canvas->themeSnapshot().definition.background)));

    // A front-matter title retitles the window at once; losing it restores the name.
    ASSERT_TRUE(canvas->onFrontMatterChange);
    FrontMatterMetadata metadata;
    // The title is looked up by key: it is the second field here, after the author.
    metadata.fields = {{"author", "Ann", std::nullopt}, {"title", "Plan", std::nullopt}};
    // Calls the hook directly in place of an edit, with no scheduler run before the title is read.
    canvas->onFrontMatterChange(metadata);
    EXPECT_EQ(window->windowTitle().toStdString(), "Plan \u2014 notes.md");
    canvas->onFrontMatterChange(std::nullopt);
    EXPECT_EQ(window->windowTitle().toStdString(), "notes.md");

    // File monitoring starts on the next main-queue turn, not before.
    EXPECT_FALSE(document->externalFileMonitoringReady());
    scheduler->runDue();
    EXPECT_TRUE(document->externalFileMonitoringReady());
    document->close();
}

TEST_F(DocumentWindowTest, AReadOnlyFileStaysInTheViewMode) {
    const std::string path = folder / "locked.md";
    testing::writeFile(path, "Text\n");
    // Must come before open, since the mode is checked straight after it. A writable file opens in
    // the rendered mode instead.
    readOnlyPaths.insert(path);
    VeltoMacDocument* document = open(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->canvas()->mode(), VeltoMacCanvasView::Mode::view);
    document->close();
}

TEST_F(DocumentWindowTest, AnUntitledDocumentStartsNoMonitor) {
    VeltoMacDocument* document = openUntitled();
    ASSERT_NE(document->canvas(), nullptr);
    EXPECT_EQ(document->canvas()->documentURL(), std::nullopt);
    // Runs the turn on which a document with a file would start its monitor; without it the check
    // below would pass for any document.
    scheduler->runDue();
    EXPECT_FALSE(document->externalFileMonitoringReady());
    document->close();
}

TEST_F(DocumentWindowTest, ClosingTheWindowOfAnEditedDocumentAsksFirst) {
    // Cancel keeps the window; Don't Save closes the document unsaved.
    const std::string path = folder / "draft.md";
    testing::writeFile(path, "Draft\n");
    VeltoMacDocument* document = open(path);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "x")));
    // The edit went straight to the edit path, past the canvas, so the canvas has to be told.
    document->canvas()->bytesDidChange();
    ASSERT_TRUE(document->isDocumentEdited());

    QMainWindow* window = document->firstWindow();
    // Answers are button indexes, here 2 for Cancel and 1 for Don't Save.
    scripted.alertAnswers = {2}; // Cancel
    EXPECT_FALSE(window->close());
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(controller().documents().size(), 1u);
    EXPECT_TRUE(window->isVisible());

    scripted.alertAnswers = {1}; // Don't Save
    // From here on the checks go through the controller and the file, not through document or
    // window, which may be gone once the close succeeds.
    window->close();
    EXPECT_EQ(scripted.alerts.size(), 2u);
    EXPECT_TRUE(controller().documents().empty());
    EXPECT_EQ(testing::readFile(path), "Draft\n");
}

TEST_F(DocumentWindowTest, TheChromeViewIsPinnedToTheTopAndShrinksTheScrollView) {
    VeltoMacDocumentContent content;
    auto* scroll = new CanvasScrollView(&content);
    content.resize(documentDefaultContentSize);
    // A child of a widget that is not shown never counts as visible, so without this the isVisible
    // check at the end would prove nothing.
    content.show();
    EXPECT_EQ(scroll->geometry(), QRect(QPoint(0, 0), documentDefaultContentSize));

    auto* bar = new QWidget;
    // The bar has no parent until this call gives it one, and with that an owner.
    content.showChrome(bar, 30);
    EXPECT_EQ(content.topChromeHeight(), 30);
    EXPECT_EQ(bar->parentWidget(), &content);
    EXPECT_EQ(bar->geometry().top(), 0);
    // QRect::bottom() is the last row inside the rectangle: a bar 30 high ends at row 29, and the
    // scroll view starts at 30.
    EXPECT_EQ(bar->geometry().bottom() + 1, scroll->geometry().top());
    EXPECT_EQ(scroll->height(), documentDefaultContentSize.height() - 30);
    EXPECT_EQ(scroll->geometry().bottom() + 1, content.height());

    // With no widget the height is ignored: 30 is passed, yet the chrome height becomes 0. The old
    // bar is still read below, so it must be hidden and not deleted at once.
    content.showChrome(nullptr, 30);
    EXPECT_EQ(content.topChromeHeight(), 0);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(scroll->geometry(), QRect(QPoint(0, 0), documentDefaultContentSize));
}

} // namespace
} // namespace velto

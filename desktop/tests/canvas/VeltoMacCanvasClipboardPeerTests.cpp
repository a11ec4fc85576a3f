#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include "editor/clipboard/EditorClipboard.hpp"
#include "markdown/tests/source/TemporaryFolder.hpp"

#include <QBuffer>

namespace velto {
namespace {

using testing::CanvasServices;
using P = VeltoPasteboard;

// The system clipboard as another X11 client sees it. Runs only on the xcb
// platform (the "ClipboardPeer" test runs this program under its own Xvfb);
// elsewhere it is skipped.
class CanvasClipboardPeerTest : public testing::CanvasTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    }

    // Runs xclip with the event loop turning, so this process, owning the
    // clipboard, can answer its request.
    static QByteArray xclip(const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.start("xclip", QStringList{"-selection", "clipboard"} + arguments);
        if (!process.waitForStarted(5000)) return "<xclip did not start>";
        if (!input.isEmpty()) process.write(input);
        process.closeWriteChannel();
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            process.waitForFinished(10);
        }
        return process.readAllStandardOutput();
    }
};

// A shown canvas on the system clipboard.
struct SystemClipboardCanvas {
    SystemClipboardCanvas() {
        CanvasEnvironment environment = services.environment();
        environment.pasteboard = nullptr;
        window.resize(800, 600);
        auto* scrollView = new CanvasScrollView(&window);
        scrollView->setGeometry(window.rect());
        canvas = new VeltoMacCanvasView(nullptr, environment);
        scrollView->setCanvas(canvas);
        window.show();
    }
    CanvasServices services;
    QWidget window;
    VeltoMacCanvasView* canvas = nullptr;
};

// Turns the event loop until the clipboard offers `format` and no Markdown.
bool clipboardOffersOnly(std::string_view format) {
    QElapsedTimer timer;
    timer.start();
    while (!P::general().hasFormat(format) || P::general().hasFormat(P::markdownType)) {
        if (timer.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST_F(CanvasClipboardPeerTest, ACopyOffersEveryFlavourToOtherClients) {
    SystemClipboardCanvas shown;
    VeltoMacCanvasView* canvas = shown.canvas;
    testing::EditingDocument document("a **b** c");
    canvas->setMode(VeltoMacCanvasView::Mode::rendered);
    canvas->configure(document.sharedEditPath());
    canvas->moveSelection(EditorSelection(0, 9));
    canvas->copy();
    const auto payload = EditorClipboard::payload("a **b** c", EditorClipboardLimits::standard());
    ASSERT_TRUE(payload);

    const QByteArray targets = xclip({"-t", "TARGETS", "-o"});
    for (const char* format : {"com.tessarwick.velto.markdown", "text/plain", "text/rtf", "text/html"})
        EXPECT_TRUE(targets.split('\n').contains(format)) << format << " in " << targets.toStdString();
    EXPECT_EQ(xclip({"-t", "com.tessarwick.velto.markdown", "-o"}).toStdString(), "a **b** c");
    EXPECT_EQ(xclip({"-t", "text/plain", "-o"}).toStdString(), payload->plainText);
    EXPECT_EQ(xclip({"-t", "text/html", "-o"}).toStdString(), payload->html);
    const QByteArray rtf = xclip({"-t", "text/rtf", "-o"});
    EXPECT_EQ(std::vector<uint8_t>(rtf.begin(), rtf.end()), payload->rtf);

    // HTML that another client offers pastes through the HTML conversion.
    xclip({"-t", "text/html", "-i"}, "<p>x <b>y</b></p>");
    ASSERT_TRUE(clipboardOffersOnly(P::htmlType)) << "the HTML never reached the clipboard";
    canvas->moveSelection(EditorSelection::caret(9));
    canvas->paste();
    EXPECT_EQ(document.text(), "a **b** cx **y**\n\n");

    canvas->copy(); // takes the clipboard back, so the xclip server exits
    QCoreApplication::processEvents();
}

TEST_F(CanvasClipboardPeerTest, AnImageAnotherClientOffersIsWrittenBesideTheDocument) {
    SystemClipboardCanvas shown;
    testing::TemporaryFolder folder;
    const std::string document = folder.write("notes.md", "");
    testing::EditingDocument text("");
    shown.canvas->setMode(VeltoMacCanvasView::Mode::rendered);
    shown.canvas->configure(text.sharedEditPath());
    shown.canvas->setDocumentURL(document);

    QImage fixture(3, 2, QImage::Format_RGB32);
    fixture.fill(Qt::magenta);
    fixture.setPixelColor(2, 1, Qt::cyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    fixture.save(&buffer, "PNG");
    xclip({"-t", "image/png", "-i"}, png);
    ASSERT_TRUE(clipboardOffersOnly("image/png")) << "the image never reached the clipboard";
    shown.canvas->paste();

    EXPECT_EQ(text.text(), "![pasted-image](pasted-image.png)");
    const QImage stored(QString::fromStdString((folder.path() / "pasted-image.png").string()));
    EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), fixture);

    shown.canvas->moveSelection(EditorSelection(0, 1));
    shown.canvas->copy(); // takes the clipboard back, so the xclip server exits
    QCoreApplication::processEvents();
}

} // namespace
} // namespace velto

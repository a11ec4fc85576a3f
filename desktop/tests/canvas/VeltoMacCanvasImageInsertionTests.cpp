/*
 * Puts local images into a canvas by paste, drop and file picker, and checks both halves of the
 * result: the Markdown reference in the text and the copied file beside notes.md. A test opens a
 * canvas through the fixture, hands it bytes, a file URL or a picked path, then reads the text,
 * the folder listing and the last refusal sentence. That refusal is static state of the canvas
 * class, so the fixture clears it around the tests. The image file is created before the text edit
 * is applied, so a failed edit has to take the file away again.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "markdown/tests/source/TemporaryFolder.hpp"

#include <QBuffer>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QPainter>

#include <filesystem>
#include <fstream>

namespace velto {
namespace {

namespace fs = std::filesystem;
using namespace velto::testing;
using Mode = VeltoMacCanvasView::Mode;
using P = VeltoPasteboard;

// PNG is lossless and RGB32 has no transparency, so a pixel read back from the stored file equals
// the fill colour exactly.
std::string pngBytes(QColor colour = Qt::red, QSize size = {2, 2}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return data.toStdString();
}

// Directory iteration has no defined order, so the names are sorted before they are compared with
// a fixed list.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// The caller owns the returned object; the drop test wraps it in a unique_ptr.
QMimeData* urlsOf(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Every removal of a created name fails, so a rollback keeps the file.
struct UnremovableCalls : LocalImageSystemCalls {
    // The comma expression sets errno first and then yields -1, which is how a failing system call
    // reports. The other calls keep their inherited behaviour.
    int unlinkat(int, const char*, int) override { return errno = EPERM, -1; }
};

class CanvasImageInsertionTest : public CanvasTest {
protected:
    void SetUp() override {
        // A refusal left by an earlier test in the same process would otherwise be read as this
        // test's result.
        VeltoMacCanvasView::setLastRefusal(std::nullopt);
        // The document has to exist on disk, and the refusal tests expect it to be the folder's
        // only entry.
        folder.write("notes.md", "");
    }
    void TearDown() override { VeltoMacCanvasView::setLastRefusal(std::nullopt); }

    // A canvas over `text` for the document notes.md in the folder.
    std::unique_ptr<CanvasWindow> opened(std::string_view text = "ab", Mode mode = Mode::rendered) {
        auto view = std::make_unique<CanvasWindow>(services);
        view->open(text, mode);
        // Without a document URL the canvas refuses an image as belonging to an unsaved document,
        // so this is part of opening.
        view->canvas->setDocumentURL(document);
        return view;
    }

    CanvasServices services;
    TemporaryFolder folder;
    // Built from the folder's path, so it must stay declared after the folder: members are
    // initialised in declaration order.
    std::string document = (folder.path() / "notes.md").string();
};

// The pasteboard offers TIFF first, then PNG and text. The PNG must win, since the stored file
// decodes to blue and no plain text reaches the document. The caret ends behind the 33 inserted
// bytes, at 35.
TEST_F(CanvasImageInsertionTest, APastedImageIsWrittenBesideTheDocumentAndReferenced) {
    auto view = opened("ab");
    VeltoMacCanvasView& canvas = *view->canvas;
    canvas.moveSelection(EditorSelection::caret(2));
    // A successful paste must also clear an earlier refusal, so one is planted here.
    VeltoMacCanvasView::setLastRefusal("an older refusal");
    services.pasteboard.set({{"image/tiff", "not read"}, {"image/png", pngBytes(Qt::blue)}, {"text/plain", "text"}});
    canvas.paste();
    EXPECT_EQ(view->document->text(), "ab![pasted-image](pasted-image.png)");
    EXPECT_EQ(canvas.editPath()->selection(), EditorSelection::caret(view->document->text().size()));
    EXPECT_FALSE(VeltoMacCanvasView::lastRefusal());
    const QImage stored(QString::fromStdString((folder.path() / "pasted-image.png").string()));
    EXPECT_EQ(stored.pixelColor(0, 0), QColor(Qt::blue));

    canvas.undo();
    EXPECT_EQ(view->document->text(), "ab");
    EXPECT_TRUE(fs::exists(folder.path() / "pasted-image.png")) << "undo leaves the file";
}

TEST_F(CanvasImageInsertionTest, ThePastedPictureIsDrawnOnceTheCaretLeavesIt) {
    auto view = opened("ab\n\n");
    VeltoMacCanvasView& canvas = *view->canvas;
    canvas.moveSelection(EditorSelection::caret(4));
    services.pasteboard.set({{"image/png", pngBytes(Qt::blue, {40, 30})}});
    canvas.paste();
    ASSERT_EQ(view->document->text(), "ab\n\n![pasted-image](pasted-image.png)");
    // With the caret still in the reference, the canvas may show its source, so the caret goes to
    // the first line before drawing.
    canvas.moveSelection(EditorSelection::caret(0));
    services.settleLaterWork(); // a document window decodes it on a work queue

    QImage drawn(800, 600, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    canvas.draw(painter, QRectF(0, 0, 800, 600));
    // Painting has to finish before the image's pixels are read.
    painter.end();
    int bluePixels = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) bluePixels += drawn.pixelColor(x, y) == QColor(Qt::blue);
    // The picture has 40 x 30 = 1200 pixels, and more than 600 must be pure blue. The margin
    // tolerates blended edges, while text alone would not come near it.
    EXPECT_GT(bluePixels, 40 * 30 / 2) << "the picture is drawn, not its Markdown";
}

// Each case breaks one precondition of an otherwise valid paste. The refusal must appear as last
// refusal, tooltip and announcement alike, and leave text and folder as they were.
TEST_F(CanvasImageInsertionTest, RefusesInTheSharedStepsOrder) {
    struct Case {
        const char* what;
        std::function<void(CanvasWindow&)> arrange;
        std::string sentence;
    };
    // In "Some **bold** text" offset 6 lies between the two opening asterisks, which is why the
    // last case counts as inside hidden markup.
    const std::vector<Case> cases = {
        {"view mode", [](CanvasWindow& view) { view.canvas->setMode(Mode::view); },
         "Switch to Edit before adding a local image."},
        {"untitled", [](CanvasWindow& view) { view.canvas->setDocumentURL(std::nullopt); },
         "Save the Markdown document before adding a local image."},
        {"read-only", [this](CanvasWindow&) { services.readOnly = true; },
         "This Markdown document is read-only; no image was added."},
        {"no edit path", [](CanvasWindow& view) { view.canvas->configure(nullptr); },
         "The document edit path is unavailable; no image was added."},
        {"inside hidden markup", [](CanvasWindow& view) { view.canvas->moveSelection(EditorSelection::caret(6)); },
         "The insertion point is inside concealed Markdown; no image was added."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The services outlive the loop's windows, so the flag set by the read-only case must be
        // reset.
        services.readOnly = false;
        auto view = opened("Some **bold** text\n");
        c.arrange(*view);
        const std::string before = view->document->text();
        services.pasteboard.set({{"image/png", pngBytes()}});
        view->canvas->paste();
        EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), c.sentence);
        EXPECT_EQ(view->canvas->toolTip().toStdString(), c.sentence);
        EXPECT_EQ(services.announcements.back(), c.sentence);
        EXPECT_EQ(view->document->text(), before);
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"notes.md"});
    }
}

// The result has three states: no value means the pasteboard holds no image data and another kind
// of paste may handle it, while false means an image was offered but refused. A file URL ending in
// .png belongs to the first kind.
TEST_F(CanvasImageInsertionTest, OnlyImageDataIsAnImagePaste) {
    auto view = opened("");
    VeltoMacCanvasView& canvas = *view->canvas;
    services.pasteboard.set({{"text/uri-list", "file:///tmp/a.png\r\n"}, {"text/plain", "file:///tmp/a.png"}});
    EXPECT_EQ(canvas.pasteImage(services.pasteboard), std::nullopt);
    services.pasteboard.set({{"image/png", ""}});
    EXPECT_EQ(canvas.pasteImage(services.pasteboard), std::optional(false));
    EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), "The clipboard advertises an image but did not provide its bytes.");
    services.pasteboard.set({{"image/png", "not an image"}});
    EXPECT_EQ(canvas.pasteImage(services.pasteboard), std::optional(false));
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"notes.md"});
}

TEST_F(CanvasImageInsertionTest, DropsTakeExactlyOneLocalFileAtTheDropPoint) {
    TemporaryFolder elsewhere;
    const std::string picture = elsewhere.write("My Photo.png", pngBytes());
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString(picture));
    auto view = opened("first\n\nsecond line\n");
    VeltoMacCanvasView& canvas = *view->canvas;

    // The same file twice still counts as two files.
    const std::unique_ptr<QMimeData> two(urlsOf({file, file}));
    const std::unique_ptr<QMimeData> remote(urlsOf({QUrl("https://example.com/a.png")}));
    const std::unique_ptr<QMimeData> one(urlsOf({file}));
    EXPECT_FALSE(canvas.canAcceptImageDrop(*two));
    EXPECT_FALSE(canvas.canAcceptImageDrop(*remote));
    EXPECT_TRUE(canvas.canAcceptImageDrop(*one));
    EXPECT_FALSE(canvas.performDragOperation(*two, QPointF(1, 1)));
    EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), "Drop exactly one local image file at a time.");

    // The caret moves to the start of the second paragraph first.
    canvas.moveSelection(EditorSelection::caret(5));
    // Offset 7 is the "s" of "second", after "first" and two line feeds. Dropping two units below
    // that line's top hits the line, although the caret was left at 5.
    const double secondTop = view->lineTopInViewport(7).value();
    ASSERT_TRUE(canvas.performDragOperation(*one, QPointF(1, secondTop + 2)));
    // The space is percent-encoded in the link target only; the alternative text and the file name
    // keep it.
    EXPECT_EQ(view->document->text(), "first\n\n![My Photo](My%20Photo.png)second line\n");
    EXPECT_TRUE(fs::exists(folder.path() / "My Photo.png"));

    canvas.setMode(Mode::view);
    EXPECT_FALSE(canvas.canAcceptImageDrop(*one));
}

TEST_F(CanvasImageInsertionTest, ARefusedEditTakesTheNewFileAwayAgain) {
    VeltoPieceTableLimits small;
    // The text is 2 bytes and the reference would add 33, so the edit exceeds the limit of 8 after
    // the file has been created.
    small.maximumDocumentBytes = 8;
    auto view = std::make_unique<CanvasWindow>(services);
    view->document = std::make_unique<EditingDocument>("ab", small);
    view->canvas->setMode(Mode::rendered);
    // The canvas still points at the window's first document, so it must be given the edit path of
    // the replacement.
    view->canvas->configure(view->document->sharedEditPath());
    view->canvas->setDocumentURL(document);
    VeltoMacCanvasView& canvas = *view->canvas;

    services.pasteboard.set({{"image/png", pngBytes()}});
    canvas.paste();
    EXPECT_TRUE(VeltoMacCanvasView::lastRefusal()->starts_with("That edit could not be applied (documentLimit"));
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"notes.md"});

    // Now the rollback cannot delete the file, and the refusal has to name the path that stays.
    // The plain name also shows that the first attempt left nothing behind, since a taken name
    // gets a number, as chart-2.png does below.
    canvas.localImageServices.calls = std::make_shared<UnremovableCalls>();
    canvas.paste();
    const std::string kept = (folder.path() / "pasted-image.png").string();
    EXPECT_EQ(VeltoMacCanvasView::lastRefusal(),
              "The Markdown edit failed. Velto did not delete the retained asset at " + kept + ".");
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(view->document->text(), "ab");
}

TEST_F(CanvasImageInsertionTest, InsertImageAsksThePickerOrOpensTheDialog) {
    TemporaryFolder elsewhere;
    const std::string picture = elsewhere.write("chart.png", pngBytes());
    auto view = opened("");
    VeltoMacCanvasView& canvas = *view->canvas;

    // An empty answer stands for a cancelled picker, and nothing is inserted.
    canvas.imagePickerURLForTesting = [] { return std::optional<std::string>(); };
    EXPECT_FALSE(canvas.chooseLocalImage());
    canvas.imagePickerURLForTesting = [&] { return std::optional(picture); };
    EXPECT_TRUE(canvas.performOrChooseImage(EditorCommand::image));
    EXPECT_EQ(view->document->text(), "![chart](chart.png)");
    // The menu command goes through the same chooser, so both calls are counted.
    EXPECT_EQ(canvas.chooseLocalImageCallsForTesting, 2);

    // Without the test hook a real dialog opens. The call returns while it is still showing, so
    // the dialog can be looked up and inspected here.
    canvas.imagePickerURLForTesting = nullptr;
    ASSERT_TRUE(canvas.chooseLocalImage()) << "a shown window's dialog answers at once";
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* each = qobject_cast<QFileDialog*>(widget); each && each->isVisible()) dialog = each;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Insert Image");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Insert");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontResolveSymlinks));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    const auto* message = dialog->findChild<QLabel*>("insertImageMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Choose an image to copy beside this Markdown document.");
    EXPECT_TRUE(dialog->nameFilters().front().contains("*.png"));

    // Moved after the dialog opened: the reference goes where the caret is when the file is
    // chosen. As chart.png already exists, the second copy becomes chart-2.png.
    canvas.moveSelection(EditorSelection::caret(0));
    emit dialog->fileSelected(QString::fromStdString(picture));
    dialog->close();
    EXPECT_EQ(view->document->text(), "![chart](chart-2.png)![chart](chart.png)");
}

} // namespace
} // namespace velto

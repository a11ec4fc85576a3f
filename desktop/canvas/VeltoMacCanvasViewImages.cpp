/*
 * Brings images into the Markdown document and lays out again the blocks whose images or renders
 * arrive late. Paste, drop and the file dialog all end in authorLocalImage, which tests the
 * document first, has a callback place the file, and then inserts a reference at the selection;
 * when a later step fails it tries to take the file back. The tests come first so that a refusal
 * there leaves no file behind. The two arrival methods share the layout reuse store: they forget
 * stale ranges, lay out the covered band and restore the store's switch.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include "desktop/canvas/VeltoPasteboard.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "editor/images/EditorLocalImageAuthoring.hpp"
#include "editor/layout/EditorLayoutReuse.hpp"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <unistd.h>

namespace velto {

namespace {

using Placement = VeltoMacLocalImageAuthoring::Placement;

// The open dialog of Insert Image, its message placed above the file list.
QFileDialog* makeImageDialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Insert Image"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The message below is put into the dialog's Qt layout, which a native dialog would not show.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // A chosen symbolic link keeps its own path instead of being replaced by its target's.
    dialog->setOption(QFileDialog::DontResolveSymlinks);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Insert"));
    QStringList patterns;
    // The globs of all image types go into one filter of the form "Images (*.png *.gif)". Types
    // can share a glob, so duplicates are removed before joining.
    for (const QMimeType& type : QMimeDatabase().allMimeTypes())
        if (type.name().startsWith(QLatin1String("image/"))) patterns += type.globPatterns();
    patterns.removeDuplicates();
    dialog->setNameFilter(QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));

    auto* message = new QLabel(QStringLiteral("Choose an image to copy beside this Markdown document."), dialog);
    message->setObjectName(QStringLiteral("insertImageMessage"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // Every item moves down one row; the message takes the top row.
        struct Placed {
            QLayoutItem* item;
            int row, column, rowSpan, columnSpan;
        };
        std::vector<Placed> placed;
        // The layout is emptied completely before anything is put back. takeAt(0) shifts the
        // remaining items, so index 0 is the next one each time, and an item added back inside
        // this loop would be taken again. The position must be read before takeAt, which drops it
        // from the grid.
        while (grid->count() > 0) {
            Placed entry{};
            grid->getItemPosition(0, &entry.row, &entry.column, &entry.rowSpan, &entry.columnSpan);
            entry.item = grid->takeAt(0);
            placed.push_back(entry);
        }
        for (const Placed& entry : placed)
            grid->addItem(entry.item, entry.row + 1, entry.column, entry.rowSpan, entry.columnSpan);
        grid->addWidget(message, 0, 0, 1, std::max(1, grid->columnCount()));
    } else if (dialog->layout()) {
        dialog->layout()->addWidget(message);
    }
    return dialog;
}

} // namespace

void VeltoMacCanvasView::imageDidArrive(const std::string& destination) {
    // Runs even if no range shows the destination, because a retired render alone is reason enough
    // for a new layout.
    const bool retired = VeltoMacRichBlocks::standard()->retireRenders(destination);
    bool shown = false;
    for (const auto& image : runTable_.imageRanges()) {
        if (image.destination != destination) continue;
        shown = true;
        layoutReuse_->forget(image.range);
    }
    if (!(shown || retired) || !coveredRange_ || !layoutResult_) return;
    // The blocks that show the image are laid out again; the others keep
    // their lines, unless a layout since the last edit emptied the store.
    const bool reusing = layoutReuse_->enabled;
    // If renders were retired but no range was found, there is nothing specific to forget, so
    // reuse is off for this one layout and the whole band is made anew.
    layoutReuse_->enabled = shown;
    layoutBand(*coveredRange_, visibleTopAnchor());
    layoutReuse_->enabled = reusing;
}

// Counterpart of imageDidArrive for math and fenced code blocks: it forgets just the blocks whose
// detected kind is among those that arrived, and leaves the layout alone when there are none.
void VeltoMacCanvasView::rendersDidArrive(std::span<const VeltoMacRichBlocks::Kind> kinds) {
    if (!editPath_ || mode_ == Mode::sourceCode || !coveredRange_ || !layoutResult_) return;
    const VeltoMacRichBlocks& rich = measurer().richBlocks();
    const MarkdownSource& source = *editPath_->source();
    bool shown = false;
    for (const SyntaxSpan& span : spans_) {
        const MarkdownKindCategory category = span.kind.category();
        if (span.role || (category != MarkdownKindCategory::mathBlock && category != MarkdownKindCategory::fencedCodeBlock))
            continue;
        const auto kind = rich.detectKind(span, spans_, source, documentURL());
        if (!kind || std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) continue;
        shown = true;
        layoutReuse_->forget(span.range);
    }
    if (!shown) return;
    const bool reusing = layoutReuse_->enabled;
    // Reuse is switched on for this pass whatever its setting was, since the affected ranges have
    // been forgotten above; the old setting returns afterwards.
    layoutReuse_->enabled = true;
    layoutBand(*coveredRange_, visibleTopAnchor());
    layoutReuse_->enabled = reusing;
}

// access also fails for a path that does not exist, so a missing document counts as not writable.
bool CanvasEnvironment::pathIsWritable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

// The order is the order of preference: pasteImage takes the first type the pasteboard has, so PNG
// wins over JPEG when both are offered.
const std::vector<std::string>& VeltoMacCanvasView::imagePasteboardTypes() {
    static const std::vector<std::string> types{"image/png",  "image/tiff", "image/jpeg", "image/gif",
                                                "image/heic", "image/heif", "image/webp", "image/svg+xml"};
    return types;
}

// Has three outcomes: nullopt when the pasteboard holds no listed image type, false when an image
// was refused, and true when it was inserted. A caller must keep nullopt and false apart.
std::optional<bool> VeltoMacCanvasView::pasteImage(VeltoPasteboard& pasteboard) {
    ++pasteImageCallsForTesting;
    const auto& types = imagePasteboardTypes();
    const auto type = std::ranges::find_if(types, [&](const std::string& each) { return pasteboard.hasFormat(each); });
    if (type == types.end()) return std::nullopt;
    const auto bytes = pasteboard.data(*type);
    if (!bytes || bytes->empty()) {
        announceRefusal("The clipboard advertises an image but did not provide its bytes.");
        return false;
    }
    return authorLocalImageFromPastedData(*bytes);
}

bool VeltoMacCanvasView::authorLocalImageFromPastedData(std::span<const uint8_t> data) {
    return authorLocalImage([&](const std::string& documentPath) {
        return VeltoMacLocalImageAuthoring::placePastedImage(data, documentPath, localImageServices);
    });
}

bool VeltoMacCanvasView::authorLocalImageFromDroppedFile(const std::string& path) {
    return authorLocalImage([&](const std::string& documentPath) {
        return VeltoMacLocalImageAuthoring::placeDroppedImage(path, documentPath, localImageServices);
    });
}

// Returns true only after the reference has been inserted. Each refusal is announced and gives
// false.
bool VeltoMacCanvasView::authorLocalImage(const LocalImagePlacing& placing) {
    const auto refuse = [this](const std::string& sentence) {
        announceRefusal(sentence);
        return false;
    };
    if (!acceptsEditing()) return refuse("Switch to Edit before adding a local image.");
    if (!documentURL()) return refuse("Save the Markdown document before adding a local image.");
    // The environment may supply its own test; without one the file system is asked.
    const auto& isWritable = environment_.isWritable ? environment_.isWritable : CanvasEnvironment::pathIsWritable;
    if (!isWritable(*documentURL())) return refuse("This Markdown document is read-only; no image was added.");
    if (!editPath_) return refuse("The document edit path is unavailable; no image was added.");
    if (mode_ == Mode::rendered && caretIsInsideConcealedMarkdown(editPath_->selection()))
        return refuse("The insertion point is inside concealed Markdown; no image was added.");

    // From here on a file may exist, so each failure below must deal with it.
    const auto placement = placing(*documentURL());
    if (!placement) return refuse(placement.error().errorDescription());
    const auto plan = EditorLocalImageAuthoring::insertionPlan(placement->reference, editPath_->selection(),
                                                               *editPath_->source());
    if (!plan) {
        // When rollback reports failure the message names the file's path, so the user can find
        // what was kept.
        if (VeltoMacLocalImageAuthoring::rollback(*placement, localImageServices))
            return refuse("Velto could not plan the image reference, so the new asset was removed.");
        return refuse("Velto could not plan the image reference. The retained asset is at " + placement->filePath +
                      ".");
    }
    if (!applyEditPlan(*plan)) {
        // The edit path's own refusal stays unless the file had to be kept.
        if (!VeltoMacLocalImageAuthoring::rollback(*placement, localImageServices))
            announceRefusal("The Markdown edit failed. Velto did not delete the retained asset at " +
                            placement->filePath + ".");
        return false;
    }
    // Clears an earlier refusal, which would otherwise outlast this success.
    setLastRefusal(std::nullopt);
    return true;
}

bool VeltoMacCanvasView::chooseLocalImage() {
    ++chooseLocalImageCallsForTesting;
    if (imagePickerURLForTesting) {
        const auto path = imagePickerURLForTesting();
        return path && authorLocalImageFromDroppedFile(*path);
    }
    QFileDialog* dialog = makeImageDialog(isVisible() ? window() : this);
    if (isVisible()) {
        dialog->setWindowModality(Qt::WindowModal);
        QPointer<VeltoMacCanvasView> canvas(this);
        connect(dialog, &QFileDialog::fileSelected, this, [canvas](const QString& file) {
            if (canvas && !file.isEmpty()) canvas->authorLocalImageFromDroppedFile(file.toStdString());
        });
        dialog->open();
        // True here means that the dialog was opened. The image is placed later, from
        // fileSelected, and a refusal then is only announced.
        return true;
    }
    const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    const std::string file = chosen ? dialog->selectedFiles().front().toStdString() : std::string();
    return chosen && authorLocalImageFromDroppedFile(file);
}

// Accepts exactly one local file with an absolute path: "/tmp/a.png" passes, while two URLs, a web
// address or "/tmp/pictures/" give nullopt.
std::optional<std::string> VeltoMacCanvasView::droppedFileURL(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const std::string path = urls.front().toLocalFile().toStdString();
    if (path.empty() || path.front() != '/' || path.back() == '/') return std::nullopt;
    return path;
}

// Answers while the drag is still moving, so it announces nothing. The kind of file is not looked
// at here.
bool VeltoMacCanvasView::canAcceptImageDrop(const QMimeData& data) const {
    if (!acceptsEditing() || !documentURL()) return false;
    const auto& isWritable = environment_.isWritable ? environment_.isWritable : CanvasEnvironment::pathIsWritable;
    return isWritable(*documentURL()) && droppedFileURL(data).has_value();
}

bool VeltoMacCanvasView::performDragOperation(const QMimeData& data, QPointF widgetPosition) {
    const auto path = droppedFileURL(data);
    if (!path) {
        announceRefusal("Drop exactly one local image file at a time.");
        return false;
    }
    if (editPath_) {
        // The caret moves to the drop point first, because the insertion plan is made from the
        // selection. Adding the clip origin turns a widget position into a canvas one: y 40 with
        // an origin of 1000 becomes 1040. Without a hit the image goes to the present selection.
        if (const auto hit = offset(QPointF(widgetPosition.x(), widgetPosition.y() + clipOriginY()))) {
            moveSelection(EditorSelection::caret(*hit));
            refreshFormatBar();
            restartCaretBlink();
            update();
        }
    }
    return authorLocalImageFromDroppedFile(*path);
}

// Qt sends move and drop events only to a widget that accepted the enter event, so both apply the
// same test.
void VeltoMacCanvasView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void VeltoMacCanvasView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() && canAcceptImageDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void VeltoMacCanvasView::dropEvent(QDropEvent* event) {
    if (!event->mimeData() || !prepareForDragOperation(*event->mimeData())) {
        event->ignore();
        return;
    }
    // Forcing a copy keeps the drag's source from treating the drop as a move and removing its
    // file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    performDragOperation(*event->mimeData(), event->position());
}

} // namespace velto

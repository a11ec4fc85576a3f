/*
 * Answers Qt's accessibility queries for a canvas by translating between two kinds of offset: Qt
 * counts characters of a QString, the canvas counts bytes of its source. Each text query goes
 * through offsetMap(), whose text is also what text() and characterCount() report, so offsets and
 * text agree. Changes to the selection all end in selectBytes(), which hands the canvas a byte
 * range.
 */
#include "desktop/canvas/VeltoMacCanvasAccessible.hpp"

#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>

namespace velto {

namespace {

QAccessibleInterface* canvasFactory(const QString&, QObject* object) {
    if (auto* canvas = dynamic_cast<VeltoMacCanvasView*>(object)) return new VeltoMacCanvasAccessible(canvas);
    // Null tells Qt that this factory does not serve the object.
    return nullptr;
}

} // namespace

VeltoMacCanvasAccessible::VeltoMacCanvasAccessible(VeltoMacCanvasView* canvas)
    : QAccessibleWidget(canvas, QAccessible::EditableText) {}

const VeltoMacCanvasView* VeltoMacCanvasAccessible::canvas() const {
    return static_cast<const VeltoMacCanvasView*>(widget());
}

QString VeltoMacCanvasAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name: return QString::fromStdString(canvas()->accessibilityLabel());
    case QAccessible::Description:
        // The length is passed along, so the text needs no terminating zero.
        return QString::fromUtf8(VeltoMacCanvasView::accessibilityRoleDescription().data(),
                                 static_cast<qsizetype>(VeltoMacCanvasView::accessibilityRoleDescription().size()));
    case QAccessible::Value: return QString::fromStdString(canvas()->accessibilityValue());
    default: return QAccessibleWidget::text(kind);
    }
}

QAccessible::State VeltoMacCanvasAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.editable = canvas()->acceptsEditing();
    state.readOnly = !canvas()->acceptsEditing();
    return state;
}

void* VeltoMacCanvasAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast comes before the conversion to void*, because the text interface is a base with its
    // own address inside this object.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

VeltoMacCanvasView* VeltoMacCanvasAccessible::canvas() { return static_cast<VeltoMacCanvasView*>(widget()); }

const VeltoMacAccessibilityOffsetMap& VeltoMacCanvasAccessible::offsetMap() const {
    // The map is rebuilt when the layout count or the edit path object differs from the last
    // build. The reference returned is to the cached map, so a later call may change what it
    // shows.
    const std::pair<int64_t, const void*> key{canvas()->layoutCount(), canvas()->editPath().get()};
    if (mapKey_ != key) {
        map_ = VeltoMacAccessibilityOffsetMap::forBand(*canvas());
        mapKey_ = key;
    }
    return map_;
}

void VeltoMacCanvasAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // There is at most one selection, index 0; any other index leaves both offsets at 0.
    if (selectionIndex != 0 || selectionCount() == 0) return;
    const auto range = canvas()->editPath()->selection().range();
    *startOffset = static_cast<int>(offsetMap().characterOffset(range.lowerBound));
    *endOffset = static_cast<int>(offsetMap().characterOffset(range.upperBound));
}

int VeltoMacCanvasAccessible::selectionCount() const {
    const auto& path = canvas()->editPath();
    // A bare caret counts as no selection, and so does a canvas without an edit path.
    return path && !path->selection().isCaret() ? 1 : 0;
}

void VeltoMacCanvasAccessible::selectBytes(int startOffset, int endOffset) {
    const auto& map = offsetMap();
    // Both ends are converted before the canvas is touched, as a new layout would replace the map.
    // The ends may come in either order; bytes 10 and 14 become location 10 and length 4.
    const uint64_t lower = map.byteOffset(std::min(startOffset, endOffset));
    const uint64_t upper = map.byteOffset(std::max(startOffset, endOffset));
    canvas()->setAccessibilitySelectedTextRange(
        {static_cast<int64_t>(lower), static_cast<int64_t>(upper - lower)});
}

// The canvas holds a single selection, so adding one replaces it.
void VeltoMacCanvasAccessible::addSelection(int startOffset, int endOffset) { selectBytes(startOffset, endOffset); }

void VeltoMacCanvasAccessible::removeSelection(int selectionIndex) {
    // Collapses the selection to a caret at its focus, the end that cursorPosition() reports.
    if (selectionIndex == 0) setCursorPosition(cursorPosition());
}

void VeltoMacCanvasAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) selectBytes(startOffset, endOffset);
}

int VeltoMacCanvasAccessible::cursorPosition() const {
    const auto& path = canvas()->editPath();
    if (!path) return 0;
    return static_cast<int>(offsetMap().characterOffset(path->selection().focus));
}

void VeltoMacCanvasAccessible::setCursorPosition(int position) { selectBytes(position, position); }

QString VeltoMacCanvasAccessible::text(int startOffset, int endOffset) const {
    const QString& text = offsetMap().text();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, text.size());
    // A negative end means the end of the text. The lower bound is start, so the length cannot be
    // negative: with 10 characters, 8 to 20 gives the last two and 12 to 15 gives none.
    const qsizetype end = std::clamp<qsizetype>(endOffset < 0 ? text.size() : endOffset, start, text.size());
    return text.mid(start, end - start);
}

int VeltoMacCanvasAccessible::characterCount() const { return static_cast<int>(offsetMap().text().size()); }

QRect VeltoMacCanvasAccessible::characterRect(int offset) const {
    const auto byte = offsetMap().byteOffset(offset);
    // An empty range at the character's byte, widened outwards to whole pixels.
    return canvas()->accessibilityFrame({static_cast<int64_t>(byte), 0}).toAlignedRect();
}

int VeltoMacCanvasAccessible::offsetAtPoint(const QPoint& point) const {
    const auto range = canvas()->accessibilityRange(QPointF(point));
    // Only the start of the range found at the point is used.
    return static_cast<int>(offsetMap().characterOffset(static_cast<uint64_t>(range.location)));
}

void VeltoMacCanvasAccessible::scrollToSubstring(int, int) {}

QString VeltoMacCanvasAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

void VeltoMacCanvasAccessible::installFactory() { QAccessible::installFactory(canvasFactory); }

} // namespace velto

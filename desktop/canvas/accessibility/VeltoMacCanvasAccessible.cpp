/*
 * Presents the canvas through Qt's accessible text interface, in character offsets of the text
 * held by the offset map. A query turns an incoming offset into a source byte, asks the canvas,
 * and turns bytes in the answer back into offsets; the selection setters take the same route and
 * end in selectBytes. They share one cached map, which offsetMap() replaces when the layout count
 * or the edit path changes. Children are separate: the canvas's element roots take the low indexes
 * and its filtered child widgets follow.
 */
#include "desktop/canvas/accessibility/VeltoMacCanvasAccessible.hpp"

#include "desktop/canvas/accessibility/VeltoMacAccessibilityElement.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>

namespace velto {

namespace {

// Returning null for anything but a canvas lets Qt go on to its other factories. Qt's
// accessibility cache takes over the new interface and deletes it with the canvas.
QAccessibleInterface* canvasFactory(const QString&, QObject* object) {
    if (auto* canvas = dynamic_cast<VeltoMacCanvasView*>(object)) return new VeltoMacCanvasAccessible(canvas);
    return nullptr;
}

} // namespace

VeltoMacCanvasAccessible::VeltoMacCanvasAccessible(VeltoMacCanvasView* canvas)
    : QAccessibleWidget(canvas, QAccessible::EditableText) {}

// The constructor takes nothing but a canvas, so the widget can be cast back without a check.
const VeltoMacCanvasView* VeltoMacCanvasAccessible::canvas() const {
    return static_cast<const VeltoMacCanvasView*>(widget());
}

QString VeltoMacCanvasAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name: return QString::fromStdString(canvas()->accessibilityLabel());
    case QAccessible::Description:
        return QString::fromUtf8(VeltoMacCanvasView::accessibilityRoleDescription().data(),
                                 static_cast<qsizetype>(VeltoMacCanvasView::accessibilityRoleDescription().size()));
    case QAccessible::Value: return QString::fromStdString(canvas()->accessibilityValue());
    default: return QAccessibleWidget::text(kind);
    }
}

QAccessible::State VeltoMacCanvasAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    // editable and readOnly come from the same answer, so a client sees exactly one of them set.
    state.editable = canvas()->acceptsEditing();
    state.readOnly = !canvas()->acceptsEditing();
    return state;
}

void* VeltoMacCanvasAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast has to name the text base: with two base classes its address can differ from this,
    // and void* loses the type needed to adjust it.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

VeltoMacCanvasView* VeltoMacCanvasAccessible::canvas() { return static_cast<VeltoMacCanvasView*>(widget()); }

const VeltoMacAccessibilityOffsetMap& VeltoMacCanvasAccessible::offsetMap() const {
    // The edit path's address is part of the key, so a path at another address gets a new map even
    // if the layout count is unchanged. mapKey_ starts empty and equals no key, which makes the
    // first call build. The map is replaced in place, so a reference from an earlier call then
    // shows the new contents.
    const std::pair<int64_t, const void*> key{canvas()->layoutCount(), canvas()->editPath().get()};
    if (mapKey_ != key) {
        map_ = VeltoMacAccessibilityOffsetMap::forBand(*canvas());
        mapKey_ = key;
    }
    return map_;
}

void VeltoMacCanvasAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // The outputs are already zero, so a rejected index or a bare caret reports 0 to 0. A nonzero
    // count also proves there is an edit path, which the next line relies on.
    if (selectionIndex != 0 || selectionCount() == 0) return;
    const auto range = canvas()->editPath()->selection().range();
    *startOffset = static_cast<int>(offsetMap().characterOffset(range.lowerBound));
    *endOffset = static_cast<int>(offsetMap().characterOffset(range.upperBound));
}

int VeltoMacCanvasAccessible::selectionCount() const {
    const auto& path = canvas()->editPath();
    return path && !path->selection().isCaret() ? 1 : 0;
}

void VeltoMacCanvasAccessible::selectBytes(int startOffset, int endOffset) {
    const auto& map = offsetMap();
    // Clients may pass the ends in either order: 9 and 4 select from 4 to 9. Ordering them first
    // also keeps the unsigned upper - lower from wrapping.
    const uint64_t lower = map.byteOffset(std::min(startOffset, endOffset));
    const uint64_t upper = map.byteOffset(std::max(startOffset, endOffset));
    canvas()->setAccessibilitySelectedTextRange(
        {static_cast<int64_t>(lower), static_cast<int64_t>(upper - lower)});
}

void VeltoMacCanvasAccessible::addSelection(int startOffset, int endOffset) { selectBytes(startOffset, endOffset); }

void VeltoMacCanvasAccessible::removeSelection(int selectionIndex) {
    // Removing the selection collapses it to a caret at its focus; the text itself is untouched.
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

// Equal ends give a zero-length range, which the canvas treats as a caret.
void VeltoMacCanvasAccessible::setCursorPosition(int position) { selectBytes(position, position); }

QString VeltoMacCanvasAccessible::text(int startOffset, int endOffset) const {
    const QString& text = offsetMap().text();
    // start is clamped first because it is the lower limit for end. With ten characters, (3, -1)
    // reads from 3 to the end, while (4, 2) has its end raised to 4 and gives an empty string.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(endOffset < 0 ? text.size() : endOffset, start, text.size());
    return text.mid(start, end - start);
}

int VeltoMacCanvasAccessible::characterCount() const { return static_cast<int>(offsetMap().text().size()); }

QRect VeltoMacCanvasAccessible::characterRect(int offset) const {
    const auto byte = offsetMap().byteOffset(offset);
    // The canvas answers a zero-length range with the frame of the display line chosen for that
    // byte, so offsets on one line share a rectangle. The rounding goes outward to whole pixels.
    return canvas()->accessibilityFrame({static_cast<int64_t>(byte), 0}).toAlignedRect();
}

int VeltoMacCanvasAccessible::offsetAtPoint(const QPoint& point) const {
    // The point is in screen coordinates and the canvas maps it itself; the byte comes back in
    // location, with a length of zero.
    const auto range = canvas()->accessibilityRange(QPointF(point));
    return static_cast<int>(offsetMap().characterOffset(static_cast<uint64_t>(range.location)));
}

void VeltoMacCanvasAccessible::scrollToSubstring(int startIndex, int endIndex) {
    const auto& map = offsetMap();
    // The ends are ordered as in selectBytes, but the canvas takes a lower and an upper byte here,
    // not a location and a length.
    const uint64_t lower = map.byteOffset(std::min(startIndex, endIndex));
    const uint64_t upper = map.byteOffset(std::max(startIndex, endIndex));
    canvas()->revealSourceRange({lower, upper});
}

QString VeltoMacCanvasAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    // Without a run the reported span stays empty at offset and no attributes are given.
    const auto found = offsetMap().run(offset);
    if (!found) return {};
    *startOffset = static_cast<int>(found->start);
    *endOffset = static_cast<int>(found->end);
    // Element-valued attributes (link, attachment) have no text form and are left out.
    const auto attributes =
        static_cast<VeltoMacCanvasView*>(widget())->accessibilityTextAttributes(found->run, nullptr);
    // Builds the name:value list, separated by semicolons, that Qt's text interface uses for
    // attributes. Family and size are given for each run; the others appear only when they apply.
    QString css = QStringLiteral("font-family:\"%1\";font-size:%2pt;")
                      .arg(QString::fromStdString(attributes.fontFamily))
                      .arg(attributes.fontSize);
    if (attributes.bold) css += QStringLiteral("font-weight:bold;");
    if (attributes.italic) css += QStringLiteral("font-style:italic;");
    if (attributes.underline) css += QStringLiteral("text-underline-style:solid;");
    if (attributes.strikethrough) css += QStringLiteral("text-line-through-type:single;");
    if (attributes.superscript != 0)
        css += attributes.superscript > 0 ? QStringLiteral("text-position:super;") : QStringLiteral("text-position:sub;");
    return css;
}

QString VeltoMacCanvasAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                               int* startOffset, int* endOffset) const {
    // Qt's own search works on what text() and characterCount() return, so the other boundaries
    // follow the band without extra work.
    if (boundaryType != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    const auto& map = offsetMap();
    const auto byte = static_cast<int64_t>(map.byteOffset(offset));
    const auto line = canvas()->accessibilityRange(canvas()->accessibilityLine(byte));
    const auto lower = static_cast<uint64_t>(line.location);
    *startOffset = static_cast<int>(map.characterOffset(lower));
    *endOffset = static_cast<int>(map.characterOffset(lower + static_cast<uint64_t>(line.length)));
    return text(*startOffset, *endOffset);
}

const std::vector<VeltoMacAccessibilityElement*>& VeltoMacCanvasAccessible::roots() const {
    return static_cast<VeltoMacCanvasView*>(widget())->accessibilityChildren();
}

std::vector<QAccessibleInterface*> VeltoMacCanvasAccessible::widgetChildren() const {
    std::vector<QAccessibleInterface*> children;
    // The base class is named explicitly because the override of childCount() calls this method; a
    // plain call would recurse without end.
    for (int index = 0, count = QAccessibleWidget::childCount(); index < count; ++index) {
        QAccessibleInterface* child = QAccessibleWidget::child(index);
        // Leaving the wash out here keeps childCount, child and indexOfChild on the same
        // numbering.
        if (child != nullptr && !VeltoMacCanvasView::isLiveEditWash(child->object())) children.push_back(child);
    }
    return children;
}

int VeltoMacCanvasAccessible::childCount() const {
    return static_cast<int>(roots().size() + widgetChildren().size());
}

QAccessibleInterface* VeltoMacCanvasAccessible::child(int index) const {
    const auto& elements = roots();
    if (index < 0) return nullptr;
    if (static_cast<std::size_t>(index) < elements.size()) return elements[static_cast<std::size_t>(index)];
    const auto widgets = widgetChildren();
    // Indexes past the roots run on into the widgets: with three roots, index 4 is widget 1. The
    // subtraction cannot wrap, since smaller indexes have returned above.
    const std::size_t widget = static_cast<std::size_t>(index) - elements.size();
    return widget < widgets.size() ? widgets[widget] : nullptr;
}

int VeltoMacCanvasAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto& elements = roots();
    // The inverse of child(): roots are matched by address and keep their position, widgets are
    // shifted by the number of roots, and -1 means the interface is in neither list.
    const auto found = std::find(elements.begin(), elements.end(), child);
    if (found != elements.end()) return static_cast<int>(found - elements.begin());
    const auto widgets = widgetChildren();
    const auto widget = std::find(widgets.begin(), widgets.end(), child);
    return widget == widgets.end() ? -1 : static_cast<int>(elements.size() + (widget - widgets.begin()));
}

QAccessibleInterface* VeltoMacCanvasAccessible::childAt(int x, int y) const {
    // The roots are searched here only after the base class finds nothing at the point.
    // Coordinates are those of the screen, and the first root whose rectangle holds the point
    // wins.
    if (QAccessibleInterface* widget = QAccessibleWidget::childAt(x, y)) return widget;
    for (VeltoMacAccessibilityElement* element : roots())
        if (element->rect().contains(x, y)) return element;
    return nullptr;
}

// Has to run before a canvas is first queried, since Qt keeps the interface it first made for an
// object.
void VeltoMacCanvasAccessible::installFactory() { QAccessible::installFactory(canvasFactory); }

} // namespace velto

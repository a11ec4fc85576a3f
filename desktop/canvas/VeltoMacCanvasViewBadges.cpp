/*
 * Builds, draws and hit-tests the badges beside list items: numbers, bullets and task checkboxes.
 * Layout markers become ListBadge values once per layout, and drawing, clicks and the cursor all
 * derive a checkbox's place from taskCheckboxRect, so what is seen and what reacts stay together.
 * Badge positions are fixed-point and relative to the layout, so the top margin is added wherever
 * they meet view points. Shaped text is cached by its string for one font and colour.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

// List badges and task checkboxes.

namespace {

// Layout units are 1/65536 of a point, so 98304 units are 1.5 points.
double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

constexpr std::string_view bullets[3] = {"\u2022", "\u25E6", "\u25AA"};
constexpr std::size_t maximumBadgeLines = 512;

} // namespace

// Keeps the markers' order and their fixed-point positions; conversion to points waits until a
// badge is drawn or tested.
std::vector<VeltoMacCanvasView::ListBadge> VeltoMacCanvasView::makeListBadges(
    std::span<const EditorListMarker> markers) {
    std::vector<ListBadge> badges;
    badges.reserve(markers.size());
    for (const EditorListMarker& marker : markers) {
        ListBadgeKind kind;
        switch (marker.kind.kind()) {
        case EditorListMarkerKind::Case::ordered: kind = ListBadgeText{std::to_string(marker.kind.ordinal()) + "."}; break;
        case EditorListMarkerKind::Case::unordered:
            // The three bullets repeat with depth: level 4 gives index 1, the same bullet as level
            // 1.
            kind = ListBadgeText{std::string(bullets[marker.kind.bulletLevel() % 3])};
            break;
        case EditorListMarkerKind::Case::task:
            // The marker range travels with the badge so that a click can find the source bytes of
            // its checkbox. It may be absent, and taskCheckboxBadge then passes the badge over.
            kind = ListBadgeTask{marker.kind.isChecked(), marker.taskMarkerRange};
            break;
        }
        badges.push_back({marker.y, marker.height, marker.indentDepth, std::move(kind)});
    }
    return badges;
}

double VeltoMacCanvasView::taskCheckboxCenterY(double top, double height) {
    const VeltoFont& body = measurer().font(EditorTextStyle::body);
    const double glyphs = VeltoMacChrome::ascender(body) - VeltoMacChrome::descender(body);
    const double bodyLine = points(measurer().lineHeight(EditorTextStyle::body));
    return top + std::max(0.0, height - bodyLine) + std::min(glyphs, height) / 2;
}

// Gives a rectangle for task badges and nullopt for the other kinds; callers that have already
// checked the kind dereference the result directly.
std::optional<QRectF> VeltoMacCanvasView::taskCheckboxRect(const ListBadge& badge) {
    if (!std::holds_alternative<ListBadgeTask>(badge.kind)) return std::nullopt;
    const double top = topMargin() + points(badge.y);
    const double height = points(badge.height);
    const VeltoFont& body = measurer().font(EditorTextStyle::body);
    const double glyphs = VeltoMacChrome::ascender(body) - VeltoMacChrome::descender(body);
    // The side grows with zoom, 150 percent making it half as large again, but stays within the
    // glyph height and the line height so that the box does not outgrow its row.
    const double side = std::min(taskCheckboxSide * static_cast<double>(metrics().zoomPercent()) / 100.0, std::min(glyphs, height));
    const double centre = taskCheckboxCenterY(top, height);
    // The right edge ends one gap before the item's indent, where number and bullet badges end
    // too.
    const double x = columnLeadingInset() + indentX(badge.indentDepth) - listBadgeGap - side;
    return QRectF(x, centre - side / 2, side, side);
}

double VeltoMacCanvasView::checkboxLineWidth(const QRectF& box) {
    // Scales with the box, so zoom and the height limit act on the outline as well, down to a
    // floor of 1.
    return std::max(1.0, box.width() * taskCheckboxLineWidth / taskCheckboxSide);
}

double VeltoMacCanvasView::checkboxCornerRadius(const QRectF& box) {
    // Half the outline's width is taken off the scaled radius, so this must use the same line
    // width that is passed to the drawing.
    return std::max(1.0, box.width() * taskCheckboxCornerRadius / taskCheckboxSide - checkboxLineWidth(box) / 2);
}

double VeltoMacCanvasView::checkboxMarkInset(const QRectF& box) {
    return box.width() * taskCheckboxMarkInset / taskCheckboxSide;
}

// The hit area is larger than the drawn box by the slop on each side. Where two areas overlap, the
// earlier badge wins.
std::optional<VeltoMacCanvasView::ListBadge> VeltoMacCanvasView::taskCheckboxBadge(QPointF point) {
    for (const ListBadge& badge : listBadges_) {
        const auto* task = std::get_if<ListBadgeTask>(&badge.kind);
        if (!task || !task->markerRange) continue;
        const QRectF box = taskCheckboxRect(badge)->adjusted(-taskCheckboxHitSlop, -taskCheckboxHitSlop,
                                                              taskCheckboxHitSlop, taskCheckboxHitSlop);
        if (box.contains(point)) return badge;
    }
    return std::nullopt;
}

// Matches on height alone, anywhere across the row. The bottom edge is excluded, so a y on the
// border of two touching rows belongs to the lower one.
std::optional<VeltoMacCanvasView::ListBadge> VeltoMacCanvasView::taskBadge(double y) const {
    for (const ListBadge& badge : listBadges_) {
        if (!std::holds_alternative<ListBadgeTask>(badge.kind)) continue;
        const double top = topMargin() + points(badge.y);
        if (top <= y && y < top + points(badge.height)) return badge;
    }
    return std::nullopt;
}

void VeltoMacCanvasView::drawListBadges(QPainter& painter, const QRectF& dirty) {
    if (listBadges_.empty()) return;
    const VeltoThemeDefinition theme = themeDefinition();
    const QColor blue = VeltoColors::qColor(theme.blueAccent);
    const VeltoFont& bold = measurer().font(EditorTextStyle::tableHeader);
    // Shaped badges last until the theme or zoom changes their font or
    // colour; a long numbered list scrolled through is not kept whole.
    if (badgeLines_.font != bold || badgeLines_.color != blue || badgeLines_.lines.size() > maximumBadgeLines)
        badgeLines_ = {bold, blue, {}};
    for (const ListBadge& badge : listBadges_) {
        const double top = topMargin() + points(badge.y);
        const double height = points(badge.height);
        // Badges wholly above or below the dirty area are skipped before any shaping; one that
        // just touches its edge is still drawn.
        if (top + height < dirty.top() || dirty.bottom() < top) continue;
        if (const auto* task = std::get_if<ListBadgeTask>(&badge.kind)) {
            const QRectF box = *taskCheckboxRect(badge);
            VeltoMacChrome::drawTaskCheckbox(painter, box, task->checked, blue, checkboxCornerRadius(box),
                                             checkboxLineWidth(box), checkboxMarkInset(box));
        } else {
            const std::string& text = std::get<ListBadgeText>(badge.kind).text;
            if (text.empty()) continue;
            // Equal texts share one shaped line, so a bullet is shaped once however many items
            // show it. The size limit is tested before the loop, so a single pass may go beyond
            // it.
            auto shaped = badgeLines_.lines.find(text);
            if (shaped == badgeLines_.lines.end())
                shaped = badgeLines_.lines.emplace(text, VeltoMacChrome::textLine(text, bold, blue)).first;
            // The text is placed by its right end, so "9." and "10." line up on their full stops.
            const double end = columnLeadingInset() + indentX(badge.indentDepth) - listBadgeGap;
            VeltoMacChrome::drawLineEndingAt(painter, shaped->second, QPointF(end, top), bold, true);
        }
    }
}

// Works from the global pointer position, so the cursor can be corrected after a layout without a
// mouse event. clipOriginY turns the widget's y into the scrolled page's y.
void VeltoMacCanvasView::resetCursorRects() {
    const QPointF local = mapFromGlobal(QCursor::pos());
    updateCursor(QPointF(local.x(), local.y() + clipOriginY()));
}

// Shows the hand over checkboxes in rendered mode only; in the other modes the loop is skipped and
// the text cursor stays.
void VeltoMacCanvasView::updateCursor(QPointF point) {
    bool pointing = false;
    if (mode_ == Mode::rendered)
        for (const ListBadge& badge : listBadges_)
            if (auto box = taskCheckboxRect(badge);
                box && box->adjusted(-taskCheckboxHitSlop, -taskCheckboxHitSlop, taskCheckboxHitSlop,
                                     taskCheckboxHitSlop)
                           .contains(point)) {
                pointing = true;
                break;
            }
    setCursor(pointing ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void VeltoMacCanvasView::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(QPointF(event->position().x(), event->position().y() + clipOriginY()));
    // A move counts as a drag only while the left button is held.
    if (event->buttons().testFlag(Qt::LeftButton)) mouseDragged(viewPoint(*event));
    QWidget::mouseMoveEvent(event);
}

std::vector<QRectF> VeltoMacCanvasView::taskCheckboxRectsForTesting() {
    std::vector<QRectF> rects;
    for (const ListBadge& badge : listBadges_)
        if (auto box = taskCheckboxRect(badge)) rects.push_back(*box);
    return rects;
}

std::vector<VeltoMacCanvasView::TaskCheckboxGeometry> VeltoMacCanvasView::taskCheckboxGeometryForTesting() {
    std::vector<TaskCheckboxGeometry> geometry;
    for (const ListBadge& badge : listBadges_)
        if (auto box = taskCheckboxRect(badge))
            geometry.push_back({*box, checkboxCornerRadius(*box), checkboxLineWidth(*box),
                                taskCheckboxCenterY(topMargin() + points(badge.y), points(badge.height))});
    return geometry;
}

bool VeltoMacCanvasView::taskCheckboxUsesPointingHandForTesting(QPointF point) {
    return mode_ == Mode::rendered && taskCheckboxBadge(point).has_value();
}

} // namespace velto

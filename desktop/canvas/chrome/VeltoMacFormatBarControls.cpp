/*
 * Draws the bar's buttons, dividers and floating panels from the palette at paint time, so no
 * colour is stored here except in the icons. Those are made by tint, the shared body of both
 * tintSymbol overloads, and can be asked for repeatedly because a control remembers what its icon
 * was drawn with.
 */
#include "desktop/canvas/chrome/VeltoMacFormatBarControls.hpp"

#include <QAction>
#include <QPainter>
#include <QPainterPath>

#include "desktop/text/VeltoMacChrome.hpp"

namespace velto {

namespace {

// The symbol, colour and side a control's icon was last drawn with.
constexpr char tintedSymbolProperty[] = "tintedSymbol";

template <typename Control>
bool tint(Control& control, const QWidget& drawnOn, double side) {
    const QString name = control.property(symbolNameProperty).toString();
    if (name.isEmpty()) return false;
    const QColor color = drawnOn.palette().color(QPalette::WindowText);
    // Name, colour and side together form the key, so a palette or size change draws a new icon
    // while a repeated call stops at the comparison below.
    const QString tinted = name + QLatin1Char('|') + QString::number(static_cast<quint64>(color.rgba64())) +
                           QLatin1Char('|') + QString::number(side);
    if (control.property(tintedSymbolProperty).toString() == tinted) return true; // the icon already shows it
    const std::optional<QImage> image = VeltoMacChrome::symbolImage(name.toStdString(), color, side, 2);
    if (!image) return false;
    control.setIcon(QIcon(QPixmap::fromImage(*image)));
    control.setProperty(tintedSymbolProperty, tinted);
    return true;
}

} // namespace

bool tintSymbol(QAbstractButton& control, const QWidget& drawnOn, double side) { return tint(control, drawnOn, side); }

bool tintSymbol(QAction& item, const QWidget& drawnOn, double side) { return tint(item, drawnOn, side); }

void paintFloatingPanel(QWidget& widget, double radius, QColor fill) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    // The 1-wide stroke is centred on the path, so the inset keeps it inside the widget: at width
    // 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    shape.addRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    QColor stroke = widget.palette().color(QPalette::Mid);
    stroke.setAlphaF(0.25f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);
}

void VeltoMacFormatButton::setLit(bool lit) {
    if (lit == lit_) return;
    lit_ = lit;
    ++litRepaints_;
    update();
}

void VeltoMacFormatButton::paintEvent(QPaintEvent* event) {
    if (lit_) {
        // The fill goes first to lie behind the icon, and the block ends this painter before the
        // base class paints on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.16f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, fill);
    }
    QToolButton::paintEvent(event);
}

VeltoMacFormatDivider::VeltoMacFormatDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("formatBarDivider"));
    setFixedWidth(containerWidth);
    setMinimumHeight(13);
    setFocusPolicy(Qt::NoFocus);
}

void VeltoMacFormatDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor rule = palette().color(QPalette::Mid);
    rule.setAlphaF(0.55f);
    // The rule is centred from the real size: at width 13 the middle is 6.5, so it covers x from 6
    // to 7.
    const QPointF middle = QRectF(rect()).center();
    painter.fillRect(QRectF(middle.x() - 0.5, middle.y() - 6.5, 1, 13), rule);
}

} // namespace velto

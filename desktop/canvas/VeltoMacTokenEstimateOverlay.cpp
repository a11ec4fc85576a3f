/*
 * Draws a small rounded badge with centred text that lets mouse events through to what lies
 * beneath. `update` stores the text and theme and asks for a repaint but leaves the size alone, so
 * `place` has to follow when the text changes width. Until the first `update` there is no theme:
 * `place` uses the standard rhythm and nothing is painted.
 */
#include "desktop/canvas/VeltoMacTokenEstimateOverlay.hpp"

#include <cmath>

#include <QFontMetrics>
#include <QPainter>

namespace velto {

VeltoMacTokenEstimateOverlay::VeltoMacTokenEstimateOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Estimated token count"));
    QFont small = font();
    small.setPointSizeF(11);
    setFont(small);
}

void VeltoMacTokenEstimateOverlay::update(const std::string& text, const VeltoTheme& theme) {
    text_ = text;
    theme_ = theme;
    setAccessibleDescription(QString::fromStdString(text));
    // Qualified because this class's own `update` hides the base's; the plain name would not find
    // the repaint request.
    QWidget::update();
}

void VeltoMacTokenEstimateOverlay::place(const QRect& in, bool isFlipped) {
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(QString::fromStdString(text_)) + 2 * horizontalPadding;
    const int height = metrics.height() + 2 * verticalPadding;
    const VeltoRhythm rhythm = theme_ ? theme_->rhythm : VeltoRhythm::standard;
    const int trailing = static_cast<int>(std::lround(rhythm.tokenEstimateTrailingInset));
    const int bottom = static_cast<int>(std::lround(rhythm.tokenEstimateBottomInset));
    // QRect::right() is the last pixel inside, hence the + 1: for `in` 800 wide from 0, an inset
    // of 12 and a width of 60, x is 799 + 1 - 12 - 60 = 728.
    const int x = in.right() + 1 - trailing - width;
    const int y = isFlipped ? in.bottom() + 1 - bottom - height : in.top() + bottom;
    setGeometry(x, y, width, height);
}

void VeltoMacTokenEstimateOverlay::paintEvent(QPaintEvent*) {
    if (!theme_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VeltoColors::qColor(theme_->elevatedSurface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setPen(VeltoColors::qColor(theme_->mutedText));
    painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(text_));
}

} // namespace velto

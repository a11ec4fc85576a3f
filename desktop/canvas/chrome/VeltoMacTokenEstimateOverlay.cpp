/*
 * Shows the token estimate as a plate with a separate child plane for its text. New text or theme
 * enters through the overlay's update, which passes it to the plane and drops the cached
 * measurement; place then measures again and sets the frame, and the resize stretches the plane
 * over the plate. Measuring and painting build their line with the same function, so the plate
 * fits what is drawn.
 */
#include "desktop/canvas/chrome/VeltoMacTokenEstimateOverlay.hpp"

#include <cmath>

#include <QPainter>

#include "desktop/canvas/zen/VeltoMacZenAccessible.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoTextLine.hpp"

namespace velto {

namespace {

// Line metrics are divided by this to get points: a width of 655360 units is 10 points.
constexpr double unitsPerPoint = 65536.0;
constexpr const char* initialText = "~0 tokens";

VeltoTheme initialTheme() { return VeltoTheme::named(defaultVeltoThemeName, 1, false); }

} // namespace

VeltoMacTokenEstimateTextPlane::VeltoMacTokenEstimateTextPlane(QWidget* parent)
    : QWidget(parent), text_(initialText), theme_(initialTheme()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void VeltoMacTokenEstimateTextPlane::update(const std::string& text, const VeltoTheme& theme) {
    text_ = text;
    theme_ = theme;
    // The class's own update hides the base one, so the repaint request has to be qualified.
    QWidget::update();
}

VeltoFont VeltoMacTokenEstimateTextPlane::labelFont(const VeltoTheme& theme) {
    const double size = theme.typography.canvasLabelSize;
    return VeltoFontResolver::font(theme.typography.labelName, size,
                                   [size] { return VeltoFontResolver::systemFont(size, VeltoFontWeight::medium); });
}

VeltoTextLine VeltoMacTokenEstimateTextPlane::line(const std::string& text, const VeltoTheme& theme) {
    VeltoTextAttributes attributes;
    attributes.font = labelFont(theme);
    attributes.foreground = VeltoColors::qColor(VeltoColors::color(theme.text, theme.rhythm.tokenEstimateTextAlpha));
    VeltoAttributedLine attributed;
    attributed.append(text, attributes);
    return VeltoTextLine(std::move(attributed));
}

void VeltoMacTokenEstimateTextPlane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!painter.isActive()) return;
    const VeltoTextLine text = line(text_, theme_);
    const double textHeight = (text.ascent() + text.descent() + text.leading()) / unitsPerPoint;
    // Centres the line vertically, then goes down by the ascent to the baseline. With height 20,
    // ascent 10, descent 3 and leading 1, the top is 3 and the baseline 13.
    const double top = (height() - textHeight) / 2;
    text.draw(painter, QPointF(theme_.rhythm.tokenEstimateHorizontalPadding, top + text.ascent() / unitsPerPoint));
}

// Overlay and plane start with the same text and theme, so update can skip equal values without
// leaving the plane out of step.
VeltoMacTokenEstimateOverlay::VeltoMacTokenEstimateOverlay(QWidget* parent)
    : QWidget(parent), text_(initialText), theme_(initialTheme()),
      textPlane_(new VeltoMacTokenEstimateTextPlane(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    VeltoMacZenAccessible::installFactory();
    setAccessibleName(QStringLiteral("Estimated token count"));
    // The plane stays empty until the first resizeEvent gives it the badge's size.
    textPlane_->setGeometry(QRect());
}

void VeltoMacTokenEstimateOverlay::update(const std::string& text, const VeltoTheme& theme) {
    // Most edits leave the estimate's text as it was: nothing to measure or draw.
    if (text == text_ && theme == theme_) return;
    text_ = text;
    theme_ = theme;
    // Has to come before updateGeometry, as a layout that then asks for sizeHint would otherwise
    // get the old text's size.
    measuredText_.reset();
    textPlane_->update(text, theme);
    updateGeometry();
    QWidget::update();
}

QSizeF VeltoMacTokenEstimateOverlay::measuredSize(const VeltoTextLine& line) {
    return {static_cast<double>(line.width()) / unitsPerPoint,
            (line.ascent() + line.descent() + line.leading()) / unitsPerPoint};
}

QSizeF VeltoMacTokenEstimateOverlay::preferredSize(QSizeF textSize, const VeltoRhythm& rhythm) {
    // Only the text size is rounded up: text of 61.2 by 14.4 with paddings of 8 and 4 gives 78 by
    // 23.
    return {std::ceil(textSize.width()) + 2 * rhythm.tokenEstimateHorizontalPadding,
            std::ceil(textSize.height()) + 2 * rhythm.tokenEstimateVerticalPadding};
}

QSizeF VeltoMacTokenEstimateOverlay::preferredSize() const {
    // Measured on first request and then reused, so repeated placing or size hints do not build
    // the line again.
    if (!measuredText_) measuredText_ = measuredSize(VeltoMacTokenEstimateTextPlane::line(text_, theme_));
    return preferredSize(*measuredText_, theme_.rhythm);
}

QSize VeltoMacTokenEstimateOverlay::sizeHint() const { return preferredSize().toSize(); }

QRectF VeltoMacTokenEstimateOverlay::placedFrame(QSizeF size, const QRectF& in, bool isFlipped,
                                                 const VeltoRhythm& rhythm) {
    // For an area of 800 by 600 at the origin, a badge of 80 by 24 and insets of 16 and 12, x is
    // 704 and y is 564 when flipped, 12 when not.
    const double x = in.right() - rhythm.tokenEstimateTrailingInset - size.width();
    const double y = isFlipped ? in.bottom() - rhythm.tokenEstimateBottomInset - size.height()
                               : in.top() + rhythm.tokenEstimateBottomInset;
    return {QPointF(x, y), size};
}

void VeltoMacTokenEstimateOverlay::place(const QRect& in, bool isFlipped) {
    // The conversion to QRectF matters: its right and bottom are the position plus the size, while
    // those of QRect are one less.
    setGeometry(placedFrame(preferredSize(), QRectF(in), isFlipped, theme_.rhythm).toRect());
}

void VeltoMacTokenEstimateOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!painter.isActive()) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        VeltoColors::qColor(VeltoColors::color(theme_.elevatedSurface, theme_.rhythm.tokenEstimateBackgroundAlpha)));
    const double radius = theme_.rhythm.tokenEstimateCornerRadius;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

void VeltoMacTokenEstimateOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    textPlane_->setGeometry(rect());
}

} // namespace velto

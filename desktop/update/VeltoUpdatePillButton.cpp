/*
 * Draws the update pill and keeps its title, tooltip and accessible description in step with the
 * latest presentation. Each update stores the new kind and text, then asks for new geometry and a
 * repaint. Entering the ready state also starts a short animation that drives the scale used by
 * painting. Colours come from the widget palette until a theme is applied.
 */
#include "desktop/update/VeltoUpdatePillButton.hpp"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/update/VeltoUpdateFonts.hpp"

namespace velto {
namespace {

constexpr double radius = 7.0;
constexpr double fillAlpha = 0.62;
constexpr double borderAlpha = 0.18;
constexpr double horizontalPadding = 16.0;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

VeltoUpdatePillButton::VeltoUpdatePillButton(QWidget* parent)
    : QAbstractButton(parent), foreground_(palette().color(QPalette::WindowText)),
      surface_(palette().color(QPalette::Window)), accent_(palette().color(QPalette::Highlight)) {
    setFont(updateInterfaceFont(titleSize, VeltoFontWeight::medium));
    setAccessibleName(QStringLiteral("Velto update"));
    // Tab can reach the pill, but clicking it does not take keyboard focus from the document.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A title 61.2 wide gives 62 + 16 = 78 by 23.
QSize VeltoUpdatePillButton::sizeHint() const {
    const double width = std::ceil(QFontMetricsF(font()).horizontalAdvance(text())) + horizontalPadding;
    return {static_cast<int>(width), pillHeight};
}

void VeltoUpdatePillButton::applyTheme(const VeltoThemeDefinition& theme) {
    foreground_ = VeltoColors::qColor(theme.text);
    surface_ = VeltoColors::qColor(theme.surface);
    accent_ = VeltoColors::qColor(theme.accent);
    // Qualified because this class's own update(presentation) hides the QWidget overload.
    QAbstractButton::update();
}

void VeltoUpdatePillButton::update(const VeltoUpdatePresentation& presentation) {
    const VeltoUpdatePresentationKind previous = currentKind_;
    currentKind_ = presentation.kind;
    const QString title = QString::fromStdString(presentation.pillTitle());
    setText(title);
    const QString tip = presentation.message.empty() ? title : QString::fromStdString(presentation.message);
    setToolTip(tip);
    setAccessibleDescription(tip);
    updateGeometry();
    QAbstractButton::update();
    // Only the change into ready animates; a repeated ready presentation refreshes the text alone.
    if (currentKind_ != VeltoUpdatePresentationKind::ready || previous == VeltoUpdatePresentationKind::ready) return;
    // Stopping also deletes the old animation, since it was started with DeleteWhenStopped, and
    // the QPointer then clears itself.
    if (readyAnimation_) readyAnimation_->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setObjectName(QString::fromLatin1(readyAnimationName));
    animation->setStartValue(0.92);
    animation->setEndValue(1.0);
    animation->setDuration(240);
    QEasingCurve easing(QEasingCurve::BezierSpline);
    easing.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation->setEasingCurve(easing);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        QAbstractButton::update();
    });
    readyAnimation_ = animation;
    ++readyAnimationCount_;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VeltoUpdatePillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the pill grow around its middle rather than
    // its top left corner.
    painter.translate(centre);
    painter.scale(scale_, scale_);
    painter.translate(-centre);
    // The inset is half the 0.5 pen width, which keeps the whole border inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(pill, radius, radius);
    painter.fillPath(path, withAlpha(surface_, fillAlpha));
    painter.setPen(QPen(withAlpha(accent_, borderAlpha), 0.5));
    painter.drawPath(path);
    painter.setPen(foreground_);
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace velto

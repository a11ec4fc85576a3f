/*
 * Builds the easing curve, widget font and notice label for feedback shown over the canvas. The
 * functions keep no state, and the label's colours reach Qt as style sheet text written by rgba().
 */
#include "desktop/canvas/VeltoMacCanvasFeedback.hpp"

#include <QLabel>
#include <QPointF>

#include <cmath>

#include "desktop/fonts/VeltoFontResolver.hpp"

namespace velto::VeltoMacCanvasFeedback {

namespace {

QString rgba(const QColor& color) {
    // Alpha goes out as a fraction, the channels as 0 to 255: opaque red gives "rgba(255, 0, 0,
    // 1)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace

QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QFont systemFont(double size, int weight) {
    const VeltoFont face = VeltoFontResolver::systemFont(size, weight);
    QFont font(QString::fromStdString(face.face.familyName));
    // Qt takes whole pixels here, so a size of 12.6 becomes 13.
    font.setPixelSize(static_cast<int>(std::lround(size)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QLabel* makeNoticeLabel(QWidget& parent, const QString& text, const QFont& font, const QColor& textColor,
                        const QColor& background) {
    // The parent owns the label. Under a parent already on screen it stays hidden until the caller
    // shows it.
    auto* label = new QLabel(text, &parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 7px; }")
                             .arg(rgba(textColor), rgba(background)));
    label->setAccessibleName(text);
    return label;
}

} // namespace velto::VeltoMacCanvasFeedback

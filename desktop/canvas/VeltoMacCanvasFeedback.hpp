#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace velto {

// What the canvas's transient feedback (the limit banner, the live-edit
// notices and conflict buttons) shares: its curve, faces and label.
namespace VeltoMacCanvasFeedback {

// Ease-out: the cubic Bézier (0, 0), (0.58, 1), (1, 1).
QEasingCurve easeOut();

// The system face at a size in points and a weight, for a widget.
QFont systemFont(double size, int weight);

// A child label of `parent` with centred text on a surface with corners of
// 7 points; its accessible name is its text.
QLabel* makeNoticeLabel(QWidget& parent, const QString& text, const QFont& font, const QColor& textColor,
                        const QColor& background);

} // namespace VeltoMacCanvasFeedback

} // namespace velto

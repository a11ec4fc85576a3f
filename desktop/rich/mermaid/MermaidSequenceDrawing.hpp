#pragma once

#include <QRectF>

#include <functional>
#include <vector>

#include "desktop/rich/mermaid/MermaidSequenceLayout.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/mermaid/MermaidDiagram.hpp"

class QPainter;

namespace velto {
class VeltoTextPainter;
}

namespace velto::MermaidRenderer {

// Paints a laid-out sequence diagram into `rect`, the image's rectangle:
// the background card in image points, then, scaled by the layout's factor,
// block frames (in the order their blocks end), participants with their
// lifelines, activation bars, and the events (separators, messages, notes).
// Asks `isCancelled` before drawing and before every 256th event; cancelled,
// it stops with the painter restored and answers false. Text goes through
// `text`, which draws on the same painter.
bool drawSequence(QPainter& painter, VeltoTextPainter& text, const std::function<bool()>& isCancelled,
                  const VeltoTheme& theme, const SequenceLayout& layout, const std::vector<MermaidMessage>& messages,
                  const std::vector<MermaidParticipant>& participants, const QRectF& rect);

// "loop", "alt", "opt" or "par".
std::string_view controlKindName(MermaidSequenceControlKind kind);

} // namespace velto::MermaidRenderer

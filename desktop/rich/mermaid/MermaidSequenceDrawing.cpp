/*
 * Paints a sequence diagram from a finished layout, which gives each participant an x by id and
 * each entry of the message list a y by its index. The list must therefore be the one the layout
 * was made from, in the same order. drawSequence paints the card unscaled, then goes through the
 * diagram under the layout's scale: block frames, participants with their lifelines, activation
 * bars, and last the messages, dividers and notes in list order. Later passes paint over earlier
 * ones. Entries without a known position are skipped.
 */
#include "desktop/rich/mermaid/MermaidSequenceDrawing.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "desktop/rich/mermaid/MermaidDrawingPrimitives.hpp"
#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextFrame.hpp"
#include "desktop/text/VeltoTextPainter.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto::MermaidRenderer {

namespace {

using Event = MermaidSequenceEvent;

// How far a message's drawing reaches above its line (its label) and below (its head).
constexpr double messageReachUp = 32;
// Both reaches are in layout units and feed the visibility test in drawSequence. If labels or
// heads grow, these must grow too, or a message is dropped while part of it should show.
constexpr double messageReachDown = 12;
constexpr double boxHalfWidth = 65;
constexpr double boxTop = 14;
constexpr double boxHeight = 36;
// Equals boxTop + boxHeight, 14 + 36, so the lifeline starts at the foot of the participant's box;
// the three must change together.
constexpr double lifelineTop = 50;
constexpr double lifelineBottomInset = 18;
constexpr double cornerRadius = 7;
constexpr double messageWidth = 1.3;
constexpr double crossWidth = 1.5;

VeltoAttributedLine textOf(std::string_view text, const VeltoFont& font, const VeltoColor& color,
                           std::optional<VeltoParagraphStyle> style = std::nullopt) {
    VeltoTextAttributes attributes;
    attributes.font = font;
    attributes.foreground = VeltoColors::qColor(color);
    VeltoAttributedLine line;
    line.append(text, attributes);
    if (style) line.setParagraphStyle(*style);
    return line;
}

// A rounded box in `elevatedSurface` stroked in `accent`.
void drawSurfaceBox(QPainter& painter, const VeltoTheme& theme, const QRectF& rect, double radius) {
    fillAndStrokeRoundedRect(painter, rect, radius, VeltoColors::qColor(theme.elevatedSurface),
                             VeltoColors::qColor(theme.accent), 1);
}

double eventYOf(const SequenceLayout& layout, std::size_t index, bool& known) {
    // The flag is needed because 0 is a valid coordinate; callers must look at it before using the
    // returned y.
    known = index < layout.eventY.size();
    return known ? layout.eventY[index] : 0;
}

void drawBlockFrames(QPainter& painter, VeltoTextPainter& text, const VeltoTheme& theme, const SequenceLayout& layout,
                     const std::vector<MermaidMessage>& messages) {
    struct Open {
        MermaidSequenceControlKind kind;
        std::size_t start;
        int64_t depth;
        // Points into the message list, which must stay unchanged while blocks are open.
        const std::string* label;
    };
    std::vector<Open> open;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto* control = messages[i].event.as<Event::Control>();
        if (!control) continue;
        if (control->boundary == MermaidSequenceControlBoundary::start) {
            open.push_back({control->kind, i, control->depth, &messages[i].label});
            continue;
        }
        if (control->boundary != MermaidSequenceControlBoundary::end) continue;
        // The search runs from the back, so an end closes the latest open block of its own kind,
        // even if another kind was opened after it. With a loop and then an alt open, the end of a
        // loop removes the loop and leaves the alt. An end without a start is ignored, and a start
        // without an end gets no frame.
        auto match = std::find_if(open.rbegin(), open.rend(), [&](const Open& o) { return o.kind == control->kind; });
        if (match == open.rend()) continue;
        // Copied first, because the erase below invalidates the iterator. A reverse iterator's
        // base lies one past its element, hence the step before taking it.
        Open block = *match;
        open.erase(std::next(match).base());
        bool startKnown = false;
        bool endKnown = false;
        double yStart = eventYOf(layout, block.start, startKnown);
        double yEnd = eventYOf(layout, i, endKnown);
        if (!startKnown || !endKnown) continue;
        // Each level insets the frame by 6 on both sides: at depth 1 in a diagram 400 wide it runs
        // from 28 to 372.
        double d = static_cast<double>(block.depth) * 6;
        // The frame reaches 8 above the start row and 14 below the end row: rows 100 and 160 give
        // 92 to 174. The minimum of 28 leaves room for the title when the rows are close.
        QRectF frame(d + 22, yStart - 8, layout.rawSize.width() - 44 - 2 * d, std::max(yEnd - yStart + 22, 28.0));
        // Painted when its end is met, so an inner block comes before the one around it and shows
        // through the outer one's faint fill.
        fillAndStrokeRoundedRect(painter, frame, cornerRadius, colorAt(theme.blueAccent, 0.035),
                                 colorAt(theme.blueAccent, 0.38), 1);
        std::string title(controlKindName(block.kind));
        if (!block.label->empty()) title += "  " + *block.label;
        VeltoTextFrame::drawAtPoint(textOf(title, theme.bodyFont(9.2, VeltoFontWeight::semibold), theme.blueAccent),
                                    text, QPointF(frame.left() + 7, frame.top() + 3));
    }
}

void drawParticipants(QPainter& painter, VeltoTextPainter& text, const VeltoTheme& theme,
                      const SequenceLayout& layout, const std::vector<MermaidParticipant>& participants) {
    const VeltoParagraphStyle centred{VeltoParagraphStyle::LineBreak::truncatingTail,
                                      VeltoParagraphStyle::Alignment::centered};
    for (const auto& participant : participants) {
        auto position = layout.positions.find(participant.id);
        if (position == layout.positions.end()) continue;
        double x = position->second;
        QRectF box(x - boxHalfWidth, boxTop, 2 * boxHalfWidth, boxHeight);
        // An actor gets half the box height, 18, which rounds the ends fully and sets it apart
        // from other participants.
        drawSurfaceBox(painter, theme, box, participant.actor ? boxHeight / 2 : cornerRadius);
        QRectF textRect = box.adjusted(6, 10, -6, -10);
        VeltoTextFrame(textOf(participant.label, theme.bodyFont(12, VeltoFontWeight::semibold), theme.text, centred),
                       textRect.width())
            .draw(text, textRect, VeltoTextFrame::Fit::wholeLines);
        // The raw height is used because the painter is already scaled; a scaled height would
        // apply the factor twice.
        strokeLine(painter, QPointF(x, lifelineTop), QPointF(x, layout.rawSize.height() - lifelineBottomInset),
                   diagramPen(VeltoColors::qColor(theme.hairline), 1, 4, 4));
    }
}

void drawActivationBar(QPainter& painter, const VeltoTheme& theme, double x, double top, double bottom) {
    // Takes its ends in either order and keeps at least 8 of height, so a bar from 100 to 102 is
    // still drawn from 100 to 108. It is centred on the lifeline.
    QRectF bar(x - 4, std::min(top, bottom), 8, std::max(std::abs(bottom - top), 8.0));
    drawSurfaceBox(painter, theme, bar, 2);
}

void drawActivations(QPainter& painter, const VeltoTheme& theme, const SequenceLayout& layout,
                     const std::vector<MermaidMessage>& messages, const std::vector<MermaidParticipant>& participants) {
    // For each participant, a stack of the rows where its unfinished activations began.
    std::unordered_map<std::string, std::vector<double>> open;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto* activation = messages[i].event.as<Event::Activation>();
        if (!activation) continue;
        auto position = layout.positions.find(activation->participant);
        bool known = false;
        double y = eventYOf(layout, i, known);
        // Tested before an entry is made in the map, so each participant there has a position; the
        // at() call further down relies on that.
        if (position == layout.positions.end() || !known) continue;
        auto& rows = open[activation->participant];
        if (activation->active) {
            rows.push_back(y);
        } else if (!rows.empty()) {
            // An end closes the latest start and reaches 12 below its own row. With starts at 100
            // and 140, an end at 180 draws 140 to 192 and leaves 100 open. An end without a start
            // does nothing.
            drawActivationBar(painter, theme, position->second, rows.back(), y + 12);
            rows.pop_back();
        }
    }
    // Those still open reach down to the foot, participant by participant.
    for (const auto& participant : participants) {
        // Going by the participant list gives a fixed painting order, which an unordered map does
        // not.
        auto rows = open.find(participant.id);
        if (rows == open.end()) continue;
        for (double top : rows->second) {
            drawActivationBar(painter, theme, layout.positions.at(participant.id), top, layout.rawSize.height() - 22);
        }
        // Erased so that an id listed twice does not get its bars painted again.
        open.erase(rows);
    }
}

void drawHead(QPainter& painter, MermaidMessageTerminator terminator, const QColor& color, QPointF tip, QPointF from) {
    switch (terminator) {
    case MermaidMessageTerminator::line:
        break;
    case MermaidMessageTerminator::arrow:
        drawArrowhead(painter, color, tip, from);
        break;
    case MermaidMessageTerminator::cross: {
        QPen pen = diagramPen(color, crossWidth);
        strokeLine(painter, tip + QPointF(-5, -5), tip + QPointF(5, 5), pen);
        strokeLine(painter, tip + QPointF(-5, 5), tip + QPointF(5, -5), pen);
        break;
    }
    case MermaidMessageTerminator::openArrow: {
        // The two wings lie behind the tip, turned by the half angle to either side of the line.
        // For a message pointing right the angle is 0, and the wings end to the left of the tip,
        // one above and one below.
        double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
        auto back = [&](double theta) {
            return tip - QPointF(arrowheadSide * std::cos(theta), arrowheadSide * std::sin(theta));
        };
        // Runs from wing to tip to wing and stays unclosed, as this head is stroked and not
        // filled.
        QPainterPath path(back(angle - arrowheadHalfAngle));
        path.lineTo(tip);
        path.lineTo(back(angle + arrowheadHalfAngle));
        painter.strokePath(path, diagramPen(color, messageWidth));
        break;
    }
    }
}

void drawNote(QPainter& painter, VeltoTextPainter& text, const VeltoTheme& theme, const SequenceLayout& layout,
              const MermaidMessage& message, const Event::Note& note, double y) {
    if (note.participants.empty()) return;
    auto first = layout.positions.find(note.participants.front());
    if (first == layout.positions.end()) return;
    double x1 = first->second;
    auto last = layout.positions.find(note.participants.back());
    // If the last participant has no position, the note is placed as if it named the first alone.
    double x2 = last == layout.positions.end() ? x1 : last->second;
    // A note over participants at 100 and 300 is 308 wide, 54 past each lifeline; over a single
    // one it takes the minimum of 126. Side notes are 136 wide and stand 10 off the lifeline.
    double width = note.position == MermaidNotePosition::over ? std::max(std::abs(x2 - x1) + 108, 126.0) : 136;
    double half = width / 2;
    double centre = note.position == MermaidNotePosition::left    ? x1 - half - 10
                    : note.position == MermaidNotePosition::right ? x1 + half + 10
                                                                  : (x1 + x2) / 2;
    // Keeps 10 free at both edges: a left note for x 100 would be centred at 22 and moves to 78.
    // The right bound is applied last, so it wins when the note is wider than the diagram allows.
    centre = std::max(centre, half + 10);
    centre = std::min(centre, layout.rawSize.width() - half - 10);
    // The height is fixed whatever the text's length, which leaves 34 for the label; the rest is
    // clipped.
    QRectF box(centre - half, y - 7, width, 48);
    fillAndStrokeRoundedRect(painter, box, cornerRadius, colorAt(theme.warmAccent, 0.09),
                             colorAt(theme.warmAccent, 0.46), 1);
    QRectF textRect = box.adjusted(7, 7, -7, -7);
    VeltoTextFrame(textOf(message.label, theme.bodyFont(10.5), theme.text,
                          VeltoParagraphStyle{VeltoParagraphStyle::LineBreak::byWord,
                                              VeltoParagraphStyle::Alignment::centered}),
                   textRect.width())
        .draw(text, textRect, VeltoTextFrame::Fit::clipped);
}

} // namespace

std::string_view controlKindName(MermaidSequenceControlKind kind) {
    switch (kind) {
    case MermaidSequenceControlKind::loop: return "loop";
    case MermaidSequenceControlKind::alt: return "alt";
    case MermaidSequenceControlKind::opt: return "opt";
    case MermaidSequenceControlKind::par: return "par";
    }
    // Reached only by a value outside the four enumerators. The views refer to string literals, so
    // they never expire.
    return "loop";
}

bool drawSequence(QPainter& painter, VeltoTextPainter& text, const std::function<bool()>& isCancelled,
                  const VeltoTheme& theme, const SequenceLayout& layout, const std::vector<MermaidMessage>& messages,
                  const std::vector<MermaidParticipant>& participants, const QRectF& rect) {
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    if (cancelled()) return false;
    drawBackgroundCard(painter, theme, rect);
    painter.save();
    painter.scale(layout.scale, layout.scale);
    // These three passes paint the whole diagram without asking about cancellation or visibility.
    // Frames come first so that their tint lies below everything else.
    drawBlockFrames(painter, text, theme, layout, messages);
    drawParticipants(painter, text, theme, layout, participants);
    drawActivations(painter, theme, layout, messages, participants);

    const QColor muted = VeltoColors::qColor(theme.mutedText);
    // Only the messages the paint event can show are drawn.
    const std::optional<QRectF> area = paintableArea(painter);
    int64_t counter = 0;
    bool numbering = false;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // The painter has been saved by now, so this early way out must restore it.
        if (i % cancellationStride == 0 && cancelled()) {
            painter.restore();
            return false;
        }
        bool known = false;
        double y = eventYOf(layout, i, known);
        if (!known) continue;
        const auto& message = messages[i];
        if (message.event.as<Event::Autonumber>()) {
            numbering = true;
        } else if (const auto* control = message.event.as<Event::Control>()) {
            // Starts and ends were already turned into frames by drawBlockFrames; here just the
            // divider between a block's sections is left to draw.
            if (control->boundary != MermaidSequenceControlBoundary::alternate) continue;
            strokeLine(painter, QPointF(24, y), QPointF(layout.rawSize.width() - 24, y),
                       diagramPen(VeltoColors::qColor(theme.hairline), 1, 5, 4));
            if (!message.label.empty()) {
                VeltoTextFrame::drawAtPoint(
                    textOf(message.label, theme.bodyFont(9.2, VeltoFontWeight::semibold), theme.blueAccent), text,
                    QPointF(32, y + 3));
            }
        } else if (const auto* terminator = message.event.as<Event::Message>()) {
            // Counts before numbering is switched on as well, so numbering that begins after two
            // messages starts at 3. It also runs ahead of the visibility test, or the numbers
            // would change with the part being repainted.
            ++counter;
            std::string label = numbering ? std::to_string(counter) + ". " + message.label : message.label;
            auto from = layout.positions.find(message.from);
            auto to = layout.positions.find(message.to);
            if (from == layout.positions.end() || to == layout.positions.end()) continue;
            // Spans the full width because a label can be wider than its arrow. For y 100 the
            // tested band runs from 68 to 112.
            if (!mayShow(painter, area, QRectF(0, y - messageReachUp, layout.rawSize.width(), messageReachUp + messageReachDown)))
                continue;
            QPointF start(from->second, y);
            QPointF tip(to->second, y);
            strokeLine(painter, start, tip,
                       message.dotted ? diagramPen(muted, messageWidth, 4, 3) : diagramPen(muted, messageWidth));
            drawHead(painter, terminator->terminator, muted, tip, start);
            drawEdgeLabel(text, label, theme, QPointF((start.x() + tip.x()) / 2, y - 14));
        } else if (const auto* note = message.event.as<Event::Note>()) {
            drawNote(painter, text, theme, layout, message, *note, y);
        }
    }
    painter.restore();
    return !cancelled();
}

} // namespace velto::MermaidRenderer

/*
 * Lays out and draws small sequence diagrams, then checks the recorded geometry, colours and text
 * against hand-worked numbers. The fixture's draw() runs the layout and then the drawing, with
 * shapes going to a recording paint device and text to a separate recorder, both returned in one
 * value. Tests pick shapes out of that value by exact colour and text by glyph ids, so both the
 * theme colours and the order of painting matter. Where a row position is needed, the test calls
 * layoutOf() with the same messages and uses eventY as its reference.
 */
#include "desktop/rich/mermaid/MermaidSequenceDrawing.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "desktop/rich/mermaid/MermaidDrawingPrimitives.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/tests/rich/MermaidTestSupport.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {
namespace {

using Event = MermaidSequenceEvent;
using MermaidRenderer::SequenceLayout;
using testing::RecordingPaintDevice;
using Element = RecordingPaintDevice::Element;
using enum MermaidSequenceControlKind;
using enum MermaidSequenceControlBoundary;

// The terminator travels inside the event, while the dotted flag is a field of the message itself,
// so a test can vary the two separately.
MermaidMessage message(std::string from, std::string to, std::string label,
                       MermaidMessageTerminator terminator = MermaidMessageTerminator::arrow, bool dotted = false) {
    return MermaidMessage(std::move(from), std::move(to), std::move(label), dotted, true, Event::message(terminator), {});
}

// For events that are not messages between two participants. The endpoints stay empty because
// notes and activations name their participants inside the event. The label becomes the text of a
// note or of a block's title.
MermaidMessage eventOf(Event event, std::string label = {}) {
    return MermaidMessage("", "", std::move(label), false, false, std::move(event), {});
}

using Drawn = testing::DrawnDiagram;

// With these three participants the lifelines stand at x = 101, 271 and 441 and the diagram is 542
// wide. The expected rectangles below are built from those numbers, so adding or reordering
// participants shifts them all.
class MermaidSequenceDrawingTest : public ::testing::Test {
protected:
    // Fonts and text shaping in Qt need a QGuiApplication, so it has to exist before the first
    // test draws.
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
    VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);
    // Only Bob has the flag set that marks an actor, which gives the capsule check one box that
    // differs from its neighbours.
    std::vector<MermaidParticipant> participants{{"A", "Alice", false, {}}, {"B", "Bob", true, {}}, {"C", "Cy", false, {}}};

    SequenceLayout layoutOf(const std::vector<MermaidMessage>& messages) {
        auto work = testing::mermaidGuard();
        auto limits = MermaidRenderLimits::screen();
        // A diagram of 600 messages is 70 + 600 * 54 + 28 = 32498 tall, so the output limit is
        // raised far enough for the layout not to be refused.
        limits.maximumOutputDimension = 1e6;
        // The width of 10000 is far beyond the 542 needed and layouts are never enlarged, so the
        // scale stays 1 and expected positions need no conversion.
        auto layout = MermaidRenderer::sequenceLayout(participants, messages, limits, work, 10000);
        EXPECT_TRUE(layout);
        // A function that returns a value cannot use ASSERT, so a refused layout is reported above
        // and replaced by an empty one instead of reading an empty optional.
        return layout.value_or(SequenceLayout{});
    }

    // Lays the messages out afresh on each call. The default callback never cancels; a test that
    // counts or stops passes its own.
    Drawn draw(const std::vector<MermaidMessage>& messages, std::function<bool()> isCancelled = [] { return false; }) {
        auto layout = layoutOf(messages);
        RecordingPaintDevice device;
        Drawn drawn;
        {
            // The inner scope ends the painter before the device's elements are copied out. The
            // transform has to be read inside it, while the painter is still active.
            QPainter painter(&device);
            drawn.answer = MermaidRenderer::drawSequence(painter, drawn.text, isCancelled, theme, layout, messages,
                                                         participants, QRectF(QPointF(0, 0), layout.size));
            drawn.transformAfter = painter.worldTransform();
        }
        drawn.shapes = device.elements;
        return drawn;
    }

    // Shapes the text as the expected side of a comparison. Runs are joined in order, since font
    // fallback can split one line into several.
    std::vector<uint32_t> glyphsOf(std::string_view text, const VeltoFont& font) {
        VeltoTextAttributes attributes;
        attributes.font = font;
        VeltoAttributedLine line;
        line.append(text, attributes);
        std::vector<uint32_t> glyphs;
        const VeltoTextLine shaped(line);
        for (const auto& run : shaped.runs()) glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
        return glyphs;
    }

    // The drawn text runs whose glyphs are those of `text` in `font`.
    std::vector<const testing::RecordingPainter::Glyphs*> runsOf(const Drawn& drawn, std::string_view text,
                                                                 const VeltoFont& font) {
        // Recorded text is glyph ids, not characters, so the wanted string is shaped first. A
        // recorded entry matches only if it holds the whole string: looking for "c" does not find
        // "3. c".
        auto wanted = glyphsOf(text, font);
        std::vector<const testing::RecordingPainter::Glyphs*> runs;
        for (const auto& run : drawn.text.glyphs) {
            if (run.ids == wanted) runs.push_back(&run);
        }
        return runs;
    }

    // The colour must match exactly, alpha included, so a tint and its opaque base are told apart.
    // The pointers refer into the drawing passed in, which must outlive them, so keep the result
    // of draw() in a variable.
    std::vector<const Element*> filledIn(const Drawn& drawn, const QColor& color) {
        std::vector<const Element*> found;
        for (const auto& e : drawn.shapes) {
            if (e.filled() && e.brush.color() == color) found.push_back(&e);
        }
        return found;
    }
    std::vector<const Element*> strokedIn(const Drawn& drawn, const QColor& color) {
        std::vector<const Element*> found;
        for (const auto& e : drawn.shapes) {
            if (e.stroked() && e.pen.color() == color) found.push_back(&e);
        }
        return found;
    }
};

TEST_F(MermaidSequenceDrawingTest, ParticipantsLifelinesAndTheCard) {
    auto drawn = draw({});
    EXPECT_TRUE(drawn.answer);
    ASSERT_FALSE(drawn.shapes.empty());
    // The card is painted first, beneath everything else, so it is found by index and not by
    // colour.
    EXPECT_EQ(drawn.shapes[0].brush.color(), MermaidRenderer::colorAt(theme.surface, 0.42));
    EXPECT_TRUE(drawn.shapes[0].transform.isIdentity());
    auto boxes = filledIn(drawn, VeltoColors::qColor(theme.elevatedSurface));
    ASSERT_EQ(boxes.size(), 3u);
    // Boxes are 130 by 36 and centred on their lifeline, so Alice's runs from 101 - 65 = 36 to
    // 166.
    EXPECT_EQ(boxes[0]->rect, QRectF(101 - 65, 14, 130, 36));
    EXPECT_TRUE(boxes[0]->path.contains(QPointF(36 + 3, 14 + 14))); // radius 7
    // A capsule 36 high has end radius 18. The point 3 in and 3 down lies about 21.2 from the
    // arc's centre, outside it, while the next point, 1 in at mid-height, lies 17 away and is
    // inside.
    EXPECT_FALSE(boxes[1]->path.contains(QPointF(271 - 65 + 3, 14 + 3))); // an actor is a capsule
    EXPECT_TRUE(boxes[1]->path.contains(QPointF(271 - 65 + 1, 14 + 18)));
    auto lifelines = strokedIn(drawn, VeltoColors::qColor(theme.hairline));
    ASSERT_EQ(lifelines.size(), 3u);
    // Lifelines start at the bottom of the box, 14 + 36 = 50, and stop 18 above the foot of the
    // diagram, which is 132 high when there are no events.
    EXPECT_EQ(QPointF(lifelines[2]->path.elementAt(0)), QPointF(441, 50));
    EXPECT_EQ(QPointF(lifelines[2]->path.elementAt(1)), QPointF(441, 132 - 18));
    EXPECT_EQ(lifelines[2]->pen.dashPattern(), (QList<qreal>{4, 4}));
    EXPECT_EQ(runsOf(drawn, "Alice", theme.bodyFont(12, VeltoFontWeight::semibold)).size(), 1u);
}

TEST_F(MermaidSequenceDrawingTest, AutonumberNumbersEveryMessageCountedFromTheFirst) {
    std::vector<MermaidMessage> messages{message("A", "B", "a"), message("B", "A", "b"), eventOf(Event::autonumber()),
                                         message("A", "C", "c")};
    auto drawn = draw(messages);
    auto font = theme.bodyFont(10.5, VeltoFontWeight::medium);
    EXPECT_EQ(runsOf(drawn, "a", font).size(), 1u);
    // The count includes messages that came before autonumber was switched on, but not the
    // autonumber event itself. So "c" is number 3, though it is the first to show a number, and
    // "a" stays bare.
    auto third = runsOf(drawn, "3. c", font);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0]->color, VeltoColors::qColor(theme.mutedText));
}

TEST_F(MermaidSequenceDrawingTest, AltWithElseHasASeparatorAndATitledFrame) {
    std::vector<MermaidMessage> messages{eventOf(Event::control(alt, start, 0), "ok"), message("A", "B", "x"),
                                         eventOf(Event::control(alt, alternate, 0), "else"), message("B", "A", "y"),
                                         eventOf(Event::control(alt, end, 0))};
    auto layout = layoutOf(messages);
    auto drawn = draw(messages);
    auto separators = strokedIn(drawn, VeltoColors::qColor(theme.hairline));
    // The separator shares the lifelines' colour and is painted after them, hence back() below.
    // Its dash pattern of 5 and 4 differs from their 4 and 4.
    ASSERT_EQ(separators.size(), 4u); // three lifelines and the separator
    const Element& separator = *separators.back();
    EXPECT_EQ(QPointF(separator.path.elementAt(0)), QPointF(24, layout.eventY[2]));
    EXPECT_EQ(QPointF(separator.path.elementAt(1)), QPointF(542 - 24, layout.eventY[2]));
    EXPECT_EQ(separator.pen.dashPattern(), (QList<qreal>{5, 4}));
    auto frames = filledIn(drawn, MermaidRenderer::colorAt(theme.blueAccent, 0.035));
    ASSERT_EQ(frames.size(), 1u);
    // The frame reaches from 8 above the start row to 14 below the end row. Here the rows are 70,
    // 92, 146, 176 and 230, so it spans y = 62 to 244.
    EXPECT_EQ(frames[0]->rect, QRectF(22, layout.eventY[0] - 8, 542 - 44, layout.eventY[4] - layout.eventY[0] + 22));
    // The title joins the block's kind and its label with two spaces; a single space would give
    // other glyphs and no match.
    auto title = runsOf(drawn, "alt  ok", theme.bodyFont(9.2, VeltoFontWeight::semibold));
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]->color, VeltoColors::qColor(theme.blueAccent));
    EXPECT_NEAR(title[0]->positions.front().x(), 22 + 7, 1e-6);
    EXPECT_EQ(runsOf(drawn, "else", theme.bodyFont(9.2, VeltoFontWeight::semibold)).size(), 1u);
}

TEST_F(MermaidSequenceDrawingTest, NestedBlocksDrawInnerFirstAndAnUnendedBlockNotAtAll) {
    std::vector<MermaidMessage> messages{eventOf(Event::control(loop, start, 0)), eventOf(Event::control(opt, start, 1)),
                                         message("A", "B", "x"), eventOf(Event::control(opt, end, 1)),
                                         eventOf(Event::control(loop, end, 0)), eventOf(Event::control(par, start, 0)),
                                         message("A", "B", "y")};
    auto layout = layoutOf(messages);
    auto drawn = draw(messages);
    auto frames = filledIn(drawn, MermaidRenderer::colorAt(theme.blueAccent, 0.035));
    ASSERT_EQ(frames.size(), 2u);
    // Each nesting level moves the frame in by 6 on both sides: the left edge goes from 22 to 28
    // and the width from 498 to 486. The inner block's end comes first, and so does its frame.
    EXPECT_EQ(frames[0]->rect, QRectF(28, layout.eventY[1] - 8, 542 - 44 - 12, layout.eventY[3] - layout.eventY[1] + 22));
    // Only two frames are expected for three starts, because par has no end event to give its
    // frame a bottom.
    EXPECT_EQ(frames[1]->rect, QRectF(22, layout.eventY[0] - 8, 542 - 44, layout.eventY[4] - layout.eventY[0] + 22));
}

TEST_F(MermaidSequenceDrawingTest, ActivationsCloseTheMostRecentAndTheRestReachTheFoot) {
    std::vector<MermaidMessage> messages{eventOf(Event::activation("A", true)), eventOf(Event::activation("A", true)),
                                         message("A", "B", "x"), eventOf(Event::activation("A", false))};
    auto layout = layoutOf(messages);
    auto drawn = draw(messages);
    auto boxes = filledIn(drawn, VeltoColors::qColor(theme.elevatedSurface));
    // Activation bars are filled like the participant boxes, so they follow the three boxes in
    // this list.
    ASSERT_EQ(boxes.size(), 3u + 2u);
    // The one deactivation closes the second activation, not the first. With rows at 70, 88, 106
    // and 160, this bar runs from 88 to 160 + 12 = 172.
    EXPECT_EQ(boxes[3]->rect, QRectF(97, layout.eventY[1], 8, layout.eventY[3] + 12 - layout.eventY[1]));
    // The first activation is still open after the last event, so its bar ends 22 above the foot:
    // from 70 to 206 - 22 = 184.
    EXPECT_EQ(boxes[4]->rect, QRectF(97, layout.eventY[0], 8, layout.rawSize.height() - 22 - layout.eventY[0]));
}

TEST_F(MermaidSequenceDrawingTest, NotesAreSizedAndKeptInside) {
    std::vector<MermaidMessage> messages{eventOf(Event::note(MermaidNotePosition::over, {"A", "C"}), "over"),
                                         eventOf(Event::note(MermaidNotePosition::left, {"A"}), "left"),
                                         eventOf(Event::note(MermaidNotePosition::right, {"C"}), "right")};
    auto layout = layoutOf(messages);
    auto drawn = draw(messages);
    auto notes = filledIn(drawn, MermaidRenderer::colorAt(theme.warmAccent, 0.09));
    ASSERT_EQ(notes.size(), 3u);
    // A note over two participants is centred between them, (101 + 441) / 2 = 271, and is 108
    // wider than the 340 that separates them.
    EXPECT_EQ(notes[0]->rect, QRectF(271 - 224, layout.eventY[0] - 7, 448, 48));
    // There is no room for 136 to the left of a lifeline at 101, so the note is held 10 from the
    // diagram's edge. The right-hand note is held 10 from the other edge in the same way.
    EXPECT_EQ(notes[1]->rect, QRectF(10, layout.eventY[1] - 7, 136, 48));
    EXPECT_EQ(notes[2]->rect, QRectF(542 - 10 - 136, layout.eventY[2] - 7, 136, 48));
    EXPECT_EQ(strokedIn(drawn, MermaidRenderer::colorAt(theme.warmAccent, 0.46)).size(), 3u);
    // The note's text is clipped 7 inside its border, so a long text cannot run over the edge.
    EXPECT_EQ(drawn.text.clips.front(), std::optional<QRectF>(notes[0]->rect.adjusted(7, 7, -7, -7)));
}

TEST_F(MermaidSequenceDrawingTest, MessageHeadsByTerminator) {
    using enum MermaidMessageTerminator;
    const QColor muted = VeltoColors::qColor(theme.mutedText);
    struct Case {
        const char* name;
        MermaidMessageTerminator terminator;
        int filled;     // arrowheads
        int extraLines; // strokes besides the message line
        double extraWidth;
    };
    std::vector<Case> cases{{"none", line, 0, 0, 0}, {"filled", arrow, 1, 0, 0}, {"cross", cross, 0, 2, 1.5},
                            {"open", openArrow, 0, 1, 1.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a dotted line, which lets the loop below show that the strokes of the
        // head stay solid.
        std::vector<MermaidMessage> messages{message("A", "B", "m", c.terminator, true)};
        auto layout = layoutOf(messages);
        auto drawn = draw(messages);
        // The label is muted too, but it goes to the text recorder, so it does not add to these
        // counts.
        EXPECT_EQ(filledIn(drawn, muted).size(), static_cast<std::size_t>(c.filled));
        auto strokes = strokedIn(drawn, muted);
        ASSERT_EQ(strokes.size(), 1u + c.extraLines);
        EXPECT_EQ(strokes[0]->pen.widthF(), 1.3);
        ASSERT_EQ(strokes[0]->pen.dashPattern().size(), 2); // dotted: 4 on, 3 off
        // Qt measures dash patterns in pen widths, so 4 units on and 3 off must be divided by the
        // width of 1.3.
        EXPECT_NEAR(strokes[0]->pen.dashPattern()[0], 4 / 1.3, 1e-9);
        EXPECT_NEAR(strokes[0]->pen.dashPattern()[1], 3 / 1.3, 1e-9);
        const QPointF tip(271, layout.eventY[0]);
        for (int k = 1; k <= c.extraLines; ++k) {
            EXPECT_EQ(strokes[k]->pen.widthF(), c.extraWidth);
            EXPECT_EQ(strokes[k]->pen.style(), Qt::SolidLine);
        }
        if (c.terminator == cross) {
            EXPECT_EQ(strokes[1]->rect, QRectF(tip - QPointF(5, 5), QSizeF(10, 10)));
        }
        if (c.terminator == openArrow) {
            const QPainterPath& head = strokes[1]->path;
            ASSERT_EQ(head.elementCount(), 3); // not closed
            // The tip is the middle of three points. Each barb is 8 long at 0.55 radians from the
            // line, so the first point lies about 6.82 behind the tip and 4.18 below it.
            EXPECT_EQ(QPointF(head.elementAt(1)), tip);
            EXPECT_NEAR(head.elementAt(0).x, tip.x() - 8 * std::cos(0.55), 1e-9);
            EXPECT_NEAR(head.elementAt(0).y, tip.y() + 8 * std::sin(0.55), 1e-9);
        }
        auto label = runsOf(drawn, "m", theme.bodyFont(10.5, VeltoFontWeight::medium));
        ASSERT_EQ(label.size(), 1u);
    }
}

TEST_F(MermaidSequenceDrawingTest, ASelfMessagePointsAlongPositiveXAtItsLifeline) {
    std::vector<MermaidMessage> messages{message("B", "B", "self")};
    auto layout = layoutOf(messages);
    auto drawn = draw(messages);
    auto heads = filledIn(drawn, VeltoColors::qColor(theme.mutedText));
    ASSERT_EQ(heads.size(), 1u);
    const double y = layout.eventY[0];
    EXPECT_EQ(QPointF(heads[0]->path.elementAt(0)), QPointF(271, y));
    // With both ends at x = 271 the line has no direction of its own. The head's second point lies
    // left of its tip, so the head points right.
    EXPECT_NEAR(heads[0]->path.elementAt(1).x, 271 - 8 * std::cos(0.55), 1e-9);
    // The chip behind the label is recorded among the text fills. It is centred on the line's
    // midpoint and 14 above the row.
    auto chip = std::find_if(drawn.text.fills.begin(), drawn.text.fills.end(),
                             [&](const auto& f) { return f.color == VeltoColors::qColor(theme.surface); });
    ASSERT_NE(chip, drawn.text.fills.end());
    EXPECT_NEAR(chip->rect.center().x(), 271, 1e-3);
    EXPECT_NEAR(chip->rect.center().y(), y - 14, 1e-3);
}

TEST_F(MermaidSequenceDrawingTest, CancellationIsAskedEvery256EventsAndRestoresTheState) {
    std::vector<MermaidMessage> messages(600, message("A", "B", ""));
    int asked = 0;
    auto drawn = draw(messages, [&] { ++asked; return false; });
    EXPECT_TRUE(drawn.answer);
    // Two questions frame the loop, and within it one is asked at each multiple of 256 below 600.
    EXPECT_EQ(asked, 1 + 3 + 1); // before drawing, before events 0, 256 and 512, at the end

    // Once the chosen question is reached the callback keeps saying stop. 1 stops before anything
    // is painted, 2 and 3 stop inside the event loop, and 5 stops at the last question, when
    // shapes exist but the answer must still be false.
    for (int stopFrom : {1, 2, 3, 5}) {
        SCOPED_TRACE(stopFrom);
        int k = 0;
        auto stopped = draw(messages, [&] { return ++k >= stopFrom; });
        EXPECT_FALSE(stopped.answer);
        EXPECT_EQ(stopped.shapes.empty(), stopFrom == 1);
        EXPECT_TRUE(stopped.transformAfter.isIdentity());
    }
}

} // namespace
} // namespace velto

/*
 * Checks the numbers a sequence layout produces: raw size, scale, lifeline positions and the row
 * of each event, along with the cases in which it gives no layout. Small builders supply
 * participants, messages, limits and a work guard, and each test changes only the input it is
 * about. The guard carries both the scratch budget and the cancellation callback, so the last two
 * tests use it to make the layout refuse.
 */
#include "desktop/rich/mermaid/MermaidSequenceLayout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "desktop/tests/rich/MermaidTestSupport.hpp"

namespace velto {
namespace {

using Event = MermaidSequenceEvent;
constexpr double infinity = std::numeric_limits<double>::infinity();

// Ids run A, B, C and so on and double as the labels. They are single characters counted up from
// 'A', so keep the count within 26.
std::vector<MermaidParticipant> participantsOf(int count) {
    std::vector<MermaidParticipant> participants;
    for (int i = 0; i < count; ++i) {
        std::string id(1, static_cast<char>('A' + i));
        participants.push_back(MermaidParticipant{id, id, false, {}});
    }
    return participants;
}

// The endpoints are A and B even when a case has only participant A. The layout is still expected
// then, so row heights do not depend on the endpoints being known.
MermaidMessage eventOf(Event event) { return MermaidMessage("A", "B", "", false, true, std::move(event), {}); }

std::vector<MermaidMessage> messagesOf(int count) {
    return std::vector<MermaidMessage>(count, eventOf(Event::message(MermaidMessageTerminator::arrow)));
}

// By default nothing cancels and the scratch budget is ample, so only the limits can cause a
// refusal.
RichContentWorkGuard guardWith(std::function<bool()> cancellation = {}, int64_t scratchLimit = 1 << 30) {
    return testing::mermaidGuard(std::move(cancellation), scratchLimit);
}

MermaidRenderLimits limitsOf(double maximumOutputDimension, double minimumLegibleScale) {
    return testing::mermaidLimits(maximumOutputDimension, minimumLegibleScale);
}

TEST(MermaidSequenceLayoutTest, SizesScalesAndRefusals) {
    struct Case {
        const char* name;
        int participants;
        int messages;
        double maximumWidth;
        double maximumOutputDimension;
        double minimumLegibleScale;
        // Empty means the layout must be refused; the scale of such a case is not looked at.
        std::optional<QSizeF> rawSize;
        double scale;
    };
    // Width is 101 + 170 * (n - 1) + 101, but at least 360: 542 for three participants, 372 for
    // two. Height is 70 plus 54 per message plus 28, but at least 132: seven messages give 476.
    // Excess width shrinks the diagram, 186 / 372 = 0.5, which passes a minimum scale of 0.5 but
    // not 0.6. Excess height is refused, not shrunk.
    std::vector<Case> cases{
        {"one participant, no events", 1, 0, infinity, 8192, 0.1, QSizeF(360, 132), 1},
        {"three participants, one message", 3, 1, infinity, 8192, 0.1, QSizeF(542, 152), 1},
        {"shrunk to half", 2, 0, 186, 8192, 0.5, QSizeF(372, 132), 0.5},
        {"too small to stay legible", 2, 0, 186, 8192, 0.6, std::nullopt, 0},
        {"never enlarged", 2, 0, 5000, 8192, 0.1, QSizeF(372, 132), 1},
        {"too tall, though its width fits", 1, 7, infinity, 400, 0.1, std::nullopt, 0},
        {"just fits", 1, 7, infinity, 476, 0.1, QSizeF(360, 476), 1},
        {"an output limit that is not a number", 1, 0, infinity, std::numeric_limits<double>::quiet_NaN(), 0.1,
         std::nullopt, 0},
        {"a width that is not a number counts as 1", 1, 0, std::numeric_limits<double>::quiet_NaN(), 8192, 0,
         QSizeF(360, 132), 1.0 / 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto work = guardWith();
        auto layout = MermaidRenderer::sequenceLayout(participantsOf(c.participants), messagesOf(c.messages),
                                                      limitsOf(c.maximumOutputDimension, c.minimumLegibleScale), work,
                                                      c.maximumWidth);
        // Stops here on a mismatch, because the checks below read the layout and the expected
        // size.
        ASSERT_EQ(layout.has_value(), c.rawSize.has_value());
        if (!layout) continue;
        EXPECT_EQ(layout->rawSize, *c.rawSize);
        EXPECT_DOUBLE_EQ(layout->scale, c.scale);
        EXPECT_DOUBLE_EQ(layout->size.width(), c.rawSize->width() * c.scale);
        EXPECT_DOUBLE_EQ(layout->size.height(), c.rawSize->height() * c.scale);
        ASSERT_EQ(layout->positions.size(), static_cast<std::size_t>(c.participants));
        for (int i = 0; i < c.participants; ++i) {
            // Positions are in raw coordinates: in the case shrunk to half, B is still at 271, and
            // only size carries the scale.
            EXPECT_DOUBLE_EQ(layout->positions.at(std::string(1, static_cast<char>('A' + i))), 101 + 170 * i);
        }
    }
}

TEST(MermaidSequenceLayoutTest, RowsFollowEachEventsHeight) {
    using enum MermaidSequenceControlKind;
    using enum MermaidSequenceControlBoundary;
    std::vector<MermaidMessage> messages{
        eventOf(Event::autonumber()),
        eventOf(Event::message(MermaidMessageTerminator::line)),
        eventOf(Event::note(MermaidNotePosition::over, {"A"})),
        eventOf(Event::activation("A", true)),
        eventOf(Event::control(alt, start, 0)),
        eventOf(Event::control(alt, alternate, 0)),
        eventOf(Event::control(alt, end, 0)),
        eventOf(Event::activation("A", false)),
    };
    auto work = guardWith();
    auto layout = MermaidRenderer::sequenceLayout(participantsOf(2), messages, limitsOf(8192, 0.1), work, 760);
    ASSERT_TRUE(layout);
    // Each entry is the row's start, so an event's height shows in the next one: autonumber 0,
    // message 54, note 64, activation 18, block start 22, alternate 30, end 22.
    EXPECT_EQ(layout->eventY, (std::vector<double>{70, 70, 124, 188, 206, 228, 258, 280}));
    // The last row starts at 280; its own 18 and the foot margin of 28 make 326.
    EXPECT_EQ(layout->rawSize.height(), 280 + 18 + 28);
}

TEST(MermaidSequenceLayoutTest, ScratchIsReservedFirstAndKept) {
    auto participants = participantsOf(2);
    auto messages = messagesOf(3);
    // 192 bytes per participant and 256 per message: 384 + 768 = 1152.
    const int64_t need = 2 * 192 + 3 * 256;
    auto work = guardWith({}, need);
    ASSERT_TRUE(MermaidRenderer::sequenceLayout(participants, messages, limitsOf(8192, 0.1), work, 760));
    // The reservation stays on the guard after the layout returns, so later work with the same
    // guard has that much less to use.
    EXPECT_EQ(work.scratchBytes(), need);
    auto tight = guardWith({}, need - 1);
    EXPECT_FALSE(MermaidRenderer::sequenceLayout(participants, messages, limitsOf(8192, 0.1), tight, 760));
    // One byte short refuses the whole amount at once, leaving no partial reservation behind.
    EXPECT_EQ(tight.scratchBytes(), 0);
}

TEST(MermaidSequenceLayoutTest, TheGuardSayingStopBeforeAnyRowGivesNoLayout) {
    auto participants = participantsOf(2);
    auto messages = messagesOf(4);
    // Stops at the first, second, third or fourth question in turn. With k = 4 the test also needs
    // the layout to ask at least four times, which is why there are four messages.
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        int asked = 0;
        // Using >= keeps the answer at stop once it is given, so a later question cannot revive
        // the work.
        auto work = guardWith([&] { return ++asked >= k; });
        EXPECT_FALSE(MermaidRenderer::sequenceLayout(participants, messages, limitsOf(8192, 0.1), work, 760));
    }
}

} // namespace
} // namespace velto

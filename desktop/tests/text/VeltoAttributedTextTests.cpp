/*
 * Checks attributed lines before and after shaping: kerning, natural size, attachments, range
 * edits and fallback faces. The tests build a VeltoAttributedLine, then either read its runs or
 * shape it into a VeltoTextLine and compare sizes, runs and draw calls. Drawing is observed from
 * two sides: RecordingPainter keeps the glyph and underline calls, while FakeCell keeps the frames
 * and colours handed to the attachment.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "TextTestSupport.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoShapingFaces.hpp"
#include "desktop/text/VeltoTextAttachmentCell.hpp"

namespace velto {
namespace {

using testing::interFont;
using testing::RecordingPainter;

VeltoTextAttributes attributesOf(const VeltoFont& font, double kern = 0, double baselineOffset = 0) {
    VeltoTextAttributes attributes;
    attributes.font = font;
    attributes.kern = kern;
    attributes.baselineOffset = baselineOffset;
    return attributes;
}

// A cell that records the frames and colours it is drawn with.
struct FakeCell final : VeltoTextAttachmentCell {
    QSizeF size;
    double offset = 0;
    // Mutable because draw is const in the interface but has to append here.
    mutable std::vector<std::pair<QRectF, std::optional<QColor>>> draws;

    // A negative offset puts the bottom of the cell below the baseline: height 12 with offset -3
    // leaves 9 above and 3 below.
    FakeCell(QSizeF size, double offset) : size(size), offset(offset) {}
    QSizeF cellSize() const override { return size; }
    double cellBaselineOffset() const override { return offset; }
    void draw(VeltoTextPainter&, const QRectF& frame, std::optional<QColor> forcedColor) const override {
        draws.emplace_back(frame, forcedColor);
    }
};

class VeltoAttributedTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

// Subtracting the unkerned width cancels the glyph advances and leaves the kerning. The combining
// case has three UTF-16 units but two clusters, so a kern of 1.5 must add 3, not 4.5.
TEST_F(VeltoAttributedTextTest, KernAddsItsValueToEveryCluster) {
    const struct {
        const char* label;
        std::u16string text;
        int clusters;
    } cases[] = {
        {"letters", u"abc", 3},
        {"combining mark in one cluster", u"e\u0301x", 2},
        {"one letter, the last kerned too", u"a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const double plain = naturalSize(VeltoAttributedLine(c.text, attributesOf(interFont()))).width();
        const double kerned = naturalSize(VeltoAttributedLine(c.text, attributesOf(interFont(), 1.5))).width();
        EXPECT_NEAR(kerned - plain, 1.5 * c.clusters, 1e-3);
    }
}

TEST_F(VeltoAttributedTextTest, NaturalSizeCountsBaselineOffsetsAndAttachments) {
    const QSizeF base = naturalSize(VeltoAttributedLine(u"x", attributesOf(interFont())));
    EXPECT_GT(base.height(), 0);

    VeltoAttributedLine raised(u"x", attributesOf(interFont()));
    // Both runs use the same font, so the offset of 5 is the one thing that can change the height:
    // the top rises by 5 while the bottom stays where the unraised run has it.
    raised.append(u"y", attributesOf(interFont(), 0, 5));
    const QSizeF both = naturalSize(raised);
    EXPECT_NEAR(both.height(), base.height() + 5, 1e-3) << "a raised run grows the height by its offset";

    VeltoAttributedLine attachment;
    attachment.appendAttachment(std::make_shared<FakeCell>(QSizeF(10, 12), -3));
    // The order is ascent, descent, width: 12 - 3 = 9 above the baseline, 3 below, 10 wide.
    EXPECT_EQ(attachment.runs().at(0).placeholder, (VeltoPlaceholderMetrics{9, 3, 10}));
    const VeltoTextLine line(attachment);
    // Line metrics are fixed point in units of 1/65536 point, hence the division.
    EXPECT_NEAR(line.descent() / 65536.0, 3, 1e-4);
    EXPECT_NEAR(line.naturalSize().width(), 10, 1e-4);
    EXPECT_NEAR(line.naturalSize().height(), 12, 1e-4);

    // An empty line has no run to take a font height from, so both dimensions are zero.
    EXPECT_EQ(naturalSize(VeltoAttributedLine()), QSizeF(0, 0));
}

TEST_F(VeltoAttributedTextTest, AttachmentsDrawInTheirFramesWithTheForcedColour) {
    const auto cell = std::make_shared<FakeCell>(QSizeF(10, 12), -3);
    VeltoTextAttributes text = attributesOf(interFont());
    text.foreground = QColor(Qt::blue);
    text.underline = VeltoUnderlineStyle::single;
    text.underlineColor = QColor(Qt::green);
    VeltoAttributedLine attributed(u"ab", text);
    // Measured before the attachment is added, so it gives the x at which the cell has to start.
    const double before = naturalSize(attributed).width();
    // These attributes carry no underline, which is why one underline, that of "ab", is expected
    // below.
    VeltoTextAttributes raised;
    raised.baselineOffset = 4;
    attributed.appendAttachment(cell, raised);
    // Shaped once and drawn for both cases: the forced colour is an argument of draw and needs no
    // new shaping.
    const VeltoTextLine line(attributed);

    const struct {
        const char* label;
        std::optional<QColor> forced;
        QColor glyphs;
        QColor underline;
    } cases[] = {
        {"own colours", std::nullopt, Qt::blue, Qt::green},
        {"forced black", QColor(Qt::black), Qt::black, Qt::black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cell is shared by the cases, so frames of the previous one must go before counting.
        cell->draws.clear();
        RecordingPainter painter;
        line.draw(painter, QPointF(5, 30), false, c.forced);
        ASSERT_EQ(cell->draws.size(), 1u);
        // The frame's top is the raised baseline less the cell's ascent (12 - 3).
        const QRectF frame = cell->draws[0].first;
        EXPECT_NEAR(frame.left(), 5 + before, 1e-4);
        EXPECT_NEAR(frame.top(), 30 - 4 - 9, 1e-4);
        EXPECT_EQ(frame.size(), QSizeF(10, 12));
        // The cell receives the forced colour as given, including the absence of one.
        EXPECT_EQ(cell->draws[0].second, c.forced);
        ASSERT_FALSE(painter.glyphs.empty());
        for (const auto& glyphs : painter.glyphs) EXPECT_EQ(glyphs.color, c.glyphs);
        ASSERT_EQ(painter.lines.size(), 1u);
        EXPECT_EQ(painter.lines[0].color, c.underline);
    }
}

// Ranges are start and end, with the end excluded. The text starts as two runs cut at 4; the font
// edit adds cuts at 1 and 5, the underline one at 3, and the offset edit none, as it spans the
// whole text. That gives five runs.
TEST_F(VeltoAttributedTextTest, RangeEditsSplitRunsAtTheirEnds) {
    VeltoAttributedLine text(u"abcd", attributesOf(interFont()));
    text.append(u"ef", attributesOf(interFont(), 0, 1));
    text.setFont(1, 5, interFont(20));
    // Adds to the offset already there instead of replacing it: "abcd" goes from 0 to 2, "ef" from
    // 1 to 3.
    text.addBaselineOffset(0, 6, 2);
    text.setUnderline(3, 4, VeltoUnderlineStyle::single, QColor(Qt::red));
    std::vector<std::tuple<uint32_t, uint32_t, double, double, bool>> runs;
    for (const auto& run : text.runs()) {
        runs.emplace_back(run.start, run.length, run.attributes.font.size, run.attributes.baselineOffset,
                          run.attributes.underline == VeltoUnderlineStyle::single);
    }
    const std::vector<std::tuple<uint32_t, uint32_t, double, double, bool>> expected{
        {0, 1, 14, 2, false}, {1, 2, 20, 2, false}, {3, 1, 20, 2, true},
        {4, 1, 20, 3, false}, {5, 1, 14, 3, false},
    };
    EXPECT_EQ(runs, expected);

    // Consumes the line, so text must not be read after this; the result is checked instead.
    const auto frozen = std::move(text).frozen();
    EXPECT_EQ(frozen->text(), u"abcdef");
}

TEST_F(VeltoAttributedTextTest, PreferredFallbackDrawsWhatTheRunsFaceLacks) {
    const auto stix = VeltoFontResolver::resolve("STIX Two Math", 14);
    ASSERT_TRUE(stix);
    constexpr char32_t contourIntegral = 0x222E;
    // Both conditions are needed for the test to mean anything: if Inter had the glyph, no
    // fallback would be wanted, and if STIX lacked it, the preferred face could not supply it.
    ASSERT_FALSE(VeltoShapingFaces::face(interFont().face).hasGlyph(contourIntegral));
    ASSERT_TRUE(VeltoShapingFaces::face(stix->face).hasGlyph(contourIntegral));
    VeltoTextAttributes attributes = attributesOf(interFont());
    attributes.preferredFallback = stix->face;
    const VeltoTextLine line(VeltoAttributedLine(u"x\u222E", attributes));
    // One attribute run becomes two shaped runs, because a shaped run has a single face.
    ASSERT_EQ(line.runs().size(), 2u);
    EXPECT_EQ(line.runs()[0].font.face.familyName, "Inter");
    EXPECT_EQ(line.runs()[1].font.face, stix->face);
}

} // namespace
} // namespace velto

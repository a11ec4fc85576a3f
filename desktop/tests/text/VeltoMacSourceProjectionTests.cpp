/*
 * Checks the map between byte offsets in the Markdown source and UTF-16 offsets in the shown line.
 * A band makes a line, projection() splits it into units that pair a source range with a rendered
 * range, and renderedOffset() and sourceOffset() look positions up in those units. Both directions
 * need the source the projection was made from. Tests that change the band's concealment or image
 * size do so before asking for the projection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InlineTextTestSupport.hpp"

namespace velto {
namespace {

using testing::InlineBand;

class VeltoMacSourceProjectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

struct Mapping {
    uint64_t source;
    std::size_t rendered;
};

// The rendered offset is signed so that a position before the line start can be tried too.
struct Hit {
    std::ptrdiff_t rendered;
    uint64_t source;
};

TEST_F(VeltoMacSourceProjectionTest, MapsBothWays) {
    struct Case {
        const char* label;
        std::string markdown;
        std::optional<ByteRange> range;
        std::u16string string;
        std::vector<Mapping> toRendered;
        std::vector<Hit> toSource;
        std::optional<std::vector<ByteRange>> concealed = std::nullopt; // in place of the band's
    };
    // Offsets outside the line clamp to its ends. Hidden bytes collapse onto one position: in "a
    // **b** c" bytes 2, 3 and 4 all map to 2, and going back, 3 gives 5, the end of the "b" before
    // the closing marker. Link edges instead go outside the markup, so 4 gives 11. Inside a
    // substituted unit the nearer edge wins: the reference covers bytes 1 to 7, so byte 3 goes to
    // its start and byte 4 to its end.
    const std::vector<Case> cases = {
        {"identity after the line start", "skip\nplain text", ByteRange{5, 15}, u"plain text",
         {{5, 0}, {9, 4}, {15, 10}, {0, 0}, {99, 10}},
         {{0, 5}, {4, 9}, {10, 15}, {-3, 5}, {40, 15}}},
        {"concealed marker between units", "a **b** c", std::nullopt, u"a b c",
         {{2, 2}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 3}, {9, 5}},
         {{2, 2}, {3, 5}}},
        {"link edges land outside the hidden markup", "[link](url) x", std::nullopt, u"link x",
         {{0, 0}, {1, 0}, {3, 2}, {5, 4}, {6, 4}},
         {{0, 0}, {2, 3}, {4, 11}, {5, 12}}},
        {"6-byte character reference", "x&#169;y", std::nullopt, u"x\u00A9y",
         {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {7, 2}, {8, 3}},
         {{1, 1}, {2, 7}, {3, 8}}},
        {"emoji never split", "a\U0001F44D\U0001F3FDb", std::nullopt, u"a\U0001F44D\U0001F3FDb",
         {{1, 1}, {9, 5}, {10, 6}},
         {{1, 1}, {2, 1}, {3, 1}, {4, 9}, {5, 9}, {6, 10}}},
        {"fully concealed line", "a\n**\nb", ByteRange{2, 4}, u"",
         {{2, 0}, {3, 0}, {4, 0}},
         {{0, 2}, {1, 2}, {5, 2}},
         std::vector<ByteRange>{{2, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InlineBand band(c.markdown);
        if (c.concealed) band.concealed = *c.concealed;
        const auto line = c.range ? band.line(*c.range) : band.wholeLine();
        const auto projection = band.projection(line);
        EXPECT_EQ(projection.string, c.string);
        EXPECT_EQ(band.attributed(line).text(), projection.string);
        for (const auto& [source, rendered] : c.toRendered) {
            EXPECT_EQ(projection.renderedOffset(source, band.source), rendered) << "source " << source;
        }
        for (const auto& [rendered, source] : c.toSource) {
            EXPECT_EQ(projection.sourceOffset(rendered, band.source), source) << "rendered " << rendered;
        }
    }
}

// The two hidden asterisks cut the line into three units. By the "em" one marker has been skipped,
// so its source starts at 7 and its rendered text at 6.
TEST_F(VeltoMacSourceProjectionTest, UnitsOfAPlainLineAreDirect) {
    InlineBand band("plain *em* end");
    const auto projection = band.projection(band.wholeLine());
    ASSERT_EQ(projection.units.size(), 3u);
    for (const auto& unit : projection.units) EXPECT_TRUE(unit.isDirect);
    EXPECT_EQ(projection.units[1].sourceRange, (ByteRange{7, 9}));
    EXPECT_EQ(projection.units[1].renderedRange.location, 6u);
    EXPECT_EQ(projection.units[1].renderedRange.end(), 8u);
}

TEST_F(VeltoMacSourceProjectionTest, ImagesAndChipsAreSingleUnits) {
    InlineBand band("see ![alt](a.png) and `code` end");
    band.blocks->cache->natural = QSize(10, 10);
    const auto projection = band.projection(band.wholeLine());
    EXPECT_EQ(projection.string, u"see \uFFFC and \uFFFCcode\uFFFC end");
    // The image's unit spans its whole markup, 13 source bytes, for one rendered character.
    EXPECT_EQ(projection.imageSourceRanges(), (std::vector<ByteRange>{{4, 17}}));
    const auto& image = projection.units[1];
    EXPECT_TRUE(image.isImage);
    EXPECT_EQ(image.renderedRange.length, 1u);
    EXPECT_EQ(projection.sourceOffset(4, band.source), 4u);
    EXPECT_EQ(projection.sourceOffset(5, band.source), 17u);
    EXPECT_EQ(projection.renderedOffset(10, band.source), 4u);  // first half of the image
    EXPECT_EQ(projection.renderedOffset(11, band.source), 5u);  // the exact middle goes to the end

    // The chip's paddings map to its markers.
    EXPECT_EQ(projection.units[3].sourceRange, (ByteRange{22, 23}));
    EXPECT_EQ(projection.units[5].sourceRange, (ByteRange{27, 28}));
    // The line asked for holds only the word "code", yet the range widens by one byte on each side
    // to take in the backticks that the paddings stand for.
    EXPECT_EQ(band.projection(band.line({23, 27})).sourceRange, (ByteRange{22, 28}));
}

TEST_F(VeltoMacSourceProjectionTest, TypingAnImageDestinationKeepsTheCaretInItsText) {
    // The picture is placed whole while the destination being typed stays
    // visible after it; its bytes map to that text, not into the picture.
    InlineBand band("![pic](p.png) z", ByteRange{10, 13});
    band.blocks->cache->natural = QSize(10, 10);
    const auto projection = band.projection(band.wholeLine());
    ASSERT_EQ(projection.imageSourceRanges(), (std::vector<ByteRange>{{0, 13}}));
    const std::size_t image = projection.string.find(u'\uFFFC');
    ASSERT_EQ(image, 0u);
    const auto& typed = projection.units[1];
    ASSERT_TRUE(typed.isDirect);
    // The typed text lies within the picture's source range of 0 to 13, so both units claim its
    // bytes. The lookup has to prefer the text unit, or the caret would jump to an edge of the
    // picture.
    ASSERT_LT(typed.sourceRange.lowerBound, 13u) << "part of the image's markup is visible";
    // The upper bound is included because the caret can also stand after the last typed byte.
    for (uint64_t offset = typed.sourceRange.lowerBound; offset <= typed.sourceRange.upperBound; ++offset) {
        // In a direct unit the distance from the start is the same on both sides; the text is
        // ASCII, so a byte is one UTF-16 unit.
        const std::size_t rendered = typed.renderedRange.location + (offset - typed.sourceRange.lowerBound);
        EXPECT_EQ(projection.renderedOffset(offset, band.source), rendered) << offset;
        EXPECT_EQ(projection.sourceOffset(static_cast<std::ptrdiff_t>(rendered), band.source), offset) << offset;
    }
}

} // namespace
} // namespace velto

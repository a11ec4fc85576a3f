/*
 * Generates random markdown, lays it out and checks for the resulting display lines that source
 * bytes and rendered text map onto each other. In each round a document, an optional input range
 * and a width are drawn; the layout then splits the text into lines, and each line's projection is
 * tested for its string, its units and its offset conversions in both directions. A single
 * generator feeds all the choices, so the seed fixes the whole run, and adding or moving a draw
 * changes what follows it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "InlineTextTestSupport.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "markdown/base/Unicode.hpp"

namespace velto {
namespace {

using testing::InlineBand;
using testing::lightTheme;
using testing::metricsOf;

class VeltoMacInlineTextPropertyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

std::string randomDocument(std::mt19937_64& random) {
    // Many entries make bytes, UTF-16 units and visible characters disagree: "e\xCC\x81" is three
    // bytes, two units and one character. Others bring in mixed line endings and a byte that is
    // not valid UTF-8.
    static const std::vector<std::string> inlines = {
        "plain words ", "**bold** ", "*italic* ", "`code span` ", "` padded ` ", "[link](https://e.com) ",
        "[**strong link**](u) ", "![pic](p.png) ", "![alt *em*](q.png) ", "$x^2$ ", "$a_i + b$ ", "$\\frac{a}{b}$ ",
        "&amp; ", "&#169; ", ":smile: ", "😀 ", "👍🏽 ", "e\xCC\x81 ", "~~gone~~ ", "==mark== ", "<u>under</u> ",
        "a\\*b ", "x^2^ ", "H~2~O ", "note[^1] ", "line  \n", "soft\n", "cr\r\nlf ", "lone\rcr ", "\xFF ",
        "https://auto.link ", "<b>tag</b> ", "[ref][r] ",
    };
    // The empty string is listed three times among ten entries, so about three in ten paragraphs
    // have no prefix.
    static const std::vector<std::string> prefixes = {"", "", "", "# ", "## ", "> ", "- ", "1. ", "- [ ] ", "> - "};
    static const std::vector<std::string> blocks = {
        "```c\nint x = 1; // c\n\tcode\r\n```\n", "| a | `b` |\n|---|---|\n| *1* | [2](u) |\n", "---\n",
        "[^1]: a note with `code`\n", "[r]: https://ref.example\n", "    indented code\n",
    };
    std::string text;
    const int paragraphs = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < paragraphs; ++p) {
        // About one part in five is a fixed block; the others are a prefix and one to seven inline
        // pieces.
        if (random() % 5 == 0) {
            text += blocks[random() % blocks.size()];
        } else {
            text += prefixes[random() % prefixes.size()];
            const int count = 1 + static_cast<int>(random() % 7);
            for (int i = 0; i < count; ++i) text += inlines[random() % inlines.size()];
            text += "\n";
        }
        // A blank line follows about half of the parts. Without it the next part may join the
        // paragraph before, which gives further combinations.
        if (random() % 2 == 0) text += "\n";
    }
    return text;
}

// The units of a projection, for failure messages.
std::string describe(const VeltoMacSourceProjection& projection) {
    std::string text;
    for (const auto& unit : projection.units) {
        // Both ranges exclude their end; the source side counts bytes, the rendered side UTF-16
        // units.
        text += "[" + std::to_string(unit.sourceRange.lowerBound) + "," + std::to_string(unit.sourceRange.upperBound) +
                ")→[" + std::to_string(unit.renderedRange.location) + "," + std::to_string(unit.renderedRange.end()) + ")" +
                (unit.isDirect ? " direct" : "") + (unit.isImage ? " image" : "") +
                (unit.linkRange ? " link" : "") + (unit.isLinkLeadingEdge ? " leading" : "") +
                (unit.isLinkTrailingEdge ? " trailing" : "") + "\n";
    }
    return text;
}

// Small random documents through the real parser, run table, concealment and
// layout: every display line's attributed string equals its projection's,
// whose units tile the string in source order and map back and forth.
// VELTO_INLINE_TEXT_SEED overrides the seed.
TEST_F(VeltoMacInlineTextPropertyTest, ProjectionsAgreeWithTheirLines) {
    const char* given = std::getenv("VELTO_INLINE_TEXT_SEED");
    const uint64_t seed = given ? std::strtoull(given, nullptr, 10) : 20261217;
    // Printed on each run, so that a failure can be repeated by putting the number in the
    // environment variable.
    std::printf("Inline text seed: %llu\n", static_cast<unsigned long long>(seed));
    std::mt19937_64 random(seed);
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomDocument(random);
        std::optional<ByteRange> inputting;
        // About two rounds in three have an input range. It may be empty, start at the very end of
        // the text or cut through a multibyte character. With 10 bytes, a start of 8 and a drawn
        // length of 5, it is clamped to {8, 10}.
        if (random() % 3 != 0) {
            const uint64_t start = random() % (text.size() + 1);
            inputting = ByteRange{start, std::min<uint64_t>(text.size(), start + random() % 8)};
        }
        InlineBand band(text, inputting);
        if (random() % 2 == 0) band.blocks->cache->natural = QSize(30, 12);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + text);

        TableMeasurement tables(TableMeasurement::widthBucketQ16);
        EditorHeightEstimate heights;
        // Gives 120 to 519 points in units of 1/65536; even the largest, about 34 million, fits 32
        // bits.
        const int32_t width = static_cast<int32_t>(120 + random() % 400) * 65536;
        const EditorLayout layout(band.measurer, width, metricsOf(lightTheme()), 16 * 65536, lightTheme().rhythm,
                                  EditorLayoutOverflowPolicy::preserve, tables, heights);
        // Gets the same input range the band was built with, since lines and projections are
        // compared below and must rest on the same state.
        const auto result = layout.layout(band.source, band.parsed.spans, {0, band.source.byteCount()},
                                          &band.runTable, inputting);
        for (const EditorDisplayLine& line : result.lines) {
            SCOPED_TRACE("line " + std::to_string(line.sourceRange.lowerBound) + "..<" +
                         std::to_string(line.sourceRange.upperBound));
            const auto projection = band.projection(line);
            ASSERT_EQ(band.attributed(line).text(), projection.string);

            // Holds the place where the next unit has to begin. Equality at each start rules out
            // gaps and overlaps, and the check after the loop makes the last unit end with the
            // string. A line without units must therefore have an empty string.
            std::size_t rendered = 0;
            uint64_t sourceStart = 0;
            for (const auto& unit : projection.units) {
                ASSERT_EQ(unit.renderedRange.location, rendered);
                ASSERT_LT(unit.renderedRange.location, unit.renderedRange.end());
                // An image placed whole may be followed by its own markup left
                // visible past it, so only the starts ascend.
                ASSERT_GE(unit.sourceRange.lowerBound, sourceStart);
                rendered = unit.renderedRange.end();
                sourceStart = unit.sourceRange.lowerBound;
            }
            ASSERT_EQ(rendered, projection.string.size());

            const ByteRange range = projection.sourceRange;
            std::size_t previous = 0;
            // Runs from one byte before the line to one past it, so offsets just outside must keep
            // the order too: a range of 5 to 9 tests 4 to 10. The test for zero keeps the unsigned
            // start from wrapping round.
            for (uint64_t offset = range.lowerBound == 0 ? 0 : range.lowerBound - 1; offset <= range.upperBound + 1;
                 ++offset) {
                const std::size_t at = projection.renderedOffset(offset, band.source);
                ASSERT_GE(at, previous) << "source offset " << offset;
                previous = at;
            }

            for (const auto& unit : projection.units) {
                // Going to the source and back is asked of direct units alone; for the others no
                // exact return is required.
                if (!unit.isDirect) continue;
                // Boundaries are found within the unit's own text and count from its start, so the
                // location is added back below. Positions inside a visible character are not
                // tested.
                const auto boundaries = Unicode::graphemeBoundariesUtf16(std::u16string_view(projection.string)
                                                                             .substr(unit.renderedRange.location,
                                                                                     unit.renderedRange.length));
                for (std::size_t boundary : boundaries) {
                    const std::size_t at = unit.renderedRange.location + boundary;
                    const uint64_t source = projection.sourceOffset(static_cast<std::ptrdiff_t>(at), band.source);
                    // The description is built just when the comparison fails, since the streamed
                    // message is not evaluated otherwise.
                    EXPECT_EQ(projection.renderedOffset(source, band.source), at)
                        << "rendered " << at << " → source " << source << "\n" << describe(projection);
                }
            }
        }
    }
}

} // namespace
} // namespace velto

// Layout through the real parser and measurer, then each display line drawn
// as one text line: the drawn width must match the measured one.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "InlineTextTestSupport.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "markdown/base/Utf16.hpp"

namespace velto {
namespace {

// Widths are fixed-point with 16 fractional bits. A 480-point column is 31457280 units; the
// int32_t that holds it allows columns of just under 32768 points.
constexpr double unitsPerPoint = 65536;

// Layout measures words and spaces apart, so only kerning across a space may
// differ from the whole line drawn at once.
constexpr double tolerancePoints = 1;

enum class Mode { rendered, sourceCode };

struct Case {
    const char* name;
    Mode mode;
    double zoom;
    double columnPoints;
    std::string_view text;
    // Last, with a default, so that only the paginated case has to name a policy.
    EditorLayoutOverflowPolicy policy = EditorLayoutOverflowPolicy::preserve;
};

// The curly quotes and em dash take several bytes in UTF-8 but one UTF-16 unit each, so a mix-up
// of byte and text offsets would show up as a wrong width.
constexpr std::string_view prose =
    "The harbour was quiet that morning. Fishing boats rocked against their moorings, and the gulls "
    "circled low over the water, waiting for the first catch to come in. Nobody hurried; the tide "
    "would turn when it turned, and the nets were already mended.\n"
    "\n"
    "Further along the quay, a woman sold coffee from a cart with a striped awning. Her regulars "
    "knew to bring their own cups. Strangers paid extra, and were told so with a smile that made "
    "the surcharge feel like a kindness rather than a penalty.\n"
    "\n"
    "Wavy AV, Tj, To, Yo and LT pairs kern; “quoted” words, em—dashes and numbers like 1,234.56 "
    "sit beside ordinary text so the faces show their spacing.\n";

// Brings headings, nested lists, a table, a link and a fenced block with a tab into one document.
// It is used in both modes: rendered, with its markup concealed, and as literal source.
constexpr std::string_view mixed =
    "# Release notes\n"
    "\n"
    "Some *emphasis*, some **strong** text and `inline code` in one line.\n"
    "\n"
    "## Changes\n"
    "\n"
    "- First item with a [link](https://example.com)\n"
    "- Second item\n"
    "  1. nested ordered item\n"
    "\n"
    "| Name | Value |\n"
    "| ---- | ----: |\n"
    "| alpha | 1 |\n"
    "| beta with a longer cell | 22 |\n"
    "\n"
    "```cpp\n"
    "int main() {\n"
    "\treturn 0; // a tab before the statement\n"
    "}\n"
    "```\n"
    "\n"
    "A closing paragraph long enough to wrap at the column when it is laid out in the monospaced face of "
    "the source-code mode, so that wrapped pieces are checked as well as whole lines.\n";

const Case cases[] = {
    {"prose", Mode::rendered, 1.0, 480, prose},
    {"prose zoomed", Mode::rendered, 1.5, 480, prose},
    {"prose narrow and shrunk", Mode::rendered, 0.75, 220, prose},
    {"mixed source", Mode::sourceCode, 1.0, 480, mixed},
    {"mixed source zoomed", Mode::sourceCode, 2.0, 480, mixed},
    {"mixed rendered", Mode::rendered, 1.0, 480, mixed},
    {"mixed rendered paginated", Mode::rendered, 1.25, 300, mixed, EditorLayoutOverflowPolicy::fitPaginatedWidth},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it, failures would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class MeasurerEndToEndTest : public ::testing::TestWithParam<Case> {
protected:
    // Runs once before the first case, so the application object exists before any fonts are
    // measured.
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

TEST_P(MeasurerEndToEndTest, EveryDisplayLineDrawsAsWideAsItWasMeasured) {
    const Case& c = GetParam();
    const VeltoThemeDefinition& theme = testing::lightTheme();
    const StyleMetricsID metrics(VeltoThemeName::githubLight, theme.appearance, theme.typography.canvasBodySize,
                                 c.zoom, 1, theme.typography.canvasMonoSize);
    // Built here instead of taken from the band, whose measurer is fixed at zoom 1.0. Layout and
    // drawing must both use this one for their widths to be comparable.
    const VeltoMacTextMeasurer measurer(theme, metrics, std::nullopt, VeltoRemoteImageAuthorization::withheld);
    const testing::InlineBand band(c.text);
    TableMeasurement tables{1};
    EditorHeightEstimate heights;
    const EditorLayout engine(measurer, static_cast<int32_t>(c.columnPoints * unitsPerPoint), metrics,
                              static_cast<int32_t>(theme.rhythm.indentStep * unitsPerPoint), theme.rhythm,
                              c.policy, tables, heights);
    const ByteRange covered{0, band.source.byteCount()};

    // Source-code mode draws the bytes as they are: no runs, nothing hidden.
    const EditorInlineRunTable noRuns;
    const SyntaxHighlightColorTable noColors;
    const bool rendered = c.mode == Mode::rendered;
    const EditorLayoutResult result = rendered ? engine.layout(band.source, band.parsed.spans, covered, &band.runTable)
                                               : engine.literalLayout(band.source, covered);
    // Keeps the loop from passing with hardly anything to check.
    ASSERT_GT(result.lines.size(), 3u);

    std::size_t measuredLines = 0;
    for (const EditorDisplayLine& line : result.lines) {
        if (line.sourceRange.isEmpty()) continue;
        // Code blocks on the canvas keep their source lines and scroll; they are not measured.
        if (rendered && c.policy == EditorLayoutOverflowPolicy::preserve && line.style == EditorTextStyle::code &&
            line.width == 0)
            continue;
        // Shapes the line again as one piece, while layout added up separately measured words and
        // spaces. Concealed ranges, runs and colours must match the mode that layout used, or the
        // two widths would describe different text.
        const VeltoTextLine drawn(VeltoMacInlineText::attributedLine(
            {line, rendered ? std::span<const ByteRange>(band.concealed) : std::span<const ByteRange>{},
             rendered ? band.runTable : noRuns, band.source, theme, measurer, band.baseColor,
             rendered ? band.codeColors : noColors}));
        // Both widths are converted to points first, so the tolerance of 1 means one point rather
        // than one fixed-point unit.
        const double measured = line.width / unitsPerPoint;
        const double drawnWidth = static_cast<double>(drawn.width()) / unitsPerPoint;
        EXPECT_NEAR(drawnWidth, measured, tolerancePoints)
            << "line [" << line.sourceRange.lowerBound << "," << line.sourceRange.upperBound << ") \""
            << Utf16::toUtf8(drawn.text()) << "\"";
        ++measuredLines;
    }
    // Needed besides the check on result.lines, since empty lines and unmeasured code lines are
    // skipped and could leave nothing compared.
    EXPECT_GT(measuredLines, 3u);
}

INSTANTIATE_TEST_SUITE_P(Documents, MeasurerEndToEndTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "prose zoomed" becomes "prose_zoomed". Names must also
                             // stay unique, and a new case with other punctuation would need more
                             // replacements.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

} // namespace
} // namespace velto

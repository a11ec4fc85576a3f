/*
 * Builds the inline CSS of an HTML export from a theme and a zoom. Small formatters turn numbers,
 * colours and font names into CSS text, and the style methods join their results into one
 * declaration list for each kind of element. The methods only read the style held by the struct,
 * so they can be called in any order. The block gap is computed in one place and shared by the
 * margins of paragraphs, headings, quotes, lists, tables, code blocks and rules, which keeps the
 * vertical spacing even.
 */
#include "editor/html/HTMLThemeStyles.hpp"

#include "markdown/base/DecimalText.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace velto {
namespace {

std::string px(double value) { return HTMLThemeStyles::cssNumber(value) + "px"; }

// The declarations joined with ";".
std::string joined(std::initializer_list<std::string> declarations) {
    std::string out;
    for (const std::string& declaration : declarations) {
        // Testing the output instead of an index keeps a ";" from standing first, and none is
        // written last, so a caller that appends a declaration must begin it with ";".
        if (!out.empty()) {
            out += ';';
        }
        out += declaration;
    }
    return out;
}

void appendQuotedFamily(std::string& out, std::string_view family) {
    out += '\'';
    for (const char character : family) {
        const auto byte = static_cast<unsigned char>(character);
        // An unescaped apostrophe would end the quoted name early, and a lone backslash would
        // start an escape.
        if (character == '\\' || character == '\'') {
            out += '\\';
            out += character;
        } else if (byte < 0x20 || byte == 0x7F) {
            // A CSS hex escape ends at the space after its digits.
            std::array<char, 8> escape{};
            // A line feed is written as "\a " with its closing space; without that space a
            // following hex digit such as "b" would be read as part of the escape. The longest
            // form, "\7f " and its terminator, takes five of the eight bytes.
            std::snprintf(escape.data(), escape.size(), "\\%x ", static_cast<unsigned>(byte));
            out += escape.data();
        } else {
            out += character;
        }
    }
    out += '\'';
}

} // namespace

std::string HTMLThemeStyles::cssNumber(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    return trimmedDecimalText(value, 3);
}

std::string HTMLThemeStyles::cssColor(const VeltoThemeColorToken& color, std::optional<double> alpha) {
    double opacity = alpha.value_or(color.alpha);
    // The test is negated because a comparison with NaN is false, so NaN ends up as 0 together
    // with the negative values.
    if (!(opacity >= 0)) {
        opacity = 0; // negative or not a number
    }
    opacity = std::min(opacity, 1.0);
    const uint32_t rgb = color.packedRGB();
    const unsigned red = (rgb >> 16) & 0xFF;
    const unsigned green = (rgb >> 8) & 0xFF;
    const unsigned blue = rgb & 0xFF;
    std::array<char, 64> buffer{};
    // From 0.9995 up, three decimals would round to 1, so the colour is written in its opaque
    // form. With the packed value 0x3366CC, an alpha of 1 gives "#3366cc" and 0.5 gives
    // "rgba(51,102,204,0.5)".
    if (opacity >= 0.9995) {
        std::snprintf(buffer.data(), buffer.size(), "#%02x%02x%02x", red, green, blue);
        return buffer.data();
    }
    std::snprintf(buffer.data(), buffer.size(), "rgba(%u,%u,%u,", red, green, blue);
    return buffer.data() + cssNumber(opacity) + ")";
}

std::string_view HTMLThemeStyles::drawnFamily(std::string_view name) {
    // Matches either spelling anywhere in the name, so a cut such as "JetBrainsMono-Bold" is found
    // too. The result is a view of a literal or of the argument, which must outlive it.
    const auto names = [&](std::string_view joined, std::string_view spaced) {
        return name.find(joined) != std::string_view::npos || name.find(spaced) != std::string_view::npos;
    };
    if (name.starts_with(".AppleSystemUIFont") || names("AvenirNext", "Avenir Next")) return "Inter";
    if (names("JetBrainsMono", "JetBrains Mono")) return "JetBrains Mono";
    if (name == "STIX Two Math") return "STIX Math";
    return name;
}

std::string HTMLThemeStyles::fontStack(std::string_view name, std::string_view fallback) {
    const std::string_view family = drawnFamily(name);
    // An empty name yields the fallback alone, with no empty quotes before it. "AvenirNext-Bold"
    // with "sans-serif" yields "'Inter',sans-serif".
    if (family.empty()) {
        return std::string(fallback);
    }
    std::string out;
    appendQuotedFamily(out, family);
    out += ',';
    out += fallback;
    return out;
}

double HTMLThemeStyles::ratio(const VeltoRatio& ratio) {
    if (ratio.denominator == 0) {
        return 0;
    }
    return static_cast<double>(ratio.numerator) / static_cast<double>(ratio.denominator);
}

double HTMLThemeStyles::blockGap() const {
    const VeltoRatio& gap = style.theme.rhythm.blockGap;
    // A zero denominator gives no gap instead of a division by zero, which would give infinity or
    // NaN.
    if (gap.denominator == 0) {
        return 0;
    }
    // Multiplied and divided in this order.
    return ((style.theme.typography.canvasBodySize * zoom()) * style.theme.rhythm.bodyLineHeightFactor *
            static_cast<double>(gap.numerator)) /
           static_cast<double>(gap.denominator);
}

std::string HTMLThemeStyles::colorScheme() const {
    return style.theme.appearance == VeltoAppearance::dark ? "dark" : "light";
}

std::string HTMLThemeStyles::rootStyle() const {
    return joined({"min-height:100%", "background:" + cssColor(style.theme.background), "color-scheme:" + colorScheme()});
}

std::string HTMLThemeStyles::bodyStyle() const {
    return joined({"box-sizing:border-box", "min-height:100vh", "margin:0",
                   "background:" + cssColor(style.theme.background), "color:" + cssColor(style.theme.text)});
}

std::string HTMLThemeStyles::articleStyle() const {
    const VeltoRhythm& rhythm = style.theme.rhythm;
    const VeltoTypography& type = style.theme.typography;
    // With border-box the maximum width includes the side padding, so both margins are added to
    // the column: 40 + 40 + 720 gives 800px and leaves 720px for the text.
    return joined({"box-sizing:border-box", "display:block",
                   "max-width:" + px(rhythm.pageSideMargin + rhythm.pageSideMargin + rhythm.maximumColumnWidth),
                   "margin:0 auto", "padding:" + px(rhythm.pageTopMargin) + " " + px(rhythm.pageSideMargin),
                   "background:" + cssColor(style.theme.background), "color:" + cssColor(style.theme.text),
                   "font-family:" + fontStack(type.bodyName, sansFallbackStack),
                   "font-size:" + px(type.canvasBodySize * zoom()),
                   "line-height:" + cssNumber(rhythm.bodyLineHeightFactor), "overflow-wrap:anywhere",
                   "text-rendering:optimizeLegibility"});
}

std::string HTMLThemeStyles::paragraphStyle() const { return "margin:0 0 " + px(blockGap()); }

std::string HTMLThemeStyles::headingStyle(int64_t level) const {
    const VeltoTypography& type = style.theme.typography;
    // The first bold display face wins; the bold body face stands in when the theme lists none.
    const std::string& face = type.displayBoldNames.empty() ? type.bodyBoldName : type.displayBoldNames.front();
    // A theme with fewer sizes than levels uses its last size, then the body size.
    const std::size_t index = static_cast<std::size_t>(std::clamp<int64_t>(level - 1, 0, 5));
    double size = type.canvasBodySize;
    if (!type.canvasHeadingSizes.empty()) {
        size = type.canvasHeadingSizes[std::min(index, type.canvasHeadingSizes.size() - 1)];
    }
    std::string out = joined({"margin:" + px(blockGap()) + " 0", "color:" + cssColor(style.theme.headingTint(level)),
                              "font-family:" + fontStack(face, sansFallbackStack), "font-size:" + px(zoom() * size),
                              "font-weight:600", "line-height:1.15"});
    // Only the top level carries a rule under its text. The list so far has no closing ";", so
    // each addition brings its own.
    if (level == 1) {
        out += ";padding-bottom:" + px(style.theme.rhythm.headingRuleOffset);
        out += ";border-bottom:1px solid " + cssColor(style.theme.hairline);
    }
    return out;
}

std::string HTMLThemeStyles::blockQuoteStyle() const {
    const VeltoRhythm& rhythm = style.theme.rhythm;
    // The padding is in em and so follows the font size in effect, while the bar width is in
    // pixels and ignores the zoom.
    return joined({"margin:" + px(blockGap()) + " 0", "padding:" + cssNumber(rhythm.quotePaddingEm) + "em 1em",
                   "border-left:" + px(rhythm.quoteBarWidth) + " solid " + cssColor(style.theme.quoteAccent),
                   "background:" + cssColor(style.theme.surface), "color:" + cssColor(style.theme.text)});
}

std::string HTMLThemeStyles::listStyle() const {
    return "margin:" + px(blockGap()) + " 0;padding-left:" + px(style.theme.rhythm.indentStep);
}

std::string HTMLThemeStyles::tableStyle() const {
    return "width:100%;margin:" + px(blockGap()) + " 0;border-collapse:collapse;border-spacing:0";
}

std::string HTMLThemeStyles::codeBlockStyle() const {
    const VeltoRhythm& rhythm = style.theme.rhythm;
    const VeltoTypography& type = style.theme.typography;
    // "white-space:pre" keeps the line breaks and stops long lines from wrapping, even though the
    // article sets "overflow-wrap"; they scroll sideways inside the box instead.
    return joined({"box-sizing:border-box", "margin:" + px(blockGap()) + " 0",
                   "padding:" + px(rhythm.codeSurfacePadding), "overflow-x:auto",
                   "border-radius:" + px(rhythm.codeSurfaceRadius),
                   "border:1px solid " + cssColor(style.theme.blueAccent, rhythm.codeSurfaceBorderAlpha),
                   "background:" + cssColor(style.theme.codeBackground), "color:" + cssColor(style.theme.text),
                   "font-family:" + fontStack(type.monoName, monospaceFallbackStack),
                   "font-size:" + px(type.canvasMonoSize * zoom()),
                   "line-height:" + cssNumber(rhythm.codeLineHeightFactor), "white-space:pre"});
}

std::string HTMLThemeStyles::thematicBreakStyle() const {
    // The line is the background of a box one pixel high, so the border is switched off to keep it
    // from adding to that height.
    return "height:1px;margin:" + px(blockGap()) + " 0;border:0;background:" + cssColor(style.theme.hairline);
}

std::string HTMLThemeStyles::inlineCodeStyle() const {
    const VeltoRhythm& rhythm = style.theme.rhythm;
    const VeltoTypography& type = style.theme.typography;
    // The em lengths refer to the font size set at the end of this same list, so the padding and
    // corners of the chip grow with the zoom.
    return joined({"padding:0.08em " + cssNumber(ratio(rhythm.inlineCodeHorizontalPaddingEm)) + "em",
                   "border-radius:0.28em", "background:" + cssColor(style.theme.blueAccent, rhythm.inlineCodeChipAlpha),
                   "color:" + cssColor(style.theme.inlineCodeText),
                   "font-family:" + fontStack(type.monoName, monospaceFallbackStack),
                   "font-size:" + px(type.canvasMonoSize * zoom())});
}

} // namespace velto

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "editor/html/EditorHTMLExportStyle.hpp"

namespace velto {

// The CSS of an HTML export: every declaration list the renderer writes into
// a `style` attribute, built from the export's theme and zoom. Numbers have
// at most three decimals whatever the locale; colours are "#rrggbb" when
// opaque and rgba() otherwise; lists are joined with ";" alone. Nothing here
// escapes for HTML: the renderer escapes each list as an attribute value.
//
// The zoom scales font sizes and the block gap (which derives from the body
// size); every other length is written unscaled.
struct HTMLThemeStyles {
    EditorHTMLExportStyle style;

    static constexpr std::string_view sansFallbackStack = "sans-serif";
    static constexpr std::string_view monospaceFallbackStack = "monospace";

    // At most three decimals, trailing zeros and a bare point removed, "-0"
    // as "0"; a value that is not finite as "0".
    static std::string cssNumber(double value);
    // The token with its alpha, or `alpha` instead, limited to 0...1.
    static std::string cssColor(const VeltoThemeColorToken& color, std::optional<double> alpha = std::nullopt);
    // The family Velto draws a theme's face name with: the system names and
    // the Avenir Next names are Inter, the JetBrains Mono cuts JetBrains
    // Mono, "STIX Two Math" STIX Math; any other name is an installed
    // family of that name. Empty for an empty name.
    static std::string_view drawnFamily(std::string_view name);
    // The drawn family in apostrophes, then the fallback stack. Inside the
    // apostrophes "\" and "'" are backslash-escaped and control characters
    // written as CSS hex escapes.
    static std::string fontStack(std::string_view name, std::string_view fallback);
    // numerator / denominator as doubles; a zero denominator gives 0.
    static double ratio(const VeltoRatio& ratio);

    // The zoom as a factor (1 at 100 %).
    double zoom() const { return static_cast<double>(style.zoomPercent) / 100.0; }
    // The vertical margin between blocks, in pixels.
    double blockGap() const;

    std::string colorScheme() const;
    std::string rootStyle() const;
    std::string bodyStyle() const;
    std::string articleStyle() const;
    std::string paragraphStyle() const;
    std::string headingStyle(int64_t level) const;
    std::string blockQuoteStyle() const;
    std::string listStyle() const;
    std::string tableStyle() const;
    std::string codeBlockStyle() const;
    std::string thematicBreakStyle() const;
    std::string inlineCodeStyle() const;
};

} // namespace velto

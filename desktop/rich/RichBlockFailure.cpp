/*
 * Finds out why a block fell back to its source by asking its renderer again under the screen
 * budget and taking the first diagnostic.
 */
#include "desktop/rich/RichBlockFailure.hpp"

#include <algorithm>

#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"

namespace velto {

std::optional<RichBlockFailure> richBlockFailure(const VeltoMacRichBlocks::Rendered& rendered, double width,
                                                 const VeltoTheme& theme) {
    using Case = VeltoMacRichBlocks::Kind::Case;
    // Past this line every kind but math is treated as a diagram, so a new kind needs its own
    // branch or must be turned away here.
    if (!rendered.fallback || rendered.kind.kind == Case::image) return std::nullopt;
    const std::string& source = rendered.kind.source.written();
    const auto never = [] { return false; };
    if (rendered.kind.kind == Case::math) {
        auto typeset = MathTypesetter::typeset(source, theme, VeltoMacRichBlocks::mathFontSize, true,
                                               MarkdownLimits::standard(), MathRenderLimits::screen(), never);
        // This run can succeed where the earlier one fell back, and then there is no failure to
        // tell.
        if (typeset.diagnostics.empty()) return std::nullopt;
        return RichBlockFailure{typeset.diagnostics.front(), std::move(typeset.accessibilityDescription)};
    }
    // The padding is taken off both sides, and a block too narrow for it, even with a negative
    // remainder, gets the minimum width.
    const double maximumWidth = std::max(width - 2 * theme.rhythm.panelPadding, VeltoMacRichBlocks::minimumDiagramWidth);
    const auto result = MermaidRenderer::render(source, theme, maximumWidth, MarkdownLimits::standard(),
                                                MermaidRenderLimits::screen(), never);
    if (result.diagnostics.empty()) return std::nullopt;
    // Worded as a formula's fallback is.
    return RichBlockFailure{result.diagnostics.front(),
                            "Mermaid source fallback. " + result.diagnostics.front() + ". Source: " + source};
}

} // namespace velto

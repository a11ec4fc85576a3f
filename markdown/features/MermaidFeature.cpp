/*
 * Builds the hookless Mermaid record once and returns that same instance.
 */
#include "markdown/features/MermaidFeature.hpp"

namespace velto::MermaidFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{"Mermaid", {}, std::nullopt, std::nullopt, {}, {}, {}};
    return record;
}

} // namespace velto::MermaidFeature

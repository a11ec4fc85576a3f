/*
 * Answers two questions about a definition's colours: which tint a heading level gets, and which
 * colour each code role has.
 */
#include "editor/theme/VeltoThemeDefinition.hpp"

#include <algorithm>

namespace velto {

VeltoThemeColorToken VeltoThemeDefinition::headingTint(int64_t level) const {
    if (!headingTints || headingTints->empty()) {
        return headingText;
    }
    const auto& tints = *headingTints;
    // With six tints last is 5, so level 1 reads index 0 and level 9 reads index 5.
    int64_t last = static_cast<int64_t>(tints.size()) - 1;
    // level − 1 without overflow at the lowest level.
    int64_t index = level <= 0 ? 0 : std::min(level - 1, last);
    return tints[static_cast<std::size_t>(index)];
}

std::vector<VeltoCodePaletteEntry> VeltoThemeDefinition::codePalette() const {
    // The role views refer to string literals, so they outlive the definition.
    return {
        {"keyword", codeKeyword},   {"string", codeString},     {"number", codeNumber},
        {"comment", codeComment},   {"type", codeType},         {"function", codeFunction},
        {"property", codeProperty}, {"variable", codeVariable}, {"constant", codeConstant},
        {"operator", codeOperator}, {"tag", codeTag},           {"attribute", codeAttribute},
        {"metadata", codeMetadata}, {"builtin", codeBuiltin},
    };
}

} // namespace velto

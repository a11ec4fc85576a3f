/*
 * Copies a code span's content into a new vector, trimmed for display.
 */
#include "markdown/features/InlineCodeSyntax.hpp"

#include <algorithm>

namespace velto::InlineCodeSyntax {

std::vector<uint8_t> displayContent(std::span<const uint8_t> content) {
    constexpr uint8_t space = 0x20;
    // One space goes per side: two spaces, "a" and one space give one space and "a".
    const bool stripped = content.size() >= 2 && content.front() == space && content.back() == space &&
                          std::any_of(content.begin(), content.end(), [](uint8_t byte) { return byte != space; });
    if (stripped) {
        return std::vector<uint8_t>(content.begin() + 1, content.end() - 1);
    }
    return std::vector<uint8_t>(content.begin(), content.end());
}

} // namespace velto::InlineCodeSyntax

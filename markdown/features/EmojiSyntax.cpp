/*
 * Gives the emoji for a bare shortcode name as an owned string copied from the table's view.
 */
#include "markdown/features/EmojiSyntax.hpp"

namespace velto::EmojiSyntax {

std::optional<std::string> resolve(std::string_view name) {
    const auto found = EmojiTable::find(name);
    if (!found) {
        return std::nullopt;
    }
    return std::string(*found);
}

} // namespace velto::EmojiSyntax

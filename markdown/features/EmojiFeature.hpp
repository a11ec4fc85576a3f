#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::EmojiFeature {

// "Emoji": shortcode names between two colons, shown as their emoji. No kinds
// of its own; it turns the inline engine's `emoji` switch on. Built once.
const MarkdownFeature& feature();

} // namespace velto::EmojiFeature

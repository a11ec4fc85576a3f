#pragma once

#include <cstdint>
#include <vector>

namespace velto {

// The one folding rule of find and replace: queries, patterns and the
// searched document all fold through it, so they fold alike.
//
// ASCII: A to Z become a to z when case-insensitive; nothing else changes.
// Any other scalar: full case folding when case-insensitive; then, when
// diacritic-insensitive, canonical decomposition, removal of every mark
// (Mn, Mc, Me) and canonical composition. The result may be empty (a mark
// under diacritic insensitivity) or longer than one scalar.
namespace EditorTextFolding {

// Appends the folded UTF-8 of one scalar to `out`.
void appendFolded(char32_t scalar, bool caseSensitive, bool diacriticSensitive, std::vector<uint8_t>& out);

// The folded UTF-8 of one scalar.
std::vector<uint8_t> folded(char32_t scalar, bool caseSensitive, bool diacriticSensitive);

} // namespace EditorTextFolding
} // namespace velto

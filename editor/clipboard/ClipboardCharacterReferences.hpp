#pragma once

#include <string>
#include <string_view>

namespace velto {

// `text` with its character references ("&amp;", "&#35;", "&#x20AC;")
// replaced by what they stand for. A reference is at most 128 bytes, "&" and
// ";" included; a longer one, an unknown name and a lone "&" stay literal.
// Ill-formed UTF-8 becomes U+FFFD.
std::string resolveCharacterReferences(std::string_view text);

} // namespace velto

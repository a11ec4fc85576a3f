#pragma once

#include <set>
#include <string_view>

namespace velto {

// Whether every control (Cc) and format (Cf) scalar of the UTF-8 text is in
// `permitted`; true for a text without any. Ill-formed bytes are no scalar
// and pass.
bool textHasOnlyPermittedControlCharacters(std::string_view text, const std::set<char32_t>& permitted);

} // namespace velto

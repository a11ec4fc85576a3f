#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The filter every link destination passes before it becomes an href, in a
// copy's HTML and in pasted HTML alike: character references resolved,
// trimmed; then refused when empty, when it holds a control character, when
// its scheme is javascript, data, vbscript or file (any letter case), or when
// it parses as a URI reference with a user name or password. Otherwise the
// trimmed text, also when it does not parse.
std::optional<std::string> safeClipboardURL(std::string_view destination);

} // namespace velto

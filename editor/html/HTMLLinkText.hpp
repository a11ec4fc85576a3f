#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// `text` with every complete, resolvable character reference replaced by
// what it stands for; anything else, a lone "&" included, stays.
std::string decodeCharacterReferences(std::string_view text);
// `text` with its backslash escapes of ASCII punctuation and its character
// references decoded, as link destinations and titles are written.
std::string decodeLinkText(std::string_view text);

// The URL filter of exported links (`forImage` false) and images (true):
// the destination with its character references decoded and trimmed, or
// nothing when it is refused. Refused: empty; beginning with "/" or "\";
// holding a control character; a fragment ("#...") as an image source; a
// scheme other than http, https and (links only) mailto; an allowed scheme
// with a user name or password. A relative reference passes.
std::optional<std::string> safeURL(std::string_view destination, bool forImage);

} // namespace velto

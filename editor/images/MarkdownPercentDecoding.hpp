#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Percent-decoding of relative paths in Markdown destinations.
namespace MarkdownPercentDecoding {

// The text with every "%XX" escape replaced by its byte ("+" stays "+");
// absent on a malformed escape or when the decoded bytes are not UTF-8.
std::optional<std::string> decoded(std::string_view text);

} // namespace MarkdownPercentDecoding

} // namespace velto

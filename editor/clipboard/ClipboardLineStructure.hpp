#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "editor/clipboard/EditorClipboardLimits.hpp"

// The last step of every paste conversion: converted Markdown that carries
// the same visible characters as the pasteboard's plain text but merged some
// of its lines gives way to the plain text. The two are never merged.
namespace velto {

// The Markdown, or the plain text when the Markdown (or the plain text
// derived from it) lost line breaks that the plain text keeps between
// visible characters.
std::string preservingLineStructure(std::string markdown, const std::optional<std::string>& plainText,
                                    const EditorClipboardLimits& limits);

// Whether `candidate` has the same non-whitespace characters as `reference`
// (canonically equivalent ones being equal) and fewer line breaks in at least
// one gap between two of them. Leading and trailing white space is not
// compared.
bool lineBreaksLost(std::string_view candidate, std::string_view reference);

} // namespace velto

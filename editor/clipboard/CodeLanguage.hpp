#pragma once

#include <optional>
#include <string_view>

namespace velto {

// The language a fenced code block's info string names: its first word, as
// written; none for an info string of white space alone.
std::optional<std::string_view> codeLanguage(std::string_view infoString);

} // namespace velto

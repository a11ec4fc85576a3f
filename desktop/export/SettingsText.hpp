#pragma once

#include <string>
#include <string_view>

namespace velto::SettingsText {

// The UTF-8 text without the Unicode space separators and tabs at either
// end; with `lineBreaks` also without line feeds, returns and the other
// line and paragraph separators.
std::string trimmedWhitespace(std::string_view text, bool lineBreaks);
bool containsLineBreak(std::string_view text);

} // namespace velto::SettingsText

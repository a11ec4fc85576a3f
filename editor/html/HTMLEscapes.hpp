#pragma once

#include <string>
#include <string_view>

namespace velto {

// Element content: "&", "<" and ">" as "&amp;", "&lt;" and "&gt;"; nothing
// else changes (quotes stay).
std::string escapeHTMLText(std::string_view text);
// An attribute value between double quotes: the text escape and the double
// quote as "&quot;". Apostrophes stay.
std::string escapeHTMLAttribute(std::string_view text);

// The same escapes appended to `out`, without a temporary string.
void appendEscapedHTMLText(std::string& out, std::string_view text);
void appendEscapedHTMLAttribute(std::string& out, std::string_view text);

} // namespace velto

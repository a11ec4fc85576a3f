/*
 * Turns percent escapes back into bytes in one pass from left to right and accepts the result only
 * if it is UTF-8.
 */
#include "editor/images/MarkdownPercentDecoding.hpp"

#include "markdown/base/Utf8.hpp"

namespace velto::MarkdownPercentDecoding {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> decoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            result.push_back(text[index]);
            continue;
        }
        // An escape cut short by the end of the text yields -1, so "a%4" is refused just as "%zz"
        // is.
        const int high = index + 1 < text.size() ? hexValue(text[index + 1]) : -1;
        const int low = index + 2 < text.size() ? hexValue(text[index + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, "A". Output is not scanned again, so "%2541" becomes "%41".
        result.push_back(static_cast<char>(high * 16 + low));
        index += 2;
    }
    if (!Utf8::isValid(result)) return std::nullopt;
    return result;
}

} // namespace velto::MarkdownPercentDecoding

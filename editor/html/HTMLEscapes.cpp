/*
 * Escapes text for HTML in a single pass that copies runs of ordinary bytes whole and swaps
 * special ones for entities; the four public functions are thin wrappers around one template.
 */
#include "editor/html/HTMLEscapes.hpp"


namespace velto {
namespace {

// Working byte by byte suits UTF-8, since the bytes of multi-byte characters are 0x80 or above and
// match none of the special ones.
template <bool attribute>
void appendEscaped(std::string& out, std::string_view text) {
    const auto special = [](char c) { return c == '&' || c == '<' || c == '>' || (attribute && c == '"'); };
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t at = from;
        while (at < text.size() && !special(text[at])) {
            ++at;
        }
        out.append(text.data() + from, at - from);
        if (at == text.size()) {
            break;
        }
        switch (text[at]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // What is left here is the double quote, which `special` reports for attributes alone.
        default:
            out += "&quot;";
            break;
        }
        from = at + 1;
    }
}

} // namespace

void appendEscapedHTMLText(std::string& out, std::string_view text) { appendEscaped<false>(out, text); }
void appendEscapedHTMLAttribute(std::string& out, std::string_view text) { appendEscaped<true>(out, text); }

std::string escapeHTMLText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped<false>(out, text);
    return out;
}

std::string escapeHTMLAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped<true>(out, text);
    return out;
}

} // namespace velto

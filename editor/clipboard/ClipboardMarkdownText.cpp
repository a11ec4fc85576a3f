/*
 * Turns text taken from a rich paste into Markdown source: it escapes text, fences it as inline
 * code or collapses its white space. The functions keep no state between calls, and
 * longestBacktickRun supplies the fence length that inlineCodeSpan needs. Escaping works on bytes,
 * while white space is judged per character.
 */
#include "editor/clipboard/ClipboardMarkdownText.hpp"

#include <algorithm>

#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "editor/clipboard/ClipboardText.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::ClipboardMarkdownText {
namespace {

constexpr bool isMarkdownSpecial(char c) {
    switch (c) {
    case '#': case '*': case '<': case '>': case '[': case '\\': case ']': case '_': case '`': case '~': case '|':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string markdownEscaped(std::string_view text) {
    // References go first, so that a special character they stand for is escaped too: "&lt;"
    // becomes "<" and then "\<".
    const std::string resolved = resolveCharacterReferences(text);
    std::string out;
    out.reserve(resolved.size() + resolved.size() / 8);
    // The special characters are ASCII: a byte below 0x80 is a whole scalar.
    for (char c : resolved) {
        if (isMarkdownSpecial(c)) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::size_t longestBacktickRun(std::string_view text) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::string inlineCodeSpan(std::string_view text) {
    // For "a``b" the longest run is 2, so the fence is three backticks and no run inside can close
    // it.
    const std::string fence(longestBacktickRun(text) + 1, '`');
    return fence + std::string(text) + fence;
}

std::string collapsedWhitespace(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const ClipboardText::Characters characters(text);
    std::string joined;
    bool pendingSpace = false;
    bool startsWithSpace = false;
    bool endsWithSpace = false;
    for (std::size_t index = 0; index < characters.count(); ++index) {
        const std::u32string_view character = characters[index];
        const bool space = ClipboardText::isWhitespace(character);
        if (index == 0) {
            startsWithSpace = space;
        }
        endsWithSpace = space;
        if (space) {
            // Leading white space sets nothing, because joined is still empty, and a trailing run
            // sets a pending space that is never written. The two end flags bring both back, so "
            // a  b " gives " a b ".
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) {
            joined += ' ';
            pendingSpace = false;
        }
        for (char32_t c : character) {
            Utf8::append(joined, c);
        }
    }
    if (joined.empty()) {
        return " ";
    }
    return (startsWithSpace ? " " : "") + joined + (endsWithSpace ? " " : "");
}

} // namespace velto::ClipboardMarkdownText

/*
 * Decides from one line whether it opens an HTML block, and whether a line ends one. opens() tests
 * the conditions in a fixed order and answers the first that fits; a tag name outside the block
 * list must pass completeTagEnd(), which walks a whole tag without reading past the line. closes()
 * then needs just that condition and the line at hand, so no state is kept here between lines.
 * Markers and names are compared with ASCII case folded.
 */
#include "markdown/features/HtmlBlockSyntax.hpp"

#include <array>
#include <string_view>

#include "markdown/base/AsciiBytes.hpp"

namespace velto::HtmlBlockSyntax {

namespace {

using AsciiBytes::isLetter;
using AsciiBytes::isDigit;
constexpr bool isSpaceOrTab(uint8_t byte) { return byte == ' ' || byte == '\t'; }
constexpr uint8_t lower(uint8_t byte) { return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte; }

// Whether `literal` (lowercase) matches case-insensitively at `at`, wholly before `end`.
bool matchesFolded(const ByteWindow& window, uint64_t at, uint64_t end, std::string_view literal) {
    // The order test comes first because end - at is unsigned and would wrap if at lay beyond end.
    if (at > end || end - at < literal.size()) {
        return false;
    }
    for (std::size_t index = 0; index < literal.size(); ++index) {
        if (lower(window.byte(at + index)) != static_cast<uint8_t>(literal[index])) {
            return false;
        }
    }
    return true;
}

constexpr std::array<std::string_view, 4> rawTextNames{"script", "pre", "style", "textarea"};
constexpr std::array<std::string_view, 4> rawTextEnds{"</script>", "</pre>", "</style>", "</textarea>"};

// Tries the markers at each position; a marker must lie wholly inside the line, so one split over
// two lines is not found.
bool containsFolded(const ByteWindow& window, ByteRange line, std::span<const std::string_view> markers) {
    for (uint64_t at = line.lowerBound; at < line.upperBound; ++at) {
        for (std::string_view marker : markers) {
            if (matchesFolded(window, at, line.upperBound, marker)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// opens() looks names up after folding them, so an entry with a capital letter would never match.
const std::unordered_set<std::string>& blockTagNames() {
    static const std::unordered_set<std::string> names{
        "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
        "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
        "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
        "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
        "optgroup", "option", "p", "param", "search", "section", "summary", "table", "tbody", "td", "tfoot",
        "th", "thead", "title", "tr", "track", "ul"};
    return names;
}

std::optional<uint64_t> completeTagEnd(const ByteWindow& window, uint64_t at, uint64_t lineEnd) {
    // The byte at `at` is taken to be '<' without a test; opens() has checked it before calling.
    uint64_t p = at + 1;
    if (p >= lineEnd) {
        return std::nullopt;
    }
    const bool closing = window.byte(p) == '/';
    if (closing) {
        ++p;
    }
    if (p >= lineEnd || !isLetter(window.byte(p))) {
        return std::nullopt;
    }
    while (p < lineEnd && (isLetter(window.byte(p)) || isDigit(window.byte(p)) || window.byte(p) == '-')) {
        ++p;
    }
    // Answers whether it moved at all, which tells the loop below if an attribute is set apart.
    auto skipBlanks = [&] {
        const uint64_t before = p;
        while (p < lineEnd && isSpaceOrTab(window.byte(p))) {
            ++p;
        }
        return p > before;
    };
    // A closing tag takes blanks but no attributes: "</a >" passes, "</a b>" does not.
    if (closing) {
        skipBlanks();
        if (p < lineEnd && window.byte(p) == '>') {
            return p + 1;
        }
        return std::nullopt;
    }
    bool separated = false; // whitespace since the name or the previous attribute
    while (true) {
        // skipBlanks() stands first so that it runs even if separated is already true; the old
        // value then remembers blanks skipped after an attribute without a value, as in "<a b c>".
        separated = skipBlanks() || separated;
        if (p >= lineEnd) {
            return std::nullopt;
        }
        const uint8_t current = window.byte(p);
        if (current == '>') {
            return p + 1;
        }
        if (current == '/') {
            // For "<br/>" with `at` 0 the '/' is at 3 and the answer is 5.
            if (p + 1 < lineEnd && window.byte(p + 1) == '>') {
                return p + 2;
            }
            return std::nullopt;
        }
        // A name needs whitespace before it: <a b="1"c> is refused at the c.
        if (!separated || !(isLetter(current) || current == '_' || current == ':')) {
            return std::nullopt;
        }
        ++p;
        while (p < lineEnd) {
            const uint8_t byte = window.byte(p);
            if (!(isLetter(byte) || isDigit(byte) || byte == '_' || byte == ':' || byte == '.' || byte == '-')) {
                break;
            }
            ++p;
        }
        separated = skipBlanks();
        if (p < lineEnd && window.byte(p) == '=') {
            ++p;
            skipBlanks();
            if (p >= lineEnd) {
                return std::nullopt;
            }
            const uint8_t quote = window.byte(p);
            if (quote == '"' || quote == '\'') {
                // The quote must close on this line; other bytes, '>' included, are part of the
                // value.
                ++p;
                while (p < lineEnd && window.byte(p) != quote) {
                    ++p;
                }
                if (p >= lineEnd) {
                    return std::nullopt;
                }
                ++p;
            } else {
                const uint64_t valueStart = p;
                while (p < lineEnd) {
                    const uint8_t byte = window.byte(p);
                    if (isSpaceOrTab(byte) || byte == '"' || byte == '\'' || byte == '=' || byte == '<' ||
                        byte == '>' || byte == '`') {
                        break;
                    }
                    ++p;
                }
                // An '=' must be followed by a value, so "<a b=>" is refused, though an empty
                // quoted value is accepted.
                if (p == valueStart) {
                    return std::nullopt;
                }
            }
            // A value uses up the separation, so the next attribute needs whitespace of its own.
            separated = false;
        }
    }
}

std::optional<Opening> opens(const LineFacts& facts, const ByteWindow& window) {
    // Blank lines are refused first, so that indentEnd below is the offset of a byte with content.
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint64_t p = facts.indentEnd;
    const uint64_t end = facts.lineRange.upperBound;
    if (window.byte(p) != '<') {
        return std::nullopt;
    }
    if (matchesFolded(window, p, end, "<![cdata[")) {
        return Opening{Condition::cdata, true};
    }
    if (p + 1 < end && window.byte(p + 1) == '?') {
        return Opening{Condition::processingInstruction, true};
    }
    if (p + 2 < end && window.byte(p + 1) == '!' && isLetter(window.byte(p + 2))) {
        return Opening{Condition::declaration, true};
    }
    for (std::string_view name : rawTextNames) {
        if (!matchesFolded(window, p + 1, end, name)) {
            continue;
        }
        const uint64_t after = p + 1 + name.size();
        // The byte after the name decides: "<pre>", or "<pre" at the end of the line, opens raw
        // text, while "<prefix>" only shares the letters and goes on to the tests below. A closing
        // tag such as "</pre>" does not match here either, as its '/' precedes the name.
        if (after >= end || isSpaceOrTab(window.byte(after)) || window.byte(after) == '>') {
            return Opening{Condition::rawText, true};
        }
    }
    uint64_t q = p + 1;
    if (q < end && window.byte(q) == '/') {
        ++q;
    }
    std::string name;
    uint64_t nameEnd = q;
    while (nameEnd < end) {
        const uint8_t byte = window.byte(nameEnd);
        if (!(isLetter(byte) || isDigit(byte) || byte == '-')) {
            break;
        }
        name.push_back(static_cast<char>(lower(byte)));
        ++nameEnd;
    }
    if (name.empty()) {
        return std::nullopt;
    }
    // A block name needs no complete tag: "<div class=" opens a block. If neither a blank, '>',
    // "/>" nor the line's end follows the name, the line is refused without trying completeTag.
    if (blockTagNames().contains(name)) {
        if (nameEnd >= end) {
            return Opening{Condition::blockTag, true};
        }
        const uint8_t after = window.byte(nameEnd);
        if (isSpaceOrTab(after) || after == '>') {
            return Opening{Condition::blockTag, true};
        }
        if (after == '/' && nameEnd + 1 < end && window.byte(nameEnd + 1) == '>') {
            return Opening{Condition::blockTag, true};
        }
        return std::nullopt;
    }
    const auto tagEnd = completeTagEnd(window, p, end);
    if (!tagEnd) {
        return std::nullopt;
    }
    // Anything but blanks after the tag rules the block out: "<b>x" opens nothing, "<b>" with
    // trailing spaces does.
    for (uint64_t at = *tagEnd; at < end; ++at) {
        if (!isSpaceOrTab(window.byte(at))) {
            return std::nullopt;
        }
    }
    return Opening{Condition::completeTag, false};
}

bool closes(Condition condition, const LineFacts& facts, const ByteWindow& window) {
    switch (condition) {
    case Condition::blockTag:
    case Condition::completeTag:
        return facts.isBlank();
    case Condition::rawText:
        // Any of the four end tags ends the block, whichever name opened it.
        return containsFolded(window, facts.lineRange, rawTextEnds);
    case Condition::processingInstruction: {
        // On the first line the search takes in the opening itself, so "<?>" closes on its own
        // line.
        constexpr std::array<std::string_view, 1> marker{"?>"};
        return containsFolded(window, facts.lineRange, marker);
    }
    case Condition::declaration: {
        constexpr std::array<std::string_view, 1> marker{">"};
        return containsFolded(window, facts.lineRange, marker);
    }
    case Condition::cdata: {
        constexpr std::array<std::string_view, 1> marker{"]]>"};
        return containsFolded(window, facts.lineRange, marker);
    }
    }
    return false;
}

} // namespace velto::HtmlBlockSyntax

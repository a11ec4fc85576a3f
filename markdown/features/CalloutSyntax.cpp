/*
 * Parses the first line of a callout by building on the quote marker match, then reading the
 * bracketed kind word and the title in one forward pass. Any failed step returns none, which
 * leaves the line for other readings. For "> [!note] Hi" the callout marker is bytes 2 to 9 and
 * the title bytes 10 to 12, ends exclusive.
 */
#include "markdown/features/CalloutSyntax.hpp"

#include <array>
#include <string_view>

#include "markdown/features/BlockQuoteSyntax.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto::CalloutSyntax {

namespace {

// The kind an uppercased kind word names.
std::optional<CalloutKind> kindNamed(std::string_view upperCaseWord) {
    static constexpr std::array<std::pair<std::string_view, CalloutKind>, 5> names{{
        {"NOTE", CalloutKind::note},
        {"TIP", CalloutKind::tip},
        {"IMPORTANT", CalloutKind::important},
        {"WARNING", CalloutKind::warning},
        {"CAUTION", CalloutKind::caution},
    }};
    for (const auto& [name, kind] : names) {
        if (name == upperCaseWord) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Match> match(const LineFacts& facts, const ByteWindow& window) {
    const auto quote = BlockQuoteSyntax::markerMatch(facts, window);
    if (!quote) {
        return std::nullopt;
    }
    const uint64_t lineEnd = facts.lineRange.upperBound;
    uint64_t bracket = quote->consumedTo;
    while (bracket < lineEnd && ByteScanner::isSpaceOrTab(window.byte(bracket))) {
        ++bracket;
    }
    // The length test comes first so that both bytes read here lie on the line. The subtraction
    // cannot wrap, since bracket never passes lineEnd.
    if (lineEnd - bracket < 3 || window.byte(bracket) != openBracket || window.byte(bracket + 1) != bang) {
        return std::nullopt;
    }
    char word[maximumKindLetters];
    uint64_t letters = 0;
    uint64_t offset = bracket + 2;
    while (true) {
        // Checked before each read, so leaving the loop by the break means offset is still on the
        // line and can be read again below.
        if (offset == lineEnd) {
            return std::nullopt;
        }
        const uint8_t byte = window.byte(offset);
        const bool upper = byte >= 'A' && byte <= 'Z';
        const bool lower = byte >= 'a' && byte <= 'z';
        // An eleventh letter ends the loop before it is stored, which keeps word in bounds. That
        // letter then fails the ']' test, so an overlong word is rejected.
        if ((!upper && !lower) || letters == maximumKindLetters) {
            break;
        }
        word[letters++] = static_cast<char>(lower ? byte - ('a' - 'A') : byte);
        ++offset;
    }
    if (window.byte(offset) != closeBracket) {
        return std::nullopt;
    }
    // Letters were folded to upper case above, so "[!Tip]" is looked up as "TIP". An empty word,
    // as in "[!]", names no kind.
    const auto kind = kindNamed(std::string_view(word, letters));
    if (!kind) {
        return std::nullopt;
    }
    Match result;
    result.kind = *kind;
    result.quoteMarker = quote->marker;
    result.calloutMarker = ByteRange{bracket, offset + 1};
    result.consumedTo = lineEnd;
    uint64_t titleStart = offset + 1;
    if (titleStart < lineEnd) {
        if (!ByteScanner::isSpaceOrTab(window.byte(titleStart))) {
            return std::nullopt; // "[!NOTE]x"
        }
        while (titleStart < lineEnd && ByteScanner::isSpaceOrTab(window.byte(titleStart))) {
            ++titleStart;
        }
        const uint64_t titleEnd = ByteScanner::trimTrailingWhitespace(window, ByteRange{titleStart, lineEnd});
        // After "[!TIP]" with only spaces behind it, titleStart has reached lineEnd and the title
        // stays absent.
        if (titleStart < titleEnd) {
            result.title = ByteRange{titleStart, titleEnd};
        }
    }
    return result;
}

} // namespace velto::CalloutSyntax

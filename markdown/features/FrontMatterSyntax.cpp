/*
 * Recognizes the lines of a metadata block and takes its values apart, with fixed limits on how
 * much is searched or returned. The line functions work on byte offsets in a window and answer
 * ranges, while unquoted and flowListItems work on text already extracted and answer copies. The
 * delimiter test is the common base: closesWithinBound applies it to each following line until one
 * matches or a limit is reached. No state is kept between calls.
 */
#include "markdown/features/FrontMatterSyntax.hpp"

#include <algorithm>

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto::FrontMatterSyntax {

namespace {

constexpr uint8_t colon = 0x3A;
constexpr uint8_t openBracket = 0x5B;
constexpr uint8_t closeBracket = 0x5D;
constexpr uint8_t comma = 0x2C;

// A tab or a space separator (category Zs).
bool isTrimmedScalar(char32_t scalar) {
    return scalar == U'\t' || Unicode::generalCategory(scalar) == Unicode::GeneralCategory::Zs;
}

// `text` without leading and trailing tabs and space separators; `text` is
// well-formed UTF-8.
std::string_view trimmedWhiteSpace(std::string_view text) {
    const auto bytes = Utf8::bytesOf(text);
    std::size_t lower = 0;
    while (lower < bytes.size()) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, lower);
        if (!isTrimmedScalar(decoded.scalar)) {
            break;
        }
        lower += decoded.length;
    }
    std::size_t upper = bytes.size();
    while (upper > lower) {
        // Steps back over continuation bytes to the first byte of the last scalar, so that a
        // multi-byte space is tested and removed whole. A no-break space (C2 A0) is reached at A0
        // and decoded from C2.
        std::size_t start = upper - 1;
        while (start > lower && Utf8::isContinuation(bytes[start])) {
            --start;
        }
        if (!isTrimmedScalar(Utf8::decode(bytes, start).scalar)) {
            break;
        }
        upper = start;
    }
    return text.substr(lower, upper - lower);
}

// Whether the first and the last character (grapheme cluster) of `text` are
// the single byte `first` and `last`, and are two distinct characters.
bool isEnclosedBy(std::string_view text, char first, char last) {
    // The size test rejects a lone quote, which would otherwise serve as both the opening and the
    // closing one.
    if (text.size() < 2 || text.front() != first || text.back() != last) {
        return false;
    }
    // Comparing bytes is not enough: a combining mark right after the opening quote joins its
    // cluster, the first boundary then lies beyond 1, and the text counts as not enclosed.
    return Unicode::nextGraphemeBoundary(text, 0) == 1 &&
           Unicode::previousGraphemeBoundary(text, text.size()) == text.size() - 1;
}

} // namespace

bool isDelimiterLine(const LineFacts& facts, const ByteWindow& window) {
    const ByteRange line = facts.lineRange;
    // The length test also guards the three reads below.
    if (facts.startColumn != 0 || facts.indentColumns != 0 || line.count() < 3) {
        return false;
    }
    for (uint64_t offset = line.lowerBound; offset < line.lowerBound + 3; ++offset) {
        if (window.byte(offset) != dash) {
            return false;
        }
    }
    return ByteScanner::isOnlyWhitespace(window, ByteRange{line.lowerBound + 3, line.upperBound});
}

uint64_t dependentPrefixBytes(const MarkdownSource& source) {
    const std::vector<uint8_t> first = source.readBytes(ByteRange{0, 3});
    // The size is checked first because all_of is true for an empty list. Only the dashes are
    // examined, so '----' also yields the full 8192 bytes though it opens no block; the answer may
    // be too large for such text.
    const bool opensWithDashes = first.size() == 3 && std::all_of(first.begin(), first.end(), [](uint8_t byte) {
        return byte == dash;
    });
    return opensWithDashes ? maximumInspectedBytes : 0;
}

bool closesWithinBound(const LineFacts& opening, const ByteWindow& window, const NextLine& nextLine) {
    const uint64_t limit = std::min(maximumInspectedBytes, window.range.upperBound);
    uint64_t offset = opening.nextLineStart();
    // The opening line counts as the first of the 128, which leaves 127 to read.
    for (int64_t linesRead = 0; linesRead < maximumInspectedLines - 1; ++linesRead) {
        // Limits where a line starts, not where it ends: a closing line that starts at byte 8191
        // is still examined.
        if (offset >= limit) {
            return false;
        }
        const std::optional<LineFacts> facts = nextLine(offset);
        if (!facts) {
            return false;
        }
        // Comes before the progress test below, so a closing line that is the last one, with no
        // line after it, still counts.
        if (isDelimiterLine(*facts, window)) {
            return true;
        }
        if (facts->nextLineStart() <= offset) {
            return false; // a line that ends nowhere: nothing more to read
        }
        offset = facts->nextLineStart();
    }
    return false;
}

std::optional<FieldMatch> fieldLine(const LineFacts& facts, const ByteWindow& window) {
    const ByteRange line = facts.lineRange;
    if (facts.indentColumns != 0 || facts.isBlank()) {
        return std::nullopt;
    }
    uint64_t keyEnd = line.lowerBound;
    while (keyEnd < line.upperBound && isKeyByte(window.byte(keyEnd))) {
        // Reached only when another key byte follows 128 of them, so a key of exactly 128 bytes
        // passes.
        if (keyEnd - line.lowerBound == maximumKeyBytes) {
            return std::nullopt; // longer than the longest key
        }
        ++keyEnd;
    }
    if (keyEnd == line.lowerBound || keyEnd == line.upperBound || window.byte(keyEnd) != colon) {
        return std::nullopt;
    }
    // For 'title:  My post ' at offset 0 the key is 0..<5, valueStart moves from 6 to 8, and
    // trimming leaves the value 8..<15. No space is required after the ':', but one before it
    // rules the field out.
    uint64_t valueStart = keyEnd + 1;
    while (valueStart < line.upperBound && ByteScanner::isSpaceOrTab(window.byte(valueStart))) {
        ++valueStart;
    }
    const uint64_t valueEnd = ByteScanner::trimTrailingWhitespace(window, ByteRange{valueStart, line.upperBound});
    return FieldMatch{ByteRange{line.lowerBound, keyEnd}, ByteRange{valueStart, valueEnd}};
}

std::optional<ByteRange> listItemLine(const LineFacts& facts, const ByteWindow& window) {
    const ByteRange line = facts.lineRange;
    if (facts.isBlank()) {
        return std::nullopt;
    }
    const uint64_t marker = facts.indentEnd;
    // A '-' with nothing after it is no item, and neither is '---', whose second byte is not a
    // space or tab.
    if (window.byte(marker) != dash || marker + 1 >= line.upperBound ||
        !ByteScanner::isSpaceOrTab(window.byte(marker + 1))) {
        return std::nullopt;
    }
    uint64_t itemStart = marker + 2;
    while (itemStart < line.upperBound && ByteScanner::isSpaceOrTab(window.byte(itemStart))) {
        ++itemStart;
    }
    return ByteRange{itemStart, ByteScanner::trimTrailingWhitespace(window, ByteRange{itemStart, line.upperBound})};
}

std::string unquoted(std::string_view text) {
    // Removes one pair only and leaves the inside untouched: no escapes are resolved.
    if (isEnclosedBy(text, '"', '"') || isEnclosedBy(text, '\'', '\'')) {
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

std::optional<std::vector<std::string>> flowListItems(std::string_view text) {
    if (!isEnclosedBy(text, static_cast<char>(openBracket), static_cast<char>(closeBracket))) {
        return std::nullopt;
    }
    const std::string_view interior = trimmedWhiteSpace(text.substr(1, text.size() - 2));
    std::vector<std::string> items;
    // Makes '[]' and '[ ]' an empty list; the loop below would produce one empty item instead.
    if (interior.empty()) {
        return items;
    }
    std::size_t pieceStart = 0;
    while (static_cast<int64_t>(items.size()) < maximumListItems) {
        // Quotes do not protect a comma: '["a, b"]' gives the items '"a' and 'b"', each keeping
        // its unmatched quote. Empty pieces are kept, so '[a,,b]' has three items and '[a,]' has
        // two. Items beyond the 32nd are dropped without notice.
        const std::size_t pieceEnd = interior.find(static_cast<char>(comma), pieceStart);
        const std::string_view piece = interior.substr(
            pieceStart, pieceEnd == std::string_view::npos ? std::string_view::npos : pieceEnd - pieceStart);
        items.push_back(unquoted(trimmedWhiteSpace(piece)));
        if (pieceEnd == std::string_view::npos) {
            break;
        }
        pieceStart = pieceEnd + 1;
    }
    return items;
}

} // namespace velto::FrontMatterSyntax

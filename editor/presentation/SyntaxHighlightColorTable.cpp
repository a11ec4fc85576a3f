/*
 * Walks the parsed spans of a band, joins the text lines of each fenced code block into one UTF-16
 * text for the highlight planner, and maps the planner's tokens back to document bytes line by
 * line. Tokens of successive blocks collect in one ascending list, which lets a range query find
 * its start by binary search. A block that reaches a limit adds a notice instead of tokens.
 */
#include "editor/presentation/SyntaxHighlightColorTable.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "markdown/base/Utf16.hpp"
#include "markdown/highlight/SyntaxHighlightLimits.hpp"
#include "markdown/highlight/SyntaxHighlightPlanner.hpp"

namespace velto {

namespace {

using Category = MarkdownKindCategory;

constexpr const char* limitCode = "KX-LIM-013";
constexpr const char* limitMessage = "Code remains readable without syntax colors after reaching a highlighting limit";

// One code line of a block: its bytes and where it sits in the block's text.
struct CodeLine {
    uint64_t sourceStart = 0;
    std::vector<uint8_t> bytes;
    // Counts code units in the joined text of the block, while sourceStart counts bytes in the
    // document; the length leaves out the newline added after each line.
    uint64_t utf16Start = 0;
    uint64_t utf16Length = 0;
};

// The first word of an info string, lowercased; none when it has no word.
std::optional<std::string> languageWord(const std::string& info) {
    // Leading blanks are skipped, so "  Swift numbered" gives "swift"; an empty or blank string
    // gives none.
    std::size_t start = info.find_first_not_of(" \t");
    if (start == std::string::npos) return std::nullopt;
    std::size_t end = info.find_first_of(" \t", start);
    std::string word = info.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

} // namespace

SyntaxHighlightColorTable::SyntaxHighlightColorTable(std::span<const SyntaxSpan> spans,
                                                     const MarkdownSource& source) {
    const SyntaxHighlightLimits& limits = SyntaxHighlightLimits::screen();
    std::size_t index = 0;
    while (index < spans.size()) {
        const SyntaxSpan& block = spans[index];
        ++index;
        if (block.role || block.kind.category() != Category::fencedCodeBlock) continue;

        std::vector<ByteRange> lineRanges;
        std::optional<std::string> language;
        // Consumes the spans inside the block, so the outer loop resumes after it. Only upper
        // bounds are compared, which relies on spans being ordered by start with a block ahead of
        // its contents.
        for (; index < spans.size() && spans[index].range.upperBound <= block.range.upperBound; ++index) {
            const SyntaxSpan& span = spans[index];
            if (!span.role && span.kind.category() == Category::text) lineRanges.push_back(span.range);
            if (span.role == MarkdownTokenRole::codeInfoString) language = languageWord(source.readText(span.range));
        }
        // A block with no language, no text or an unsupported language stays uncoloured without a
        // notice.
        if (!language || lineRanges.empty() || !SyntaxHighlightPlanner::supportedLanguages().contains(*language)) {
            continue;
        }

        std::vector<CodeLine> lines;
        std::u16string text;
        for (ByteRange range : lineRanges) {
            // The text size before appending is this line's start: lines "ab" and "cd" join as
            // "ab\ncd\n" and start at 0 and 3.
            CodeLine line{range.lowerBound, source.readBytes(range), text.size(), 0};
            const std::u16string units = Utf16::fromUtf8(line.bytes);
            line.utf16Length = units.size();
            text += units;
            text.push_back(u'\n');
            lines.push_back(std::move(line));
        }
        auto plan = SyntaxHighlightPlanner::plan(text, *language, limits);
        if (!plan) continue;
        if (plan->reachedLimit) {
            const auto utf8Bytes = static_cast<int64_t>(SyntaxHighlightPlanner::utf8Length(text));
            // The plan only says that some limit was reached, so the cause is worked out from the
            // byte length. If the text is not too long, the notice reports one token more than the
            // maximum.
            const bool oversized = utf8Bytes > limits.maximumSourceBytes;
            limitNotices_.push_back({limitCode, limitMessage, block.range,
                                     oversized ? utf8Bytes : limits.maximumTokens + 1,
                                     oversized ? limits.maximumSourceBytes : limits.maximumTokens});
            continue;
        }
        if (!plan->wasHighlighted) continue;

        std::size_t cursor = 0;
        for (const SyntaxHighlightToken& token : plan->tokens) {
            const uint64_t start = token.range.location;
            const uint64_t end = token.range.end();
            // The extra 1 steps over the added newline. The cursor never moves back within a
            // block, so tokens must come in ascending order of start.
            while (cursor < lines.size() && lines[cursor].utf16Start + lines[cursor].utf16Length + 1 <= start) {
                ++cursor;
            }
            // A token spanning several lines yields one piece per line, without the added
            // newlines. With "ab" and "cd" at document bytes 10 and 15, a token over units 1 to 5
            // becomes bytes 11 to 12 and 15 to 17.
            for (std::size_t at = cursor; at < lines.size() && lines[at].utf16Start < end; ++at) {
                const CodeLine& line = lines[at];
                const uint64_t lower = std::max(start, line.utf16Start);
                const uint64_t upper = std::min(end, line.utf16Start + line.utf16Length);
                if (lower >= upper) continue;
                auto byteLower = Utf16::byteOffset(line.bytes, lower - line.utf16Start);
                auto byteUpper = Utf16::byteOffset(line.bytes, upper - line.utf16Start);
                if (!byteLower || !byteUpper) continue; // an edge between the halves of a surrogate pair
                const ByteRange piece{line.sourceStart + *byteLower, line.sourceStart + *byteUpper};
                if (piece.isEmpty()) continue;
                // Keeps the list ascending and free of overlap: a piece that starts before the
                // last stored one ends is dropped, so the earlier token wins.
                if (!tokens_.empty() && piece.lowerBound < tokens_.back().range.upperBound) continue;
                tokens_.push_back({piece, token.kind});
            }
        }
    }
}

std::vector<SyntaxHighlightColorTable::Token> SyntaxHighlightColorTable::tokens(ByteRange range) const {
    std::vector<Token> result;
    // Binary search works because ordered tokens that do not overlap also have ascending upper
    // bounds.
    auto first = std::partition_point(tokens_.begin(), tokens_.end(),
                                      [&](const Token& token) { return token.range.upperBound <= range.lowerBound; });
    for (auto token = first; token != tokens_.end() && token->range.lowerBound < range.upperBound; ++token) {
        // A token over 10 to 20 asked for with 15 to 30 comes back as 15 to 20.
        const ByteRange clipped{std::max(token->range.lowerBound, range.lowerBound),
                                std::min(token->range.upperBound, range.upperBound)};
        if (!clipped.isEmpty()) result.push_back({clipped, token->kind});
    }
    return result;
}

VeltoThemeColorToken colorToken(SyntaxHighlightTokenKind kind, const VeltoThemeDefinition& theme) {
    using K = SyntaxHighlightTokenKind;
    switch (kind) {
    case K::keyword:
    case K::escape: return theme.codeKeyword;
    case K::string:
    case K::regex: return theme.codeString;
    case K::number: return theme.codeNumber;
    case K::comment: return theme.codeComment;
    case K::type: return theme.codeType;
    case K::function: return theme.codeFunction;
    case K::property:
    case K::key: return theme.codeProperty;
    case K::parameter:
    case K::variable: return theme.codeVariable;
    case K::constant: return theme.codeConstant;
    case K::builtin: return theme.codeBuiltin;
    case K::tag: return theme.codeTag;
    case K::attribute: return theme.codeAttribute;
    case K::preprocessor:
    case K::hunk:
    case K::metadata: return theme.codeMetadata;
    case K::punctuation:
    case K::operatorSymbol: return theme.codeOperator;
    case K::addition: return theme.success;
    case K::deletion: return theme.danger;
    }
    // Reached only by a value outside the listed kinds; with no default case, a compiler can still
    // warn about a kind the switch leaves out.
    return theme.codeKeyword;
}

} // namespace velto

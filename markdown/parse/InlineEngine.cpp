#include "markdown/parse/InlineEngine.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "markdown/base/Unicode.hpp"
#include "markdown/features/EmphasisSyntax.hpp"
#include "markdown/features/HighlightSyntax.hpp"
#include "markdown/features/InlineCodeSyntax.hpp"
#include "markdown/features/LineBreakSyntax.hpp"
#include "markdown/parse/InlineScratch.hpp"
#include "markdown/parse/SpanOrder.hpp"

namespace velto {

namespace {

constexpr uint64_t windowBytes = 65536; // the container engine's chunk size
constexpr uint8_t star = EmphasisSyntax::star;
constexpr uint8_t underscore = EmphasisSyntax::underscore;
constexpr uint8_t tilde = EmphasisSyntax::tilde;
constexpr uint8_t equals = HighlightSyntax::equals;
constexpr uint8_t backtick = InlineCodeSyntax::backtick;
constexpr uint8_t backslash = 0x5C;
constexpr uint8_t openingBracket = 0x5B;
constexpr uint8_t closingBracket = 0x5D;
constexpr uint8_t exclamation = 0x21;
constexpr uint64_t hardBreakMinimumTrailingSpaces = LineBreakSyntax::hardBreakMinimumTrailingSpaces;
constexpr uint32_t noIndex = std::numeric_limits<uint32_t>::max();

bool isAsciiPunctuation(uint8_t byte) {
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) || (byte >= 0x5B && byte <= 0x60) ||
           (byte >= 0x7B && byte <= 0x7E);
}

// A neighbour of a delimiter run: a scalar value, or none at all.
constexpr int64_t noCharacter = -1;

bool isFlankingWhitespace(int64_t c) {
    if (c == noCharacter) {
        return true;
    }
    switch (c) {
    case 0x09: case 0x0A: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isFlankingPunctuation(int64_t c) {
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return false;
    }
    if (c < 0x80) {
        return isAsciiPunctuation(static_cast<uint8_t>(c));
    }
    const auto scalar = static_cast<char32_t>(c);
    return Unicode::isPunctuation(scalar) || Unicode::isSymbol(scalar);
}

} // namespace

// One call of `InlineEngine::parse`.
class InlineRun {
public:
    InlineRun(const InlineEngine::Config& config, const std::array<bool, 256>& significant,
              const MarkdownSource& source, std::span<const InlineLine> lines, uint16_t baseDepth,
              InlineScratch& scratch)
        : config_(config), significant_(significant), source_(source), byteCount_(source.byteCount()),
          lines_(lines), baseDepth_(baseDepth), s_(scratch) {}

    bool run(std::vector<SyntaxSpan>& into);

private:
    using Piece = InlineScratch::Piece;
    using PieceType = InlineScratch::PieceType;

    // Byte access through a 64 KiB window refilled on demand.
    uint8_t byteAt(uint64_t offset) {
        if (offset - windowStart_ < windowCount_) {
            return windowData_[offset - windowStart_];
        }
        return refill(offset);
    }
    uint8_t refill(uint64_t offset) {
        const ByteWindow window = source_.bytes(ByteRange{offset, std::min(offset + windowBytes, byteCount_)});
        windowStart_ = window.range.lowerBound;
        windowCount_ = window.bytes.size();
        windowData_ = window.bytes.data();
        if (offset - windowStart_ < windowCount_) {
            return windowData_[offset - windowStart_];
        }
        return 0;
    }

    uint64_t trimmedEnd(ByteRange content) {
        uint64_t end = content.upperBound;
        while (end > content.lowerBound) {
            const uint8_t byte = byteAt(end - 1);
            if (byte != 0x20 && byte != 0x09) {
                break;
            }
            --end;
        }
        return end;
    }

    void flush(uint64_t upTo) {
        if (cursor_ < upTo) {
            s_.pieces.push_back(Piece{PieceType::text, false, 0, ByteRange{cursor_, upTo}});
        }
    }
    void appendText(ByteRange range) {
        if (!range.isEmpty()) {
            s_.pieces.push_back(Piece{PieceType::text, false, 0, range});
        }
    }
    void addConstruct(MarkdownKind kind, ByteRange range, std::initializer_list<InlineScratch::Token> tokens) {
        s_.constructs.push_back(InlineScratch::Construct{kind, range, static_cast<uint32_t>(s_.tokens.size()),
                                                         static_cast<uint32_t>(tokens.size())});
        s_.tokens.insert(s_.tokens.end(), tokens.begin(), tokens.end());
    }

    void scanSegment(std::size_t lineIndex, uint64_t start, uint64_t end);
    uint64_t recordRun(std::size_t lineIndex, uint64_t start, uint64_t limit);
    int64_t decodeScalar(uint64_t from, uint64_t bound);
    // Answers the offset to continue at, or nothing when the segment stops.
    std::optional<uint64_t> codeSpan(std::size_t lineIndex, uint64_t start, uint64_t end);
    void indexBackticks(std::size_t fromLine);
    std::optional<std::size_t> backtickCloser(uint64_t length, uint64_t from);
    void pushBracket(uint64_t offset, bool isImage);
    void closeBracket(uint64_t offset);
    std::optional<std::size_t> topActiveBracket() const;
    void dropBrackets(std::size_t from);
    void formBracketConstruct(std::size_t lineIndex, std::size_t bracketIndex, uint64_t end,
                              std::span<const InlineScratch::Token> tokens);
    void pairFrom(std::size_t bottom);
    void rebuildAsPlainText();
    void emit(std::vector<SyntaxSpan>& into);

    const InlineEngine::Config& config_;
    const std::array<bool, 256>& significant_;
    const MarkdownSource& source_;
    uint64_t byteCount_;
    std::span<const InlineLine> lines_;
    uint16_t baseDepth_;
    InlineScratch& s_;

    const uint8_t* windowData_ = nullptr;
    uint64_t windowStart_ = 0;
    uint64_t windowCount_ = 0;

    uint64_t cursor_ = 0;
    uint64_t consumedThrough_ = 0;
    bool overflowed_ = false;
    // Link brackets below this index are inactive (a link formed above them);
    // image brackets stay active whatever their index.
    std::size_t activeWatermark_ = 0;
};

bool InlineRun::run(std::vector<SyntaxSpan>& into) {
    s_.clear();
    const std::size_t lastLine = lines_.size() - 1;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const InlineLine& line = lines_[index];
        if (consumedThrough_ >= line.terminatedAt) {
            continue;
        }
        const uint64_t start = std::max(consumedThrough_, line.content.lowerBound);
        const uint64_t trimmed = trimmedEnd(line.content);
        const bool takesBreak = config_.breaks && index != lastLine;
        uint64_t textEnd = trimmed;
        bool hard = false;
        if (takesBreak) {
            if (line.content.upperBound - trimmed >= hardBreakMinimumTrailingSpaces) {
                hard = true;
            } else if (config_.escapes && start < trimmed && byteAt(trimmed - 1) == backslash) {
                uint64_t before = 0;
                for (uint64_t offset = trimmed - 1; offset > start && byteAt(offset - 1) == backslash; --offset) {
                    ++before;
                }
                if (before % 2 == 0) {
                    hard = true;
                    textEnd = trimmed - 1;
                }
            }
        }
        if (start < textEnd) {
            scanSegment(index, start, textEnd);
            if (overflowed_) {
                break;
            }
        }
        if (takesBreak && consumedThrough_ < line.terminatedAt) {
            s_.pieces.push_back(Piece{PieceType::lineBreak, hard, 0, ByteRange{textEnd, line.terminatedAt}});
        }
    }
    if (overflowed_) {
        rebuildAsPlainText();
    } else {
        pairFrom(0);
    }
    emit(into);
    return overflowed_;
}

void InlineRun::scanSegment(std::size_t lineIndex, uint64_t start, uint64_t end) {
    cursor_ = start;
    uint64_t position = start;
    while (position < end) {
        // Skip insignificant bytes straight over the window.
        if (position - windowStart_ >= windowCount_) {
            refill(position);
            if (position - windowStart_ >= windowCount_) {
                break; // the source ended early: the rest stays text
            }
        }
        const uint8_t* data = windowData_ + (position - windowStart_);
        const uint64_t stop = std::min(end, windowStart_ + windowCount_);
        while (position < stop && !significant_[*data]) {
            ++position;
            ++data;
        }
        if (position >= stop) {
            continue;
        }
        const uint8_t byte = *data;
        switch (byte) {
        case star:
        case underscore:
        case tilde:
        case equals:
            position = recordRun(lineIndex, position, end);
            if (overflowed_) {
                return;
            }
            break;
        case backtick: {
            const auto next = codeSpan(lineIndex, position, end);
            if (!next) {
                return; // a span ran past this line: the block is consumed through its end
            }
            position = *next;
            break;
        }
        case backslash:
            // Inline math in parentheses is tried here first once its syntax is built.
            if (config_.escapes && position + 1 < end && isAsciiPunctuation(byteAt(position + 1))) {
                flush(position);
                s_.pieces.push_back(Piece{PieceType::escapeMarker, false, 0, ByteRange{position, position + 1}});
                cursor_ = position + 1; // the escaped byte opens the next text run
                position += 2;
            } else {
                position += 1;
            }
            break;
        case exclamation:
            if (position + 1 < end && byteAt(position + 1) == openingBracket) {
                flush(position);
                pushBracket(position, true);
                position += 2;
                cursor_ = position;
            } else {
                position += 1;
            }
            break;
        case openingBracket:
            // Footnote references are tried here first once their syntax is built.
            flush(position);
            pushBracket(position, false);
            position += 1;
            cursor_ = position;
            break;
        case closingBracket:
            closeBracket(position);
            if (consumedThrough_ > lines_[lineIndex].content.upperBound) {
                return;
            }
            position = std::max(position + 1, cursor_);
            break;
        default:
            // Bytes of constructs whose syntax is not built yet (math '$',
            // references '&', emoji ':', comments, autolinks and safe tags '<',
            // extended autolinks) are never marked significant.
            position += 1;
            break;
        }
    }
    flush(end);
}

int64_t InlineRun::decodeScalar(uint64_t from, uint64_t bound) {
    const uint8_t lead = byteAt(from);
    if (lead < 0x80) {
        return lead;
    }
    uint64_t length = 0;
    int64_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return lead;
    }
    if (from + length > bound) {
        return lead;
    }
    for (uint64_t index = 1; index < length; ++index) {
        const uint8_t continuation = byteAt(from + index);
        if ((continuation & 0xC0) != 0x80) {
            return lead;
        }
        value = (value << 6) | (continuation & 0x3F);
    }
    return value;
}

uint64_t InlineRun::recordRun(std::size_t lineIndex, uint64_t start, uint64_t limit) {
    const uint8_t character = byteAt(start);
    uint64_t end = start;
    while (end < limit && byteAt(end) == character) {
        ++end;
    }
    if (static_cast<int64_t>(s_.delims.size()) >= InlineEngine::maximumDelimitersPerBlock) {
        overflowed_ = true;
        return end;
    }
    flush(start);

    const uint64_t lineStart = lines_[lineIndex].content.lowerBound;
    int64_t previous = noCharacter;
    if (start > lineStart) {
        uint64_t from = start - 1;
        for (int steps = 0; steps < 3 && from > lineStart && (byteAt(from) & 0xC0) == 0x80; ++steps) {
            --from;
        }
        previous = decodeScalar(from, start);
    }
    const int64_t next = end < limit ? decodeScalar(end, limit) : noCharacter;

    const bool previousSpace = isFlankingWhitespace(previous);
    const bool nextSpace = isFlankingWhitespace(next);
    const bool previousPunctuation = isFlankingPunctuation(previous);
    const bool nextPunctuation = isFlankingPunctuation(next);
    const bool left = !nextSpace && (!nextPunctuation || previousSpace || previousPunctuation);
    const bool right = !previousSpace && (!previousPunctuation || nextSpace || nextPunctuation);
    const uint64_t count = end - start;

    bool canOpen = false;
    bool canClose = false;
    switch (character) {
    case star:
        canOpen = left;
        canClose = right;
        break;
    case underscore:
        canOpen = left && (!right || previousPunctuation);
        canClose = right && (!left || nextPunctuation);
        break;
    case tilde:
        canOpen = left && count <= static_cast<uint64_t>(EmphasisSyntax::maximumTildeRun);
        canClose = right && count <= static_cast<uint64_t>(EmphasisSyntax::maximumTildeRun);
        break;
    default: // equals
        canOpen = left && count == static_cast<uint64_t>(HighlightSyntax::delimiterLength);
        canClose = right && count == static_cast<uint64_t>(HighlightSyntax::delimiterLength);
        break;
    }

    DelimiterRun run;
    run.pieceIndex = static_cast<uint32_t>(s_.pieces.size());
    run.character = character;
    run.canOpen = canOpen;
    run.canClose = canClose;
    run.range = ByteRange{start, end};
    run.originalCount = static_cast<int64_t>(count);
    run.remainingStart = start;
    run.remainingEnd = end;
    s_.pieces.push_back(Piece{PieceType::delimiter, false, static_cast<uint32_t>(s_.delims.size()), run.range});
    s_.delims.push_back(run);
    cursor_ = end;
    return end;
}

void InlineRun::indexBackticks(std::size_t fromLine) {
    s_.backticksIndexed = true;
    for (std::size_t index = fromLine; index < lines_.size(); ++index) {
        const ByteRange content = lines_[index].content;
        uint64_t offset = content.lowerBound;
        while (offset < content.upperBound) {
            if (offset - windowStart_ >= windowCount_) {
                refill(offset);
                if (offset - windowStart_ >= windowCount_) {
                    break;
                }
            }
            const uint64_t stop = std::min(content.upperBound, windowStart_ + windowCount_);
            const uint8_t* from = windowData_ + (offset - windowStart_);
            const void* found = std::memchr(from, backtick, static_cast<std::size_t>(stop - offset));
            if (!found) {
                offset = stop;
                continue;
            }
            offset += static_cast<const uint8_t*>(found) - from;
            const uint64_t runStart = offset;
            while (offset < content.upperBound && byteAt(offset) == backtick) {
                ++offset;
            }
            s_.backticks.push_back(InlineScratch::BacktickRun{runStart, offset - runStart, static_cast<uint32_t>(index)});
        }
    }
    s_.nextSameLength.assign(s_.backticks.size(), noIndex);
    for (std::size_t index = s_.backticks.size(); index-- > 0;) {
        const auto [slot, inserted] = s_.firstOfLength.try_emplace(s_.backticks[index].length, static_cast<uint32_t>(index));
        if (!inserted) {
            s_.nextSameLength[index] = slot->second;
            slot->second = static_cast<uint32_t>(index);
        }
    }
}

// The first indexed run of exactly `length` backticks starting at or after
// `from`. Openers come in ascending order, so each length's cursor only moves on.
std::optional<std::size_t> InlineRun::backtickCloser(uint64_t length, uint64_t from) {
    const auto slot = s_.firstOfLength.find(length);
    if (slot == s_.firstOfLength.end()) {
        return std::nullopt;
    }
    uint32_t index = slot->second;
    while (index != noIndex && s_.backticks[index].start < from) {
        index = s_.nextSameLength[index];
    }
    slot->second = index;
    if (index == noIndex) {
        return std::nullopt;
    }
    return index;
}

std::optional<uint64_t> InlineRun::codeSpan(std::size_t lineIndex, uint64_t start, uint64_t end) {
    uint64_t openEnd = start;
    while (openEnd < end && byteAt(openEnd) == backtick) {
        ++openEnd;
    }
    const uint64_t length = openEnd - start;
    if (!s_.backticksIndexed) {
        indexBackticks(lineIndex);
    }
    const auto closerIndex = backtickCloser(length, openEnd);
    if (!closerIndex) {
        return openEnd; // the opening run stays text
    }
    const InlineScratch::BacktickRun closer = s_.backticks[*closerIndex];
    flush(start);
    addConstruct(MarkdownKind::inlineCode, ByteRange{start, closer.start + length},
                 {{ByteRange{start, openEnd}, MarkdownTokenRole::codeSpanMarker},
                  {ByteRange{closer.start, closer.start + length}, MarkdownTokenRole::codeSpanMarker}});
    cursor_ = closer.start + length;
    if (closer.line == lineIndex) {
        appendText(ByteRange{openEnd, closer.start});
        return cursor_;
    }
    uint64_t segmentStart = openEnd;
    for (std::size_t index = lineIndex; index < closer.line; ++index) {
        const InlineLine& line = lines_[index];
        appendText(ByteRange{segmentStart, line.content.upperBound});
        s_.pieces.push_back(Piece{PieceType::lineBreak, false, 0, ByteRange{line.content.upperBound, line.terminatedAt}});
        segmentStart = lines_[index + 1].content.lowerBound;
    }
    appendText(ByteRange{lines_[closer.line].content.lowerBound, closer.start});
    consumedThrough_ = cursor_;
    return std::nullopt;
}

void InlineRun::pushBracket(uint64_t offset, bool isImage) {
    const uint64_t textStart = offset + (isImage ? 2 : 1);
    if (isImage) {
        s_.imageBrackets.push_back(static_cast<uint32_t>(s_.brackets.size()));
    }
    s_.brackets.push_back(InlineScratch::Bracket{static_cast<uint32_t>(s_.pieces.size()), offset, isImage, textStart,
                                                 static_cast<uint32_t>(s_.delims.size())});
    s_.pieces.push_back(Piece{PieceType::text, false, 0, ByteRange{offset, textStart}});
}

std::optional<std::size_t> InlineRun::topActiveBracket() const {
    if (!s_.brackets.empty() && s_.brackets.size() - 1 >= activeWatermark_) {
        return s_.brackets.size() - 1;
    }
    if (!s_.imageBrackets.empty()) {
        return s_.imageBrackets.back();
    }
    return std::nullopt;
}

void InlineRun::dropBrackets(std::size_t from) {
    s_.brackets.resize(from);
    while (!s_.imageBrackets.empty() && s_.imageBrackets.back() >= from) {
        s_.imageBrackets.pop_back();
    }
    activeWatermark_ = std::min(activeWatermark_, from);
}

void InlineRun::closeBracket(uint64_t offset) {
    flush(offset);
    cursor_ = offset; // the closing bracket stays text unless a construct forms
    const auto bracket = topActiveBracket();
    if (!bracket) {
        return;
    }
    // The link suffix, the reference label and the label check of the link
    // syntax decide here whether (and where) a link or image forms, through
    // formBracketConstruct. Until that syntax is built no suffix is found.
    dropBrackets(*bracket);
}

// A link or image formed from bracket `bracketIndex` up to `end`, with its
// markup tokens; a suffix running past line `lineIndex` consumes the block
// up to its end.
void InlineRun::formBracketConstruct(std::size_t lineIndex, std::size_t bracketIndex, uint64_t end,
                                     std::span<const InlineScratch::Token> tokens) {
    const InlineScratch::Bracket bracket = s_.brackets[bracketIndex];
    s_.pieces[bracket.pieceIndex].type = PieceType::consumed;
    s_.constructs.push_back(InlineScratch::Construct{bracket.isImage ? MarkdownKind::image : MarkdownKind::link,
                                                     ByteRange{bracket.offset, end},
                                                     static_cast<uint32_t>(s_.tokens.size()),
                                                     static_cast<uint32_t>(tokens.size())});
    s_.tokens.insert(s_.tokens.end(), tokens.begin(), tokens.end());
    pairFrom(bracket.delimBottom);
    dropBrackets(bracketIndex);
    if (!bracket.isImage) {
        activeWatermark_ = s_.brackets.size(); // no link around a link
    }
    cursor_ = end;
    if (end > lines_[lineIndex].content.upperBound) {
        consumedThrough_ = end;
    }
}

void InlineRun::pairFrom(std::size_t bottom) {
    s_.pairs.clear();
    s_.pairing.pair(s_.delims, bottom, s_.pairs);
    for (const DelimiterPair& pair : s_.pairs) {
        MarkdownKind kind = MarkdownKind::emphasis;
        MarkdownTokenRole role = MarkdownTokenRole::emphasisDelimiter;
        if (pair.character == tilde) {
            kind = MarkdownKind::strikethrough;
        } else if (pair.character == equals) {
            kind = MarkdownKind::highlight;
            role = MarkdownTokenRole::highlightDelimiter;
        } else if (pair.use == 2) {
            kind = MarkdownKind::strong;
        }
        addConstruct(kind, ByteRange{pair.openerStart, pair.closerStart + pair.use},
                     {{ByteRange{pair.openerStart, pair.openerStart + pair.use}, role},
                      {ByteRange{pair.closerStart, pair.closerStart + pair.use}, role}});
    }
}

void InlineRun::rebuildAsPlainText() {
    s_.pieces.clear();
    s_.delims.clear();
    s_.brackets.clear();
    s_.imageBrackets.clear();
    s_.constructs.clear();
    s_.tokens.clear();
    const std::size_t lastLine = lines_.size() - 1;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const InlineLine& line = lines_[index];
        const uint64_t trimmed = trimmedEnd(line.content);
        appendText(ByteRange{line.content.lowerBound, trimmed});
        if (config_.breaks && index != lastLine) {
            s_.pieces.push_back(Piece{PieceType::lineBreak, false, 0, ByteRange{trimmed, line.terminatedAt}});
        }
    }
}

// Appends the block's spans in document order: construct spans (few, sorted
// here) merged with the piece spans (sorted by construction).
void InlineRun::emit(std::vector<SyntaxSpan>& into) {
    auto& constructSpans = s_.constructSpans;
    auto& pieceSpans = s_.pieceSpans;
    constructSpans.clear();
    pieceSpans.clear();
    auto clampDepth = [](std::size_t depth) {
        return static_cast<uint16_t>(std::min<std::size_t>(depth, std::numeric_limits<uint16_t>::max()));
    };
    const auto& constructs = s_.constructs;

    // Constructs by start, enclosing first; equal ranges keep their order.
    s_.order.resize(constructs.size());
    for (std::size_t index = 0; index < constructs.size(); ++index) {
        s_.order[index] = static_cast<uint32_t>(index);
    }
    std::stable_sort(s_.order.begin(), s_.order.end(), [&](uint32_t a, uint32_t b) {
        const ByteRange left = constructs[a].range;
        const ByteRange right = constructs[b].range;
        if (left.lowerBound != right.lowerBound) {
            return left.lowerBound < right.lowerBound;
        }
        return left.upperBound > right.upperBound;
    });

    s_.constructDepth.resize(constructs.size());
    s_.stack.clear();
    for (uint32_t index : s_.order) {
        const auto& construct = constructs[index];
        while (!s_.stack.empty() && construct.range.lowerBound >= constructs[s_.stack.back()].range.upperBound) {
            s_.stack.pop_back();
        }
        const uint16_t depth = clampDepth(baseDepth_ + s_.stack.size());
        s_.constructDepth[index] = depth;
        s_.stack.push_back(index);
        constructSpans.push_back(SyntaxSpan{construct.range, construct.kind, std::nullopt, depth});
        for (uint32_t token = construct.firstToken; token < construct.firstToken + construct.tokenCount; ++token) {
            constructSpans.push_back(SyntaxSpan{s_.tokens[token].range, construct.kind, s_.tokens[token].role,
                                      clampDepth(depth + std::size_t{1})});
        }
    }

    // One sweep over pieces and constructs in offset order: the innermost
    // construct holding a piece's start gives its depth.
    s_.stack.clear();
    std::size_t nextConstruct = 0;
    auto depthAt = [&](uint64_t offset) -> uint16_t {
        while (nextConstruct < s_.order.size() && constructs[s_.order[nextConstruct]].range.lowerBound <= offset) {
            const uint32_t index = s_.order[nextConstruct++];
            while (!s_.stack.empty() &&
                   constructs[index].range.lowerBound >= constructs[s_.stack.back()].range.upperBound) {
                s_.stack.pop_back();
            }
            s_.stack.push_back(index);
        }
        while (!s_.stack.empty() && constructs[s_.stack.back()].range.upperBound <= offset) {
            s_.stack.pop_back();
        }
        if (s_.stack.empty()) {
            return baseDepth_;
        }
        return std::max(baseDepth_, clampDepth(s_.constructDepth[s_.stack.back()] + std::size_t{1}));
    };

    ByteRange pending;
    uint16_t pendingDepth = 0;
    auto flushPending = [&] {
        if (!pending.isEmpty()) {
            pieceSpans.push_back(SyntaxSpan{pending, MarkdownKind::text, std::nullopt, pendingDepth});
            pending = ByteRange{};
        }
    };
    auto addText = [&](ByteRange range, uint16_t depth) {
        if (range.isEmpty()) {
            return;
        }
        if (!pending.isEmpty() && range.lowerBound == pending.upperBound && depth == pendingDepth) {
            pending.upperBound = range.upperBound;
            return;
        }
        flushPending();
        pending = range;
        pendingDepth = depth;
    };

    for (const Piece& piece : s_.pieces) {
        switch (piece.type) {
        case PieceType::consumed:
            break;
        case PieceType::text:
            addText(piece.range, depthAt(piece.range.lowerBound));
            break;
        case PieceType::delimiter: {
            const DelimiterRun& run = s_.delims[piece.delimIndex];
            if (run.remainingStart < run.remainingEnd) {
                addText(ByteRange{run.remainingStart, run.remainingEnd}, depthAt(run.remainingStart));
            }
            break;
        }
        case PieceType::lineBreak: {
            const uint16_t depth = depthAt(piece.range.lowerBound);
            flushPending();
            pieceSpans.push_back(SyntaxSpan{piece.range, MarkdownKind::lineBreak(piece.hard), std::nullopt, depth});
            break;
        }
        case PieceType::entity:
        case PieceType::emoji:
        case PieceType::escapeMarker: {
            const uint16_t depth = depthAt(piece.range.lowerBound);
            flushPending();
            const MarkdownTokenRole role = piece.type == PieceType::entity  ? MarkdownTokenRole::characterReference
                                           : piece.type == PieceType::emoji ? MarkdownTokenRole::emojiShortcode
                                                                            : MarkdownTokenRole::escapeMarker;
            pieceSpans.push_back(SyntaxSpan{piece.range, MarkdownKind::text, role, depth});
            break;
        }
        }
    }
    flushPending();
    SpanOrder::sort(constructSpans.begin(), constructSpans.end());
    SpanOrder::sort(pieceSpans.begin(), pieceSpans.end());
    std::merge(constructSpans.begin(), constructSpans.end(), pieceSpans.begin(), pieceSpans.end(),
               std::back_inserter(into), SpanOrder::precedes);
}

InlineEngine::Config InlineEngine::Config::from(std::span<const MarkdownFeature> features) {
    using C = MarkdownKindCategory;
    Config config;
    for (const MarkdownFeature& feature : features) {
        const KindCategorySet kinds = feature.kinds;
        config.emphasis = config.emphasis || kinds.contains(C::emphasis) || kinds.contains(C::strong);
        config.strikethrough = config.strikethrough || kinds.contains(C::strikethrough);
        config.highlight = config.highlight || kinds.contains(C::highlight);
        config.safeTags = config.safeTags || kinds.contains(C::superscript) || kinds.contains(C::subscripted) ||
                          kinds.contains(C::underline);
        config.comments = config.comments || kinds.contains(C::htmlComment);
        config.footnotes = config.footnotes || kinds.contains(C::footnoteReference);
        config.mathInline = config.mathInline || kinds.contains(C::mathInline);
        config.code = config.code || kinds.contains(C::inlineCode);
        config.links = config.links || kinds.contains(C::link) || kinds.contains(C::image);
        config.htmlFlow = config.htmlFlow || kinds.contains(C::htmlBlock);
        if (feature.inlineHooks) {
            config.emoji = config.emoji || feature.inlineHooks->providesEmoji;
            config.escapes = config.escapes || feature.inlineHooks->providesEscapes;
            config.breaks = config.breaks || feature.inlineHooks->providesBreaks;
        }
    }
    return config;
}

InlineEngine::InlineEngine(std::span<const MarkdownFeature> features) : InlineEngine(Config::from(features)) {}

InlineEngine::InlineEngine(const Config& config) : config_(config) {
    auto& starts = startsConstruct_;
    starts[star] = starts[underscore] = config.emphasis;
    starts[tilde] = config.strikethrough;
    starts[equals] = config.highlight;
    starts['<'] = config.safeTags || config.comments || config.links;
    starts[':'] = config.emoji;
    starts[openingBracket] = config.links || config.footnotes;
    starts[backslash] = config.mathInline || config.escapes;
    starts['$'] = config.mathInline;
    starts['&'] = config.escapes;
    starts[backtick] = config.code;

    // The scanner stops only at bytes it has a rule for.
    auto& significant = significant_;
    significant[star] = significant[underscore] = config.emphasis;
    significant[tilde] = config.strikethrough;
    significant[equals] = config.highlight;
    significant[backtick] = config.code;
    significant[backslash] = config.escapes;
    significant[openingBracket] = significant[closingBracket] = significant[exclamation] = config.links;
}

InlineEngine::~InlineEngine() = default;

std::unique_ptr<InlineScratch> InlineEngine::takeScratch() const { return scratch_.take(); }

void InlineEngine::giveBackScratch(std::unique_ptr<InlineScratch> scratch) const {
    scratch_.giveBack(std::move(scratch));
}

bool InlineEngine::parse(const MarkdownSource& source, std::span<const InlineLine> lines, uint16_t baseDepth,
                         std::optional<MarkdownKind> blockKind, std::vector<SyntaxSpan>& into) const {
    auto scratch = takeScratch();
    const bool overflowed = parse(source, lines, baseDepth, blockKind, into, *scratch);
    giveBackScratch(std::move(scratch));
    return overflowed;
}

bool InlineEngine::parse(const MarkdownSource& source, std::span<const InlineLine> lines, uint16_t baseDepth,
                         std::optional<MarkdownKind> blockKind, std::vector<SyntaxSpan>& into,
                         InlineScratch& scratch) const {
    if (lines.empty()) {
        return false;
    }
    if (blockKind && blockKind->category() == MarkdownKindCategory::htmlBlock) {
        // The HTML flow recogniser answers here first once its syntax is built.
        for (const InlineLine& line : lines) {
            if (!line.content.isEmpty()) {
                into.push_back(SyntaxSpan{line.content, MarkdownKind::text, std::nullopt, baseDepth});
            }
        }
        return false;
    }
    InlineRun run(config_, significant_, source, lines, baseDepth, scratch);
    return run.run(into);
}

bool InlineEngine::isPlainText(uint64_t from, uint64_t to, const ByteWindow& window) const {
    if (from >= to) {
        return true;
    }
    const uint8_t* data = window.bytes.data() + (from - window.range.lowerBound);
    const uint8_t* end = data + (to - from);
    for (; data < end; ++data) {
        if (startsConstruct_[*data]) {
            return false;
        }
    }
    return true;
}

} // namespace velto

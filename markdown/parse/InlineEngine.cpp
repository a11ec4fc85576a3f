#include "markdown/parse/InlineEngine.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "markdown/base/Unicode.hpp"
#include "markdown/features/AutolinkSyntax.hpp"
#include "markdown/features/CharacterReferenceSyntax.hpp"
#include "markdown/features/EmojiSyntax.hpp"
#include "markdown/features/EmphasisSyntax.hpp"
#include "markdown/features/FootnoteSyntax.hpp"
#include "markdown/features/HighlightSyntax.hpp"
#include "markdown/features/HtmlCommentSyntax.hpp"
#include "markdown/features/HtmlFlowSyntax.hpp"
#include "markdown/features/InlineCodeSyntax.hpp"
#include "markdown/features/LineBreakSyntax.hpp"
#include "markdown/features/LinkDestinationIndex.hpp"
#include "markdown/features/LinkSyntax.hpp"
#include "markdown/features/MathSyntax.hpp"
#include "markdown/features/SafeTagSyntax.hpp"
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
constexpr uint8_t dollar = MathSyntax::dollar;
constexpr uint8_t ampersand = CharacterReferenceSyntax::ampersand;
constexpr uint8_t colon = EmojiSyntax::colon;
constexpr uint8_t lessThan = SafeTagSyntax::lessThan;
constexpr uint8_t atSign = 0x40;
constexpr uint64_t hardBreakMinimumTrailingSpaces = LineBreakSyntax::hardBreakMinimumTrailingSpaces;
constexpr uint32_t noIndex = std::numeric_limits<uint32_t>::max();

bool isAsciiPunctuation(uint8_t byte) { return LinkSyntax::detail::isAsciiPunctuation(byte); }

// A neighbour of a delimiter run: a scalar value, or none at all.
constexpr int64_t noCharacter = -1;
// An ill-formed UTF-8 sequence stands for U+FFFD, a symbol.
constexpr int64_t replacementCharacter = 0xFFFD;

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

void InlineScratch::placeLong(uint32_t& start, uint32_t& length, uint64_t lower, uint64_t upper, uint32_t tooLong) {
    start = static_cast<uint32_t>(longRanges.size());
    length = tooLong;
    longRanges.push_back(ByteRange{lower, upper});
}

// One call of `InlineEngine::parse`.
class InlineRun {
public:
    InlineRun(const InlineEngine::Config& config, const std::array<bool, 256>& significant,
              const std::array<bool, 256>& autolinkOnly, const std::array<bool, 256>& autolinkOnlyWithEmail,
              const std::array<bool, 256>& autolinkBoundary, const InlineByteSkip& skip, const MarkdownSource& source,
              std::span<const InlineLine> lines, uint16_t baseDepth, InlineScratch& scratch)
        : config_(config), significant_(significant), autolinkOnly_(autolinkOnly),
          autolinkOnlyWithEmail_(autolinkOnlyWithEmail), autolinkBoundary_(autolinkBoundary), skip_(skip), source_(source),
          byteCount_(source.byteCount()), readStart_(lines.empty() ? 0 : lines.front().content.lowerBound),
          readEnd_(lines.empty() ? 0 : std::max(lines.back().content.upperBound, lines.back().terminatedAt)), lines_(lines),
          baseDepth_(baseDepth), s_(scratch) {}

    bool run(std::vector<SyntaxSpan>& into);

private:
    using Piece = InlineScratch::Piece;
    using PieceType = InlineScratch::PieceType;

    // Byte access through a window of up to 64 KiB refilled on demand. Inside
    // the content it covers the content's bytes around the offset (all of a
    // short block), since a construct's checks step back and forth; it never
    // runs past the content's end, so a short block reads no more than itself.
    uint8_t byteAt(uint64_t offset) {
        if (offset - windowStart_ < windowCount_) {
            return windowData_[offset - windowStart_];
        }
        return refill(offset);
    }
    uint8_t refill(uint64_t offset) {
        const bool inside = offset >= readStart_ && offset < readEnd_;
        const uint64_t end = inside ? readEnd_ : byteCount_;
        uint64_t start = offset;
        if (inside) {
            const uint64_t back = offset - readStart_ < windowBytes / 4 ? offset - readStart_ : windowBytes / 4;
            start = readEnd_ - readStart_ <= windowBytes ? readStart_ : offset - back;
        }
        if (!fillFrom(start, std::min(start + windowBytes, end), offset) && start != offset) {
            fillFrom(offset, std::min(offset + windowBytes, end), offset);
        }
        if (offset - windowStart_ < windowCount_) {
            return windowData_[offset - windowStart_];
        }
        return 0;
    }
    // Whether the window read holds `offset`.
    bool fillFrom(uint64_t start, uint64_t end, uint64_t offset) {
        const ByteWindow window = source_.bytes(ByteRange{start, end});
        windowStart_ = window.range.lowerBound;
        windowCount_ = window.bytes.size();
        windowData_ = window.bytes.data();
        return offset - windowStart_ < windowCount_;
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
        if (cursor_ < upTo && !extendLastText(cursor_, upTo)) {
            s_.pieces.push_back(s_.piece(PieceType::text, false, 0, ByteRange{cursor_, upTo}));
        }
    }
    // Text right after a text piece that no waiting bracket or open tag
    // holds, and that lies past every construct formed, joins it: a run of
    // unmatched closing brackets takes one piece.
    bool extendLastText(uint64_t start, uint64_t end) {
        if (start <= joinFloor_ || s_.pieces.empty()) { // a piece ending at `start` starts before the floor
            return false;
        }
        const std::size_t last = s_.pieces.size() - 1;
        Piece& piece = s_.pieces[last];
        if (piece.type != PieceType::text || piece.length == InlineScratch::longPieceLength ||
            s_.base + piece.start < joinFloor_ || s_.base + piece.start + piece.length != start ||
            piece.length + (end - start) >= InlineScratch::longPieceLength ||
            (!s_.brackets.empty() && s_.brackets.back().pieceIndex == last) ||
            (!tags_.empty() && tags_.back().pieceIndex == last)) {
            return false;
        }
        piece.length = static_cast<uint32_t>(piece.length + (end - start));
        return true;
    }
    void appendText(ByteRange range) {
        if (!range.isEmpty()) {
            s_.pieces.push_back(s_.piece(PieceType::text, false, 0, range));
        }
    }
    void addConstruct(MarkdownKind kind, ByteRange range, std::initializer_list<InlineScratch::Token> tokens) {
        joinFloor_ = std::max(joinFloor_, range.upperBound);
        s_.constructs.push_back(s_.construct(kind, range, static_cast<uint32_t>(s_.tokens.size()),
                                             static_cast<uint32_t>(tokens.size())));
        s_.storeTokens(std::span<const InlineScratch::Token>(tokens.begin(), tokens.size()));
    }

    void scanSegment(std::size_t lineIndex, uint64_t start, uint64_t end);
    bool segmentHolds(uint64_t start, uint64_t end, uint8_t byte);
    std::optional<uint64_t> lessThanAt(std::size_t lineIndex, uint64_t position, uint64_t end);
    std::optional<uint64_t> commentCloseAfterLine(std::size_t lineIndex);
    uint64_t extendedAutolinkAt(std::size_t lineIndex, uint64_t position, uint64_t end, bool emailPossible);
    uint64_t recordRun(std::size_t lineIndex, uint64_t start, uint64_t limit);
    int64_t decodeScalar(uint64_t from, uint64_t bound);
    // Answers the offset to continue at, or nothing when the segment stops.
    std::optional<uint64_t> codeSpan(std::size_t lineIndex, uint64_t start, uint64_t end);
    void indexBackticks(std::size_t fromLine);
    std::optional<std::size_t> backtickCloser(uint64_t length, uint64_t from);
    void pushBracket(uint64_t offset, bool isImage);
    void closeBracket(std::size_t lineIndex, uint64_t offset, uint64_t end);
    uint64_t skipSuffixWhitespace(uint64_t offset);
    std::optional<uint64_t> scanLabelAcrossLines(std::size_t lineIndex, uint64_t from, uint64_t end, bool& visible);
    bool opensDataAddress(uint64_t at, uint64_t bound);
    std::optional<std::size_t> topActiveBracket() const;
    void dropBrackets(std::size_t from);
    void formBracketConstruct(std::size_t lineIndex, std::size_t bracketIndex, uint64_t end,
                              std::span<const InlineScratch::Token> tokens);
    void pairFrom(std::size_t bottom);
    void rebuildAsPlainText();
    void emit(std::vector<SyntaxSpan>& into);
    template <typename Precedes>
    void stableSortOrder(const Precedes& precedes);
    std::size_t placeConstructs();
    SyntaxSpan* writeConstructSpans(SyntaxSpan* out) const;
    template <typename Put>
    void writePieceSpans(Put&& put);
    // The construct at `position` in document order (see `placeConstructs`).
    uint32_t orderAt(std::size_t position) const {
        return orderIsIdentity_ ? static_cast<uint32_t>(position) : s_.order[position];
    }
    static uint16_t clampDepth(std::size_t depth) {
        return static_cast<uint16_t>(std::min<std::size_t>(depth, std::numeric_limits<uint16_t>::max()));
    }

    const InlineEngine::Config& config_;
    const std::array<bool, 256>& significant_;
    const std::array<bool, 256>& autolinkOnly_;
    const std::array<bool, 256>& autolinkOnlyWithEmail_;
    const std::array<bool, 256>& autolinkBoundary_;
    const InlineByteSkip& skip_;
    const MarkdownSource& source_;
    uint64_t byteCount_;
    uint64_t readStart_; // where the first line's content starts
    uint64_t readEnd_;   // where the last line ends
    std::span<const InlineLine> lines_;
    uint16_t baseDepth_;
    InlineScratch& s_;

    const uint8_t* windowData_ = nullptr;
    uint64_t windowStart_ = 0;
    uint64_t windowCount_ = 0;

    uint64_t cursor_ = 0;
    uint64_t consumedThrough_ = 0;
    bool orderIsIdentity_ = true; // the constructs came in document order
    bool overflowed_ = false;
    // Link brackets below this index are inactive (a link formed above them);
    // image brackets stay active whatever their index.
    std::size_t activeWatermark_ = 0;
    // The end of the constructs formed so far: text pieces before it do not grow.
    uint64_t joinFloor_ = 0;

    // What the closing searches of the current segment found, so that no
    // opener rescans bytes an earlier opener of its kind searched.
    ClosingScanMemo dollarMemo_;
    ClosingScanMemo parenMemo_;
    ClosingScanMemo commentMemo_;
    // The last search for a comment's close on the lines after `from`: the
    // answer holds for any later search from a line up to the one it found.
    struct LaterCommentClose {
        std::size_t from = std::numeric_limits<std::size_t>::max();
        std::size_t foundLine = 0;
        std::optional<uint64_t> end;
    } laterCommentClose_;
    LinkSyntax::ExtendedAutolinkMemo autolinkMemo_;
    bool autolinkMemoUsed_ = false; // since the segment began
    // The significant bytes plus e-mail bytes, for segments holding an '@'.
    std::optional<std::array<bool, 256>> significantWithEmail_;

    // An opening safe tag waiting for its closing tag.
    struct OpenTag {
        uint32_t pieceIndex = 0;
        uint64_t offset = 0;
        MarkdownKind kind;
        uint64_t contentStart = 0;
        uint32_t delimBottom = 0;
    };
    std::vector<OpenTag> tags_;
};

bool InlineRun::run(std::vector<SyntaxSpan>& into) {
    s_.clear();
    s_.base = lines_.front().content.lowerBound;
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
            } else if (config_.escapes && trimmed == line.content.upperBound && start < trimmed &&
                       byteAt(trimmed - 1) == backslash) {
                // A backslash hard break ends the line: not even one space follows.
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
            s_.pieces.push_back(s_.piece(PieceType::lineBreak, hard, 0, ByteRange{textEnd, line.terminatedAt}));
        }
    }
    if (overflowed_) {
        rebuildAsPlainText();
    } else {
        pairFrom(0);
    }
    s_.linkDestinations.releaseIfLarge();
    emit(into);
    return overflowed_;
}

void InlineRun::scanSegment(std::size_t lineIndex, uint64_t start, uint64_t end) {
    cursor_ = start;
    uint64_t position = start;
    dollarMemo_ = {};
    parenMemo_ = {};
    commentMemo_ = {};
    if (autolinkMemoUsed_) {
        autolinkMemo_ = {};
        autolinkMemoUsed_ = false;
    }
    const auto reader = [this](uint64_t offset) { return byteAt(offset); };
    // Extended e-mail autolinks start only in a segment holding an '@'; there
    // the scanner also stops at e-mail bytes.
    const bool emailPossible = config_.links && segmentHolds(start, end, atSign);
    const std::array<bool, 256>* significant = &significant_;
    const std::array<bool, 256>* autolinkOnly = emailPossible ? &autolinkOnlyWithEmail_ : &autolinkOnly_;
    const uint64_t lineStart = lines_[lineIndex].content.lowerBound;
    if (emailPossible) {
        if (!significantWithEmail_) {
            significantWithEmail_ = significant_;
            for (std::size_t byte = 0; byte < 256; ++byte) {
                (*significantWithEmail_)[byte] =
                    (*significantWithEmail_)[byte] || LinkSyntax::isEmailLocalByte(static_cast<uint8_t>(byte));
            }
        }
        significant = &*significantWithEmail_;
    }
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
        if (!emailPossible) {
            const std::size_t quiet =
                skip_.quietBytes(data, static_cast<std::size_t>(stop - position),
                                 static_cast<std::size_t>(windowStart_ + windowCount_ - position));
            position += quiet;
            data += quiet;
        }
        while (position < stop) {
            const uint8_t current = *data;
            // A byte that only an extended autolink reacts to, right after a
            // byte no autolink may follow, is text (as extendedAutolinkAt
            // would answer).
            if ((*significant)[current] &&
                !((*autolinkOnly)[current] && position > lineStart && position > windowStart_ &&
                  !autolinkBoundary_[data[-1]])) {
                break;
            }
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
            if (!significant_[byte]) {
                // An e-mail byte ('_') whose delimiter runs are off.
                position = extendedAutolinkAt(lineIndex, position, end, emailPossible);
                break;
            }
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
        case dollar:
            if (const auto math = MathSyntax::matchInline(position, end, reader, dollarMemo_)) {
                flush(position);
                addConstruct(MarkdownKind::mathInline, ByteRange{position, math->end},
                             {{ByteRange{position, position + 1}, MarkdownTokenRole::mathDelimiter},
                              {ByteRange{math->end - 1, math->end}, MarkdownTokenRole::mathDelimiter}});
                appendText(math->interior);
                cursor_ = position = math->end;
            } else {
                position += 1;
            }
            break;
        case ampersand:
            if (const auto referenceEnd = CharacterReferenceSyntax::matchEnd(position, end, reader)) {
                flush(position);
                s_.pieces.push_back(s_.piece(PieceType::entity, false, 0, ByteRange{position, *referenceEnd}));
                cursor_ = position = *referenceEnd;
            } else {
                position += 1;
            }
            break;
        case colon:
            if (const auto shortcodeEnd = EmojiSyntax::matchEnd(position, end, reader)) {
                flush(position);
                s_.pieces.push_back(s_.piece(PieceType::emoji, false, 0, ByteRange{position, *shortcodeEnd}));
                cursor_ = position = *shortcodeEnd;
            } else {
                position += 1;
            }
            break;
        case lessThan: {
            const auto next = lessThanAt(lineIndex, position, end);
            if (!next) {
                return; // a comment ran past this line: the block is consumed through its end
            }
            position = *next;
            if (overflowed_) {
                return;
            }
            break;
        }
        case backslash:
            if (config_.mathInline) {
                if (const auto math = MathSyntax::matchInlineParen(position, end, reader, parenMemo_)) {
                    flush(position);
                    addConstruct(MarkdownKind::mathInline, ByteRange{position, math->end},
                                 {{ByteRange{position, position + 2}, MarkdownTokenRole::mathDelimiter},
                                  {ByteRange{math->end - 2, math->end}, MarkdownTokenRole::mathDelimiter}});
                    appendText(math->interior);
                    cursor_ = position = math->end;
                    break;
                }
            }
            if (config_.escapes && position + 1 < end && isAsciiPunctuation(byteAt(position + 1))) {
                flush(position);
                s_.pieces.push_back(s_.piece(PieceType::escapeMarker, false, 0, ByteRange{position, position + 1}));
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
            if (config_.footnotes) {
                const auto reference =
                    FootnoteSyntax::matchReference(position, end, [this](uint64_t at) { return byteAt(at); });
                if (reference) {
                    flush(position);
                    addConstruct(MarkdownKind::footnoteReference, ByteRange{position, reference->end},
                                 {{ByteRange{position, position + 2}, MarkdownTokenRole::footnoteMarker},
                                  {reference->label, MarkdownTokenRole::footnoteLabel},
                                  {ByteRange{reference->end - 1, reference->end}, MarkdownTokenRole::footnoteMarker}});
                    position = reference->end;
                    cursor_ = position;
                    break;
                }
            }
            if (!config_.links) {
                position += 1; // the bracket stays text
                break;
            }
            flush(position);
            pushBracket(position, false);
            position += 1;
            cursor_ = position;
            break;
        case closingBracket:
            closeBracket(lineIndex, position, end);
            if (consumedThrough_ > lines_[lineIndex].content.upperBound) {
                return;
            }
            position = std::max(position + 1, cursor_);
            break;
        default:
            // 'h', 'H', 'w', 'W' and, in a segment holding an '@', e-mail bytes.
            position = extendedAutolinkAt(lineIndex, position, end, emailPossible);
            break;
        }
    }
    flush(end);
}

bool InlineRun::segmentHolds(uint64_t start, uint64_t end, uint8_t byte) {
    uint64_t position = start;
    while (position < end) {
        if (position - windowStart_ >= windowCount_) {
            refill(position);
            if (position - windowStart_ >= windowCount_) {
                return false;
            }
        }
        const uint64_t stop = std::min(end, windowStart_ + windowCount_);
        const uint8_t* data = windowData_ + (position - windowStart_);
        if (std::memchr(data, byte, stop - position) != nullptr) {
            return true;
        }
        position = stop;
    }
    return false;
}

// The end of the first "-->" on the lines after `lineIndex`, for a comment
// opened on that line and left open there.
std::optional<uint64_t> InlineRun::commentCloseAfterLine(std::size_t lineIndex) {
    const std::size_t from = lineIndex + 1;
    LaterCommentClose& memo = laterCommentClose_;
    if (from >= memo.from && (!memo.end || from <= memo.foundLine)) {
        return memo.end;
    }
    const auto reader = [this](uint64_t offset) { return byteAt(offset); };
    memo = LaterCommentClose{from, 0, std::nullopt};
    for (std::size_t index = from; index < lines_.size(); ++index) {
        const ByteRange content = lines_[index].content;
        if (const auto close = HtmlCommentSyntax::closeEnd(content.lowerBound, content.upperBound, reader)) {
            memo.foundLine = index;
            memo.end = close;
            break;
        }
    }
    return memo.end;
}

// A '<': an inline comment, an angle autolink or a safe tag, tried in that
// order. Answers the offset to continue at, or none when a comment ran past
// the line (the block is consumed through its end).
std::optional<uint64_t> InlineRun::lessThanAt(std::size_t lineIndex, uint64_t position, uint64_t end) {
    const auto reader = [this](uint64_t offset) { return byteAt(offset); };
    if (config_.comments && HtmlCommentSyntax::opensComment(position, end, reader)) {
        auto close =
            HtmlCommentSyntax::closeEnd(position + HtmlCommentSyntax::closeSearchOffset, end, reader, commentMemo_);
        const bool laterLine = !close && (close = commentCloseAfterLine(lineIndex)).has_value();
        if (close) {
            flush(position);
            addConstruct(MarkdownKind::htmlComment, ByteRange{position, *close},
                         {{ByteRange{position, *close}, MarkdownTokenRole::htmlCommentMarker}});
            cursor_ = *close;
            if (laterLine) {
                consumedThrough_ = *close;
                return std::nullopt;
            }
            return *close;
        }
    }
    if (config_.links) {
        if (const auto autolink = LinkSyntax::matchAutolink(position, end, reader)) {
            flush(position);
            addConstruct(MarkdownKind::link, ByteRange{position, autolink->end},
                         {{ByteRange{position, position + 1}, MarkdownTokenRole::linkMarker},
                          {ByteRange{autolink->end - 1, autolink->end}, MarkdownTokenRole::linkMarker}});
            appendText(autolink->interior);
            cursor_ = autolink->end;
            return autolink->end;
        }
    }
    const auto tag = config_.safeTags ? SafeTagSyntax::match(position, end, reader) : std::nullopt;
    if (!tag) {
        return position + 1;
    }
    if (!tag->isClosing) {
        if (static_cast<int64_t>(tags_.size()) >= InlineEngine::maximumDelimitersPerBlock) {
            overflowed_ = true;
            return tag->end;
        }
        flush(position);
        tags_.push_back(OpenTag{static_cast<uint32_t>(s_.pieces.size()), position, tag->kind, tag->end,
                                static_cast<uint32_t>(s_.delims.size())});
        appendText(ByteRange{position, tag->end});
        cursor_ = tag->end;
        return tag->end;
    }
    std::size_t index = tags_.size();
    while (index > 0 && tags_[index - 1].kind != tag->kind) {
        --index;
    }
    if (index == 0) {
        return tag->end; // no partner: the closing tag stays text
    }
    const OpenTag opener = tags_[index - 1];
    flush(position);
    s_.pieces[opener.pieceIndex].type = PieceType::consumed;
    addConstruct(opener.kind, ByteRange{opener.offset, tag->end},
                 {{ByteRange{opener.offset, opener.contentStart}, MarkdownTokenRole::safeTagMarker},
                  {ByteRange{position, tag->end}, MarkdownTokenRole::safeTagMarker}});
    pairFrom(opener.delimBottom);
    tags_.resize(index - 1);
    cursor_ = tag->end;
    return tag->end;
}

// Where an extended autolink may start: a link construct without tokens over
// it. Answers the offset to continue at. Beside a bracket still waiting for
// its closer the autolink holds unless a link or image forms around it (see
// `formBracketConstruct`); one that would take a closing bracket into its
// address is left as text there, so the bracket can still close.
uint64_t InlineRun::extendedAutolinkAt(std::size_t lineIndex, uint64_t position, uint64_t end, bool emailPossible) {
    if (!config_.links) {
        return position + 1;
    }
    std::optional<uint8_t> previous;
    if (position > lines_[lineIndex].content.lowerBound) {
        previous = byteAt(position - 1);
        if (!LinkSyntax::isExtendedAutolinkBoundary(*previous)) {
            return position + 1;
        }
    }
    if (!emailPossible) {
        // Only "www." and "http" can begin a web address.
        const uint8_t first = byteAt(position) | 0x20;
        const uint8_t second = position + 1 < end ? byteAt(position + 1) | 0x20 : 0;
        if ((first == 'h' && second != 't') || (first == 'w' && second != 'w')) {
            return position + 1;
        }
    }
    const auto reader = [this](uint64_t offset) { return byteAt(offset); };
    autolinkMemoUsed_ = true;
    const auto link = LinkSyntax::matchExtendedAutolink(position, end, previous, emailPossible, reader, autolinkMemo_);
    if (!link) {
        return position + 1;
    }
    const bool bracketed = !s_.brackets.empty();
    if (bracketed && segmentHolds(position, link->end, closingBracket)) {
        return position + 1;
    }
    flush(position);
    if (bracketed) {
        s_.bracketedAutolinks.push_back(static_cast<uint32_t>(s_.constructs.size()));
    }
    addConstruct(MarkdownKind::link, ByteRange{position, link->end}, {});
    appendText(ByteRange{position, link->end});
    cursor_ = link->end;
    return link->end;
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
        return replacementCharacter;
    }
    if (from + length > bound) {
        return replacementCharacter;
    }
    for (uint64_t index = 1; index < length; ++index) {
        const uint8_t continuation = byteAt(from + index);
        if ((continuation & 0xC0) != 0x80) {
            return replacementCharacter;
        }
        value = (value << 6) | (continuation & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are ill-formed too.
    const int64_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return replacementCharacter;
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
        // A sequence that does not end right before the run is ill-formed.
        const uint8_t lead = byteAt(from);
        const uint64_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        previous = from + length == start ? decodeScalar(from, start) : replacementCharacter;
    }
    // The character after the run is read up to the line's content end: a
    // backslash that makes a hard break follows the run though it is no
    // longer part of the scanned text.
    const uint64_t lineEnd = std::max(limit, lines_[lineIndex].content.upperBound);
    const int64_t next = end < lineEnd ? decodeScalar(end, lineEnd) : noCharacter;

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

    // Built in place: a copy of a run just written field by field would wait
    // on those narrow stores.
    s_.pieces.push_back(s_.piece(PieceType::delimiter, false, static_cast<uint32_t>(s_.delims.size()), ByteRange{start, end}));
    DelimiterRun& run = s_.delims.emplace_back();
    run.pieceIndex = static_cast<uint32_t>(s_.pieces.size() - 1);
    run.character = character;
    run.canOpen = canOpen;
    run.canClose = canClose;
    run.range = ByteRange{start, end};
    run.originalCount = static_cast<int64_t>(count);
    run.remainingStart = start;
    run.remainingEnd = end;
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
        s_.pieces.push_back(
            s_.piece(PieceType::lineBreak, false, 0, ByteRange{line.content.upperBound, line.terminatedAt}));
        segmentStart = lines_[index + 1].content.lowerBound;
    }
    appendText(ByteRange{lines_[closer.line].content.lowerBound, closer.start});
    consumedThrough_ = cursor_;
    return std::nullopt;
}

void InlineRun::pushBracket(uint64_t offset, bool isImage) {
    if (isImage) {
        s_.imageBrackets.push_back(static_cast<uint32_t>(s_.brackets.size()));
    }
    s_.pushBracket(static_cast<uint32_t>(s_.pieces.size()));
    s_.pieces.push_back(s_.piece(PieceType::text, false, 0, ByteRange{offset, offset + (isImage ? 2 : 1)}));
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
    s_.dropBrackets(from);
    while (!s_.imageBrackets.empty() && s_.imageBrackets.back() >= from) {
        s_.imageBrackets.pop_back();
    }
    activeWatermark_ = std::min(activeWatermark_, from);
}

void InlineRun::closeBracket(std::size_t lineIndex, uint64_t offset, uint64_t end) {
    flush(offset);
    cursor_ = offset; // the closing bracket stays text unless a construct forms
    const auto bracketIndex = topActiveBracket();
    if (!bracketIndex) {
        return;
    }
    const InlineScratch::Bracket bracket = s_.brackets[*bracketIndex];
    auto byte = [this](uint64_t at) { return byteAt(at); };
    const auto maximumLabel = static_cast<uint64_t>(InlineEngine::maximumLabelBytes);
    const auto maximumDestination = static_cast<uint64_t>(InlineEngine::maximumDestinationBytes);
    const uint64_t bracketOffset = s_.offset(bracket);
    const ByteRange linkText{s_.textStart(bracket), offset};

    std::array<InlineScratch::Token, 6> tokens; // the first `tokenCount` are written before use
    std::size_t tokenCount = 0;
    auto token = [&](ByteRange range, MarkdownTokenRole role) { tokens[tokenCount++] = {range, role}; };
    token(ByteRange{bracketOffset, linkText.lowerBound}, MarkdownTokenRole::linkMarker);
    token(ByteRange{offset, offset + 1}, MarkdownTokenRole::linkMarker);
    auto form = [&](uint64_t constructEnd) {
        formBracketConstruct(lineIndex, *bracketIndex, constructEnd,
                             std::span<const InlineScratch::Token>(tokens.data(), tokenCount));
    };

    const uint8_t next = offset + 1 < end ? byteAt(offset + 1) : 0;
    if (next == LinkSyntax::openParen) {
        // An inline suffix "(destination title)", possibly over later lines.
        const uint64_t blockEnd = lines_.back().content.upperBound;
        const auto suffix = LinkSyntax::parseInlineSuffixWith(
            offset + 1, blockEnd, [this](uint64_t at) { return skipSuffixWhitespace(at); },
            [&](uint64_t start, uint64_t bound) {
                const bool angle = byteAt(start) == LinkSyntax::openAngle;
                const uint64_t limit = opensDataAddress(angle ? start + 1 : start, bound)
                                           ? static_cast<uint64_t>(InlineEngine::maximumDataDestinationBytes)
                                           : maximumDestination;
                return angle ? LinkSyntax::parseDestination(start, bound, limit, byte)
                             : s_.linkDestinations.parsePlain(start, bound, limit, byte);
            },
            byte);
        if (suffix) {
            token(ByteRange{offset + 1, offset + 2}, MarkdownTokenRole::linkMarker);
            if (suffix->destination && !suffix->destination->isEmpty()) {
                token(*suffix->destination, MarkdownTokenRole::linkDestination);
            }
            if (suffix->title) {
                token(*suffix->title, MarkdownTokenRole::linkTitle);
            }
            token(ByteRange{suffix->end - 1, suffix->end}, MarkdownTokenRole::linkMarker);
            form(suffix->end);
            return;
        }
    } else if (next == LinkSyntax::openBracket) {
        // A full or collapsed reference "[text][label]", "[label][]".
        // A second label of white space only is no label: "[a][ ]" is a
        // shortcut reference followed by text.
        bool visible = false;
        if (const auto close = scanLabelAcrossLines(lineIndex, offset + 2, end, visible)) {
            const ByteRange label{offset + 2, *close};
            if (label.isEmpty() ? LinkSyntax::isValidLabel(linkText, maximumLabel, byte) : visible) {
                token(ByteRange{offset + 1, offset + 2}, MarkdownTokenRole::linkMarker);
                token(ByteRange{*close, *close + 1}, MarkdownTokenRole::linkMarker);
                token(label.isEmpty() ? linkText : label, MarkdownTokenRole::referenceLabel);
                form(*close + 1);
                return;
            }
        }
    }
    if (LinkSyntax::isValidLabel(linkText, maximumLabel, byte)) {
        // A shortcut reference "[label]".
        token(linkText, MarkdownTokenRole::referenceLabel);
        form(offset + 1);
        return;
    }
    dropBrackets(*bracketIndex);
}

// Whether the bytes at `at` begin "data:" (in any case).
bool InlineRun::opensDataAddress(uint64_t at, uint64_t bound) {
    static constexpr std::string_view scheme = "data:";
    if (at > bound || bound - at < scheme.size()) {
        return false;
    }
    for (std::size_t index = 0; index < scheme.size(); ++index) {
        const uint8_t current = byteAt(at + index);
        if ((current >= 'A' && current <= 'Z' ? current | 0x20 : current) != static_cast<uint8_t>(scheme[index])) {
            return false;
        }
    }
    return true;
}

// The ']' closing a label that starts at `from` on line `lineIndex` (whose
// text ends at `end`), looked for through the block's following lines as if
// they were one run: the label limit counts their content bytes and one byte
// per line end, never the container prefixes between them. `visible` tells
// whether the label holds anything but white space.
std::optional<uint64_t> InlineRun::scanLabelAcrossLines(std::size_t lineIndex, uint64_t from, uint64_t end,
                                                        bool& visible) {
    const auto maximumLabel = static_cast<uint64_t>(InlineEngine::maximumLabelBytes);
    uint64_t counted = 0;
    uint64_t bound = end;
    for (std::size_t index = lineIndex;;) {
        for (uint64_t at = from; at < bound; ++at) {
            if (counted > maximumLabel) {
                return std::nullopt;
            }
            const uint8_t current = byteAt(at);
            if (current == backslash && at + 1 < bound) {
                ++at;
                ++counted;
                visible = true;
            } else if (current == LinkSyntax::openBracket) {
                return std::nullopt;
            } else if (current == LinkSyntax::closeBracket) {
                return at;
            } else if (!LinkSyntax::detail::isWhitespace(current)) {
                visible = true;
            }
            ++counted;
        }
        // A hard break's backslash left out of the line's text still shows.
        for (uint64_t at = bound; at < lines_[index].content.upperBound && !visible; ++at) {
            visible = !LinkSyntax::detail::isWhitespace(byteAt(at));
        }
        if (++index >= lines_.size() || counted + 1 > maximumLabel) {
            return std::nullopt;
        }
        ++counted; // the line end
        from = lines_[index].content.lowerBound;
        bound = lines_[index].content.upperBound;
    }
}

// Spaces and tabs from `offset` to its line's content end and, on reaching
// it, over the leading spaces and tabs of the next line (one line end at most).
uint64_t InlineRun::skipSuffixWhitespace(uint64_t offset) {
    auto line = std::upper_bound(lines_.begin(), lines_.end(), offset, [](uint64_t at, const InlineLine& candidate) {
        return at < candidate.content.lowerBound;
    });
    if (line == lines_.begin()) {
        return offset;
    }
    --line;
    auto skip = [this](uint64_t at, uint64_t bound) {
        while (at < bound && (byteAt(at) == 0x20 || byteAt(at) == 0x09)) {
            ++at;
        }
        return at;
    };
    offset = skip(offset, line->content.upperBound);
    if (offset < line->content.upperBound || line + 1 == lines_.end()) {
        return offset;
    }
    ++line;
    return skip(line->content.lowerBound, line->content.upperBound);
}

// A link or image formed from bracket `bracketIndex` up to `end`, with its
// markup tokens; a suffix running past line `lineIndex` consumes the block
// up to its end.
void InlineRun::formBracketConstruct(std::size_t lineIndex, std::size_t bracketIndex, uint64_t end,
                                     std::span<const InlineScratch::Token> tokens) {
    const InlineScratch::Bracket bracket = s_.brackets[bracketIndex];
    const uint64_t offset = s_.offset(bracket); // before its piece goes
    const uint64_t textStart = s_.textStart(bracket);
    const bool isImage = s_.isImage(bracket);
    const std::size_t delimBottom = s_.delimiterBottom(bracketIndex);
    // The bracket's piece goes where no record after it holds a piece index
    // (the brackets above it are dropped below) and few pieces follow it;
    // elsewhere it stays, consumed.
    constexpr std::size_t movedPieces = 8;
    if (s_.delims.size() == delimBottom && (tags_.empty() || tags_.back().pieceIndex < bracket.pieceIndex) &&
        s_.pieces.size() - bracket.pieceIndex <= movedPieces) {
        s_.pieces.eraseAt(bracket.pieceIndex);
    } else {
        s_.pieces[bracket.pieceIndex].type = PieceType::consumed;
    }
    // Autolinks inside the link text are text again; they came last.
    auto& autolinks = s_.bracketedAutolinks;
    while (!autolinks.empty() && s_.range(s_.constructs[autolinks.back()]).lowerBound >= textStart) {
        s_.constructs.erase(s_.constructs.begin() + autolinks.back());
        autolinks.pop_back();
    }
    const MarkdownKind kind = isImage ? MarkdownKind::image : MarkdownKind::link;
    const ByteRange range{offset, end};
    joinFloor_ = std::max(joinFloor_, end);
    const auto derived = InlineScratch::labelTokens(kind, range);
    const bool labelShape = tokens.size() == derived.size() &&
                            std::equal(tokens.begin(), tokens.end(), derived.begin(), [](const auto& a, const auto& b) {
                                return a.range == b.range && a.role == b.role;
                            });
    if (labelShape) {
        s_.constructs.push_back(s_.construct(kind, range, 0, InlineScratch::derivedLabelTokens));
    } else {
        s_.constructs.push_back(s_.construct(kind, range, static_cast<uint32_t>(s_.tokens.size()),
                                             static_cast<uint32_t>(tokens.size())));
        s_.storeTokens(tokens);
    }
    pairFrom(delimBottom);
    dropBrackets(bracketIndex);
    if (!isImage) {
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
    tags_.clear();
    s_.pieces.clear();
    s_.delims.clear();
    s_.brackets.clear();
    s_.delimiterBottoms.clear();
    s_.imageBrackets.clear();
    s_.bracketedAutolinks.clear();
    s_.constructs.clear();
    s_.tokens.clear();
    const std::size_t lastLine = lines_.size() - 1;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const InlineLine& line = lines_[index];
        const uint64_t trimmed = trimmedEnd(line.content);
        appendText(ByteRange{line.content.lowerBound, trimmed});
        if (config_.breaks && index != lastLine) {
            s_.pieces.push_back(s_.piece(PieceType::lineBreak, false, 0, ByteRange{trimmed, line.terminatedAt}));
        }
    }
}

// A stable sort of `order` by `precedes` through the scratch's buffer, which
// keeps its capacity: constructs mostly close in document order, so a sorted
// list is only checked, and the rest is insertion-sorted in runs of 32 and
// merged bottom-up, with no allocation per block.
template <typename Precedes>
void InlineRun::stableSortOrder(const Precedes& precedes) {
    auto& order = s_.order;
    if (std::is_sorted(order.begin(), order.end(), precedes)) {
        return;
    }
    constexpr std::size_t run = 32;
    const std::size_t count = order.size();
    for (std::size_t first = 0; first < count; first += run) {
        const auto begin = order.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(std::min(count, first + run));
        for (auto item = begin + 1; item < end; ++item) {
            const uint32_t value = *item;
            auto hole = item;
            while (hole != begin && precedes(value, *(hole - 1))) {
                *hole = *(hole - 1);
                --hole;
            }
            *hole = value;
        }
    }
    auto& buffer = s_.orderBuffer;
    buffer.resize(count);
    std::vector<uint32_t>* from = &order;
    std::vector<uint32_t>* to = &buffer;
    for (std::size_t width = run; width < count; width *= 2) {
        for (std::size_t first = 0; first < count; first += 2 * width) {
            const std::size_t middle = std::min(count, first + width);
            const std::size_t last = std::min(count, first + 2 * width);
            std::merge(from->begin() + static_cast<std::ptrdiff_t>(first),
                       from->begin() + static_cast<std::ptrdiff_t>(middle),
                       from->begin() + static_cast<std::ptrdiff_t>(middle),
                       from->begin() + static_cast<std::ptrdiff_t>(last),
                       to->begin() + static_cast<std::ptrdiff_t>(first), precedes);
        }
        std::swap(from, to);
    }
    if (from != &order) {
        order.swap(buffer);
    }
}

// Orders the constructs by start (enclosing first; equal ranges keep their
// order) and gives each its depth. Answers how many spans they give.
std::size_t InlineRun::placeConstructs() {
    const auto& constructs = s_.constructs;
    const auto precedes = [&](uint32_t a, uint32_t b) {
        const ByteRange left = s_.range(constructs[a]);
        const ByteRange right = s_.range(constructs[b]);
        if (left.lowerBound != right.lowerBound) {
            return left.lowerBound < right.lowerBound;
        }
        return left.upperBound > right.upperBound;
    };
    // Constructs that closed in document order need no order list.
    orderIsIdentity_ = true;
    for (std::size_t index = 1; index < constructs.size() && orderIsIdentity_; ++index) {
        orderIsIdentity_ = !precedes(static_cast<uint32_t>(index), static_cast<uint32_t>(index - 1));
    }
    s_.order.clear();
    if (!orderIsIdentity_) {
        s_.order.resize(constructs.size());
        for (std::size_t index = 0; index < constructs.size(); ++index) {
            s_.order[index] = static_cast<uint32_t>(index);
        }
        stableSortOrder(precedes);
    }
    s_.constructDepth.resize(constructs.size());
    s_.stack.clear();
    std::size_t spanCount = 0;
    for (std::size_t position = 0; position < constructs.size(); ++position) {
        const uint32_t index = orderAt(position);
        const auto& construct = constructs[index];
        const uint64_t start = s_.range(construct).lowerBound;
        while (!s_.stack.empty() && start >= s_.range(constructs[s_.stack.back()]).upperBound) {
            s_.stack.pop_back();
        }
        s_.constructDepth[index] = clampDepth(baseDepth_ + s_.stack.size());
        s_.stack.push_back(index);
        spanCount += 1 + s_.tokenCount(construct);
    }
    return spanCount;
}

// Writes one span per construct and token in the order `placeConstructs`
// gave, each construct's tokens in document order, so that constructs that
// do not nest come out sorted. Answers the end of what it wrote.
SyntaxSpan* InlineRun::writeConstructSpans(SyntaxSpan* out) const {
    // Each span is written field by field where it goes: a span built apart
    // and copied in whole stalls on the store of its narrow fields.
    const auto write = [](SyntaxSpan* at, ByteRange range, MarkdownKind kind,
                          std::optional<MarkdownTokenRole> role, uint16_t depth) {
        at->range = range;
        at->kind = kind;
        at->role = role;
        at->depth = depth;
    };
    for (std::size_t position = 0; position < s_.constructs.size(); ++position) {
        const uint32_t index = orderAt(position);
        const auto& construct = s_.constructs[index];
        const uint16_t depth = s_.constructDepth[index];
        write(out++, s_.range(construct), construct.kind, std::nullopt, depth);
        SyntaxSpan* const firstToken = out;
        const std::size_t tokenCount = s_.tokenCount(construct);
        for (std::size_t index = 0; index < tokenCount; ++index) {
            const InlineScratch::Token token = s_.token(construct, index);
            SyntaxSpan* hole = out++;
            write(hole, token.range, construct.kind, token.role, clampDepth(depth + std::size_t{1}));
            while (hole != firstToken && SpanOrder::precedes(*hole, *(hole - 1))) {
                std::swap(*hole, *(hole - 1));
                --hole;
            }
        }
    }
    return out;
}

// Hands `put` the spans of the pieces in piece order (document order but for
// rare empty ranges): text runs joined at equal depth, line breaks, entities,
// emoji and escape markers. Depths come from the constructs `placeConstructs`
// placed.
template <typename Put>
void InlineRun::writePieceSpans(Put&& put) {
    const auto& constructs = s_.constructs;
    // One sweep over pieces and constructs in offset order: the innermost
    // construct holding a piece's start gives its depth.
    s_.stack.clear();
    std::size_t nextConstruct = 0;
    auto depthAt = [&](uint64_t offset) -> uint16_t {
        while (nextConstruct < constructs.size() && s_.range(constructs[orderAt(nextConstruct)]).lowerBound <= offset) {
            const uint32_t index = orderAt(nextConstruct++);
            while (!s_.stack.empty() &&
                   s_.range(constructs[index]).lowerBound >= s_.range(constructs[s_.stack.back()]).upperBound) {
                s_.stack.pop_back();
            }
            s_.stack.push_back(index);
        }
        while (!s_.stack.empty() && s_.range(constructs[s_.stack.back()]).upperBound <= offset) {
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
            put(SyntaxSpan{pending, MarkdownKind::text, std::nullopt, pendingDepth});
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

    s_.pieces.forEach([&](const Piece& piece) {
        switch (piece.type) {
        case PieceType::consumed:
            break;
        case PieceType::text: {
            const ByteRange range = s_.range(piece);
            addText(range, depthAt(range.lowerBound));
            break;
        }
        case PieceType::delimiter: {
            const DelimiterRun& run = s_.delims[piece.delimIndex];
            if (run.remainingStart < run.remainingEnd) {
                addText(ByteRange{run.remainingStart, run.remainingEnd}, depthAt(run.remainingStart));
            }
            break;
        }
        case PieceType::lineBreak: {
            const ByteRange range = s_.range(piece);
            const uint16_t depth = depthAt(range.lowerBound);
            flushPending();
            put(SyntaxSpan{range, MarkdownKind::lineBreak(piece.hard), std::nullopt, depth});
            break;
        }
        case PieceType::entity:
        case PieceType::emoji:
        case PieceType::escapeMarker: {
            const ByteRange range = s_.range(piece);
            const uint16_t depth = depthAt(range.lowerBound);
            flushPending();
            const MarkdownTokenRole role = piece.type == PieceType::entity  ? MarkdownTokenRole::characterReference
                                           : piece.type == PieceType::emoji ? MarkdownTokenRole::emojiShortcode
                                                                            : MarkdownTokenRole::escapeMarker;
            put(SyntaxSpan{range, MarkdownKind::text, role, depth});
            break;
        }
        }
    });
    flushPending();
}

// Appends the block's spans in document order, the construct spans (sorted)
// merged with the piece spans. Both are written into `into` itself: the
// construct spans at the far end of room for all of them, the piece spans
// merged with them from the front as they come, which never overtakes the
// construct spans not yet taken. The room for piece spans is one per piece
// and one more, unless that much is large and `into` must grow for it: then
// the piece spans are counted first, so that a large block grows the list
// by exactly what it gives. Piece spans out of order (rare empty ranges)
// take the path through separate sorted lists.
void InlineRun::emit(std::vector<SyntaxSpan>& into) {
    constexpr std::size_t roomWithoutCount = 8192; // spans: at most 192 KiB unused
    const std::size_t constructSpanCount = placeConstructs();
    const std::size_t first = into.size();
    std::size_t pieceRoom = s_.pieces.size() + 1;
    if (pieceRoom + constructSpanCount > roomWithoutCount && into.capacity() - first < pieceRoom + constructSpanCount) {
        pieceRoom = 0;
        writePieceSpans([&pieceRoom](const SyntaxSpan&) { ++pieceRoom; });
    }
    into.resize(first + pieceRoom + constructSpanCount);
    SyntaxSpan* const constructFirst = into.data() + first + pieceRoom;
    SyntaxSpan* const constructLast = writeConstructSpans(constructFirst);
    SpanOrder::sort(constructFirst, constructLast, s_.sortBuffer);

    SyntaxSpan* out = into.data() + first;
    const SyntaxSpan* nextConstruct = constructFirst;
    SyntaxSpan previous;
    bool ordered = true;
    bool any = false;
    writePieceSpans([&](const SyntaxSpan& span) {
        if (!ordered || (any && SpanOrder::precedes(span, previous))) {
            ordered = false;
            return;
        }
        previous = span;
        any = true;
        while (nextConstruct != constructLast && !SpanOrder::precedes(span, *nextConstruct)) {
            *out++ = *nextConstruct++;
        }
        *out++ = span;
    });
    if (ordered) {
        out = std::copy(nextConstruct, static_cast<const SyntaxSpan*>(constructLast), out);
        into.resize(static_cast<std::size_t>(out - into.data()));
        return;
    }

    auto& constructSpans = s_.constructSpans;
    auto& pieceSpans = s_.pieceSpans;
    constructSpans.resize(constructSpanCount);
    writeConstructSpans(constructSpans.data());
    pieceSpans.clear();
    writePieceSpans([&pieceSpans](const SyntaxSpan& span) { pieceSpans.push_back(span); });
    SpanOrder::sort(constructSpans.begin(), constructSpans.end(), s_.sortBuffer);
    SpanOrder::sort(pieceSpans.begin(), pieceSpans.end(), s_.sortBuffer);
    into.resize(first + constructSpans.size() + pieceSpans.size());
    std::merge(constructSpans.begin(), constructSpans.end(), pieceSpans.begin(), pieceSpans.end(),
               into.begin() + static_cast<std::ptrdiff_t>(first), SpanOrder::Precedes{});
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
    significant[backslash] = config.escapes || config.mathInline;
    significant[closingBracket] = significant[exclamation] = config.links;
    significant[openingBracket] = config.links || config.footnotes;
    significant[dollar] = config.mathInline;
    significant[ampersand] = config.escapes;
    significant[colon] = config.emoji;
    significant[lessThan] = config.safeTags || config.comments || config.links;
    // Where extended autolinks may start (e-mail bytes join per segment).
    significant['h'] = significant['H'] = significant['w'] = significant['W'] = config.links;

    // Bytes scanSegment hands to extendedAutolinkAt: those without a rule of
    // their own, and delimiter bytes whose runs are off.
    auto hasOwnRule = [&](uint8_t byte) {
        switch (byte) {
        case star: case underscore: case tilde: case equals:
            return significant[byte];
        case backtick: case dollar: case ampersand: case colon: case lessThan: case backslash:
        case exclamation: case openingBracket: case closingBracket:
            return true;
        default:
            return false;
        }
    };
    for (std::size_t index = 0; index < 256; ++index) {
        const auto byte = static_cast<uint8_t>(index);
        const bool withEmail = significant[byte] || (config.links && LinkSyntax::isEmailLocalByte(byte));
        autolinkOnly_[index] = config.links && significant[byte] && !hasOwnRule(byte);
        autolinkOnlyWithEmail_[index] = config.links && withEmail && !hasOwnRule(byte);
        autolinkBoundary_[index] = LinkSyntax::isExtendedAutolinkBoundary(byte);
    }
    skip_ = InlineByteSkip(significant_);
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
        if (config_.htmlFlow) {
            if (auto spans = HtmlFlowSyntax::spans(source, lines, baseDepth)) {
                into.insert(into.end(), spans->begin(), spans->end());
                return false;
            }
        }
        for (const InlineLine& line : lines) {
            if (!line.content.isEmpty()) {
                into.push_back(SyntaxSpan{line.content, MarkdownKind::text, std::nullopt, baseDepth});
            }
        }
        return false;
    }
    InlineRun run(config_, significant_, autolinkOnly_, autolinkOnlyWithEmail_, autolinkBoundary_, skip_, source,
                  lines, baseDepth, scratch);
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

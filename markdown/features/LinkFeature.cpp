#include "markdown/features/LinkFeature.hpp"

#include <algorithm>

#include "markdown/features/LinkSyntax.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto::LinkFeature {

namespace {

// Where a definition stands at the start of a line: the leaf's state word
// holds the part (top byte) and the offset where the definition's content
// ends (the rest), so each line's markup is found on that line alone.
enum class Part : uint64_t {
    label = 1,              // inside the label
    destination = 2,        // the destination is still to come
    titleAhead = 3,         // a title starts on a later line
    titleQuote = 4,         // inside a '"' title
    titleApostrophe = 5,    // inside a "'" title
    titleParenthesis = 6,   // inside a "(" title
    done = 7,               // the content ended; the next line continues the paragraph rules
};

constexpr int partShift = 56;
constexpr uint64_t offsetMask = (uint64_t{1} << partShift) - 1;

uint64_t pack(Part part, uint64_t contentEnd) {
    return (static_cast<uint64_t>(part) << partShift) | (contentEnd & offsetMask);
}
Part partOf(uint64_t stateWord) { return static_cast<Part>(stateWord >> partShift); }
uint64_t contentEndOf(uint64_t stateWord) { return stateWord & offsetMask; }

Part titlePart(uint8_t opener) {
    return opener == '"' ? Part::titleQuote : opener == '\'' ? Part::titleApostrophe : Part::titleParenthesis;
}
uint8_t titleCloser(Part part) {
    return part == Part::titleQuote ? '"' : part == Part::titleApostrophe ? '\'' : ')';
}

uint64_t skipSpaces(const ByteWindow& window, uint64_t offset, uint64_t end) {
    while (offset < end && LinkSyntax::detail::isSpaceOrTab(window.byte(offset))) {
        ++offset;
    }
    return offset;
}

// The first unescaped `target` in from..<end.
std::optional<uint64_t> findUnescaped(const ByteWindow& window, uint64_t from, uint64_t end, uint8_t target) {
    for (uint64_t offset = from; offset < end; ++offset) {
        const uint8_t current = window.byte(offset);
        if (current == LinkSyntax::backslash) {
            ++offset;
        } else if (current == target) {
            return offset;
        }
    }
    return std::nullopt;
}

struct LineMarkup {
    FragmentList fragments;
    Part next = Part::done;
};

// The markup of an accepted definition on from..<end (one line's content),
// starting in `part`.
LineMarkup markupOnLine(const ByteWindow& window, uint64_t from, uint64_t end, Part part, uint64_t contentEnd) {
    LineMarkup markup;
    auto& fragments = markup.fragments;
    uint64_t position = from;
    if (part == Part::label) {
        const auto close = findUnescaped(window, position, end, LinkSyntax::closeBracket);
        if (!close) {
            if (position < end) {
                fragments.push_back(SpanFragment::marker({position, end}, MarkdownTokenRole::referenceLabel));
            }
            markup.next = Part::label;
            return markup;
        }
        if (position < *close) {
            fragments.push_back(SpanFragment::marker({position, *close}, MarkdownTokenRole::referenceLabel));
        }
        fragments.push_back(SpanFragment::marker({*close, *close + 1}, MarkdownTokenRole::linkMarker));
        fragments.push_back(SpanFragment::marker({*close + 1, *close + 2}, MarkdownTokenRole::linkMarker));
        position = *close + 2;
        part = Part::destination;
    }
    if (part == Part::destination) {
        position = skipSpaces(window, position, end);
        if (position == end) {
            markup.next = Part::destination;
            return markup;
        }
        const bool angle = window.byte(position) == LinkSyntax::openAngle;
        const auto destination = LinkSyntax::parseDestination(position, end, LinkSyntax::maximumDestinationBytes,
                                                              [&](uint64_t at) { return window.byte(at); });
        const uint64_t after = destination ? destination->end : end;
        const ByteRange range = destination && destination->destination
                                    ? *destination->destination
                                    : ByteRange::empty(position + (angle ? 1 : 0));
        fragments.push_back(SpanFragment::marker(range, MarkdownTokenRole::linkDestination));
        if (contentEnd <= after) {
            markup.next = Part::done;
            return markup;
        }
        position = after;
        part = Part::titleAhead;
    }
    uint64_t titleStart = position;
    if (part == Part::titleAhead) {
        position = skipSpaces(window, position, end);
        if (position == end) {
            markup.next = Part::titleAhead;
            return markup;
        }
        titleStart = position;
        part = titlePart(window.byte(position));
        position += 1;
    }
    const auto close = findUnescaped(window, position, std::min(end, contentEnd), titleCloser(part));
    const uint64_t pieceEnd = close ? *close + 1 : end;
    if (titleStart < pieceEnd) {
        fragments.push_back(SpanFragment::marker({titleStart, pieceEnd}, MarkdownTokenRole::linkTitle));
    }
    markup.next = close || contentEnd <= end ? Part::done : part;
    return markup;
}

// Whether a line follows `facts`' line and holds something: then the
// definition stays open over it, since a line after a definition continues
// the paragraph the definition was read from. Reads no further than a
// definition's reach, so the answer does not depend on where a read ends.
bool contentFollows(const LineFacts& facts, const ByteWindow& window) {
    if (facts.terminatorLength == 0) {
        return false;
    }
    const uint64_t next = facts.nextLineStart();
    const uint64_t reach = facts.lineRange.lowerBound + LinkSyntax::maximumDefinitionBytes;
    if (next >= reach) {
        return true; // beyond what was read: the next line decides
    }
    const uint64_t end = std::min(window.range.upperBound, reach);
    const uint64_t first = skipSpaces(window, next, end);
    return first < end && !LinkSyntax::detail::isLineEnd(window.byte(first));
}

// Whether the line would end a paragraph: a start that interrupts one, or a
// rewrite of the paragraph's last line (a setext underline, a table's
// delimiter row), as the registered features answer.
bool lineStartsBlock(const ByteWindow& window, ByteRange line, ByteRange previousLine) {
    const PhysicalLine physical{line, 0};
    const LineFacts facts = ByteScanner::segmentFacts(window, physical, line.lowerBound, 0);
    if (facts.isBlank()) {
        return false;
    }
    const uint8_t first = window.byte(facts.indentEnd);
    for (const MarkdownFeature& feature : FeatureRegistry::registeredFeatures()) {
        if (!feature.blockHooks) {
            continue;
        }
        const BlockHooks& hooks = *feature.blockHooks;
        if (hooks.rewriteParagraph && hooks.rewriteBytes.contains(first) &&
            hooks.rewriteParagraph(facts, window, previousLine)) {
            return true;
        }
        if (hooks.interruptsParagraph && hooks.startBytes.contains(first)) {
            const auto start = hooks.start(facts, window);
            if (start && start->canInterruptParagraph) {
                return true;
            }
        }
    }
    return false;
}

std::optional<BlockStart> definitionStart(const LineFacts& facts, const ByteWindow& window) {
    const auto match = LinkSyntax::parseDefinition(facts, window, lineStartsBlock);
    if (!match) {
        return std::nullopt;
    }
    LineMarkup markup = markupOnLine(window, match->openBracket.upperBound, facts.lineRange.upperBound, Part::label,
                                     match->contentEnd);
    FragmentList fragments{SpanFragment::marker(match->openBracket, MarkdownTokenRole::linkMarker)};
    for (const SpanFragment& fragment : markup.fragments) {
        fragments.push_back(fragment);
    }
    std::optional<uint64_t> leafStateWord;
    if (markup.next != Part::done || contentFollows(facts, window)) {
        leafStateWord = pack(markup.next, match->contentEnd);
    }
    return BlockStart{MarkdownKind::linkDefinition, std::move(fragments), leafStateWord, std::nullopt, false};
}

LeafLineResult definitionContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    const Part part = partOf(stateWord);
    if (part == Part::done || part < Part::label || part > Part::done) {
        return LeafLineResult::end();
    }
    const uint64_t contentEnd = contentEndOf(stateWord);
    LineMarkup markup =
        markupOnLine(window, facts.lineRange.lowerBound, facts.lineRange.upperBound, part, contentEnd);
    if (markup.next == Part::done && !contentFollows(facts, window)) {
        return LeafLineResult::close(std::move(markup.fragments));
    }
    return LeafLineResult::consume(std::move(markup.fragments), pack(markup.next, contentEnd));
}

} // namespace

std::optional<uint64_t> runningDefinitionEnd(const ParserState& state) {
    if (!state.openLeaf || state.openLeaf->category != MarkdownKindCategory::linkDefinition) {
        return std::nullopt;
    }
    const Part part = partOf(state.openLeaf->stateWord);
    if (part < Part::label || part >= Part::done) {
        return std::nullopt;
    }
    return contentEndOf(state.openLeaf->stateWord);
}

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = false;
        hooks.startBytes = ByteSet::of({'['});
        hooks.leafPolicy = LeafPolicy::interruptible;
        hooks.lookaheadBytes = LinkSyntax::maximumDefinitionBytes;
        hooks.start = definitionStart;
        hooks.continueLeaf = definitionContinuation;
        InlineHooks inlineHooks;
        inlineHooks.delimiters = {LinkSyntax::openBracket, LinkSyntax::closeBracket, LinkSyntax::bang};
        return MarkdownFeature{"Link",
                               {MarkdownKindCategory::link, MarkdownKindCategory::image,
                                MarkdownKindCategory::linkDefinition},
                               std::move(hooks),
                               std::move(inlineHooks),
                               {},
                               {},
                               {}};
    }();
    return record;
}

} // namespace velto::LinkFeature

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/ByteSet.hpp"
#include "markdown/parse/FragmentList.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/syntax/MarkdownKind.hpp"

namespace velto {

// A parent frame opened together with a container (a list around its first
// item); `identityWord` decides whether a following item joins the same parent.
struct ContainerParent {
    MarkdownKind kind;
    uint64_t identityWord = 0;

    friend constexpr bool operator==(ContainerParent, ContainerParent) = default;
};

// A container opened by a block start.
struct ContainerOpen {
    uint64_t stateWord = 0;
    uint64_t consumedTo = 0; // where the container's prefix on this line ends
    std::optional<ContainerParent> parent;
    // The column at `consumedTo`, given when the prefix ends inside a tab
    // (one column of it standing for the marker's space); otherwise the
    // engine counts it from the bytes.
    std::optional<int64_t> columnAfter;

    constexpr ContainerOpen() = default;
    constexpr ContainerOpen(uint64_t stateWord, uint64_t consumedTo, std::optional<ContainerParent> parent,
                            std::optional<int64_t> columnAfter = std::nullopt)
        : stateWord(stateWord), consumedTo(consumedTo), parent(parent), columnAfter(columnAfter) {}

    friend constexpr bool operator==(const ContainerOpen&, const ContainerOpen&) = default;
};

// The answer of a start hook.
struct BlockStart {
    MarkdownKind kind;
    FragmentList fragments;
    // Present when the start opens a leaf continuing on later lines.
    std::optional<uint64_t> leafStateWord;
    // Present when the start opens a container.
    std::optional<ContainerOpen> container;
    bool canInterruptParagraph = false;

    // Memberwise, without first clearing the whole answer.
    BlockStart() noexcept {}
    BlockStart(MarkdownKind kind, FragmentList fragments, std::optional<uint64_t> leafStateWord = std::nullopt,
               std::optional<ContainerOpen> container = std::nullopt, bool canInterruptParagraph = false) noexcept
        : kind(kind), fragments(std::move(fragments)), leafStateWord(leafStateWord), container(container),
          canInterruptParagraph(canInterruptParagraph) {}

    friend bool operator==(const BlockStart&, const BlockStart&) = default;
};

// The answer of `continueLeaf` for one line of an open leaf.
struct LeafLineResult {
    enum class Disposition : uint8_t {
        consume = 0,      // the line belongs to the leaf
        close = 1,        // the line belongs to the leaf and ends it
        consumeBlank = 2, // a blank line stays inside the leaf, changing nothing
        end = 3,          // the leaf ended before this line
    };

    Disposition disposition = Disposition::end;
    FragmentList fragments;
    std::optional<uint64_t> stateWord; // consume only: the leaf's new state word

    // Memberwise, without first clearing the whole answer (built per line).
    LeafLineResult() noexcept {}
    LeafLineResult(Disposition disposition, FragmentList fragments, std::optional<uint64_t> stateWord) noexcept
        : disposition(disposition), fragments(std::move(fragments)), stateWord(stateWord) {}

    static LeafLineResult consume(FragmentList fragments, std::optional<uint64_t> stateWord = std::nullopt) {
        return {Disposition::consume, std::move(fragments), stateWord};
    }
    static LeafLineResult close(FragmentList fragments) { return {Disposition::close, std::move(fragments), {}}; }
    static LeafLineResult consumeBlank() { return {Disposition::consumeBlank, {}, {}}; }
    static LeafLineResult end() { return {Disposition::end, {}, {}}; }

    friend bool operator==(const LeafLineResult&, const LeafLineResult&) = default;
};

// The answer of `continueLeafStateOnly`: the disposition without fragments.
struct LeafStateOnlyResult {
    using Disposition = LeafLineResult::Disposition;

    Disposition disposition = Disposition::end;
    std::optional<uint64_t> stateWord;
    bool accumulatesInline = false; // the consumed line carries inline content

    friend constexpr bool operator==(const LeafStateOnlyResult&, const LeafStateOnlyResult&) = default;
};

// The answer of `continueContainer` for one line inside an open container.
struct ContainerLineResult {
    enum class Disposition : uint8_t {
        matched = 0,      // the container continues; its prefix ends at `consumedTo`
        matchedBlank = 1, // continues over this line without consuming anything
        notMatched = 2,
    };

    Disposition disposition = Disposition::notMatched;
    uint64_t consumedTo = 0;
    int64_t columnAfter = 0; // column after the prefix, for tab stops of the rest
    FragmentList fragments;
    std::optional<uint64_t> stateWord; // matched only: the container's new state word

    // Memberwise, without first clearing the whole answer (it is built for
    // every open container on every line).
    ContainerLineResult() noexcept {}
    ContainerLineResult(Disposition disposition, uint64_t consumedTo, int64_t columnAfter, FragmentList fragments,
                        std::optional<uint64_t> stateWord = std::nullopt) noexcept
        : disposition(disposition), consumedTo(consumedTo), columnAfter(columnAfter),
          fragments(std::move(fragments)), stateWord(stateWord) {}

    static ContainerLineResult matched(uint64_t consumedTo, int64_t columnAfter, FragmentList fragments,
                                       std::optional<uint64_t> stateWord = std::nullopt) {
        return {Disposition::matched, consumedTo, columnAfter, std::move(fragments), stateWord};
    }
    static ContainerLineResult matchedBlank() { return {Disposition::matchedBlank, 0, 0, {}}; }
    static ContainerLineResult notMatched() { return {Disposition::notMatched, 0, 0, {}}; }

    friend bool operator==(const ContainerLineResult&, const ContainerLineResult&) = default;
};

// The answer of `rewriteParagraph`: the block an open paragraph turns into.
struct BlockRewrite {
    MarkdownKind kind;
    FragmentList fragments;
    bool claimsLastLineOnly = false; // only the paragraph's last line joins the new block
    std::optional<uint64_t> opensLeafStateWord; // present when the new block stays open

    friend bool operator==(const BlockRewrite&, const BlockRewrite&) = default;
};

// How the engine treats the lines after a leaf of the feature opened.
enum class LeafPolicy : uint8_t {
    none = 0,                  // never continues on a lazy line; otherwise as interruptible
    greedy = 1,                // continueLeaf alone decides; a lazy line ends the leaf
    greedyUntilBlockStart = 2, // as greedy, but a paragraph-interrupting start ends it first
    interruptible = 3,         // blank lines, rewrites and interrupting starts end it
};

// A feature's block-level behaviour. Hooks hold no state: what a block keeps
// from line to line travels in the state word the engine hands back. An
// empty std::function is an absent hook; `start` is always present.
struct BlockHooks {
    using Start = std::function<std::optional<BlockStart>(const LineFacts&, const ByteWindow&)>;
    using ContinueLeaf = std::function<LeafLineResult(const LineFacts&, const ByteWindow&, uint64_t stateWord)>;
    // `continueLeaf` handing the line's fragments to `fragments` as it finds
    // them rather than in its answer, whose own list stays empty. It hands
    // over none for an answer that takes no fragments (`end`, `consumeBlank`).
    using ContinueLeafInto = std::function<LeafLineResult(const LineFacts&, const ByteWindow&, uint64_t stateWord,
                                                          FragmentSink& fragments)>;
    using ContinueLeafStateOnly =
        std::function<LeafStateOnlyResult(const LineFacts&, const ByteWindow&, uint64_t stateWord)>;
    using ContinueContainer =
        std::function<ContainerLineResult(const LineFacts&, const ByteWindow&, uint64_t stateWord)>;
    using RewriteParagraph = std::function<std::optional<BlockRewrite>(const LineFacts&, const ByteWindow&,
                                                                       std::optional<ByteRange> lastLine)>;

    bool interruptsParagraph = false;
    LeafPolicy leafPolicy = LeafPolicy::none;
    Start start;
    ContinueLeaf continueLeaf;
    // When present the engine calls it in place of `continueLeaf` (which
    // answers the same) and takes the fragments in as they come, keeping no
    // list of them: for leaves whose lines may carry very many fragments.
    ContinueLeafInto continueLeafInto;
    ContinueLeafStateOnly continueLeafStateOnly;
    ContinueContainer continueContainer;
    RewriteParagraph rewriteParagraph;

    // The bytes at which `start` (and `rewriteParagraph`) can answer, read at
    // the segment's first byte after its indentation (`LineFacts::indentEnd`)
    // on a non-blank segment. The engine does not call the hook on segments
    // beginning with another byte; the default calls it everywhere.
    ByteSet startBytes = ByteSet::all();
    ByteSet rewriteBytes = ByteSet::all();

    // How many bytes from the segment start `start` and `continueLeaf` may
    // read ahead: the engine hands them a window holding that much (or the
    // rest of the source), so their answers do not depend on where a read
    // of the source ends. 0: the line alone.
    uint64_t lookaheadBytes = 0;

    // `continueContainer` answers a segment that is not blank from the state
    // word, the start column, the segment's indentation and the bytes up to
    // and including the one at its `consumedTo`, and nothing else. The engine
    // then answers a line whose container prefix repeats the previous line's
    // byte for byte as it answered that line, without calling the hook.
    bool continuationReadsPrefixOnly = false;
};

} // namespace velto

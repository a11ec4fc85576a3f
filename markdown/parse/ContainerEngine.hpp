#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/BlockHooks.hpp"
#include "markdown/parse/CheckpointRecording.hpp"
#include "markdown/parse/InlineEngine.hpp"
#include "markdown/parse/LeafBoundary.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/parse/MarkdownParsing.hpp"
#include "markdown/parse/ScratchSlot.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"
#include "markdown/syntax/ParseContext.hpp"
#include "markdown/syntax/ParsedWindow.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto {

class ContainerScratch;

// The block parser. It parses one window at a time: enters at an offset in a
// resumable `ParserState`, reads the source line by line in chunks of at most
// `windowChunkBytes`, runs the features' block hooks, queues leaf content for
// its `InlineEngine`, and returns the window's spans in document order with
// the state from which the next window continues.
//
// Built once from a feature list (normally FeatureRegistry::registeredFeatures())
// and never changed; calls may run on several threads at once.
class ContainerEngine final : public MarkdownParsing {
public:
    static constexpr int64_t maximumNestingDepth = 64; // non-list container frames
    static constexpr uint64_t windowChunkBytes = 65536;
    // A line up to this long is read whole, gathered from several chunks; a
    // longer one is read in pieces of this size, and each later piece goes on
    // with what the line's first piece opened.
    static constexpr uint64_t maximumLineBytes = LeafBoundary::maximumBytes;
    static constexpr int64_t maximumLeafLines = LeafBoundary::maximumLines;
    static constexpr uint64_t maximumLeafBytes = LeafBoundary::maximumBytes;
    // What one `parse` needs beyond the spans it returns, per byte of the
    // window, on hostile input: the block span list (grown once to its
    // projected need, then returned as it is), the queued inline jobs (16
    // bytes, and 24 per line), and the records of the largest block's inline
    // parse (pieces 8 bytes, open brackets 4, constructs 16, stored tokens 8),
    // which are reused from block to block. On top of it comes a fixed part:
    // what the engine's scratch keeps between calls (`keptScratchBufferBytes`
    // a buffer) and a block's delimiter runs, open tags and the delimiter
    // counts of its open brackets, which `InlineEngine::maximumDelimitersPerBlock` caps. The parse benchmark
    // reports each hostile row's figure beside it.
    static constexpr uint64_t workBytesPerWindowByte = 8;

    explicit ContainerEngine(std::span<const MarkdownFeature> features);
    ~ContainerEngine() override;
    ContainerEngine(const ContainerEngine&) = delete;
    ContainerEngine& operator=(const ContainerEngine&) = delete;

    // Parses the window entered at `context`, starting lines below
    // min(visibleRange.upperBound, byteCount). Only the upper bound is read.
    ParsedWindow parse(const MarkdownSource& source, ByteRange visibleRange, const ParseContext& context) const {
        return parse(source, visibleRange, context, nullptr);
    }
    // The same, planting checkpoints into `recording` when given.
    ParsedWindow parse(const MarkdownSource& source, ByteRange visibleRange, const ParseContext& context,
                       CheckpointRecording* recording) const override;

    // The same walk producing no spans: scanned range, entry containers,
    // notices and ending state only.
    ParsedWindow scanState(const MarkdownSource& source, ByteRange visibleRange, const ParseContext& context,
                           CheckpointRecording* recording) const;

    // Parses from `from` in `state` to the end of the source, window after
    // window of `windowChunkBytes`, until `consume` answers false.
    void stream(const MarkdownSource& source, uint64_t from, const ParserState& state, CheckpointRecording* recording,
                const std::function<bool(const ParsedWindow&)>& consume) const;

    const InlineEngine& inlineEngine() const { return inline_; }

    std::vector<MarkdownKindCategory> leafCategoriesForTesting() const;
    // The leaf kind reopened for a stored leaf category, if any.
    static std::optional<MarkdownKind> leafKindForTesting(MarkdownKindCategory category);

private:
    friend class ParseRun;

    static constexpr int noHooks = -1;

    ParsedWindow run(const MarkdownSource& source, ByteRange visibleRange, const ParseContext& context,
                     CheckpointRecording* recording, bool stateOnly) const;

    // The hooks held as plain functions, called without the std::function
    // layer; null where a hook is absent or holds some other callable.
    struct DirectHooks {
        std::optional<BlockStart> (*start)(const LineFacts&, const ByteWindow&) = nullptr;
        LeafLineResult (*continueLeaf)(const LineFacts&, const ByteWindow&, uint64_t) = nullptr;
        LeafLineResult (*continueLeafInto)(const LineFacts&, const ByteWindow&, uint64_t, FragmentSink&) = nullptr;
        ContainerLineResult (*continueContainer)(const LineFacts&, const ByteWindow&, uint64_t) = nullptr;
    };

    InlineEngine inline_;
    std::vector<BlockHooks> blockHooks_;      // every feature's block hooks, in registry order
    std::vector<DirectHooks> directHooks_;    // parallel to blockHooks_
    std::vector<int> rewriteHooks_;           // indices of hooks with rewriteParagraph
    std::vector<int> interruptHooks_;         // indices of hooks that interrupt paragraphs
    // Per first byte of a segment, the hooks whose `start` may answer there,
    // in registry order; and the bytes at which any interrupting start or
    // any rewrite may answer.
    std::array<std::vector<int>, 256> startHooksByByte_;
    ByteSet interruptStartBytes_ = ByteSet::none();
    ByteSet rewriteStartBytes_ = ByteSet::none();
    std::array<int, markdownKindCategoryCount> leafHooks_{};      // per category, or noHooks
    std::array<int, markdownKindCategoryCount> containerHooks_{}; // per category, or noHooks
    ScratchSlot<ContainerScratch> scratch_;
};

} // namespace velto

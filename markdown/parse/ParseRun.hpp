#pragma once

// Internal to the container engine: the working state of one window parse.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/PhysicalLine.hpp"

namespace velto {

class InlineScratch;

// Buffers a parse reuses across calls of the same engine.
class ContainerScratch {
public:
    struct InlineJob {
        std::size_t firstLine = 0;
        uint32_t lineCount = 0; // a job is one leaf's lines, far fewer
        uint16_t baseDepth = 0;
        MarkdownKind blockKind;
    };
    static_assert(sizeof(InlineJob) == 16, "one job per table cell");

    std::vector<SyntaxSpan> blockSpans; // spans of blocks and their fragments, in emission order
    std::vector<InlineLine> leafLines; // the open leaf's inline content
    std::vector<InlineLine> jobLines;  // the lines of every queued job, back to back
    std::vector<InlineJob> jobs;
    std::vector<uint8_t> assembly; // a window gathered from several source reads
    std::vector<SyntaxSpan> inlineSpans; // a small window's inline spans, copied out
    std::vector<SyntaxSpan> sortBuffer;
    FragmentList leafFragments; // answers of `continueLeafInto` that are not absorbed at once, storage kept

    // A window whose spans likely take no more than this is assembled in
    // these buffers, which keep their capacity, and copied out; a larger
    // one is written straight into the list it returns. No more than the
    // buffers keep, so a copy never costs a fresh buffer of its size too.
    static constexpr std::size_t copiedSpanBytes = keptScratchBufferBytes;
    // Once this many block spans were written since inline spans last
    // joined them, the inline jobs queued meanwhile are parsed and merged in
    // (see ParseRun::mergeQueuedInline); the chunk read again after each
    // merge is then a small part of its cost.
    static constexpr std::size_t mergedInlineSpans = 32768;

    // Gives back what a large window left in the buffers (see `keptScratchBufferBytes`).
    void trim() {
        trimScratchBuffer(blockSpans);
        trimScratchBuffer(leafLines);
        trimScratchBuffer(jobLines);
        trimScratchBuffer(jobs);
        trimScratchBuffer(assembly);
        trimScratchBuffer(inlineSpans);
        trimScratchBuffer(sortBuffer);
        if (leafFragments.capacity() * sizeof(SpanFragment) > keptScratchBufferBytes) {
            leafFragments = FragmentList();
        }
    }
};

// One call of `parse` or `scanState`. Lines are read from 64 KiB chunks; for
// each, open containers are continued, then the open leaf is continued or
// blocks are started; leaf content is queued and parsed inline at the end.
//
// Invariants: frames are outermost first and a frame's index is its depth; at
// most one leaf is open and no frame is pushed or popped while it is; non-list
// frames never exceed `maximumNestingDepth`.
class ParseRun {
public:
    ParseRun(const ContainerEngine& engine, const MarkdownSource& source, uint64_t visibleUpper,
             const ParseContext& context, CheckpointRecording* checkpoints, bool stateOnly, ContainerScratch& scratch,
             InlineScratch& inlineScratch);

    ParsedWindow run();
    bool requiresDocumentRestart() const { return requiresDocumentRestart_; }
    // Where to parse again when `requiresDocumentRestart`: the line that
    // opened the paragraph a rewrite needed, or the document start.
    const ParseContext& restartContext() const { return restartContext_; }

private:
    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

    struct Frame {
        MarkdownKind kind;
        uint64_t stateWord = 0;
        uint64_t identityWord = 0;
        const BlockHooks* hooks = nullptr;
        uint64_t start = 0;
        uint64_t lastContentEnd = 0; // see `contentEnd`
        std::size_t slot = noSlot;   // the place kept for its span, see `keepFrameSlot`
    };

    struct Leaf {
        MarkdownKind kind;
        uint64_t stateWord = 0;
        const BlockHooks* hooks = nullptr;
        uint64_t start = 0;
        uint64_t lastContentEnd = 0;
        std::optional<ByteRange> lastLineRange;
        uint16_t depth = 0;
        int64_t consumedLines = 0;
        uint64_t consumedBytes = 0;
        bool accumulatesInline = false;
        bool paragraphPrefixIsCheckpointSafe = false;
        bool restored = false; // reopened from the entry state: its first lines lie before the window
        std::size_t firstSpan = 0; // the block spans' count when it opened, see `orderLeafSpans`
        std::size_t slot = noSlot; // the place kept for its span, see `fillLeafSlot`
        // A paragraph's opening line and the frames that stood before it.
        std::optional<uint64_t> openingLineStart;
        uint32_t openingFrames = 0; // at `restartLineStart` where that is set
        // Read after a definition: where a rewrite's parse starts again.
        std::optional<uint64_t> restartLineStart;
        // The inline lines live in ContainerScratch::leafLines.
    };

    // Takes the open leaf's fragments in as a hook hands them over.
    class AbsorbingSink final : public FragmentSink {
    public:
        AbsorbingSink(ParseRun& run, const PhysicalLine& line) : run_(run), line_(line) {}
        void append(std::span<const SpanFragment> fragments) override {
            run_.emit(fragments, run_.leaf_->kind, run_.leaf_->depth, &line_);
        }

    private:
        ParseRun& run_;
        const PhysicalLine& line_;
    };

    // One step of the open leaf, from either leaf hook.
    struct LeafOutcome {
        LeafLineResult::Disposition disposition = LeafLineResult::Disposition::end;
        FragmentList fragments;
        bool fragmentsInScratch = false; // in ContainerScratch::leafFragments instead
        bool fragmentsAbsorbed = false;  // taken in while the hook ran
        std::optional<uint64_t> stateWord;
        bool fromStateOnly = false;
        bool accumulatesInline = false;
    };

    // Lines and windows.
    void readChunk(uint64_t offset);
    std::optional<PhysicalLine> readLine(uint64_t offset);
    void coverWindow(uint64_t lower, uint64_t upper, uint64_t lineStart);
    bool ensureLookahead(const PhysicalLine& line, uint64_t segmentStart, uint64_t bytes);
    bool cutByWindow(const PhysicalLine& line) const {
        return line.terminatorLength == 0 && line.lineRange.upperBound < byteCount_;
    }
    bool entersInsideALine();
    ByteRange restoredLastLine(uint64_t lower);
    void processLine(const PhysicalLine& line);
    void continueCutLine(const PhysicalLine& piece);

    // Containers and block starts.
    struct ContainerMatch {
        std::size_t matched = 0;
        uint64_t position = 0;
        int64_t column = 0;
    };
    ContainerMatch continueContainers(const PhysicalLine& line);
    std::optional<ContainerMatch> replayPrefix(const PhysicalLine& line);
    void rememberPrefix(const PhysicalLine& line, const ContainerMatch& match, std::size_t spanMark);
    // Which starts a line may take: any; after paragraph-like content it may
    // continue (the line after a link reference definition), only what can
    // interrupt a paragraph, another definition or paragraph text; or
    // paragraph text alone.
    enum class StartMode : uint8_t { any, continuation, paragraphText };
    void startBlocks(LineFacts facts, const PhysicalLine& line, StartMode mode = StartMode::any);
    void openContainer(const BlockStart& start, int hookIndex, const LineFacts& facts);
    bool innermostIsList() const;
    void closeFrames(std::size_t from);
    void keepFrameSlot();
    void placeFrameSpan(std::size_t index);
    void eraseBlockSpan(std::size_t index);
    // Where a frame's content ends: the end of the last line with content
    // since it opened. Lines update one field, not every open frame.
    uint64_t contentEnd(const Frame& frame) const { return std::max(frame.lastContentEnd, lastContentfulEnd_); }
    // Given `leafLine`, the fragments are the open leaf's, and its inline
    // text joins the leaf's lines (see `absorb`).
    void emit(std::span<const SpanFragment> fragments, MarkdownKind owner, std::size_t depthBase,
              const PhysicalLine* leafLine = nullptr);
    void emit(const FragmentList& fragments, MarkdownKind owner, std::size_t depthBase) {
        emit(fragments.fragments(), owner, depthBase);
    }
    void makeRoomForBlockSpans(std::size_t count, uint64_t position);
    std::vector<SyntaxSpan> windowSpans();
    bool parseInlineJobs(std::vector<SyntaxSpan>& into, std::size_t inlineStart);
    std::size_t queuedJobLines() const;
    bool mergeQueuedInline();
    void raiseDelimiterLimit();
    void queueJob(const InlineLine* lines, std::size_t count, std::size_t baseDepth, MarkdownKind blockKind);

    // The open leaf.
    void continueLeaf(const LineFacts& facts, const PhysicalLine& line);
    LeafOutcome stepLeaf(const LineFacts& facts, const PhysicalLine& line);
    void applyOutcome(LeafOutcome outcome, const LineFacts& facts, const PhysicalLine& line);
    void absorb(const FragmentList& fragments, const PhysicalLine& line);
    void absorb(const LeafOutcome& outcome, const PhysicalLine& line) {
        if (!outcome.fragmentsAbsorbed) {
            absorb(outcome.fragmentsInScratch ? scratch_.leafFragments : outcome.fragments, line);
        }
    }
    static bool isLeafText(const SpanFragment& fragment) {
        return fragment.parsesInline && fragment.kind && fragment.kind->category() == MarkdownKindCategory::text;
    }
    void takeLeafText(const SpanFragment& fragment, const PhysicalLine& line);
    void appendParagraphLine(const LineFacts& facts, const PhysicalLine& line);
    void startAfterDefinition(const LineFacts& facts, const PhysicalLine& line, StartMode mode);
    bool continueLazily(const LineFacts& facts, const PhysicalLine& line);
    void applyRewrite(const BlockRewrite& rewrite, int hookIndex, const LineFacts& facts, const PhysicalLine& line);
    void splitLeaf(const LineFacts& facts, const PhysicalLine& line);
    void closeLeaf(uint64_t end);
    void orderLeafSpans(std::size_t first);
    void keepLeafSlot(Leaf& leaf);
    bool fillLeafSlot(std::size_t slot, const SyntaxSpan& span);
    void dropLeafSlot(Leaf& leaf);
    std::size_t orderedSpansUntil(std::size_t upper) const;
    bool interruptingStartAnswers(const LineFacts& facts) const;
    bool interruptingStartTakesParagraph(const LineFacts& facts) const;
    bool leafIsSafeParagraph() const;

    // Seekability.
    ParserState snapshot(bool forCheckpoint, uint64_t at) const;
    void plantLineStartCheckpoint(uint64_t offset);
    void holdParagraphCheckpoint(uint64_t offset);
    void releaseParagraphCheckpoints(uint64_t end, bool parsedInline);
    void recordCheckedCheckpoints(std::size_t job, std::span<const SyntaxSpan> spans);
    void plantMidLineCheckpoints(const PhysicalLine& line);
    std::optional<uint64_t> scanTargetCut(const PhysicalLine& line) const;
    bool cutAtScanTarget(PhysicalLine& line); // true when it cut the line
    bool cutOpeningLineAtScanTarget(PhysicalLine& line);
    bool enteredInsideOpeningLine(const PhysicalLine& line) const;

    // Hook calls, straight to the function where the hook is a plain one.
    std::optional<BlockStart> callStart(std::size_t hookIndex, const LineFacts& facts) const {
        const auto direct = engine_.directHooks_[hookIndex].start;
        return direct ? direct(facts, window_) : engine_.blockHooks_[hookIndex].start(facts, window_);
    }
    std::size_t hookIndexOf(const BlockHooks* hooks) const {
        return static_cast<std::size_t>(hooks - engine_.blockHooks_.data());
    }

    void raise(std::string_view code, std::string_view message, ByteRange range, int64_t observed, int64_t allowed);
    static size_t clampDepth(std::size_t depth);

    const ContainerEngine& engine_;
    const MarkdownSource& source_;
    ParseContext context_;
    uint64_t byteCount_ = 0;
    uint64_t scanTarget_ = 0;
    uint64_t startOffset_ = 0;
    CheckpointRecording* checkpoints_ = nullptr;
    bool stateOnly_ = false;
    ContainerScratch& scratch_;
    InlineScratch& inlineScratch_;

    std::vector<SyntaxSpan>& spans_; // ContainerScratch::blockSpans
    std::size_t orderedSpans_ = 0;   // the leading block spans known to be in order, see `orderLeafSpans`
    std::vector<VeltoLimitNotice> limitNotices_;
    std::size_t parsedJobs_ = 0; // inline jobs parsed so far, see `mergeQueuedInline`
    std::size_t mergedSpans_ = 0; // the block spans after the last merge of inline spans
    std::optional<ByteRange> delimiterLimitRange_; // see `raiseDelimiterLimit`
    std::vector<Frame> frames_;
    // Changes whenever a frame is pushed or popped or its state word changes.
    uint64_t framesVersion_ = 0;
    uint64_t lastContentfulEnd_ = 0; // the next-line start of the last line with content
    std::optional<Leaf> leaf_;
    ByteWindow window_;
    uint64_t generation_ = 0;
    bool contentful_ = false;
    bool previousBoundaryWasSyntheticLineCut_ = false;
    bool requiresDocumentRestart_ = false;
    bool enteredAtParagraphCheckpoint_ = false;
    ParseContext restartContext_;
    // The last line's content range known from the entry state, before the first line.
    std::optional<ByteRange> entryLastLine_;
    std::size_t lineMinFrames_ = 0; // fewest frames open so far on the current line
    // The last line whose open containers all continued through hooks that
    // read their prefix only: its prefix bytes (with the non-blank byte after
    // them), the version of the frames it was matched against and the spans
    // it gave, placed from its start. A line repeating those bytes under
    // unchanged frames gets the same answer shifted, at one comparison
    // instead of a hook call per frame.
    struct PrefixMemo {
        bool valid = false;
        std::vector<uint8_t> bytes;
        uint64_t framesVersion = 0;
        std::vector<SyntaxSpan> spans;
        int64_t column = 0;
    } prefixMemo_;
    // States at line starts inside the open paragraph with markup, kept until
    // it closes; then, once its inline content is parsed, recorded where no
    // inline construct runs over the line start.
    struct HeldCheckpoint {
        uint64_t offset = 0;
        ParserState state;
        std::size_t job = 0; // the paragraph's inline job, once closed
        uint64_t textEnd = 0; // the end of the line that closed the paragraph
    };
    std::vector<HeldCheckpoint> heldCheckpoints_;
    std::size_t heldOpen_ = 0; // the first held checkpoint of the still open paragraph
    uint64_t lineEnd_ = 0;     // the next-line start of the line being processed
    std::size_t heldChecked_ = 0; // held states of jobs already parsed inline
    uint64_t lastProcessedEnd_ = 0;
    // The line being read continues a line cut at the end of what a read
    // could hold (or the window was entered inside a line).
    bool continuesCutLine_ = false;
    // Spans and inline jobs at the start of the last line piece processed:
    // those of its output that reach the cut go on over the next piece.
    std::size_t pieceSpanMark_ = 0;
    // The spans that reached the last cut of the line (once a piece was read).
    std::vector<std::size_t> cutSpans_;
    bool cutSpansKnown_ = false;
    std::size_t pieceJobMark_ = 0;
};

} // namespace velto

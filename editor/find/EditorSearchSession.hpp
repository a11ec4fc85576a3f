#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "editor/find/EditorLiteralMatcher.hpp"
#include "editor/find/EditorRegexStream.hpp"
#include "editor/find/EditorSearch.hpp"
#include "editor/find/EditorSearchOptions.hpp"
#include "editor/find/EditorSearchOutcome.hpp"
#include "editor/find/EditorSearchResult.hpp"
#include "editor/find/FoldedStream.hpp"
#include "editor/find/ScalarFolder.hpp"
#include "editor/find/StreamingUTF8Decoder.hpp"
#include "markdown/incremental/SequentialBlockReader.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

class PieceTableMarkdownSource;

// One search of one query with one set of options over one generation of a
// source, advanced in slices with a byte budget until it answers exactly one
// outcome: a published result or a cancellation. Never throws: an unusable
// query, an invalid pattern, an exceeded work limit and a failed read all
// become published results.
//
// Routes. A regular expression feeds decoded scalars to its stream. A literal
// query is decoded, folded and searched in a folded stream (the general
// route); where the query has a byte matcher, large windows of the source
// (its own memory where it lies contiguously, else the block reader's copy)
// are scanned by the matcher instead (the fast path). The two routes
// meet at `literalScanStart`: the earliest offset at which a literal match may
// still begin that neither route has examined yet.
//
// Invariants: `furthestCursor` and `literalScanStart` only grow; `matches`
// never holds more than `cap` entries; once `completedOutcome` is set it never
// changes and no further byte is read.
//
// One thread at a time; it starts no thread and holds the source strongly.
class EditorSearchSession {
public:
    using CancelCheck = std::function<bool()>;

    // Published (with matches so far) when a read of the source fails.
    static constexpr std::string_view incompleteReadDiagnostic =
        "The document could not be read to its end; results are incomplete.";
    // Published (with no matches) when the pattern work limit is exceeded.
    static constexpr std::string_view regexWorkLimitDiagnostic =
        "KX-LIM-027: regex work limit reached; no partial results were published";
    // Identifier of the query-length refusal.
    static constexpr std::string_view queryLengthLimitIdentifier = "KX-LIM-006";
    // Entries of the direct-mapped fold-start cache (indexed by scalar & 0xFFF).
    static constexpr std::size_t foldStartCacheEntries = 4096;
    // Largest run of match starts the fast path scans between two checkpoints.
    static constexpr uint64_t maximumFastPathChunkBytes = 33554432;

    // Prepares the search; a query that cannot be searched gives a session
    // that is already completed. `matchLimit` is clamped to 0...10000 and
    // `regexInstructionLimit` to at most 2^26.
    EditorSearchSession(std::shared_ptr<const MarkdownSource> source, std::span<const uint8_t> query,
                        EditorSearchOptions options, int64_t matchLimit, uint64_t regexInstructionLimit);
    // A regular-expression search with a pattern compiled beforehand: `stream`
    // has been made (and not yet fed) with `options`, which hold
    // `regularExpression`.
    EditorSearchSession(std::shared_ptr<const MarkdownSource> source, EditorRegexStream stream,
                        EditorSearchOptions options, int64_t matchLimit, uint64_t regexInstructionLimit);
    ~EditorSearchSession();
    EditorSearchSession(const EditorSearchSession&) = delete;
    EditorSearchSession& operator=(const EditorSearchSession&) = delete;

    // One slice reading at most `maximumBytes` (0 counts as 1). `shouldCancel`
    // is asked at every checkpoint; true cancels the search.
    EditorSearchAdvanceOutcome advance(uint64_t maximumBytes, const CancelCheck& shouldCancel = {});

    EditorSearchProgress progress() const;
    // How far the fast path has moved the literal scan start in total.
    uint64_t fastPathBytes() const { return fastPathBytes_; }
    // Bytes the session's block reader has loaded; 0 without a reader.
    uint64_t sequentialBytes() const { return reader_ ? reader_->readBytes() : 0; }

    // State, for callers and tests.
    const MarkdownSource& source() const { return *source_; }
    uint64_t generation() const { return generation_; }
    EditorSearchOptions options() const { return options_; }
    int64_t cap() const { return cap_; }
    uint64_t byteCount() const { return byteCount_; }
    uint64_t regexInstructionLimit() const { return regexInstructionLimit_; }
    const std::optional<ScalarFolder>& folder() const { return folder_; }
    const std::optional<FoldedStream>& literal() const { return literal_; }
    const std::optional<EditorRegexStream>& regex() const { return regex_; }
    const StreamingUTF8Decoder& decoder() const { return decoder_; }
    const std::optional<EditorLiteralMatcher>& fastMatcher() const { return fastMatcher_; }
    uint64_t cursor() const { return cursor_; }
    uint64_t furthestCursor() const { return furthestCursor_; }
    uint64_t literalScanStart() const { return literalScanStart_; }
    const std::vector<EditorSearchMatch>& matches() const { return matches_; }
    bool reachedMatchLimit() const { return reachedMatchLimit_; }
    int64_t checkpoints() const { return checkpoints_; }
    bool decoderFinished() const { return decoderFinished_; }
    const std::optional<EditorSearchOutcome>& completedOutcome() const { return completedOutcome_; }

private:
    enum class FastPathResult : uint8_t { progressed, notApplicable, stop };
    enum class WholeWord : uint8_t { yes, no, readFailed };

    // One iteration's verdict: nothing (go on), or the answer of the call.
    using StepAnswer = std::optional<EditorSearchAdvanceOutcome>;

    bool recordMatch(ByteRange range);
    WholeWord isWholeWord(ByteRange range);
    // A literal match handler's verdict on one folded or scanned occurrence:
    // true to go on searching.
    bool keepLiteralMatch(ByteRange range);

    FastPathResult advanceLiteralFastPath(uint64_t& budget, const CancelCheck& shouldCancel);
    // The window the fast path scans from `start` and the end of the match
    // starts it may examine there; nothing when no window holds the needle.
    std::optional<ByteWindow> fastPathWindow(uint64_t start, uint64_t needed, uint64_t& scanLimit);
    // The end of a diacritic-insensitive occurrence of the needle beginning at
    // `from`, or nothing; `ranPastEnd` (if given) tells whether the buffer
    // ended before the occurrence could be decided.
    std::optional<int64_t> foldingMatchEnd(std::span<const uint8_t> buffer, int64_t from, bool caseInsensitive,
                                           bool* ranPastEnd = nullptr);
    uint8_t foldStartByte(char32_t scalar);

    // The state every search starts from.
    void prepare(EditorSearchOptions options, int64_t matchLimit, uint64_t regexInstructionLimit);
    void completeEmpty(std::optional<std::string> diagnostic);
    void prepareExactSession();
    StepAnswer generalStep(uint64_t& budget, uint64_t stepsAtEntry);
    StepAnswer endOfSourceStep(uint64_t stepsAtEntry);
    void feedLiteralWindow(const ByteWindow& window);
    void appendFoldedTriple(const StreamingUTF8Decoder::Triple& triple);
    void searchLiteral();
    // Whether the regular-expression work so far exceeds the session's limit.
    bool exceedsRegexLimit() const;
    uint64_t regexStepsSince(uint64_t stepsAtEntry) const;

    // Whether the source reported a failed read since the slice began.
    bool sourceReportsReadFailure() const;
    bool keptRunHolds(ByteRange range) const;
    // A read was checked and found sound: matches so far are confirmed.
    void noteCheckedRead();
    // Checks the windows served from the kept run since the last check; on a
    // failure drops the matches found since then and marks the read failed.
    bool passesDeferredReadCheck();
    void clearSourceReadFailure();

    EditorSearchAdvanceOutcome answerProgress() const;
    EditorSearchAdvanceOutcome publish();
    EditorSearchAdvanceOutcome publishIncomplete();
    EditorSearchAdvanceOutcome cancel();
    EditorSearchAdvanceOutcome failWorkLimit();
    void complete(EditorSearchResult result);

    std::shared_ptr<const MarkdownSource> source_;
    // The same source when it is a piece table, whose read failures are kept
    // apart from the windows it answers.
    PieceTableMarkdownSource* pieceTable_ = nullptr;
    uint64_t generation_ = 0;
    EditorSearchOptions options_;
    int64_t cap_ = 0;
    uint64_t byteCount_ = 0;
    uint64_t regexInstructionLimit_ = 0;
    std::optional<ScalarFolder> folder_;
    std::optional<FoldedStream> literal_;
    std::optional<EditorRegexStream> regex_;
    StreamingUTF8Decoder decoder_;
    std::optional<EditorLiteralMatcher> fastMatcher_;
    uint64_t cursor_ = 0;
    uint64_t furthestCursor_ = 0;
    std::unique_ptr<SequentialBlockReader> reader_;
    uint64_t readerGeneration_ = 0;
    uint64_t fastPathBytes_ = 0;
    uint64_t literalScanStart_ = 0;
    std::vector<uint32_t> foldStartKeys_;
    std::vector<uint8_t> foldStartBytes_;
    std::vector<EditorSearchMatch> matches_;
    bool reachedMatchLimit_ = false;
    int64_t checkpoints_ = 0;
    bool decoderFinished_ = false;
    std::optional<EditorSearchOutcome> completedOutcome_;

    // The exact session's folded stream has been tried once.
    bool exactPrepared_ = false;
    // A read failed during this slice; the search publishes what it has.
    bool readFailed_ = false;

    // The pattern route over a piece table serves its windows from the rest
    // of the mapped piece the last read began in, when that piece holds the
    // whole window: the same bytes and range the read would answer. Whether
    // the mapped file was cut short is then checked once the windows reach
    // `keptRunCheckBytes` past the last check, and before publishing, rather
    // than per window; matches found after the last passing check are
    // dropped when one fails.
    static constexpr uint64_t keptRunCheckBytes = 65536;
    std::optional<ByteWindow> keptRun_;
    // Windows were served since the last check; where the checked windows end.
    bool unchecked_ = false;
    uint64_t checkedEnd_ = 0;
    std::size_t checkedMatchCount_ = 0;
};

namespace EditorSearch {

// Runs a whole search in slices of `checkpointIntervalBytes`, blocking the
// caller until it completes, with the full pattern work limit.
EditorSearchOutcome run(std::shared_ptr<const MarkdownSource> source, std::span<const uint8_t> query,
                        EditorSearchOptions options, int64_t matchLimit,
                        const EditorSearchSession::CancelCheck& shouldCancel = {});

} // namespace EditorSearch
} // namespace velto

/*
 * Searches a Markdown source in slices, for literal text or a regular expression, and ends in one
 * stored outcome. A constructor picks the route or completes at once; advance() then spends a byte
 * budget until the search publishes, is cancelled or has to pause. Literal searches try a fast
 * scan of raw bytes first and fall back to a general route that decodes, folds and matches
 * scalars; regular expressions use the general route alone. The two literal routes share
 * literalScanStart_ and cursor_, which must stay in step so that text is neither skipped nor
 * matched twice.
 */
#include "editor/find/EditorSearchSession.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "editor/find/EditorScalarProperties.hpp"
#include "editor/find/FoldingCandidateScanner.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"

namespace velto {
namespace {

// Lies above U+10FFFF, the last scalar, so an unused cache slot cannot be taken for a hit.
constexpr uint32_t emptyFoldStartKey = 0xFFFFFFFF;
// 0xFF does not occur in UTF-8, so a scalar that folds to nothing compares unequal to the first
// byte of a UTF-8 needle.
constexpr uint8_t noFoldStartByte = 0xFF;

constexpr uint8_t lowercasedASCII(uint8_t byte) { return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte; }

bool isAllASCII(std::span<const uint8_t> bytes) {
    std::size_t index = 0;
    // Eight bytes at a time, then the rest.
    for (; index + 8 <= bytes.size(); index += 8) {
        uint64_t word;
        __builtin_memcpy(&word, bytes.data() + index, 8);
        // The mask picks the top bit of each of the eight bytes, which is set just for non-ASCII
        // bytes. Byte order does not matter, and the copy above avoids an unaligned load.
        if ((word & 0x8080808080808080ULL) != 0) {
            return false;
        }
    }
    for (; index < bytes.size(); ++index) {
        if (bytes[index] >= 0x80) {
            return false;
        }
    }
    return true;
}

// The one scalar of a well-formed sequence starting at `index` and lying
// wholly in `buffer`, with its length; nothing for anything else (with
// `ranPastEnd` set when the sequence is cut by the buffer's end).
struct WellFormedScalar {
    char32_t scalar;
    int64_t length;
};

// ASCII leads also answer nothing, so callers handle bytes below 0x80 first. Leads 0xC0 and 0xC1
// could only start overlong forms and leads above 0xF4 would pass U+10FFFF, so neither is
// accepted. The cut at the buffer's end is reported before the bytes that are present get checked.
std::optional<WellFormedScalar> wellFormedScalar(std::span<const uint8_t> buffer, int64_t index, bool* ranPastEnd) {
    const int64_t size = static_cast<int64_t>(buffer.size());
    const uint8_t lead = buffer[static_cast<std::size_t>(index)];
    int64_t length = 0;
    char32_t scalar = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        scalar = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        scalar = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (index + length > size) {
        if (ranPastEnd != nullptr) {
            *ranPastEnd = true;
        }
        return std::nullopt;
    }
    for (int64_t k = 1; k < length; ++k) {
        const uint8_t byte = buffer[static_cast<std::size_t>(index + k)];
        if (!Utf8::isContinuation(byte)) {
            return std::nullopt;
        }
        // Six payload bits are appended per continuation byte: E2 82 AC gives 0x02, then 0x82,
        // then 0x20AC.
        scalar = (scalar << 6) | (byte & 0x3F);
    }
    // A value below the smallest for its length is an overlong form, such as E0 9F BF, which
    // decodes to 0x7FF in three bytes. The test below also refuses surrogates, such as ED A0 80
    // for 0xD800.
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (scalar < smallest || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        return std::nullopt;
    }
    return WellFormedScalar{scalar, length};
}

// The scalar ending just before the end of `bytes` (up to four bytes read
// before a match): the last scalar of the first text, going back from the last
// lead byte, that is valid UTF-8 up to the end; U+FFFD when there is none.
char32_t lastScalar(std::span<const uint8_t> bytes) {
    for (std::size_t index = bytes.size(); index-- > 0;) {
        if (Utf8::isContinuation(bytes[index])) {
            continue;
        }
        const std::span<const uint8_t> tail = bytes.subspan(index);
        if (Utf8::isValid(tail)) {
            // Steps back to the lead byte of the final scalar. For 61 C3 A9 the loop skips A9,
            // finds C3 A9 valid, and `last` goes from 1 to 0.
            std::size_t last = tail.size() - 1;
            while (last > 0 && Utf8::isContinuation(tail[last])) {
                --last;
            }
            return Utf8::decode(tail, last).scalar;
        }
    }
    return Utf8::replacementCharacter;
}

// The first scalar of the shortest non-empty valid prefix of `bytes` (up to
// four bytes read after a match); U+FFFD when there is none.
char32_t firstScalar(std::span<const uint8_t> bytes) {
    // Lengths are tried upwards because the four bytes may end inside a later character. For E2 82
    // AC 20, lengths 1 and 2 are invalid and length 3 gives U+20AC.
    for (std::size_t length = 1; length <= bytes.size() && length <= 4; ++length) {
        if (Utf8::isValid(bytes.first(length))) {
            return Utf8::decode(bytes, 0).scalar;
        }
    }
    return Utf8::replacementCharacter;
}

} // namespace

EditorSearchSession::EditorSearchSession(std::shared_ptr<const MarkdownSource> source, std::span<const uint8_t> query,
                                         EditorSearchOptions options, int64_t matchLimit,
                                         uint64_t regexInstructionLimit)
    : source_(std::move(source)) {
    // Has to come first: the early completions below stamp their result with generation_, and the
    // cap test reads cap_.
    prepare(options, matchLimit, regexInstructionLimit);
    if (query.size() > static_cast<std::size_t>(EditorSearch::maximumQueryBytes)) {
        EditorSearchResult result;
        result.limitDiagnostics.push_back(EditorSearchLimitDiagnostic{
            std::string(queryLengthLimitIdentifier), static_cast<uint64_t>(query.size()),
            static_cast<uint64_t>(EditorSearch::maximumQueryBytes)});
        result.sourceGeneration = generation_;
        complete(std::move(result));
        return;
    }
    // A limit of zero or less and an empty query both publish an empty result without a
    // diagnostic, so advance() has an outcome to return from its first call.
    if (cap_ < 1 || query.empty()) {
        completeEmpty(std::nullopt);
        return;
    }
    if (options.contains(EditorSearchOptions::regularExpression)) {
        auto stream = EditorRegexStream::make(query, options);
        if (!stream) {
            completeEmpty(stream.error().sentence());
            return;
        }
        regex_.emplace(std::move(*stream));
        return;
    }

    ScalarFolder folder = ScalarFolder::forOptions(options);
    StreamingUTF8Decoder queryDecoder;
    std::vector<uint8_t> foldedQuery;
    folder.fold(query, queryDecoder, foldedQuery);
    // A query can fold away entirely, for instance one made of combining marks when diacritics are
    // ignored. That leaves nothing to look for, so the search is complete.
    if (foldedQuery.empty()) {
        completeEmpty(std::nullopt);
        return;
    }
    fastMatcher_ = EditorLiteralMatcher::make(query, options.contains(EditorSearchOptions::caseSensitive),
                                              options.contains(EditorSearchOptions::diacriticSensitive));
    // An exact byte search needs no folding while the fast path can move. The folder and the
    // literal matcher are left unset here, and prepareExactSession() builds them if the general
    // route is needed after all.
    if (fastMatcher_ && fastMatcher_->strategy == EditorLiteralStrategy::exactBytes) {
        return;
    }
    folder_.emplace(std::move(folder));
    literal_.emplace(std::move(foldedQuery));
    foldStartKeys_.assign(foldStartCacheEntries, emptyFoldStartKey);
    foldStartBytes_.assign(foldStartCacheEntries, noFoldStartByte);
}

// Takes a stream that is already built, so there is no query to measure or compile here. The
// options are just stored, since the literal setup does not run.
EditorSearchSession::EditorSearchSession(std::shared_ptr<const MarkdownSource> source, EditorRegexStream stream,
                                         EditorSearchOptions options, int64_t matchLimit,
                                         uint64_t regexInstructionLimit)
    : source_(std::move(source)) {
    prepare(options, matchLimit, regexInstructionLimit);
    if (cap_ < 1) {
        completeEmpty(std::nullopt);
        return;
    }
    regex_.emplace(std::move(stream));
}

void EditorSearchSession::prepare(EditorSearchOptions options, int64_t matchLimit, uint64_t regexInstructionLimit) {
    // The search owns the read-failure state of a piece table while it reads
    // (clears it before a slice, checks it after each read), so it needs the
    // non-const object; sources are never made const themselves.
    pieceTable_ = const_cast<PieceTableMarkdownSource*>(dynamic_cast<const PieceTableMarkdownSource*>(source_.get()));
    options_ = options;
    generation_ = source_->generation();
    byteCount_ = source_->byteCount();
    // A negative limit becomes 0, which the constructors complete as an empty search; a limit of
    // 50000 becomes 10000.
    cap_ = std::clamp<int64_t>(matchLimit, 0, EditorSearch::maximumMatches);
    regexInstructionLimit_ = std::min(regexInstructionLimit, EditorSearch::maximumRegexInstructionSteps);
}

void EditorSearchSession::completeEmpty(std::optional<std::string> diagnostic) {
    EditorSearchResult result;
    result.diagnostic = std::move(diagnostic);
    result.sourceGeneration = generation_;
    complete(std::move(result));
}

EditorSearchSession::~EditorSearchSession() = default;

EditorSearchProgress EditorSearchSession::progress() const {
    // Uses the furthest position read, not cursor_, because a regular-expression match can send
    // cursor_ back and the reported progress should not shrink with it.
    return EditorSearchProgress{furthestCursor_, byteCount_, static_cast<int64_t>(matches_.size())};
}

// MARK: - The slice

EditorSearchAdvanceOutcome EditorSearchSession::advance(uint64_t maximumBytes, const CancelCheck& shouldCancel) {
    // A finished search is not run again: later calls return the stored outcome, whether published
    // or cancelled.
    if (completedOutcome_) {
        return EditorSearchAdvanceOutcome::completed(*completedOutcome_);
    }
    // The stream counts steps over the whole search, so the count at entry is kept to work out
    // what this slice alone has spent.
    const uint64_t stepsAtEntry = regex_ ? regex_->instructionSteps() : 0;
    // Comes before the first read of the slice; a failure left in the source by an earlier read
    // would otherwise be charged to this search.
    clearSourceReadFailure();
    // A budget of 0 is raised to 1 so that a call can still move the search forward.
    uint64_t budget = std::max<uint64_t>(maximumBytes, 1);
    while (budget > 0) {
        if (reachedMatchLimit_) {
            return publish();
        }
        if (regex_ && regexStepsSince(stepsAtEntry) >= EditorSearch::maximumRegexInstructionStepsPerAdvance) {
            return answerProgress();
        }
        // Counted before the caller is asked, so a cancellation at the very first checkpoint
        // reports 1.
        ++checkpoints_;
        if (shouldCancel && shouldCancel()) {
            return cancel();
        }
        // Offsets recorded so far belong to the generation seen at construction. Once the source
        // has moved on, the search is cancelled rather than published with ranges of older text.
        if (source_->generation() != generation_) {
            return cancel();
        }
        // Each step's answer is made where it is returned: an empty one
        // made per iteration would cost more than a small step.
        if (cursor_ < byteCount_) {
            const FastPathResult fast = advanceLiteralFastPath(budget, shouldCancel);
            if (fast == FastPathResult::stop) {
                return cancel();
            }
            // The fast path also answers notApplicable when the cap is full or a read failed at
            // its first position, so both flags are tested before the general route reads more.
            if (fast == FastPathResult::notApplicable && !readFailed_ && !reachedMatchLimit_) {
                if (!literal_ && !regex_ && fastMatcher_) {
                    prepareExactSession();
                }
                StepAnswer answer = generalStep(budget, stepsAtEntry);
                // An answer made while a read failed is dropped; the check below publishes the
                // incomplete result in its place.
                if (answer && !readFailed_) {
                    return *answer;
                }
            }
        } else {
            StepAnswer answer = endOfSourceStep(stepsAtEntry);
            if (answer && !readFailed_) {
                return *answer;
            }
        }
        if (readFailed_) {
            return publishIncomplete();
        }
    }
    // The last step may have used up the budget and filled the cap together. Publishing here
    // spares the caller another call.
    if (reachedMatchLimit_) {
        return publish();
    }
    return answerProgress();
}

// The flag is set by the first match beyond the cap, not by the one that fills it. With a cap of
// 2, the search goes on after the second match, and a third one sets reachedMatchLimit_ without
// being stored.
bool EditorSearchSession::recordMatch(ByteRange range) {
    if (static_cast<int64_t>(matches_.size()) < cap_) {
        matches_.push_back(EditorSearchMatch{range});
        return true;
    }
    reachedMatchLimit_ = true;
    return false;
}

// Tests the scalar on either side of the range, reading up to four bytes each way because that is
// the longest UTF-8 sequence. For the range 10 to 13 it reads 6 to 10 and 13 to 17. The start and
// end of the source count as word boundaries, and so does broken text, since U+FFFD is not a word
// scalar. A read shorter than asked is a failure, not a boundary.
EditorSearchSession::WholeWord EditorSearchSession::isWholeWord(ByteRange range) {
    if (range.lowerBound > 0) {
        const uint64_t from = range.lowerBound >= 4 ? range.lowerBound - 4 : 0;
        const std::vector<uint8_t> before = source_->readBytes({from, range.lowerBound});
        if (before.size() != range.lowerBound - from || sourceReportsReadFailure()) {
            return WholeWord::readFailed;
        }
        if (EditorScalarProperties::isWordScalar(lastScalar(before))) {
            return WholeWord::no;
        }
    }
    const uint64_t count = source_->byteCount();
    if (range.upperBound < count) {
        const uint64_t to = std::min(range.upperBound + 4, count);
        const std::vector<uint8_t> after = source_->readBytes({range.upperBound, to});
        if (after.size() != to - range.upperBound || sourceReportsReadFailure()) {
            return WholeWord::readFailed;
        }
        if (EditorScalarProperties::isWordScalar(firstScalar(after))) {
            return WholeWord::no;
        }
    }
    return WholeWord::yes;
}

// The answer does not say whether the match was kept. True covers a recorded match and one dropped
// for its neighbours; false means that the cap is full or that a read failed.
bool EditorSearchSession::keepLiteralMatch(ByteRange range) {
    if (options_.contains(EditorSearchOptions::wholeWord)) {
        switch (isWholeWord(range)) {
        case WholeWord::yes:
            break;
        case WholeWord::no:
            return true;
        case WholeWord::readFailed:
            readFailed_ = true;
            return false;
        }
    }
    return recordMatch(range);
}

// MARK: - General route

void EditorSearchSession::prepareExactSession() {
    if (exactPrepared_) {
        return;
    }
    // Set before the work, so a needle that folds to nothing is not folded again on later steps.
    exactPrepared_ = true;
    // Builds what the constructor skipped for an exact byte search: the folder, the folded needle
    // and the empty fold cache. They are stored just when the folded needle has bytes, and
    // feedLiteralWindow() does nothing without them.
    ScalarFolder folder = ScalarFolder::forOptions(options_);
    StreamingUTF8Decoder needleDecoder;
    std::vector<uint8_t> foldedNeedle;
    folder.fold(fastMatcher_->needle, needleDecoder, foldedNeedle);
    if (foldedNeedle.empty()) {
        return;
    }
    folder_.emplace(std::move(folder));
    literal_.emplace(std::move(foldedNeedle));
    foldStartKeys_.assign(foldStartCacheEntries, emptyFoldStartKey);
    foldStartBytes_.assign(foldStartCacheEntries, noFoldStartByte);
}

// Reads one window at cursor_, moves the cursor past it and feeds it to the regular-expression
// stream or the literal matcher. An empty answer tells advance() to go on; a filled one ends the
// slice or the search.
EditorSearchSession::StepAnswer EditorSearchSession::generalStep(uint64_t& budget, uint64_t stepsAtEntry) {
    uint64_t size = std::min(budget, EditorSearch::checkpointIntervalBytes);
    if (regex_) {
        const uint64_t cost = regex_->stepBoundPerToken();
        const uint64_t spent = regexStepsSince(stepsAtEntry);
        const uint64_t allowance = EditorSearch::maximumRegexInstructionStepsPerAdvance;
        // The first test guards the unsigned subtraction from wrapping. If what is left cannot pay
        // for one token, the slice ends here, so the division below yields at least 1.
        if (spent > allowance || allowance - spent < cost) {
            return answerProgress();
        }
        // Sizes the window by the worst cost per token. With a bound of 100 steps and nothing
        // spent, 32768 / 100 allows 327 bytes.
        size = std::min(size, (allowance - spent) / cost);
    }
    const ByteRange wanted(cursor_, std::min(cursor_ + size, byteCount_));
    ByteWindow window;
    if (regex_ && pieceTable_ && keptRunHolds(wanted)) {
        // The very window a read would answer, without the read.
        const std::size_t from = static_cast<std::size_t>(wanted.lowerBound - keptRun_->range.lowerBound);
        window = ByteWindow{wanted, keptRun_->bytes.subspan(from, static_cast<std::size_t>(wanted.count())),
                            keptRun_->generation};
        // These bytes are used without asking the source about failures, so matches found from
        // here on stay provisional until the next check, either after a stretch of
        // keptRunCheckBytes or before publishing.
        unchecked_ = true;
        if (wanted.upperBound >= checkedEnd_ + keptRunCheckBytes) {
            checkedEnd_ = wanted.upperBound;
            if (!passesDeferredReadCheck()) {
                return std::nullopt;
            }
        }
    } else {
        window = source_->bytes(wanted);
        // The wanted range is not empty, as cursor_ is below byteCount_, so an empty window can
        // only mean that the read failed.
        if (window.isEmpty() || sourceReportsReadFailure()) {
            // Nothing more can be read here: what was found is all there is.
            readFailed_ = true;
            return std::nullopt;
        }
        noteCheckedRead();
        checkedEnd_ = wanted.upperBound;
        if (regex_ && pieceTable_) {
            // Keeps the memory run that starts at the cursor, so the following steps can slice it
            // instead of reading again.
            keptRun_ = source_->contiguousBytes({cursor_, byteCount_});
        }
    }
    // The window may be shorter than wanted, so the cursor follows what was really answered.
    cursor_ = window.range.upperBound;
    furthestCursor_ = std::max(furthestCursor_, cursor_);
    budget -= std::min<uint64_t>(window.bytes.size(), budget);

    if (regex_) {
        const uint64_t base = window.range.lowerBound;
        const std::size_t size = window.bytes.size();
        // The window and, where the kept run goes on, the text after it.
        std::span<const uint8_t> text = window.bytes;
        if (pieceTable_ && keptRunHolds(window.range)) {
            text = keptRun_->bytes.subspan(static_cast<std::size_t>(base - keptRun_->range.lowerBound));
        }
        for (std::size_t index = 0; index < size; ++index) {
            // While a sequence is pending, even an ASCII byte has to go through the decoder: it
            // ends the broken sequence, which must reach the stream first.
            if (!decoder_.hasPending()) {
                // Runs of ASCII whose steps the stream already knows, in one call.
                index += regex_->feedKnownASCII(text.subspan(index), size - index, base + index);
                if (index == size) {
                    break;
                }
            }
            std::optional<EditorRegexMatchEvent> event;
            const uint8_t byte = window.bytes[index];
            const uint64_t offset = base + index;
            if (byte < 0x80 && !decoder_.hasPending()) {
                // What the decoder would answer for an ASCII byte, without it.
                event = regex_->feedScalar(byte, ByteRange(offset, offset + 1));
            } else {
                for (const StreamingUTF8Decoder::Triple& triple : decoder_.feed(byte, offset)) {
                    event = regex_->feedScalar(triple.scalar, triple.range);
                    if (event) {
                        break;
                    }
                }
            }
            if (event) {
                recordMatch(event->range);
                // The match may resume before the end of this window. If a window 0 to 4096 yields
                // a match that resumes at 120, the rest is dropped and the next read starts at
                // 120. The decoder is reset because its state belongs to the abandoned position.
                cursor_ = event->resumeOffset;
                decoder_.reset();
                decoderFinished_ = false;
                break;
            }
        }
        // Checked once per window; the window's size above already bounds how far past the limit a
        // step can run.
        if (exceedsRegexLimit()) {
            return failWorkLimit();
        }
        return std::nullopt;
    }

    feedLiteralWindow(window);
    searchLiteral();
    return std::nullopt;
}

void EditorSearchSession::feedLiteralWindow(const ByteWindow& window) {
    if (!folder_ || !literal_) {
        return;
    }
    const uint64_t base = window.range.lowerBound;
    // In pure ASCII text one byte folds to one byte at the same offset, so decoding can be left
    // out. A pending sequence rules this out, since its bytes have to be resolved before the new
    // ones.
    if (!decoder_.hasPending() && isAllASCII(window.bytes)) {
        const bool lowers = folder_->isCaseInsensitive();
        for (std::size_t index = 0; index < window.bytes.size(); ++index) {
            const uint8_t byte = window.bytes[index];
            literal_->appendByte(lowers ? lowercasedASCII(byte) : byte, base + index);
        }
        return;
    }
    for (std::size_t index = 0; index < window.bytes.size(); ++index) {
        for (const StreamingUTF8Decoder::Triple& triple : decoder_.feed(window.bytes[index], base + index)) {
            appendFoldedTriple(triple);
        }
    }
}

// The folded bytes carry the source range of the whole scalar, so a match in folded text can be
// reported in source offsets even where folding changes the length.
void EditorSearchSession::appendFoldedTriple(const StreamingUTF8Decoder::Triple& triple) {
    const std::span<const uint8_t> folded = folder_->fold(triple.scalar);
    literal_->append(folded, triple.range.lowerBound, triple.range.upperBound);
}

void EditorSearchSession::searchLiteral() {
    if (literal_) {
        literal_->search([this](ByteRange range) { return keepLiteralMatch(range); });
    }
    // The earliest match start not yet examined: the first unsearched folded
    // byte, else the start of a sequence still pending in the decoder (its
    // scalar has not been searched yet), else everything read.
    uint64_t examined = cursor_;
    if (literal_) {
        if (auto unsearched = literal_->firstUnsearchedSourceStart()) {
            examined = *unsearched;
        } else if (decoder_.hasPending()) {
            // With cursor_ at 4096 and a sequence pending since 4094, the position is 4094, so the
            // cut character is not counted as examined.
            examined = decoder_.pendingStart;
        }
    }
    // The fast path starts from this position, so it may move forward but not back; going back
    // would find recorded matches again.
    literalScanStart_ = std::max(literalScanStart_, examined);
}

EditorSearchSession::StepAnswer EditorSearchSession::endOfSourceStep(uint64_t stepsAtEntry) {
    if (regex_) {
        // Twice the bound for one token, because this step may both feed flushed text and finish
        // the stream.
        const uint64_t cost = 2 * regex_->stepBoundPerToken();
        const uint64_t spent = regexStepsSince(stepsAtEntry);
        const uint64_t allowance = EditorSearch::maximumRegexInstructionStepsPerAdvance;
        if (spent > allowance || allowance - spent < cost) {
            return answerProgress();
        }
    }
    if (decoderFinished_) {
        if (regex_ && exceedsRegexLimit()) {
            return failWorkLimit();
        }
        return publish();
    }
    // Flushing turns a sequence cut off by the end of the source into output, which has to be
    // searched before the result is published.
    decoderFinished_ = true;
    const StreamingUTF8Decoder::Output flushed = decoder_.flush();

    if (!regex_) {
        if (folder_ && literal_) {
            for (const StreamingUTF8Decoder::Triple& triple : flushed) {
                appendFoldedTriple(triple);
            }
        }
        searchLiteral();
        // The word test around a match reads the source and may have failed. An empty answer then
        // lets advance() publish the incomplete result.
        if (readFailed_) {
            return std::nullopt;
        }
        return publish();
    }

    std::optional<EditorRegexMatchEvent> event;
    for (const StreamingUTF8Decoder::Triple& triple : flushed) {
        event = regex_->feedScalar(triple.scalar, triple.range);
    }
    // The stream is finished just when the flushed text gave no match, so one pass handles one
    // event.
    if (!event) {
        event = regex_->finish(byteCount_);
    }
    if (!event) {
        if (exceedsRegexLimit()) {
            return failWorkLimit();
        }
        return publish();
    }
    recordMatch(event->range);
    cursor_ = event->resumeOffset;
    decoder_.reset();
    // A terminal event ends the search. Otherwise the flag is cleared, so the source is read again
    // from the resume offset: resuming at 90 of 100 bytes goes back to the general route, and a
    // later end step flushes once more.
    decoderFinished_ = event->terminal;
    if (event->terminal) {
        if (exceedsRegexLimit()) {
            return failWorkLimit();
        }
        return publish();
    }
    return std::nullopt;
}

bool EditorSearchSession::keptRunHolds(ByteRange range) const {
    return keptRun_ && keptRun_->range.lowerBound <= range.lowerBound && range.upperBound <= keptRun_->range.upperBound;
}

void EditorSearchSession::noteCheckedRead() {
    // Matches counted here are confirmed; a later failed check cuts the list back to this number.
    unchecked_ = false;
    checkedMatchCount_ = matches_.size();
}

// Settles the checks put off while reading from the kept run. It must pass before results are
// published, since matches found since the last check may rest on bytes that were no longer there.
bool EditorSearchSession::passesDeferredReadCheck() {
    if (!unchecked_) {
        return true;
    }
    if (!sourceReportsReadFailure()) {
        noteCheckedRead();
        return true;
    }
    // The mapped file was cut short at some point since the last check: keep
    // only the matches found before it.
    matches_.resize(std::min(matches_.size(), checkedMatchCount_));
    reachedMatchLimit_ = false;
    unchecked_ = false;
    keptRun_.reset();
    readFailed_ = true;
    return false;
}

bool EditorSearchSession::exceedsRegexLimit() const {
    // Compares the steps of the whole search, not of one slice, and reaching the limit exactly is
    // still allowed.
    return regex_ && regex_->instructionSteps() > regexInstructionLimit_;
}

uint64_t EditorSearchSession::regexStepsSince(uint64_t stepsAtEntry) const {
    return regex_ ? regex_->instructionSteps() - stepsAtEntry : 0;
}

// MARK: - Literal fast path

std::optional<ByteWindow> EditorSearchSession::fastPathWindow(uint64_t start, uint64_t needed, uint64_t& scanLimit) {
    const uint64_t n = fastMatcher_->needle.size();
    // Bytes already in memory are scanned where they lie when they run long
    // enough to be worth a window of their own; a copy through the block
    // reader would only add a pass over them. Whole-word searches read the
    // source around every occurrence, which may end the life of a borrowed
    // window, so they keep to the reader's own block first.
    std::optional<ByteWindow> direct = source_->contiguousBytes({start, byteCount_});
    const bool directUsable = direct && direct->range.lowerBound == start && direct->range.count() >= n;
    const bool readsAround = options_.contains(EditorSearchOptions::wholeWord);
    if (directUsable && !readsAround &&
        (direct->range.upperBound == byteCount_ ||
         direct->range.count() >= SequentialBlockReader::blockBytes / 2)) {
        scanLimit = direct->range.count();
        return direct;
    }
    // The reader serves just needles whose longest expected occurrence fits in the overlap between
    // blocks; a longer one could begin in one block and not be whole in it.
    if (SequentialBlockReader::overlapBytes >= needed) {
        const uint64_t current = source_->generation();
        // Blocks read under another generation must not be reused, so the reader is made anew when
        // the generation differs.
        if (!reader_ || readerGeneration_ != current) {
            reader_ = std::make_unique<SequentialBlockReader>(*source_);
            readerGeneration_ = current;
        }
        std::optional<ByteWindow> window =
            reader_->window(start, byteCount_, static_cast<int64_t>(SequentialBlockReader::blockBytes / 2));
        if (window && window->range.lowerBound == start && window->range.count() >= n) {
            scanLimit = SequentialBlockReader::beginningLimit(*window, byteCount_) - start;
            return window;
        }
    }
    if (!directUsable) {
        return std::nullopt;
    }
    scanLimit = direct->range.count();
    return direct;
}

// Scans raw bytes from literalScanStart_ in chunks, recording matches as it goes. It answers
// progressed when the position moved, stop when the search should be cancelled, and notApplicable
// when it could not move and the general route has to take this stretch.
EditorSearchSession::FastPathResult EditorSearchSession::advanceLiteralFastPath(uint64_t& budget,
                                                                                 const CancelCheck& shouldCancel) {
    if (!fastMatcher_ || regex_ || reachedMatchLimit_ || decoder_.hasPending() || budget == 0 ||
        literalScanStart_ >= byteCount_) {
        return FastPathResult::notApplicable;
    }
    const EditorLiteralMatcher& matcher = *fastMatcher_;
    const bool candidates = matcher.strategy == EditorLiteralStrategy::foldingCandidates;
    const uint64_t start = literalScanStart_;
    const int64_t n = static_cast<int64_t>(matcher.needle.size());
    // Folding may match longer text than the needle, so four source bytes, the longest UTF-8
    // sequence, are allowed per needle byte: a 3-byte needle asks for 12.
    const uint64_t needed = candidates ? 4 * static_cast<uint64_t>(n) : static_cast<uint64_t>(n);

    uint64_t scanLimit = 0;
    const std::optional<ByteWindow> window = fastPathWindow(start, needed, scanLimit);
    if (!window) {
        return FastPathResult::notApplicable;
    }
    // A fast path that does not move leaves the general route's state as it
    // is (folded text, cursor), so that route goes on where it stood.
    const std::span<const uint8_t> bytes = window->bytes;
    const int64_t windowLength = static_cast<int64_t>(bytes.size());
    const int64_t limit = std::min<int64_t>(static_cast<int64_t>(scanLimit), windowLength);
    // Too few bytes remain for a whole needle; the general route handles such a tail.
    if (limit < n) {
        return FastPathResult::notApplicable;
    }

    const bool wholeWord = options_.contains(EditorSearchOptions::wholeWord);
    // Whether a found occurrence counts, and whether the search ends there.
    enum class Verdict { skip, recorded, full, failed };
    const auto judge = [&](ByteRange range) {
        if (wholeWord) {
            const WholeWord word = isWholeWord(range);
            if (word == WholeWord::readFailed) {
                readFailed_ = true;
                return Verdict::failed;
            }
            if (word == WholeWord::no) {
                return Verdict::skip;
            }
        }
        return recordMatch(range) ? Verdict::recorded : Verdict::full;
    };

    int64_t position = 0;
    bool stopping = false;
    for (;;) {
        // Chunks stay within the budget and a fixed maximum, so cancellation is asked about
        // between them even in a very long window.
        const int64_t chunkEnd =
            position + static_cast<int64_t>(std::min<uint64_t>(
                           {static_cast<uint64_t>(limit - position), budget, maximumFastPathChunkBytes}));
        int64_t next = position;
        bool ended = false;
        if (!candidates) {
            // Looks n - 1 bytes past the chunk so that an occurrence starting on its last byte is
            // seen whole. With n = 3 and a chunk end of 100, bytes up to 102 are scanned, which
            // covers a match at 99.
            const int64_t searchEnd = std::min(chunkEnd + n - 1, windowLength);
            const std::span<const uint8_t> scanned = bytes.first(static_cast<std::size_t>(searchEnd));
            int64_t q = position;
            for (;;) {
                const EditorLiteralScan scan = matcher.firstMatch(scanned, q);
                if (scan.kind == EditorLiteralScan::Kind::exhausted) {
                    break;
                }
                const int64_t r = scan.index;
                const ByteRange range(start + static_cast<uint64_t>(r), start + static_cast<uint64_t>(r + n));
                const Verdict verdict = judge(range);
                if (verdict == Verdict::skip) {
                    // A rejected occurrence moves the scan by one byte, as another may overlap it.
                    // A recorded one moves it by n, which keeps matches apart: "aa" in "aaaa" is
                    // found at 0 and 2.
                    q = r + 1;
                    continue;
                }
                if (verdict != Verdict::recorded) {
                    next = r + n;
                    ended = true;
                    break;
                }
                q = r + n;
            }
            if (!ended) {
                // Usually this is the chunk end, but a match crossing it pushes further: with n =
                // 3 and a match at 99 to 102, the next chunk starts at 102 and not at 100.
                next = std::max(searchEnd - n + 1, q);
            }
        } else {
            int64_t q = position;
            FoldingCandidateScanner scanner(matcher, bytes);
            for (;;) {
                // The scanner proposes a place where a match could start; foldingMatchEnd() then
                // decides and gives the end, since folded text can differ in length from the
                // needle.
                const std::optional<int64_t> candidate = scanner.next(q, chunkEnd);
                if (!candidate) {
                    break;
                }
                const int64_t c = *candidate;
                bool ranPastWindow = false;
                const std::optional<int64_t> end = foldingMatchEnd(bytes, c, matcher.caseInsensitive, &ranPastWindow);
                if (!end && ranPastWindow && window->range.upperBound < byteCount_) {
                    // An occurrence may go on past this window (a block or a
                    // piece ends here): leave it to a later window or the
                    // general route rather than passing over it.
                    next = std::max(c, position);
                    ended = true;
                    break;
                }
                if (!end) {
                    q = c + 1;
                    continue;
                }
                const ByteRange range(start + static_cast<uint64_t>(c), start + static_cast<uint64_t>(*end));
                // Moves at least one byte past the candidate, so the loop cannot stay in place.
                const int64_t following = std::max(*end, c + 1);
                const Verdict verdict = judge(range);
                if (verdict == Verdict::full || verdict == Verdict::failed) {
                    next = std::max(c, position);
                    ended = true;
                    break;
                }
                q = following;
            }
            if (!ended) {
                next = std::max(std::min(chunkEnd, limit), q);
            }
        }
        if (ended) {
            // The cap is full (or a read failed): end here without charging
            // the chunk to the budget.
            position = next;
            break;
        }
        budget -= std::min<uint64_t>(static_cast<uint64_t>(next - position), budget);
        position = next;
        // Stops also when no whole needle fits before the limit; the next call asks for a new
        // window from there.
        if (budget == 0 || position + n > limit) {
            break;
        }
        if ((shouldCancel && shouldCancel()) || source_->generation() != generation_) {
            stopping = true;
            break;
        }
        ++checkpoints_;
    }
    // Window bytes may lie directly in the source's memory, so failures are looked for once the
    // scan has touched them.
    if (sourceReportsReadFailure()) {
        readFailed_ = true;
    }

    const uint64_t oldStart = literalScanStart_;
    const uint64_t reached = start + static_cast<uint64_t>(position);
    // Without movement nothing below may run, as resetting the folded text would lose what the
    // general route has gathered.
    if (!stopping && reached <= oldStart) {
        return FastPathResult::notApplicable;
    }
    // The general route starts afresh where the fast path stopped.
    if (literal_) {
        literal_->reset();
    }
    if (reached > oldStart) {
        fastPathBytes_ += reached - oldStart;
    }
    literalScanStart_ = std::max(reached, oldStart);
    // The general route may have read ahead of the scan start, so this can move cursor_ back;
    // furthestCursor_ keeps the larger value for progress.
    cursor_ = literalScanStart_;
    furthestCursor_ = std::max(furthestCursor_, cursor_);
    return stopping ? FastPathResult::stop : FastPathResult::progressed;
}

uint8_t EditorSearchSession::foldStartByte(char32_t scalar) {
    // The low 12 bits choose one of 4096 slots, so U+00E9 and U+10E9 share slot 0x0E9. The stored
    // key is the full scalar, which tells them apart, and the later one replaces the earlier. The
    // tables need at least 4096 entries for the slot to be in range.
    const std::size_t slot = scalar & 0xFFF;
    if (foldStartKeys_.size() == foldStartCacheEntries && foldStartKeys_[slot] == scalar) {
        return foldStartBytes_[slot];
    }
    if (!folder_) {
        return noFoldStartByte;
    }
    const std::span<const uint8_t> folded = folder_->fold(scalar);
    const uint8_t value = folded.empty() ? noFoldStartByte : folded.front();
    if (foldStartKeys_.size() == foldStartCacheEntries) {
        foldStartKeys_[slot] = scalar;
        foldStartBytes_[slot] = value;
    }
    return value;
}

// Walks the source with `i` and the needle with `k`, folding a scalar at a time, and returns the
// buffer index just past the match. For the needle "cafe" and the text "Café", where é folds to e,
// the last step adds 2 to `i` and 1 to `k`, so the answer is 5.
std::optional<int64_t> EditorSearchSession::foldingMatchEnd(std::span<const uint8_t> buffer, int64_t from,
                                                            bool caseInsensitive, bool* ranPastEnd) {
    const std::vector<uint8_t>& needle = fastMatcher_->needle;
    const int64_t n = static_cast<int64_t>(needle.size());
    const int64_t size = static_cast<int64_t>(buffer.size());
    int64_t k = 0;
    int64_t i = from;
    while (k < n) {
        if (i >= size) {
            // Running out of bytes is kept apart from a mismatch, because the match might go on in
            // bytes outside this buffer.
            if (ranPastEnd != nullptr) {
                *ranPastEnd = true;
            }
            return std::nullopt;
        }
        const uint8_t byte = buffer[static_cast<std::size_t>(i)];
        if (byte < 0x80) {
            const uint8_t compared = caseInsensitive ? lowercasedASCII(byte) : byte;
            if (compared != needle[static_cast<std::size_t>(k)]) {
                return std::nullopt;
            }
            ++k;
            ++i;
            continue;
        }
        const std::optional<WellFormedScalar> decoded = wellFormedScalar(buffer, i, ranPastEnd);
        if (!decoded) {
            return std::nullopt;
        }
        // The cached first byte rejects most wrong starts before a full fold. It also keeps a
        // match from beginning with a scalar that folds to nothing, whereas one inside a match is
        // passed over without using up needle bytes.
        if (k == 0 && foldStartByte(decoded->scalar) != needle[0]) {
            return std::nullopt;
        }
        if (!folder_) {
            return std::nullopt;
        }
        const std::span<const uint8_t> folded = folder_->fold(decoded->scalar);
        // A match has to end between scalars: one that folds to two bytes cannot match when a
        // single needle byte is left.
        if (static_cast<int64_t>(folded.size()) > n - k) {
            return std::nullopt;
        }
        for (std::size_t index = 0; index < folded.size(); ++index) {
            if (folded[index] != needle[static_cast<std::size_t>(k) + index]) {
                return std::nullopt;
            }
        }
        i += decoded->length;
        k += static_cast<int64_t>(folded.size());
    }
    return i;
}

// MARK: - Read failures

bool EditorSearchSession::sourceReportsReadFailure() const {
    // Just piece tables report failures this way; for other sources the answer is false, and an
    // empty or short read is the remaining sign.
    return pieceTable_ != nullptr && pieceTable_->readFailure().has_value();
}

void EditorSearchSession::clearSourceReadFailure() {
    if (pieceTable_ != nullptr) {
        pieceTable_->clearReadFailure();
    }
}

// MARK: - Outcomes

EditorSearchAdvanceOutcome EditorSearchSession::answerProgress() const {
    return EditorSearchAdvanceOutcome::progress(progress());
}

// Storing the outcome is what ends the search, since advance() looks at it before anything else.
void EditorSearchSession::complete(EditorSearchResult result) {
    completedOutcome_ = EditorSearchOutcome::published(std::move(result));
}

EditorSearchAdvanceOutcome EditorSearchSession::publish() {
    // The last moment to confirm reads from the kept run; a failure turns the answer into an
    // incomplete result with the unconfirmed matches removed.
    if (!passesDeferredReadCheck()) {
        return publishIncomplete();
    }
    EditorSearchResult result;
    // Copied rather than moved, so progress() still counts the matches afterwards.
    result.matches = matches_;
    result.reachedMatchLimit = reachedMatchLimit_;
    result.sourceGeneration = generation_;
    complete(std::move(result));
    return EditorSearchAdvanceOutcome::completed(*completedOutcome_);
}

// Unlike the work limit, a failed read keeps the matches found so far and adds a diagnostic saying
// that the search is incomplete.
EditorSearchAdvanceOutcome EditorSearchSession::publishIncomplete() {
    EditorSearchResult result;
    result.matches = matches_;
    result.reachedMatchLimit = reachedMatchLimit_;
    result.diagnostic = std::string(incompleteReadDiagnostic);
    result.sourceGeneration = generation_;
    complete(std::move(result));
    return EditorSearchAdvanceOutcome::completed(*completedOutcome_);
}

EditorSearchAdvanceOutcome EditorSearchSession::cancel() {
    // Matches found so far stay in the session; the outcome carries just the number of checkpoints
    // passed.
    completedOutcome_ = EditorSearchOutcome::cancelled(checkpoints_);
    return EditorSearchAdvanceOutcome::completed(*completedOutcome_);
}

EditorSearchAdvanceOutcome EditorSearchSession::failWorkLimit() {
    // Partial matches are thrown away, so the result holds the diagnostic alone and progress()
    // reports none found.
    matches_.clear();
    EditorSearchResult result;
    result.diagnostic = std::string(regexWorkLimitDiagnostic);
    result.sourceGeneration = generation_;
    complete(std::move(result));
    return EditorSearchAdvanceOutcome::completed(*completedOutcome_);
}

EditorSearchOutcome EditorSearch::run(std::shared_ptr<const MarkdownSource> source, std::span<const uint8_t> query,
                                      EditorSearchOptions options, int64_t matchLimit,
                                      const EditorSearchSession::CancelCheck& shouldCancel) {
    EditorSearchSession session(std::move(source), query, options, matchLimit,
                                EditorSearch::maximumRegexInstructionSteps);
    for (;;) {
        // Calls advance() until it completes, so the whole search runs on the calling thread.
        // Small slices cost little here, as the session keeps its state between calls, and
        // `shouldCancel` may be empty.
        EditorSearchAdvanceOutcome answer = session.advance(EditorSearch::checkpointIntervalBytes, shouldCancel);
        if (answer.isCompleted()) {
            return answer.outcome();
        }
    }
}

} // namespace velto

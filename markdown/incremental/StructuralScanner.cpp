/*
 * Finds which many-line construct is open at an offset by hunting for the few bytes that could
 * open or close one, then judging the whole line around a hit with the syntax features. `advance`
 * takes the source window by window and hands each to a `WindowWalk`, which steps according to the
 * open construct and changes the state it shares with `advance`. `candidateLine` supplies the line
 * facts for both openers and closers. How far the reads went is gathered in `readEnd` when the
 * caller passes one. `restartBoundary` works apart from the state, searching backwards for a line
 * after a blank one.
 */
#include "markdown/incremental/StructuralScanner.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "markdown/features/FencedCodeBlockSyntax.hpp"
#include "markdown/features/HtmlBlockSyntax.hpp"
#include "markdown/features/HtmlCommentSyntax.hpp"
#include "markdown/features/MathSyntax.hpp"
#include "markdown/source/ByteScanner.hpp"
#include "markdown/source/ByteSearch.hpp"

namespace velto::StructuralScanner {

namespace {

constexpr uint8_t lineFeed = ByteScanner::lineFeed;
constexpr uint8_t carriageReturn = ByteScanner::carriageReturn;

// Kept in lower case, because the comparison folds the source bytes and not these.
constexpr std::array<std::string_view, 4> rawTextEnds{"</script>", "</pre>", "</style>", "</textarea>"};
// The length of `</textarea>`. A longer entry above needs this raised, since the look-back across
// a scan's start is this less one, 10 bytes.
constexpr uint64_t longestRawTextEnd = 11;

// The bytes that can stand first on an opener's line after its indent. An opener added to `open`
// that begins with another byte must be added here too, or the search runs past it.
const ByteSearch::ByteSet openerBytes{FencedCodeBlockSyntax::backtick, FencedCodeBlockSyntax::tilde, '<',
                                      MathSyntax::dollar, MathSyntax::backslash};
const ByteSearch::ByteSet mathBytes{MathSyntax::dollar, MathSyntax::backslash};

// Folds ASCII letters alone: 'P' (80) becomes 'p' (112), while '>' and bytes of multi-byte
// characters stay as they are.
constexpr uint8_t folded(uint8_t byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + 32) : byte; }

// Moves the read end forward and not back, as the reads of one scan do not come in offset order. A
// null pointer means the caller does not track it.
void raise(uint64_t* readEnd, uint64_t end) {
    if (readEnd) {
        *readEnd = std::max(*readEnd, end);
    }
}

// Both offsets are in source coordinates and must lie inside the window with `from` at most `to`;
// nothing is clamped, and the unsigned subtraction would wrap for an offset before the window.
std::span<const uint8_t> bytesBetween(const ByteWindow& window, uint64_t from, uint64_t to) {
    return window.bytes.subspan(static_cast<std::size_t>(from - window.range.lowerBound),
                                static_cast<std::size_t>(to - from));
}

// One byte of the source: from the window when it holds it, else read.
std::optional<uint8_t> byteAt(const MarkdownSource& source, const ByteWindow& window, uint64_t offset) {
    if (window.range.contains(offset)) {
        return window.byte(offset);
    }
    const ByteWindow single = source.bytes(ByteRange{offset, offset + 1});
    // The source may answer with another range or with no bytes, which counts as unreadable rather
    // than as a byte of some other offset.
    if (single.range.lowerBound != offset || single.isEmpty()) {
        return std::nullopt;
    }
    return single.bytes[0];
}

// Exactly `range`: the source's own storage when it can serve it (then
// `fromStorage` is set), else a window; nothing when neither covers it.
std::optional<ByteWindow> exactBytes(const MarkdownSource& source, ByteRange range, bool* fromStorage = nullptr) {
    // `fromStorage` is written on this path alone, so the caller sets it to false beforehand. It
    // tells whether the bytes may be overwritten by a later read of the source.
    if (auto contiguous = source.contiguousBytes(range)) {
        if (contiguous->range == range) {
            if (fromStorage) {
                *fromStorage = true;
            }
            return contiguous;
        }
    }
    ByteWindow window = source.bytes(range);
    if (window.range != range || window.bytes.size() != range.count()) {
        return std::nullopt;
    }
    return window;
}

// Whether a hit at `hit` has at most three space or tab bytes before it on
// its line.
bool isAtLineStart(const MarkdownSource& source, const ByteWindow& window, uint64_t hit) {
    // With four spaces before the hit, the walk stops after three and the fourth then fails the
    // terminator test, so an indented code line is no candidate. The bytes may lie before the
    // window, hence `byteAt`.
    uint64_t offset = hit;
    for (uint64_t walked = 0; walked < maximumIndentBytes && offset > 0; ++walked) {
        const std::optional<uint8_t> before = byteAt(source, window, offset - 1);
        if (!before) {
            return false;
        }
        if (!ByteScanner::isSpaceOrTab(*before)) {
            break;
        }
        --offset;
    }
    if (offset == 0) {
        return true;
    }
    const std::optional<uint8_t> before = byteAt(source, window, offset - 1);
    return before && (*before == lineFeed || *before == carriageReturn);
}

// Finds the earliest end tag of any of the four names, whichever tag opened the block, as
// CommonMark lets any of them close it. It looks for `</` and then compares the rest without
// regard to case: in `x</PRE>` the needle is at 1, the bytes from 3 match `pre>`, and the answer
// is 1.
std::optional<std::size_t> findRawTextEnd(std::span<const uint8_t> bytes) {
    static constexpr std::array<uint8_t, 2> opening{'<', '/'};
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::optional<std::size_t> found = ByteSearch::scanNeedle(bytes.subspan(from), opening);
        if (!found) {
            return std::nullopt;
        }
        const std::size_t at = from + *found;
        for (std::string_view end : rawTextEnds) {
            // A tag cut off by the end of the bytes does not match here; the callers arrange for
            // those bytes to be searched again with what follows them.
            if (bytes.size() - at < end.size()) {
                continue;
            }
            bool matches = true;
            // Starts at 2 because the needle search has already matched `</`.
            for (std::size_t index = 2; index < end.size() && matches; ++index) {
                matches = folded(bytes[at + index]) == static_cast<uint8_t>(end[index]);
            }
            if (matches) {
                return at;
            }
        }
        from = at + 1;
    }
    return std::nullopt;
}

// Works through one window of `advance` from a position towards the scan
// limit, changing the state as openers and closers go by.
class WindowWalk {
public:
    // Holds references, so the source, the window and the state must outlive the walk. Changes to
    // the state are seen by the caller at once.
    WindowWalk(const MarkdownSource& source, const ByteWindow& block, uint64_t scanLimit, StructuralState& state,
               uint64_t* readEnd)
        : source_(source), block_(block), scanLimit_(scanLimit), state_(state), readEnd_(readEnd) {}

    // The position reached: at least the scan limit unless a needle search
    // left the last bytes of a short window for the next one.
    uint64_t run(uint64_t position) {
        // The state is tested on each round, since a step may find a payload it cannot decode and
        // mark the state undecided.
        while (position < scanLimit_ && !state_.undecided) {
            const std::optional<uint64_t> next = step(position);
            if (!next) {
                return stoppedPosition_;
            }
            position = *next;
        }
        return position;
    }

    // An end marker that began before `from` and ends after it: the scan that
    // stopped at `from` could not see it whole. Answers the next position.
    std::optional<uint64_t> endMarkerAcross(uint64_t from) {
        const StructuralOpening::Kind kind = state_.opening.kind();
        if (from == 0 || (kind != StructuralOpening::Kind::comment && kind != StructuralOpening::Kind::htmlBlock)) {
            return std::nullopt;
        }
        const auto condition = RawValues<HtmlBlockSyntax::Condition>::fromRaw(state_.opening.payload());
        // Blocks that end at a blank line have no end marker, and a payload that does not decode
        // is left for `stepHtmlBlock` to mark undecided.
        if (kind == StructuralOpening::Kind::htmlBlock &&
            (!condition || *condition == HtmlBlockSyntax::Condition::blockTag ||
             *condition == HtmlBlockSyntax::Condition::completeTag)) {
            return std::nullopt;
        }
        // Searching no bytes yields just the marker's length. For `]]>` the reach is 2, so a scan
        // from 100 looks at [98, 102) and sees whole a marker that begins at 98 or 99. The
        // one-byte `>` cannot straddle an offset and gives a reach of 0.
        const uint64_t reach = searchEndMarker({}).length - 1;
        if (reach == 0) {
            return std::nullopt;
        }
        const uint64_t lower = from - std::min(from, reach);
        const ByteWindow around = source_.bytes(ByteRange{lower, from + reach});
        // These bytes may lie past the scanned window, and an edit to them could change the
        // answer.
        raise(readEnd_, around.range.upperBound);
        if (around.range.lowerBound != lower || around.range.upperBound <= from) {
            return std::nullopt;
        }
        // For raw text the reach is 10, so at most 20 bytes arrive and fit in these 22.
        std::array<uint8_t, 2 * longestRawTextEnd> copy{};
        const std::size_t count = std::min(copy.size(), around.bytes.size());
        std::copy_n(around.bytes.begin(), count, copy.begin());
        const EndMarker marker = searchEndMarker(std::span<const uint8_t>(copy.data(), count));
        // A marker that begins at or after `from` is left to the ordinary search, which will meet
        // it there.
        if (!marker.index || lower + *marker.index >= from) {
            return std::nullopt;
        }
        return endMarkerAt(lower + *marker.index);
    }

private:
    // The next position, or nothing when this window has nothing more.
    std::optional<uint64_t> step(uint64_t position) {
        switch (state_.opening.kind()) {
        case StructuralOpening::Kind::nothing:
            return stepNothing(position);
        case StructuralOpening::Kind::fence:
            return stepFence(position);
        case StructuralOpening::Kind::mathDisplay:
            return stepMath(position);
        case StructuralOpening::Kind::htmlBlock:
            return stepHtmlBlock(position);
        case StructuralOpening::Kind::comment:
            return stepComment(position);
        }
        // Reached only for a kind outside the enumeration; the rest of the window is passed over.
        return stop(scanLimit_);
    }

    // Records where the walk ended and answers nothing, which makes `run` return that position.
    std::optional<uint64_t> stop(uint64_t position) {
        stoppedPosition_ = position;
        return std::nullopt;
    }

    // Searches up to the scan limit, not to the window's end: a hit in the overlap belongs to the
    // next window, which reads those bytes again. The search starts at `position`, but the index
    // counts from the window's start.
    std::optional<uint64_t> searchSet(const ByteSearch::ByteSet& set, uint64_t position) const {
        const std::span<const uint8_t> bytes = bytesBetween(block_, block_.range.lowerBound, scanLimit_);
        const std::optional<std::size_t> index = ByteSearch::scanForTesting(
            bytes, set, static_cast<int64_t>(position - block_.range.lowerBound));
        if (!index) {
            return std::nullopt;
        }
        return block_.range.lowerBound + *index;
    }

    // Where a needle search that found nothing resumes: the scan limit, less
    // the bytes a needle could straddle (but not before where the search
    // began) when the window ends there short of what is left to scan.
    uint64_t afterFruitlessNeedleSearch(uint64_t position, uint64_t needleLength) const {
        // When the window extends past the scan limit, the needle search has already looked into
        // that overlap and no step back is needed. Otherwise, with a limit of 1000 and a needle of
        // 3 bytes, the next window starts at 998.
        if (scanLimit_ == block_.range.upperBound && scanLimit_ < source_.byteCount()) {
            const uint64_t resume = std::max(position, scanLimit_ - std::min(scanLimit_, needleLength - 1));
            // A window that already begins at the resume point would be read again without
            // progress. So after [998, 1000) the scan goes on to 1000, and a marker across it is
            // left to `endMarkerAcross` in the scan that starts there.
            if (resume > block_.range.lowerBound) {
                return resume;
            }
        }
        return scanLimit_;
    }

    std::optional<CandidateLine> line(uint64_t at, bool shallowIndent) const {
        return candidateLine(LineContext{source_, block_, readEnd_}, at, shallowIndent);
    }

    // The rest of the judged line is skipped, so a second opener on it has no effect. Taking at
    // least `hit + 1` guarantees that the walk moves on.
    static uint64_t nextStart(const CandidateLine& line, uint64_t hit) {
        return std::max(line.facts.nextLineStart(), hit + 1);
    }

    // `runStart` is the start of the line after the closer, so that a later search for a restart
    // point does not reach back into the construct. It may lie past the end of the scan when the
    // closing line crosses it.
    void close(uint64_t runStart) {
        state_.opening = StructuralOpening::nothing();
        state_.openRunStart = runStart;
    }

    // With nothing open, a hit counts only at the start of a line and only when the whole line can
    // be read; in both other cases the search goes on one byte further.
    std::optional<uint64_t> stepNothing(uint64_t position) {
        const std::optional<uint64_t> hit = searchSet(openerBytes, position);
        if (!hit) {
            return stop(scanLimit_);
        }
        if (!isAtLineStart(source_, block_, *hit)) {
            return *hit + 1;
        }
        const std::optional<CandidateLine> candidate = line(*hit, true);
        if (!candidate) {
            return *hit + 1;
        }
        open(*candidate);
        return nextStart(*candidate, *hit);
    }

    // Tries the openers in the order the features are registered for this.
    void open(const CandidateLine& candidate) {
        const LineFacts& facts = candidate.facts;
        const ByteWindow& window = candidate.window;
        const uint64_t following = facts.nextLineStart();
        // The first match wins, so the order decides for lines that several features could claim,
        // such as a comment and an HTML block, which both begin with '<'.
        if (const auto fence = FencedCodeBlockSyntax::openMatch(facts, window)) {
            state_.opening = StructuralOpening::fence(fence->stateWord);
            return;
        }
        const auto byte = [&](uint64_t offset) { return window.byte(offset); };
        const uint64_t end = facts.lineRange.upperBound;
        if (HtmlCommentSyntax::opensComment(facts.indentEnd, end, byte)) {
            if (HtmlCommentSyntax::closeEnd(facts.indentEnd + HtmlCommentSyntax::closeSearchOffset, end, byte)) {
                // The comment opens and closes on one line, so nothing stays open, but the run
                // restarts after it just as if it had been closed by a later line.
                state_.openRunStart = following;
            } else {
                state_.opening = StructuralOpening::comment();
            }
            return;
        }
        if (const auto delimiter = MathSyntax::displayDelimiterLine(facts, window)) {
            // A closing delimiter with nothing open changes nothing, yet it still ends the
            // matching, so the line is not offered to the later openers.
            if (delimiter->isOpen) {
                state_.opening = StructuralOpening::mathDisplay(MathSyntax::rawValue(delimiter->form));
            }
            return;
        }
        if (MathSyntax::singleLineDisplay(facts, window)) {
            state_.openRunStart = following;
            return;
        }
        if (const auto html = HtmlBlockSyntax::opens(facts, window)) {
            // These two kinds end at a blank line, so they cannot swallow one and need no
            // tracking.
            if (html->condition == HtmlBlockSyntax::Condition::blockTag ||
                html->condition == HtmlBlockSyntax::Condition::completeTag) {
                return;
            }
            if (HtmlBlockSyntax::closes(html->condition, facts, window)) {
                state_.openRunStart = following;
            } else {
                state_.opening = StructuralOpening::htmlBlock(HtmlBlockSyntax::rawValue(html->condition));
            }
        }
    }

    // Hunts for the opening fence's own character, so a line of tildes inside a backtick fence is
    // not even a hit. `closeMatch` gets the packed state word to judge the candidate line against
    // the opener.
    std::optional<uint64_t> stepFence(uint64_t position) {
        const uint64_t stateWord = state_.opening.payload();
        const uint8_t character = FencedCodeBlockSyntax::unpackState(stateWord).character;
        const ByteSearch::ByteSet fenceBytes{character};
        const std::optional<uint64_t> hit = searchSet(fenceBytes, position);
        if (!hit) {
            return stop(scanLimit_);
        }
        if (!isAtLineStart(source_, block_, *hit)) {
            return *hit + 1;
        }
        const std::optional<CandidateLine> candidate = line(*hit, true);
        if (!candidate) {
            return *hit + 1;
        }
        if (FencedCodeBlockSyntax::closeMatch(candidate->facts, candidate->window, stateWord)) {
            close(candidate->facts.nextLineStart());
        }
        return nextStart(*candidate, *hit);
    }

    std::optional<uint64_t> stepMath(uint64_t position) {
        const std::optional<MathSyntax::DisplayForm> form =
            RawValues<MathSyntax::DisplayForm>::fromRaw(state_.opening.payload());
        // A payload that names no known form cannot be closed reliably. The state becomes
        // undecided, which ends this scan and makes later ones return at once.
        if (!form) {
            state_.undecided = true;
            return stop(position);
        }
        const std::optional<uint64_t> hit = searchSet(mathBytes, position);
        if (!hit) {
            return stop(scanLimit_);
        }
        if (!isAtLineStart(source_, block_, *hit)) {
            return *hit + 1;
        }
        const std::optional<CandidateLine> candidate = line(*hit, true);
        if (!candidate) {
            return *hit + 1;
        }
        const auto delimiter = MathSyntax::displayDelimiterLine(candidate->facts, candidate->window);
        // A dollar line closes dollar math; only a closing bracket line closes bracket math.
        if (delimiter && delimiter->form == *form &&
            (*form == MathSyntax::DisplayForm::dollars || !delimiter->isOpen)) {
            close(candidate->facts.nextLineStart());
        }
        return nextStart(*candidate, *hit);
    }

    // The end marker searched for in the open construct, if it has one.
    struct EndMarker {
        std::optional<std::size_t> index; // in the bytes searched
        uint64_t length = 0;              // the longest marker
    };

    // Gives the first end marker's index together with the length the callers need for bytes that
    // straddle a boundary. Called with no bytes it serves to learn the length alone.
    EndMarker searchEndMarker(std::span<const uint8_t> bytes) const {
        using HtmlBlockSyntax::Condition;
        if (state_.opening.kind() == StructuralOpening::Kind::comment) {
            return {ByteSearch::scanNeedle(bytes, HtmlCommentSyntax::close), HtmlCommentSyntax::close.size()};
        }
        // A payload that does not decode falls in with the block tags, which have no marker: no
        // index and length 0.
        switch (RawValues<Condition>::fromRaw(state_.opening.payload()).value_or(Condition::blockTag)) {
        case Condition::rawText:
            return {findRawTextEnd(bytes), longestRawTextEnd};
        case Condition::processingInstruction: {
            static constexpr std::array<uint8_t, 2> needle{'?', '>'};
            return {ByteSearch::scanNeedle(bytes, needle), needle.size()};
        }
        case Condition::declaration: {
            static constexpr std::array<uint8_t, 1> needle{'>'};
            return {ByteSearch::scanNeedle(bytes, needle), needle.size()};
        }
        case Condition::cdata: {
            static constexpr std::array<uint8_t, 3> needle{']', ']', '>'};
            return {ByteSearch::scanNeedle(bytes, needle), needle.size()};
        }
        case Condition::blockTag:
        case Condition::completeTag:
            break;
        }
        return {};
    }

    // Handles the end marker found at `occurrence`; answers the next position.
    uint64_t endMarkerAt(uint64_t occurrence) {
        if (state_.opening.kind() == StructuralOpening::Kind::comment) {
            // The comment ends with the line holding its close bytes.
            uint64_t following = source_.byteCount();
            // A marker found by `endMarkerAcross` may begin before the window, where the tail
            // cannot start.
            const uint64_t from = std::max(occurrence, block_.range.lowerBound);
            const std::span<const uint8_t> tail = bytesBetween(block_, from, block_.range.upperBound);
            if (const auto feed = std::find(tail.begin(), tail.end(), lineFeed); feed != tail.end()) {
                following = from + static_cast<uint64_t>(feed - tail.begin()) + 1;
            } else if (const auto later = source_.scanForward(block_.range.upperBound,
                                                               [](uint8_t byte) { return byte == lineFeed; })) {
                following = *later + 1;
            }
            // The line feed may have been found far past the window, and an edit before it would
            // move the place where the comment ends.
            raise(readEnd_, following);
            close(following);
            // Stays within the window even when the line runs on beyond it; `openRunStart` keeps
            // the true end of that line.
            return std::max(std::min(following, block_.range.upperBound), occurrence + 1);
        }
        const auto condition = RawValues<HtmlBlockSyntax::Condition>::fromRaw(state_.opening.payload());
        // An end marker may stand anywhere on its line, so the line's start is searched for
        // instead of being expected within the indent.
        const std::optional<CandidateLine> candidate = line(occurrence, false);
        if (!candidate) {
            return occurrence + 1;
        }
        if (HtmlBlockSyntax::closes(*condition, candidate->facts, candidate->window)) {
            close(candidate->facts.nextLineStart());
        }
        return nextStart(*candidate, occurrence);
    }

    std::optional<uint64_t> stepHtmlBlock(uint64_t position) {
        using HtmlBlockSyntax::Condition;
        const std::optional<Condition> condition = RawValues<Condition>::fromRaw(state_.opening.payload());
        if (!condition) {
            state_.undecided = true;
            return stop(position);
        }
        // `open` does not store these two conditions; a state that carries one all the same is
        // closed where the scan stands.
        if (*condition == Condition::blockTag || *condition == Condition::completeTag) {
            close(position);
            return position + 1;
        }
        return stepEndMarker(position);
    }

    std::optional<uint64_t> stepEndMarker(uint64_t position) {
        // Searches to the window's end, past the scan limit, so that a marker beginning just
        // before the limit is seen whole in the overlap. One that begins at or after the limit is
        // left to the next window.
        const EndMarker marker = searchEndMarker(bytesBetween(block_, position, block_.range.upperBound));
        if (!marker.index || position + *marker.index >= scanLimit_) {
            return stop(afterFruitlessNeedleSearch(position, marker.length));
        }
        return endMarkerAt(position + *marker.index);
    }

    std::optional<uint64_t> stepComment(uint64_t position) { return stepEndMarker(position); }

    const MarkdownSource& source_;
    const ByteWindow& block_;
    // Hits must begin before this offset; the window's bytes after it serve as look-ahead.
    uint64_t scanLimit_;
    StructuralState& state_;
    uint64_t* readEnd_;
    // Meaningful only after `stop`, when a step has answered nothing.
    uint64_t stoppedPosition_ = 0;
};

} // namespace

// Carries `state` from `from` to `to`, where `state` must be the one that holds at `from`. An
// undecided state or an empty range comes back unchanged. When the source cannot supply bytes, the
// state reached so far is returned, without a sign that `to` was not reached. Windows come from
// the reader if there is one and it can serve them, else from the source's own storage, else from
// a copy.
StructuralState advance(const MarkdownSource& source, uint64_t from, uint64_t to, StructuralState state,
                        SequentialBlockReader* reader, uint64_t* readEnd) {
    if (state.undecided || to <= from) {
        return state;
    }
    if (state.opening.isNothing()) {
        // With nothing open, the run counts as starting no later than this scan; closers met on
        // the way move it forward again.
        state.openRunStart = std::min(state.openRunStart, from);
    }
    std::vector<uint8_t> copied; // a window that later reads of the source could overwrite
    bool first = true;
    while (from < to) {
        std::optional<ByteWindow> block;
        uint64_t scanLimit = 0;
        if (reader) {
            block = reader->window(from, to, minimumReaderWindowBytes);
            if (block) {
                // A full reader window of 4259840 bytes that falls short of `to` is walked for
                // 4194304 bytes, and its last 65536 give the lines and markers near the limit room
                // to be read whole.
                scanLimit = SequentialBlockReader::beginningLimit(*block, to);
            }
        }
        if (!block) {
            if (auto contiguous = source.contiguousBytes(ByteRange{from, to});
                contiguous && contiguous->range.lowerBound == from && !contiguous->isEmpty()) {
                block = *contiguous;
            } else {
                const ByteWindow window = source.bytes(ByteRange{from, to});
                if (window.range.lowerBound != from || window.isEmpty()) {
                    return state;
                }
                // The walk reads single bytes and lines from the source while it still uses this
                // window, so it needs bytes of its own.
                copied.assign(window.bytes.begin(), window.bytes.end());
                block = ByteWindow{window.range, std::span<const uint8_t>(copied), window.generation};
            }
            scanLimit = block->range.upperBound;
        }
        raise(readEnd, block->range.upperBound);
        WindowWalk walk(source, *block, scanLimit, state, readEnd);
        uint64_t start = from;
        // Only the first window can begin inside a marker that an earlier scan left unseen;
        // between windows the walk itself steps back far enough.
        if (first) {
            first = false;
            if (const std::optional<uint64_t> across = walk.endMarkerAcross(from)) {
                start = std::max(start, *across);
            }
        }
        const uint64_t position = start < scanLimit ? walk.run(start) : start;
        if (state.undecided) {
            return state;
        }
        // The walk may end past the scan limit when a line crosses it. If that line ends at 1040
        // and the limit is 1000, the next window starts at 1000.
        const uint64_t next = std::min(position, std::max(scanLimit, from + 1));
        // Without progress the same window would be read forever.
        if (next <= from) {
            return state;
        }
        from = next;
    }
    return state;
}

// Finds the start of the line holding `at`, then reads that line and computes its facts. With
// `shallowIndent` the start must lie within the indent before `at`; otherwise it is searched for
// backwards over a bounded stretch. Answers nothing when the start is out of reach, the line is
// longer than `maximumLineBytes`, or bytes cannot be read. The window in the answer may view the
// scanned block or the source's latest read, so it should be used before the source is read again.
std::optional<CandidateLine> candidateLine(const LineContext& context, uint64_t at, bool shallowIndent) {
    const MarkdownSource& source = context.source;
    // An empty window contains no offset, so without a block each byte is read from the source.
    const ByteWindow nothingHeld = ByteWindow::empty(at);
    const ByteWindow& held = context.block ? *context.block : nothingHeld;
    const uint64_t byteCount = source.byteCount();

    uint64_t start = at;
    if (shallowIndent) {
        for (uint64_t walked = 0; walked < maximumIndentBytes && start > 0; ++walked) {
            const std::optional<uint8_t> before = byteAt(source, held, start - 1);
            if (!before) {
                return std::nullopt;
            }
            if (!ByteScanner::isSpaceOrTab(*before)) {
                break;
            }
            --start;
        }
        if (start > 0) {
            const std::optional<uint8_t> before = byteAt(source, held, start - 1);
            if (!before || (*before != lineFeed && *before != carriageReturn)) {
                return std::nullopt;
            }
        }
    } else if (at > 0) {
        const uint64_t lower = at - std::min(at, maximumLineStartSearchBytes);
        const auto isTerminator = [](uint8_t byte) { return byte == lineFeed || byte == carriageReturn; };
        std::optional<uint64_t> found;
        // The held window is searched only if it covers the whole stretch, since a terminator
        // missing from a part would prove nothing.
        if (held.range.lowerBound <= lower && held.range.upperBound >= at) {
            const std::span<const uint8_t> bytes = bytesBetween(held, lower, at);
            if (const auto last = std::find_if(bytes.rbegin(), bytes.rend(), isTerminator); last != bytes.rend()) {
                // With `at` 50 and the last terminator at 40, the reverse distance is 9, so this
                // gives 50 - 1 - 9 = 40 and the line starts at 41.
                found = at - 1 - static_cast<uint64_t>(last - bytes.rbegin());
            }
        } else {
            const std::optional<ByteWindow> before = exactBytes(source, ByteRange{lower, at});
            if (!before) {
                return std::nullopt;
            }
            const std::span<const uint8_t> bytes = before->bytes;
            if (const auto last = std::find_if(bytes.rbegin(), bytes.rend(), isTerminator); last != bytes.rend()) {
                found = at - 1 - static_cast<uint64_t>(last - bytes.rbegin());
            }
        }
        if (found) {
            // No terminator back to offset 0 means the first line of the source. If the search
            // stopped earlier, the start is unknown and the line is given up.
            start = *found + 1;
        } else if (lower == 0) {
            start = 0;
        } else {
            return std::nullopt;
        }
    }

    // The line through `end`: from the scanned window when it holds that, else read.
    const auto lineWindow = [&](uint64_t end) -> std::optional<ByteWindow> {
        if (context.block && context.block->range.lowerBound <= start && context.block->range.upperBound >= end &&
            start < end) {
            return ByteWindow{ByteRange{start, end}, bytesBetween(*context.block, start, end),
                              context.block->generation};
        }
        ByteWindow read = source.bytes(ByteRange{start, end});
        // Bytes served from the block need no raise here, as `advance` has already counted the
        // block's end.
        raise(context.readEnd, std::max(read.range.upperBound, start));
        if (read.range.lowerBound != start || read.isEmpty()) {
            return std::nullopt;
        }
        return read;
    };
    const uint64_t end = std::min(start + maximumLineBytes, byteCount);
    // Most of the cost of a long read is avoided by trying a short one first.
    const uint64_t shortEnd = std::min(start + shortLineBytes, end);
    std::optional<ByteWindow> window = lineWindow(shortEnd);
    if (!window) {
        return std::nullopt;
    }
    std::optional<PhysicalLine> physical = ByteScanner::physicalLine(*window, start, byteCount);
    // A line whose terminator, and the byte after it, lie inside the short
    // window is read there as it would be in the longest one.
    const bool endsInsideShort = physical && physical->terminatorLength > 0 &&
                                 physical->lineRange.upperBound + 1 < window->range.upperBound;
    if (shortEnd < end && !endsInsideShort) {
        window = lineWindow(end);
        if (!window) {
            return std::nullopt;
        }
        physical = ByteScanner::physicalLine(*window, start, byteCount);
    }
    if (!physical) {
        return std::nullopt;
    }
    const bool terminatedInside =
        physical->terminatorLength > 0 && physical->nextLineStart() <= window->range.upperBound;
    // A line without a visible terminator is complete only if it ends where the source does;
    // otherwise it was cut off by the window and its facts would be wrong.
    if (!terminatedInside && physical->lineRange.upperBound != byteCount) {
        return std::nullopt;
    }
    return CandidateLine{ByteScanner::segmentFacts(*window, *physical, start, 0), *window};
}

// Answers `atOrBefore` itself when it directly follows a line feed, and nothing when no feed lies
// within `maximumLineStartSearchBytes`. Lone carriage returns are not taken as line ends here.
std::optional<uint64_t> lineStart(uint64_t atOrBefore, const MarkdownSource& source) {
    const uint64_t target = std::min(atOrBefore, source.byteCount());
    if (target == 0) {
        return 0;
    }
    const uint64_t lower = target - std::min(target, maximumLineStartSearchBytes);
    const std::optional<ByteWindow> window = exactBytes(source, ByteRange{lower, target});
    if (!window) {
        return std::nullopt;
    }
    const std::span<const uint8_t> bytes = window->bytes;
    if (const auto feed = std::find(bytes.rbegin(), bytes.rend(), lineFeed); feed != bytes.rend()) {
        // With the target at 50 and the feed at 40, the reverse distance is 9 and the line starts
        // at 41.
        return target - static_cast<uint64_t>(feed - bytes.rbegin());
    }
    if (lower == 0) {
        return 0;
    }
    return std::nullopt;
}

namespace {

// Tells whether a line after a blank one surely starts afresh at document level. It errs towards
// refusing, which costs no more than a restart point further back.
bool isSafeLine(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return false;
    }
    const uint8_t first = bytes[0];
    // An indented line may continue a list item from above the blank line.
    if (ByteScanner::isSpaceOrTab(first) || first == lineFeed || first == carriageReturn) {
        return false;
    }
    // A bullet may continue a list from above. Only one byte is looked at, so `**bold**` is
    // refused as well.
    if (first == '*' || first == '+' || first == '-' || first == ':') {
        return false;
    }
    std::size_t digits = 0;
    while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9') {
        ++digits;
    }
    // `12. x` is refused as a list item, while `2024 was` passes because a space follows its
    // digits.
    if (digits >= 1 && digits <= maximumListMarkerDigits && digits < bytes.size() &&
        (bytes[digits] == '.' || bytes[digits] == ')')) {
        return false;
    }
    return true;
}

} // namespace

// Looks for the latest offset in [notBefore + 3, before] that follows a blank line and starts a
// safe line. Whether a construct is open there is not examined, so the caller must choose
// `notBefore` accordingly. The whole stretch has to be readable at once; otherwise the answer is
// nothing, just as when no boundary exists.
std::optional<uint64_t> restartBoundary(const MarkdownSource& source, uint64_t before, uint64_t notBefore) {
    if (notBefore >= before || before - notBefore < 3) {
        return std::nullopt;
    }
    bool fromStorage = false;
    std::optional<ByteWindow> window = exactBytes(source, ByteRange{notBefore, before}, &fromStorage);
    if (!window) {
        return std::nullopt;
    }
    // The safe-line test reads the source again, which may overwrite a copied window.
    std::vector<uint8_t> copied;
    if (!fromStorage) {
        copied.assign(window->bytes.begin(), window->bytes.end());
        window->bytes = std::span<const uint8_t>(copied);
    }
    // Three bytes before the candidate may be examined, which sets the lower bound. In `a`, LF,
    // LF, `b` from 0, candidate 3 has feeds at 2 and 1 and is taken if `b` is safe.
    for (uint64_t candidate = before; candidate >= notBefore + 3; --candidate) {
        if (window->byte(candidate - 1) != lineFeed) {
            continue;
        }
        const uint8_t second = window->byte(candidate - 2);
        // The second form is a blank line ended by CR LF. A line holding only spaces does not
        // count as blank.
        const bool blank =
            second == lineFeed || (second == carriageReturn && window->byte(candidate - 3) == lineFeed);
        if (!blank) {
            continue;
        }
        const uint64_t probeEnd = candidate + safeLineProbeBytes;
        // Near the end of the stretch the probe reaches past `before`, so the answer can depend on
        // bytes after it.
        if (probeEnd <= before) {
            if (isSafeLine(bytesBetween(*window, candidate, probeEnd))) {
                return candidate;
            }
        } else if (isSafeRestartLine(source, candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// At the source's end there are no bytes to judge, and an empty line start is not safe.
bool isSafeRestartLine(const MarkdownSource& source, uint64_t at) {
    const ByteWindow window = source.bytes(ByteRange{at, at + safeLineProbeBytes});
    if (window.range.lowerBound != at) {
        return false;
    }
    return isSafeLine(window.bytes);
}

} // namespace velto::StructuralScanner

/*
 * Searches text for a regular expression by running the compiled program over one scalar at a
 * time, keeping a priority-ordered list of threads and reporting a match once no preferred thread
 * can change it. step() defines the behaviour. feedScalar() records what step() did as a
 * transition between numbered memo states, and replay() and feedKnownASCII() repeat recorded
 * transitions without running the program. Absolute start offsets stay out of the states and live
 * in slots, so one state serves the whole text. Each shortcut has to leave the same threads,
 * previous scalar, candidate and instruction count as step() would.
 */
#include "editor/find/EditorRegexStream.hpp"

#include <algorithm>

#include "editor/find/EditorRegexCompiler.hpp"
#include "editor/find/EditorRegexParser.hpp"
#include "editor/find/EditorScalarProperties.hpp"
#include "editor/find/EditorTextFolding.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velto {
namespace {

constexpr char32_t lineFeed = 0x0A;
constexpr char32_t carriageReturn = 0x0D;

} // namespace

std::expected<EditorRegexStream, EditorRegexCompileFailure> EditorRegexStream::make(std::span<const uint8_t> pattern,
                                                                                    EditorSearchOptions options) {
    auto root = EditorRegexParser::parse(pattern, options);
    if (!root) {
        return std::unexpected(root.error());
    }
    auto program = EditorRegexCompiler::program(*root);
    if (!program) {
        return std::unexpected(program.error());
    }
    return EditorRegexStream(std::move(*program), options);
}

namespace {

// The class of each ASCII scalar as a previous scalar.
constexpr std::array<uint8_t, 128> asciiPreviousClasses = [] {
    // The values are cast straight to PreviousClass, so they must agree with its enumerators.
    // Class 0 does not occur here, because this table describes a scalar that exists. For 'A' (65)
    // the word test reads bit 1 of asciiWordBits[1].
    std::array<uint8_t, 128> classes{};
    for (char32_t scalar = 0; scalar < 128; ++scalar) {
        classes[scalar] = scalar == lineFeed         ? 1
                          : scalar == carriageReturn ? 2
                          : ((EditorScalarProperties::asciiWordBits[scalar >> 6] >> (scalar & 63)) & 1) != 0
                              ? 3
                              : 4;
    }
    return classes;
}();

// The enumerator is used as a shift count and the result is cut to eight bits, so an assertion
// numbered 8 or higher would yield 0 and could not hold.
constexpr uint8_t bitOf(EditorRegexAssertion assertion) { return static_cast<uint8_t>(1u << static_cast<uint8_t>(assertion)); }


// How far the idle-step table carries a run of ASCII from `index` (entries
// from `marker` up are no step counts): where it stops, the steps spent and
// the class of the last scalar fed. Aligned so
// that its loops' placement does not depend on the code around it.
struct IdleRun {
    std::size_t end;
    uint64_t steps;
    uint8_t previousClass;
};

[[gnu::noinline, gnu::aligned(64)]] IdleRun runIdleSteps(std::span<const uint8_t> bytes, std::size_t index,
                                                         const uint32_t* idleTable, uint32_t marker,
                                                         uint8_t previousClass) {
    // Steps, class and index are committed one whole block at a time. A block that fails leaves
    // them untouched, and the byte loop below then goes over the same bytes to find the exact
    // stopping place.
    uint64_t steps = 0;
    // Eight bytes at a time while all are ASCII and all steps known
    // (no entry is a marker, so their union is below the markers).
    while (index + 8 <= bytes.size()) {
        uint64_t word;
        __builtin_memcpy(&word, bytes.data() + index, 8);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        const uint8_t* run = bytes.data() + index;
        // An OR is at least as large as each of its operands, so a single marker among the eight
        // entries is enough to fail the block without a branch per byte.
        uint32_t either = 0;
        uint64_t blockSteps = 0;
        uint8_t classBefore = previousClass;
        for (int k = 0; k < 8; ++k) {
            // The table has a row of 128 entries per previous class: class 4 followed by 'a' (97)
            // reads entry 4 * 128 + 97 = 609.
            const uint32_t known = idleTable[classBefore * 128u + run[k]];
            either |= known;
            blockSteps += known;
            classBefore = asciiPreviousClasses[run[k]];
        }
        if (either >= marker) {
            break;
        }
        steps += blockSteps;
        previousClass = classBefore;
        index += 8;
    }
    for (; index < bytes.size(); ++index) {
        const uint8_t byte = bytes[index];
        if (byte >= 0x80) {
            break;
        }
        const uint32_t known = idleTable[previousClass * 128u + byte];
        if (known >= marker) {
            break;
        }
        steps += known;
        previousClass = asciiPreviousClasses[byte];
    }
    return IdleRun{index, steps, previousClass};
}

// How many of the sixteen bytes at `data` are members of a byte set given
// as bit (byte >> 4) of `members[byte & 15]`; bytes from 0x80 never are.
#if defined(__x86_64__)
__attribute__((target("ssse3"))) std::size_t memberRun(const uint8_t* data, const uint8_t* members) {
    // Tests sixteen bytes at once by splitting each into nibbles: the low one picks a byte of the
    // set, the high one picks a bit in it. Byte 0x41 is a member when members[1] has bit 4 set.
    // The load needs sixteen readable bytes at `data`, with no alignment.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(members));
    // Entry n is 1 << n for high nibbles 0 to 7. The entries for 8 to 15 are zero, which makes
    // bytes from 0x80 up fail the test below.
    const __m128i bitOfHigh = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i low = _mm_shuffle_epi8(table, _mm_and_si128(bytes, _mm_set1_epi8(0x0F)));
    // The shift works on 16-bit lanes and drags bits of the neighbouring byte into the upper half,
    // so the mask is needed to leave just this byte's high nibble.
    const __m128i high = _mm_shuffle_epi8(bitOfHigh, _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F)));
    const __m128i outside = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
    // Bit 16 is a sentinel: when all sixteen bytes are members the mask would otherwise be zero,
    // for which __builtin_ctz is undefined. With it the count comes out as 16.
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(outside)) | 0x10000u;
    return static_cast<std::size_t>(__builtin_ctz(stops));
}
// memberRun is built with SSSE3 instructions whatever the build target is, so callers have to test
// this flag before calling it.
const bool memberRunsAvailable = __builtin_cpu_supports("ssse3");
#else
// Lets the caller compile on other processors. The flag below is false there, so the bytewise loop
// does the work.
std::size_t memberRun(const uint8_t*, const uint8_t*) { return 0; }
constexpr bool memberRunsAvailable = false;
#endif

} // namespace

// Flattens the program into ops_ and sizes the working arrays by the instruction count, which
// bounds the threads a step can hold. The option flags must be set before the body runs, because
// the ASCII bitmaps are computed through the folding they control.
EditorRegexStream::EditorRegexStream(EditorRegexProgram program, EditorSearchOptions options)
    : program_(std::move(program)),
      caseSensitive_(options.contains(EditorSearchOptions::caseSensitive)),
      wholeWord_(options.contains(EditorSearchOptions::wholeWord)),
      diacriticSensitive_(options.contains(EditorSearchOptions::diacriticSensitive)) {
    const std::size_t count = program_.instructions.size();
    ops_.resize(count);
    EditorRegexToken probe;
    for (std::size_t index = 0; index < count; ++index) {
        const EditorRegexInstruction& instruction = program_.instructions[index];
        Op& op = ops_[index];
        op.kind = instruction.kind;
        op.next = instruction.next;
        op.alternative = instruction.alternative;
        if (instruction.kind == EditorRegexInstruction::Kind::assertion) {
            op.assertionBit = bitOf(instruction.assertion);
            hasAssertions_ = true;
        }
        if (instruction.kind == EditorRegexInstruction::Kind::consume) {
            for (char32_t scalar = 0; scalar < 128; ++scalar) {
                fillToken(probe, scalar, ByteRange(0, 1));
                // Asking the general matcher once per ASCII scalar bakes case and diacritic
                // folding into the bitmap, so consumes() can answer for ASCII with one bit test.
                // The answer for 'k' (107) lands in bit 43 of ascii[1].
                if (atomMatches(instruction.atom, probe)) {
                    op.ascii[scalar >> 6] |= uint64_t{1} << (scalar & 63);
                }
            }
        }
    }
    // Zero means "not seen in any step", which holds because markStepStart() keeps the current
    // stamp from being zero.
    visited_.assign(count, 0);
    taken_.assign(count, 0);
    // Every expanded instruction pushes at most two successors.
    stack_.resize(2 * count + 1);
    // An instruction is visited at most once per step and is the target of at most one surviving
    // thread, so `count` entries are enough for these arrays.
    consumers_.resize(count);
    pending_.resize(count);
    newPending_.resize(count);
    consumerSources_.resize(count);
    newSources_.resize(count);
    idleSteps_.assign(previousClasses * 128, unknownIdleStep);
    idleMemoStates_.fill(-1);
    // Pending threads number at most `count`, so slots 0 to count - 1 can be in use. The
    // additional slot, numbered `count`, is where ASCII steps that start no attempt put their
    // unused write.
    memoSlotOrder_.resize(count + 1);
    for (std::size_t slot = 0; slot < memoSlotOrder_.size(); ++slot) {
        memoSlotOrder_[slot] = static_cast<int32_t>(slot);
    }
    slotStarts_.resize(count + 1);
    slotAfterWord_.resize(count + 1);
    slotScratch_.resize(count + 1);
    slotAfterWordScratch_.resize(count + 1);
    // With whole words, step() starts no attempt after a word character. No prefilter is built in
    // that mode, and feedKnownASCII() uses the idle table instead.
    if (!wholeWord_) {
        preparePrefilter();
    }
}

void EditorRegexStream::preparePrefilter() {
    // The filter is built from the same ASCII bitmaps that consumes() reads, so both agree on
    // which bytes an instruction accepts.
    std::vector<std::array<uint64_t, 2>> sets(ops_.size());
    for (std::size_t index = 0; index < ops_.size(); ++index) {
        sets[index] = ops_[index].ascii;
    }
    std::optional<EditorRegexPrefilter> filter = EditorRegexPrefilter::make(program_, sets);
    if (!filter) {
        return;
    }
    // The costs of what the prefilter skips, measured on a copy of this
    // stream by the very steps they stand for; any surprise (a step that
    // leaves threads where none should live, another cost) leaves the
    // prefilter out.
    const auto measure = [&](uint8_t first, uint8_t dead) {
        // The copy has no prefilter yet, as prefilter_ is assigned at the very end, so the costs
        // come from real steps. Feeding a space at offset 1 first gives the copy a previous scalar
        // and keeps it off offset 0, where documentStart would hold.
        EditorRegexStream probe = *this;
        probe.feed(probe.token(U' ', ByteRange(1, 2)), 1);
        const uint64_t before = probe.instructionSteps_;
        const bool fedFirst = !probe.feed(probe.token(first, ByteRange(2, 3)), 2);
        const uint64_t afterFirst = probe.instructionSteps_;
        const bool fedDead = !probe.feed(probe.token(dead, ByteRange(3, 4)), 3);
        // The first byte has to cost exactly one idle step, and the dead byte after it has to
        // leave the stream idle. The value returned is the cost of the dead byte alone.
        const bool sound = fedFirst && fedDead && probe.idle() && afterFirst - before == filter->idleSteps();
        return sound ? std::optional<uint64_t>(probe.instructionSteps_ - afterFirst) : std::nullopt;
    };
    const std::span<const uint8_t> firsts = filter->firstBytes();
    for (std::size_t first = 0; first < firsts.size(); ++first) {
        const std::optional<uint8_t> dead = filter->deadByteAfter(first);
        if (!dead) {
            return;
        }
        const std::optional<uint64_t> follow = measure(firsts[first], *dead);
        // A dead byte after a dead byte: the idle cost itself.
        const std::optional<uint64_t> idle = measure(*dead, *dead);
        if (!follow || !idle || *idle != filter->idleSteps()) {
            return;
        }
        filter->setFollowSteps(first, *follow);
    }
    // Reached when the measurements for each first byte agreed. The earlier returns leave
    // prefilter_ empty, and searching then works without it.
    prefilter_ = std::move(filter);
}

EditorRegexToken EditorRegexStream::token(char32_t scalar, ByteRange range) const {
    EditorRegexToken result;
    fillToken(result, scalar, range);
    return result;
}

void EditorRegexStream::fillToken(EditorRegexToken& into, char32_t scalar, ByteRange range) const {
    into.scalar = scalar;
    into.range = range;
    // appendFolded adds to the vector, so a reused token must be emptied first or it would carry
    // the previous scalar's bytes too.
    into.folded.clear();
    EditorTextFolding::appendFolded(scalar, caseSensitive_, diacriticSensitive_, into.folded);
}

uint64_t EditorRegexStream::stepBoundPerToken() const {
    // An instruction costs at most one step when expand() first visits it and one more when step()
    // goes through the consumers. A program of 10 instructions therefore spends at most 20 steps
    // on a token. The floor of 1 keeps the bound above zero for an empty program.
    return 2 * std::max<uint64_t>(program_.instructions.size(), 1);
}

bool EditorRegexStream::assertionHolds(EditorRegexAssertion assertion, const EditorRegexToken* token,
                                       uint64_t offset) const {
    // A null token stands for the end of the text, the same convention as in feed(). The previous
    // scalar is taken from the stream, so the answer is about the stream's present position.
    Current current;
    if (token != nullptr) {
        current = Current{true, token->scalar, token->range, &token->folded};
    }
    return (assertionMask(current, offset) & bitOf(assertion)) != 0;
}

// Works out the assertions together, so expand() can test one with a single AND. The result
// depends on the previous scalar's class, the current scalar and whether the offset is zero, and
// on nothing else. The memo relies on this: a new assertion that looked further would also need a
// place in the memo key.
uint8_t EditorRegexStream::assertionMask(const Current& current, uint64_t offset) const {
    const bool hasPrevious = previousClass_ != previousAbsent;
    const bool previousIsLF = previousClass_ == previousLineFeed;
    const bool previousIsCR = previousClass_ == previousCarriageReturn;
    const bool currentIsLF = current.present && current.scalar == lineFeed;
    const bool currentIsCR = current.present && current.scalar == carriageReturn;
    uint8_t mask = 0;
    // A CR LF pair counts as one line break, with neither lineStart nor lineEnd between its
    // halves. In "a\r\nb" lineEnd holds at offset 1, lineStart at offset 3, and neither at offset
    // 2.
    if (!hasPrevious || previousIsLF || (previousIsCR && !currentIsLF)) {
        mask |= bitOf(EditorRegexAssertion::lineStart);
    }
    if (!current.present || currentIsCR || (currentIsLF && !previousIsCR)) {
        mask |= bitOf(EditorRegexAssertion::lineEnd);
    }
    // This is the one place where the absolute offset matters, which is why feedScalar() and
    // feedKnownASCII() do not use recorded steps at offset 0.
    if (offset == 0) {
        mask |= bitOf(EditorRegexAssertion::documentStart);
    }
    if (!current.present) {
        mask |= bitOf(EditorRegexAssertion::documentEnd);
    }
    const bool previousIsWord = previousClass_ == previousWord;
    const bool currentIsWord = current.present && EditorScalarProperties::isWordScalar(current.scalar);
    // Exactly one of the two bits is set. An absent neighbour counts as a non-word scalar, so an
    // empty text has notWordBoundary at offset 0.
    mask |= previousIsWord != currentIsWord ? bitOf(EditorRegexAssertion::wordBoundary)
                                            : bitOf(EditorRegexAssertion::notWordBoundary);
    return mask;
}

// `folded` is a callable and not a value, so a non-ASCII scalar is folded when a literal asks for
// it and not for ranges or digit, space and word tests.
template <typename Folded>
bool EditorRegexStream::termMatches(const EditorRegexClassTerm& term, char32_t scalar, const Folded& folded) const {
    switch (term.kind) {
    case EditorRegexClassTerm::Kind::literal:
        return folded() == term.bytes;
    case EditorRegexClassTerm::Kind::scalarRange: {
        char32_t value = scalar;
        // Without case sensitivity only the scalar is lowered, and only for ASCII: 'K' (75) is
        // compared as 'k' (107). The bounds are compared as they stand, so letter bounds have to
        // be lowercase already.
        if (!caseSensitive_ && value >= U'A' && value <= U'Z') {
            value += 32;
        }
        return value >= term.lower && value <= term.upper;
    }
    case EditorRegexClassTerm::Kind::digit:
        return EditorScalarProperties::isDigitScalar(scalar);
    case EditorRegexClassTerm::Kind::space:
        return EditorScalarProperties::isWhiteSpaceScalar(scalar);
    case EditorRegexClassTerm::Kind::word:
        return EditorScalarProperties::isWordScalar(scalar);
    }
    return false;
}

template <typename Folded>
bool EditorRegexStream::matches(const EditorRegexAtom& atom, char32_t scalar, const Folded& folded) const {
    switch (atom.kind) {
    case EditorRegexAtom::Kind::literal:
        return folded() == atom.bytes;
    case EditorRegexAtom::Kind::digit:
        return EditorScalarProperties::isDigitScalar(scalar) != atom.negated;
    case EditorRegexAtom::Kind::space:
        return EditorScalarProperties::isWhiteSpaceScalar(scalar) != atom.negated;
    case EditorRegexAtom::Kind::word:
        return EditorScalarProperties::isWordScalar(scalar) != atom.negated;
    case EditorRegexAtom::Kind::characterClass: {
        // With no terms the class has no members, so its negated form matches every scalar.
        // Nothing here excludes line breaks from a negated class, in contrast to the `any` atom
        // below.
        const bool member = std::any_of(atom.terms.begin(), atom.terms.end(), [&](const EditorRegexClassTerm& term) {
            return termMatches(term, scalar, folded);
        });
        return member != atom.negated;
    }
    case EditorRegexAtom::Kind::any:
        return scalar != lineFeed && scalar != carriageReturn;
    }
    return false;
}

bool EditorRegexStream::classTermMatches(const EditorRegexClassTerm& term, const EditorRegexToken& token) const {
    return termMatches(term, token.scalar, [&]() -> const std::vector<uint8_t>& { return token.folded; });
}

bool EditorRegexStream::atomMatches(const EditorRegexAtom& atom, const EditorRegexToken& token) const {
    return matches(atom, token.scalar, [&]() -> const std::vector<uint8_t>& { return token.folded; });
}

const std::vector<uint8_t>& EditorRegexStream::foldedOf(Current& current) {
    // The folding is done once per scalar, however many consumers ask. The result lives in the
    // shared folded_ buffer, so a second Current folded in the meantime would overwrite it.
    // nonASCIIColumn() finishes with its own Current before step() folds the real one.
    if (current.folded == nullptr) {
        folded_.clear();
        EditorTextFolding::appendFolded(current.scalar, caseSensitive_, diacriticSensitive_, folded_);
        current.folded = &folded_;
    }
    return *current.folded;
}

bool EditorRegexStream::consumes(const Op& op, int pc, Current& current) {
    // ASCII is answered from the bitmap made in the constructor. Other scalars go through the
    // atom, which is why the instruction's index is passed along with the op.
    if (current.scalar < 0x80) {
        return ((op.ascii[current.scalar >> 6] >> (current.scalar & 63)) & 1) != 0;
    }
    return matches(program_.instructions[static_cast<std::size_t>(pc)].atom, current.scalar,
                   [&]() -> const std::vector<uint8_t>& { return foldedOf(current); });
}

void EditorRegexStream::markStepStart() {
    // Raising the stamp invalidates the marks in visited_ and taken_ without clearing them. When
    // the counter wraps to 0, marks from long ago could equal a new stamp, so both arrays are
    // cleared and counting restarts at 1.
    ++stamp_;
    if (stamp_ == 0) {
        std::fill(visited_.begin(), visited_.end(), 0);
        std::fill(taken_.begin(), taken_.end(), 0);
        stamp_ = 1;
    }
}

void EditorRegexStream::setPrevious(std::optional<char32_t> scalar) {
    // previous_ and previousClass_ describe the same scalar and have to change together:
    // assertions read the class, while a candidate stores the scalar so the stream can be put
    // back.
    previous_ = scalar;
    if (!scalar) {
        previousClass_ = previousAbsent;
    } else if (*scalar < 0x80) {
        previousClass_ = static_cast<PreviousClass>(asciiPreviousClasses[*scalar]);
    } else {
        previousClass_ = EditorScalarProperties::isNonASCIIWordScalar(*scalar) ? previousWord : previousOther;
    }
}

// Follows the instructions that take no input from `pc` and adds the consume and accept
// instructions it reaches to the consumers, in order of preference. The visited marks are shared
// by all calls within a step, so an instruction belongs to the first thread that reaches it and
// later, less preferred threads lose it.
void EditorRegexStream::expand(int pc, uint64_t start, bool startsAfterWord, int32_t source, uint8_t mask) {
    const uint32_t count = static_cast<uint32_t>(ops_.size());
    const Op* ops = ops_.data();
    uint32_t* visited = visited_.data();
    int32_t* stack = stack_.data();
    Thread* consumers = consumers_.data();
    int32_t* sources = consumerSources_.data();
    const uint32_t stamp = stamp_;
    std::size_t depth = 0;
    std::size_t consumerCount = consumerCount_;
    uint64_t steps = 0;
    stack[depth++] = pc;
    while (depth != 0) {
        const int32_t entry = stack[--depth];
        // The cast turns a negative index into a huge one, so one comparison drops both negative
        // and too large targets.
        if (static_cast<uint32_t>(entry) >= count || visited[entry] == stamp) {
            continue;
        }
        visited[entry] = stamp;
        ++steps;
        const Op& op = ops[entry];
        switch (op.kind) {
        case EditorRegexInstruction::Kind::consume:
        case EditorRegexInstruction::Kind::accept:
            // Kept in parallel with the consumers: the index of the pending thread this one came
            // from, or seedSource for a new attempt. feedScalar() needs it to record how slots
            // move.
            sources[consumerCount] = source;
            consumers[consumerCount++] = Thread{entry, start, startsAfterWord};
            break;
        case EditorRegexInstruction::Kind::assertion:
            // A failed assertion ends the path. Its instruction may stay marked as visited,
            // because the mask is the same for the whole step and a second visit would fail too.
            if ((mask & op.assertionBit) != 0) {
                stack[depth++] = op.next;
            }
            break;
        case EditorRegexInstruction::Kind::split:
            // The stack is last in, first out, so pushing the alternative first makes `next` the
            // preferred branch. Swapping the two pushes would change which match is chosen.
            stack[depth++] = op.alternative;
            stack[depth++] = op.next;
            break;
        case EditorRegexInstruction::Kind::jump:
            stack[depth++] = op.next;
            break;
        }
    }
    consumerCount_ = consumerCount;
    instructionSteps_ += steps;
}

EditorRegexMatchEvent EditorRegexStream::report(ByteRange range, uint64_t resumeOffset, bool terminal) {
    // Dropping the threads and the candidate makes the search start afresh. Callers have already
    // set the previous scalar to the one before `resumeOffset`, from where the text has to be fed
    // again.
    pendingCount_ = 0;
    candidate_.reset();
    return EditorRegexMatchEvent{range, resumeOffset, terminal};
}

std::optional<EditorRegexMatchEvent> EditorRegexStream::feed(const EditorRegexToken* token, uint64_t offset) {
    if (token == nullptr) {
        Current end;
        return step(end, offset);
    }
    Current current{true, token->scalar, token->range, &token->folded};
    return step(current, offset);
}

// Gives the result of step(), but looks for a recorded transition first and records the step if
// there was none. At offset 0, or when no state or column can be had, it simply runs the step.
std::optional<EditorRegexMatchEvent> EditorRegexStream::feedScalar(char32_t scalar, ByteRange range) {
    const uint64_t offset = range.lowerBound;
    Current current{true, scalar, range, nullptr};
    if (offset == 0 || (scalar < 0x80 && range.count() != 1)) {
        return step(current, offset);
    }
    // An ASCII scalar is its own column. Other scalars share columns numbered from 128, grouped by
    // how the program treats them.
    const int32_t column = scalar < 0x80 ? static_cast<int32_t>(scalar) : nonASCIIColumn(scalar);
    if (column < 0) {
        return step(current, offset);
    }
    const int32_t from = currentMemoState();
    if (from < 0) {
        return step(current, offset);
    }
    int32_t known = memoTransition(from, column);
    if (known == unknownTransition && column >= 128 && wideTransitions_.size() >= maximumNonASCIITransitions) {
        // No room to remember this one.
        known = unmemoizedTransition;
    }
    if (known >= 0) {
        replay(known, scalar, range);
        // replay() leaves the threads as slots only, so pending_ is filled in again before control
        // returns to the caller.
        materializePending();
        return std::nullopt;
    }
    // These are read before step() because it changes all of them. Afterwards they tell the cost
    // of the step and which idle table entry it belongs to.
    const bool wasIdle = idle();
    const uint8_t previousClass = previousClass_;
    const uint64_t before = instructionSteps_;
    const uint64_t flushes = memoFlushes_;
    // The slots of the state the step leaves, by pending thread.
    std::vector<uint16_t> fromSlots;
    if (known == unknownTransition) {
        // This has to be a copy: making the target state can grow or flush memoStates_, and the
        // list of the state left behind is still needed after that.
        fromSlots = memoStates_[static_cast<std::size_t>(from)].threadSlots;
    }
    std::optional<EditorRegexMatchEvent> event = step(current, offset);
    if (known != unknownTransition) {
        return event;
    }
    int32_t transition = unmemoizedTransition;
    // Steps that report an event are not recorded as transitions. Nor are whole-word steps that
    // met an accept, since their outcome depends on whether an attempt began after a word
    // character, and the memo key does not hold that.
    if (!event && !(wholeWord_ && stepMetAccept_)) {
        const int32_t target = currentMemoState();
        // Making the target may have flushed the memo, and then `from` names a state that is gone.
        // The flush counter detects this, and nothing is recorded under the old number.
        if (target >= 0 && memoFlushes_ == flushes) {
            const MemoState& made = memoStates_[static_cast<std::size_t>(target)];
            // Translates the index of a thread before the step into that thread's slot in the
            // state left. Negative values mean an attempt begun by this very step.
            const auto sourceSlot = [&](int32_t thread) {
                return thread >= 0 ? static_cast<int32_t>(fromSlots[static_cast<std::size_t>(thread)]) : seedSource;
            };
            MemoTransition memo{instructionSteps_ - before, target,
                                stepAcceptSource_ == noSource ? noSource : sourceSlot(stepAcceptSource_),
                                static_cast<uint32_t>(memoSources_.size()), true};
            // Each target slot's source: that of its first thread.
            uint32_t filled = 0;
            for (std::size_t index = 0; index < pendingCount_ && filled < made.slotCount; ++index) {
                // Slots are numbered by first appearance, so a single pass finds them in order:
                // thread slots 0, 0, 1 take their sources from threads 0 and 2. step() swapped the
                // new threads into pending_, and newSources_ still has the same order.
                if (made.threadSlots[index] == filled) {
                    const int32_t source = sourceSlot(newSources_[index]);
                    // True while each target slot takes its start from the slot of the same
                    // number. Replaying such a transition can leave the slot arrays alone, even if
                    // the old state had further slots that are now unused.
                    memo.keepsSlots = memo.keepsSlots && source == static_cast<int32_t>(filled);
                    memoSources_.push_back(source);
                    ++filled;
                }
            }
            memoEntries_ += made.slotCount;
            transition = static_cast<int32_t>(memoTransitions_.size());
            memoTransitions_.push_back(memo);
        }
    }
    if (memoFlushes_ == flushes) {
        // A step that could not be recorded is stored as unmemoizedTransition, so that later
        // visits go directly to step() without trying to record it again.
        setMemoTransition(from, column, transition);
    }
    if (wasIdle && scalar < 0x80) {
        // The entry holds a step count if the stream was idle before and after, and otherwise a
        // marker that stops runIdleSteps(). An idle stream is described fully by the previous
        // scalar's class, so class and byte are enough as the index.
        idleSteps_[previousClass * 128u + scalar] = transition >= 0 && idle()
                                                        ? static_cast<uint32_t>(instructionSteps_ - before)
                                                        : liveIdleStep;
    }
    return event;
}

// Scalars that get the same answers from every consume instruction and the same word test behave
// alike in a step, so they share one column. Returns -1 when the tables are full, and the caller
// then runs the step itself.
int32_t EditorRegexStream::nonASCIIColumn(char32_t scalar) {
    if (const auto found = scalarColumns_.find(scalar); found != scalarColumns_.end()) {
        return found->second;
    }
    if (scalarColumns_.size() >= maximumNonASCIIScalars) {
        return -1;
    }
    // The scalar's answers: whether it is a word character, then each consume's.
    Current current{true, scalar, ByteRange(), nullptr};
    const bool isWord = EditorScalarProperties::isNonASCIIWordScalar(scalar);
    std::string answers(1, isWord ? '\1' : '\0');
    for (std::size_t index = 0; index < ops_.size(); ++index) {
        if (ops_[index].kind == EditorRegexInstruction::Kind::consume) {
            answers.push_back(consumes(ops_[index], static_cast<int>(index), current) ? '\1' : '\0');
        }
    }
    // A scalar that finds no room for a new column is remembered with -1, so its answers are not
    // worked out again.
    int32_t column = -1;
    if (const auto found = columnIndex_.find(answers); found != columnIndex_.end()) {
        column = found->second;
    } else if (columnIsWord_.size() < maximumNonASCIIColumns) {
        column = static_cast<int32_t>(128 + columnIsWord_.size());
        columnIsWord_.push_back(isWord);
        columnIndex_.emplace(std::move(answers), column);
    }
    scalarColumns_.emplace(scalar, column);
    return column;
}

int32_t EditorRegexStream::memoTransition(int32_t state, int32_t column) const {
    if (column < 128) {
        return memoStates_[static_cast<std::size_t>(state)].transitions[static_cast<std::size_t>(column)];
    }
    // State and column are packed into one 64-bit key: state 2 with column 130 becomes
    // 0x200000082.
    const auto found = wideTransitions_.find((static_cast<uint64_t>(state) << 32) | static_cast<uint32_t>(column));
    return found != wideTransitions_.end() ? found->second : unknownTransition;
}

void EditorRegexStream::setMemoTransition(int32_t state, int32_t column, int32_t transition) {
    if (column < 128) {
        memoStates_[static_cast<std::size_t>(state)].transitions[static_cast<std::size_t>(column)] = transition;
        if (transition >= 0) {
            const MemoTransition& memo = memoTransitions_[static_cast<std::size_t>(transition)];
            const uint32_t slotTotal = memoStates_[static_cast<std::size_t>(memo.target)].slotCount;
            const int32_t* sources = memoSources_.data() + memo.sourcesStart;
            // Holds when the slots keep their numbers except the last, which belongs to an attempt
            // begun by this step. Sources 0, 1, seedSource qualify, while 1, seedSource does not,
            // because slot 1 would have to move to slot 0.
            const bool seedsLast = !memo.keepsSlots && slotTotal > 0 && sources[slotTotal - 1] == seedSource &&
                                   std::equal(sources, sources + slotTotal - 1, memoSlotOrder_.begin());
            // A step gets the compact form when replaying it takes no more than one slot write.
            // One that sets a candidate or moves slots is left to replay(), as is one whose cost
            // or slot number would not fit its bit field.
            if (memo.acceptSource == noSource && (memo.keepsSlots || seedsLast) && memo.steps <= stepMask &&
                ops_.size() <= lastSlotMask) {
                const MemoState& target = memoStates_[static_cast<std::size_t>(memo.target)];
                const bool idleTarget = target.pcs.empty() && !target.holdsCandidate;
                // Steps that add no attempt write theirs to a slot no state uses.
            const uint32_t lastSlot = seedsLast ? slotTotal - 1 : static_cast<uint32_t>(ops_.size());
                const AsciiStep made{memo.target, static_cast<uint32_t>(memo.steps) | (lastSlot << lastSlotShift) |
                                                      (seedsLast ? seedsLastSlot : 0) | (idleTarget ? entersIdle : 0)};
                asciiSteps_[static_cast<std::size_t>(state) * 128 + static_cast<std::size_t>(column)] = made;
                StayRun& stay = stayRuns_[static_cast<std::size_t>(state)];
                // The first byte that stays in the state fixes the packed value for the set. Bytes
                // of another cost are left out, since feedKnownASCII() multiplies the length of a
                // run by one cost.
                if (made.target == state && !idleTarget && (!stay.any || stay.packed == made.packed)) {
                    stay.any = true;
                    stay.packed = made.packed;
                    // This is the layout memberRun() reads: '5' (0x35) sets bit 3 of members[5].
                    stay.members[static_cast<std::size_t>(column) & 15] |= static_cast<uint8_t>(1u << (column >> 4));
                }
            }
        }
        return;
    }
    wideTransitions_[(static_cast<uint64_t>(state) << 32) | static_cast<uint32_t>(column)] = transition;
}

// Returns the number of the state the stream is in, finding or making it if needed, or -1 if it
// has too many threads to store. When it has to build the key it also writes the threads' starts
// into the slot arrays, on which replay() depends. Making a state may flush the memo, so numbers
// held from before the call can become invalid.
int32_t EditorRegexStream::currentMemoState() {
    if (memoState_ >= 0) {
        return memoState_;
    }
    const bool isIdle = idle();
    // An idle stream has no slots to fill, so its state can be found by class alone without
    // building a key.
    if (isIdle && idleMemoStates_[previousClass_] >= 0) {
        memoState_ = idleMemoStates_[previousClass_];
        return memoState_;
    }
    // Slots by first appearance of each attempt's start.
    uint32_t slotCount = 0;
    memoKey_.clear();
    for (std::size_t index = 0; index < pendingCount_; ++index) {
        const Thread& thread = pending_[index];
        uint32_t slot = 0;
        // Threads of the same attempt share a slot. Starts 5, 5, 9 become slots 0, 0, 1, and so do
        // starts 105, 105, 209, which is how one state serves different places in the text.
        while (slot < slotCount && slotStarts_[slot] != thread.start) {
            ++slot;
        }
        if (slot == slotCount) {
            slotStarts_[slot] = thread.start;
            slotAfterWord_[slot] = thread.startsAfterWord ? 1 : 0;
            ++slotCount;
        }
        const int32_t key[2] = {thread.pc, static_cast<int32_t>(slot)};
        memoKey_.append(reinterpret_cast<const char*>(key), sizeof key);
    }
    // A candidate has to be part of the key because it stops step() from starting new attempts,
    // which changes both the threads and the cost.
    memoKey_.push_back(candidate_ ? '\1' : '\0');
    // The class belongs to the key because assertions and the word test on a new attempt depend on
    // it.
    memoKey_.push_back(static_cast<char>(previousClass_));
    if (const auto found = memoIndex_.find(memoKey_); found != memoIndex_.end()) {
        memoState_ = found->second;
    } else {
        // So many threads would not fit even into an empty memo, so flushing would gain nothing.
        if (pendingCount_ > maximumMemoEntries) {
            return -1;
        }
        if (memoStates_.size() >= maximumMemoStates || memoEntries_ + pendingCount_ > maximumMemoEntries) {
            // Has to come before memoEntries_ and the new state number are set, since the flush
            // resets both. memoKey_ and the slot arrays survive it and remain valid for the state
            // made below.
            flushMemo();
        }
        memoEntries_ += pendingCount_;
        MemoState state;
        state.pcs.reserve(pendingCount_);
        state.threadSlots.reserve(pendingCount_);
        for (std::size_t index = 0; index < pendingCount_; ++index) {
            state.pcs.push_back(pending_[index].pc);
            int32_t key[2];
            // Reads back the slot computed above: the key holds a pair of instruction and slot for
            // each thread, in thread order.
            __builtin_memcpy(key, memoKey_.data() + index * sizeof key, sizeof key);
            state.threadSlots.push_back(static_cast<uint16_t>(key[1]));
        }
        state.slotCount = slotCount;
        state.holdsCandidate = candidate_.has_value();
        state.previousClass = previousClass_;
        state.transitions.fill(unknownTransition);
        memoState_ = static_cast<int32_t>(memoStates_.size());
        memoStates_.push_back(std::move(state));
        // Both tables are indexed by state number and must grow together with memoStates_.
        // feedKnownASCII() takes an entry with a negative target as a step it cannot do.
        asciiSteps_.resize(memoStates_.size() * 128);
        stayRuns_.resize(memoStates_.size());
        memoIndex_.emplace(memoKey_, memoState_);
    }
    if (isIdle) {
        idleMemoStates_[previousClass_] = memoState_;
    }
    return memoState_;
}

void EditorRegexStream::flushMemo() {
    // These containers refer to each other by state and transition numbers, so they have to be
    // emptied together. The idle costs and scalar columns hold no such numbers and stay. The
    // counter tells feedScalar() that a number it holds has expired.
    ++memoFlushes_;
    memoStates_.clear();
    memoIndex_.clear();
    memoTransitions_.clear();
    asciiSteps_.clear();
    stayRuns_.clear();
    memoSources_.clear();
    wideTransitions_.clear();
    memoEntries_ = 0;
    idleMemoStates_.fill(-1);
    memoState_ = -1;
}

void EditorRegexStream::materializePending() {
    // After replayed steps pending_ is out of date, and the threads exist only as a state plus
    // slots. Code that reads pending_ has to call this first, before memoState_ changes.
    if (!pendingStale_) {
        return;
    }
    pendingStale_ = false;
    const MemoState& state = memoStates_[static_cast<std::size_t>(memoState_)];
    for (std::size_t index = 0; index < pendingCount_; ++index) {
        const uint16_t slot = state.threadSlots[index];
        pending_[index] = Thread{state.pcs[index], slotStarts_[slot], slotAfterWord_[slot] != 0};
    }
}

// Repeats the effect of a recorded step without running the program. The order matters: the
// candidate and the slot sources need the starts and the previous scalar as they were before the
// step, so these are updated last.
void EditorRegexStream::replay(int32_t transition, char32_t scalar, ByteRange range) {
    const uint64_t offset = range.lowerBound;
    const MemoTransition& memo = memoTransitions_[static_cast<std::size_t>(transition)];
    const MemoState& target = memoStates_[static_cast<std::size_t>(memo.target)];
    if (memo.acceptSource != noSource) {
        const uint64_t start =
            memo.acceptSource >= 0 ? slotStarts_[static_cast<std::size_t>(memo.acceptSource)] : offset;
        Candidate candidate{ByteRange(start, offset), previous_, std::nullopt, 0};
        // An empty match also remembers the scalar it stands before, so that reporting it can move
        // past that scalar, as step() arranges.
        if (start == offset) {
            candidate.scalarAtStart = scalar;
            candidate.scalarAtStartEnd = range.upperBound;
        }
        candidate_ = candidate;
    }
    if (!memo.keepsSlots) {
        const int32_t* sources = memoSources_.data() + memo.sourcesStart;
        const uint8_t seedAfterWord = previousClass_ == previousWord ? 1 : 0;
        for (uint32_t slot = 0; slot < target.slotCount; ++slot) {
            const int32_t source = sources[slot];
            // New values go to a scratch array because a source slot may already have been
            // overwritten. With starts 12 and 30 and sources 1 and seedSource, a step at offset 40
            // gives 30 and 40.
            slotScratch_[slot] = source >= 0 ? slotStarts_[static_cast<std::size_t>(source)] : offset;
            slotAfterWordScratch_[slot] =
                source >= 0 ? slotAfterWord_[static_cast<std::size_t>(source)] : seedAfterWord;
        }
        slotStarts_.swap(slotScratch_);
        slotAfterWord_.swap(slotAfterWordScratch_);
    }
    pendingCount_ = target.pcs.size();
    // Marks pending_ as out of date rather than rebuilding it, so a run of replayed bytes pays for
    // that once at its end.
    pendingStale_ = true;
    instructionSteps_ += memo.steps;
    previous_ = scalar;
    previousClass_ = static_cast<PreviousClass>(target.previousClass);
    memoState_ = memo.target;
}

// Takes as many of the first `count` bytes as recorded steps cover and returns how many that was.
// It reports no match and records no new transition: it stops before a non-ASCII byte or a step
// not known, which the caller has to feed another way. `offset` is the text position of bytes[0],
// and `bytes` may reach beyond `count`.
std::size_t EditorRegexStream::feedKnownASCII(std::span<const uint8_t> bytes, std::size_t count, uint64_t offset) {
    if (offset == 0) {
        return 0;
    }
    const uint32_t* idleTable = idleSteps_.data();
    const uint8_t* data = bytes.data();
    // The class of the scalar before a position of `bytes`.
    const uint8_t entryClass = previousClass_;
    const auto classBeforeAt = [&](std::size_t at) {
        // Valid where the byte before is ASCII, as the table has 128 entries. Position 0 needs the
        // class the stream had on entry.
        return at == 0 ? entryClass : asciiPreviousClasses[data[at - 1]];
    };
    std::size_t index = 0;
    while (index < count) {
        if (pendingCount_ == 0 && !candidate_ && prefilter_) {
            // Bytes on which no attempt lives past its second scalar.
            const EditorRegexPrefilter::Skip skipped = prefilter_->skip(bytes, index, count);
            if (skipped.to != index) {
                instructionSteps_ += skipped.steps;
                index = skipped.to;
                previous_ = bytes[index - 1];
                previousClass_ = static_cast<PreviousClass>(asciiPreviousClasses[bytes[index - 1]]);
                // This may be -1 if no idle state exists yet for the class. currentMemoState()
                // below then makes it.
                memoState_ = idleMemoStates_[previousClass_];
                if (index == count) {
                    break;
                }
            }
        }
        if (pendingCount_ == 0 && !candidate_ && !prefilter_) {
            // Idle steps that stay idle need no memo state at all.
            const IdleRun run = runIdleSteps(bytes.first(count), index, idleTable, liveIdleStep, previousClass_);
            if (run.end != index) {
                index = run.end;
                instructionSteps_ += run.steps;
                previous_ = bytes[index - 1];
                previousClass_ = static_cast<PreviousClass>(run.previousClass);
                memoState_ = idleMemoStates_[run.previousClass];
                if (index == count) {
                    break;
                }
            }
        }
        int32_t state = currentMemoState();
        if (state < 0 || bytes[index] >= 0x80) {
            break;
        }
        // Steps that keep the slots (the last maybe a new attempt): one load
        // each, with the rarer bookkeeping out of the way.
        const AsciiStep* steps = asciiSteps_.data();
        const std::size_t begin = index;
        const std::size_t size = count;
        uint64_t spent = 0;
        // The position after the last step that left the stream idle.
        std::size_t idleAt = pendingCount_ == 0 && !candidate_ ? begin : size + 1;
        uint32_t* const idleEntries = idleSteps_.data();
        const bool skips = prefilter_.has_value();
        uint64_t* const starts = slotStarts_.data();
        uint8_t* const afterWords = slotAfterWord_.data();
        uint8_t classBefore = classBeforeAt(index);
        while (index < size) {
            const uint8_t byte = data[index];
            if (byte >= 0x80) {
                break;
            }
            const AsciiStep next = steps[static_cast<std::size_t>(state) * 128 + byte];
            // The byte has no compact step. If that happens at the first byte, the code after the
            // loop tries the full transition; otherwise the progress is saved first and the outer
            // loop comes back here.
            if (next.target < 0) {
                break;
            }
            if (next.target == state && (next.packed & entersIdle) == 0) {
                // A run of bytes that keep the stream in this state, each
                // step alike but for its cost: no chain of loads, and only
                // the run's last step leaves its attempt in the slot.
                const AsciiStep* row = steps + static_cast<std::size_t>(state) * 128;
                std::size_t end = index + 1;
                const StayRun& stay = stayRuns_[static_cast<std::size_t>(state)];
                // The member set describes bytes with this one packed value, so it may be used
                // only if the current step has the same.
                if (memberRunsAvailable && stay.packed == next.packed) {
                    // Steps alike in every way, sixteen bytes at a time
                    // (reading on into the text that follows).
                    while (end < size && end + 16 <= bytes.size()) {
                        // The load may read past `count` but not past `bytes`. The result is cut
                        // to size - end, so bytes beyond the limit are not counted as taken.
                        const std::size_t run = std::min(memberRun(data + end, stay.members.data()), size - end);
                        spent += run * (next.packed & stepMask);
                        end += run;
                        if (run < 16) {
                            break;
                        }
                    }
                }
                while (end < size && data[end] < 0x80) {
                    const AsciiStep also = row[data[end]];
                    // The bytewise loop is less strict than the member set: the exclusive or
                    // ignores the step bits, so bytes of differing cost may continue the run as
                    // long as slot and flags agree.
                    if (also.target != state || ((also.packed ^ next.packed) & ~stepMask) != 0) {
                        break;
                    }
                    spent += also.packed & stepMask;
                    ++end;
                }
                spent += next.packed & stepMask;
                const uint32_t last = (next.packed >> lastSlotShift) & lastSlotMask;
                // Each step of the run would overwrite this slot, so writing the last start is
                // enough. With offset 100 and end 9 the last step is at byte 8, and the start is
                // 108.
                starts[last] = offset + end - 1;
                afterWords[last] = classBeforeAt(end - 1) == previousWord ? 1 : 0;
                classBefore = asciiPreviousClasses[data[end - 1]];
                index = end;
                continue;
            }
            state = next.target;
            spent += next.packed & stepMask;
            // The new attempt's slot, or a slot no state uses.
            const uint32_t last = (next.packed >> lastSlotShift) & lastSlotMask;
            // Written without testing whether an attempt began. If none did, the slot number is
            // ops_.size(), the spare entry, and the write has no effect on a live attempt.
            starts[last] = offset + index;
            afterWords[last] = classBefore == previousWord ? 1 : 0;
            classBefore = asciiPreviousClasses[byte];
            if ((next.packed & entersIdle) == 0) {
                ++index;
                continue;
            }
            // The step began and ended idle, so its cost also belongs in the idle table, which
            // makes later runs of such bytes available to runIdleSteps(). The class is looked up
            // again because classBefore has already moved on.
            if (idleAt == index) {
                idleEntries[static_cast<std::size_t>(classBeforeAt(index)) * 128 + byte] = next.packed & stepMask;
            }
            idleAt = ++index;
            if (skips) {
                // Bytes on which no attempt lives past its second scalar.
                const EditorRegexPrefilter::Skip skipped = prefilter_->skip(bytes, index, count);
                if (skipped.to != index) {
                    spent += skipped.steps;
                    idleAt = index = skipped.to;
                    classBefore = classBeforeAt(index);
                    // After a skip the stream is idle, and its state follows from the last byte's
                    // class. It is -1 if that state was not made, which the code after the loop
                    // handles.
                    state = idleMemoStates_[classBefore];
                    if (state < 0) {
                        break;
                    }
                }
                continue;
            }
            // Idle runs go faster through the idle table, when one follows.
            if (index + 1 < size && data[index] < 0x80 && data[index + 1] < 0x80 &&
                idleTable[static_cast<std::size_t>(classBeforeAt(index)) * 128 + data[index]] < liveIdleStep &&
                idleTable[static_cast<std::size_t>(asciiPreviousClasses[data[index]]) * 128 + data[index + 1]] <
                    liveIdleStep) {
                break;
            }
        }
        if (index != begin) {
            // The loop worked on local copies, and here the result is stored in the stream.
            // pending_ is marked stale because only the slots were kept up to date.
            instructionSteps_ += spent;
            previous_ = bytes[index - 1];
            memoState_ = state;
            if (state < 0) {
                // Idle, in a class whose idle state is not made yet.
                previousClass_ = static_cast<PreviousClass>(classBeforeAt(index));
                pendingCount_ = 0;
                continue;
            }
            const MemoState& reached = memoStates_[static_cast<std::size_t>(state)];
            previousClass_ = static_cast<PreviousClass>(reached.previousClass);
            pendingCount_ = reached.pcs.size();
            pendingStale_ = true;
            continue;
        }
        const uint8_t byte = bytes[index];
        // The first byte had no compact step but may have a full transition, for instance one that
        // sets a candidate or moves slots. A negative value means it is unknown or cannot be
        // recorded, and the caller has to run it.
        const int32_t transition = memoStates_[static_cast<std::size_t>(state)].transitions[byte];
        if (transition < 0) {
            break;
        }
        replay(transition, byte, ByteRange(offset + index, offset + index + 1));
        ++index;
    }
    materializePending();
    return index;
}

std::optional<EditorRegexMatchEvent> EditorRegexStream::step(Current& current, uint64_t offset) {
    // Has to come before memoState_ is reset below, because the threads are rebuilt from that
    // state.
    materializePending();
    markStepStart();
    memoState_ = -1;
    consumerCount_ = 0;
    stepMetAccept_ = false;
    stepAcceptSource_ = noSource;
    const uint8_t mask = hasAssertions_ ? assertionMask(current, offset) : 0;
    // The pending threads are in order of preference, and expanding them in that order keeps it. A
    // new attempt is expanded after them, so older attempts win wherever both reach the same
    // instruction.
    for (std::size_t index = 0; index < pendingCount_; ++index) {
        const Thread& thread = pending_[index];
        expand(thread.pc, thread.start, thread.startsAfterWord, static_cast<int32_t>(index), mask);
    }
    // While a candidate exists no later attempt may start: the leftmost match
    // wins. With whole words, an attempt after a word character could never
    // be accepted; seeding it would only let it shadow a viable attempt.
    const bool startsAfterWord = previousClass_ == previousWord;
    if (!candidate_ && !(wholeWord_ && startsAfterWord)) {
        expand(program_.start, offset, startsAfterWord, seedSource, mask);
    }

    const uint32_t count = static_cast<uint32_t>(ops_.size());
    const Op* ops = ops_.data();
    uint32_t* taken = taken_.data();
    Thread* newPending = newPending_.data();
    const uint32_t stamp = stamp_;
    std::size_t newCount = 0;
    uint64_t steps = 0;
    for (std::size_t index = 0; index < consumerCount_; ++index) {
        const Thread consumer = consumers_[index];
        ++steps;
        const Op& op = ops[consumer.pc];
        if (op.kind == EditorRegexInstruction::Kind::consume) {
            const int32_t next = op.next;
            // Of several threads moving to the same instruction the first, and so the preferred
            // one, survives. At the end of the text nothing is consumed, and just the accepts
            // matter.
            if (current.present && static_cast<uint32_t>(next) < count && taken[next] != stamp &&
                consumes(op, consumer.pc, current)) {
                taken[next] = stamp;
                newSources_[newCount] = consumerSources_[index];
                newPending[newCount++] = Thread{next, consumer.start, consumer.startsAfterWord};
            }
            continue;
        }
        // accept
        stepMetAccept_ = true;
        // A match with a word character on either side is refused, but the loop goes on, since a
        // less preferred thread may still give an acceptable one.
        if (wholeWord_ &&
            (consumer.startsAfterWord || (current.present && EditorScalarProperties::isWordScalar(current.scalar)))) {
            continue;
        }
        instructionSteps_ += steps;
        steps = 0;
        const ByteRange range(consumer.start, offset);
        // No preferred thread survived this scalar, so the match is final. Otherwise it is kept as
        // a candidate below. When a+ prefers to repeat, "aab" gives candidate 0..1 at the second
        // 'a', then 0..2 is reported at 'b', where repeating fails.
        if (newCount == 0) {
            if (!current.present) {
                if (range.isEmpty()) {
                    // An empty match at the end of the text would be found again by another call,
                    // so the flag makes finish() return nothing from then on.
                    terminalZeroMatch_ = true;
                    return report(range, offset, true);
                }
                return report(range, offset, false);
            }
            if (range.isEmpty()) {
                // An empty match has to move past the current scalar, or the same one would be
                // found again. A non-empty match leaves the scalar unread and resumes at `offset`,
                // so the previous scalar stays as it is.
                setPrevious(current.scalar);
                return report(range, current.range.upperBound, false);
            }
            return report(range, offset, false);
        }
        // previous_ is still the scalar before `offset`. It is saved because later scalars may be
        // fed before the candidate is reported, and the stream must then return to this point.
        Candidate candidate{range, previous_, std::nullopt, 0};
        if (range.isEmpty() && current.present) {
            candidate.scalarAtStart = current.scalar;
            candidate.scalarAtStartEnd = current.range.upperBound;
        }
        candidate_ = candidate;
        stepAcceptSource_ = consumerSources_[index];
        // Threads after the accept are less preferred than the match just found, so they are
        // dropped. For the same reason a later accept comes from a preferred thread and may
        // replace the candidate.
        break;
    }
    instructionSteps_ += steps;

    const auto reportCandidate = [&] {
        // A copy is needed because report() clears candidate_.
        const Candidate found = *candidate_;
        if (found.range.isEmpty() && found.scalarAtStart) {
            setPrevious(found.scalarAtStart);
            return report(found.range, found.scalarAtStartEnd, false);
        }
        // Scalars read after the candidate's end count as unread, so the previous scalar goes back
        // to the one saved there and the text resumes from the end of the match.
        setPrevious(found.previousAtEnd);
        return report(found.range, found.range.upperBound, false);
    };
    if (!current.present) {
        pendingCount_ = 0;
        if (candidate_) {
            return reportCandidate();
        }
        return std::nullopt;
    }
    // The threads that could have replaced the candidate have died, so it is the match.
    if (newCount == 0 && candidate_) {
        return reportCandidate();
    }
    // newSources_ is not swapped but still lines up with the threads now in pending_, which
    // feedScalar() uses right after this call.
    pending_.swap(newPending_);
    pendingCount_ = newCount;
    setPrevious(current.scalar);
    return std::nullopt;
}

std::optional<EditorRegexMatchEvent> EditorRegexStream::finish(uint64_t end) {
    // Ends the search after the empty match at the end of the text. Otherwise a null token lets
    // pending threads accept at `end` and brings out a candidate still held.
    if (terminalZeroMatch_) {
        return std::nullopt;
    }
    return feed(nullptr, end);
}

} // namespace velto

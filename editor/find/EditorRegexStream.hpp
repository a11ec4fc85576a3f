#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "editor/find/EditorRegexCompileFailure.hpp"
#include "editor/find/EditorRegexProgram.hpp"
#include "editor/find/EditorSearchOptions.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// One document scalar as the stream sees it.
struct EditorRegexToken {
    char32_t scalar = 0;
    // The scalar folded under the stream's options.
    std::vector<uint8_t> folded;
    // The scalar's bytes in the source.
    ByteRange range;

    friend bool operator==(const EditorRegexToken&, const EditorRegexToken&) = default;
};

// A reported match and where the caller goes on feeding.
struct EditorRegexMatchEvent {
    ByteRange range;
    // The caller continues feeding from here (decoding afresh).
    uint64_t resumeOffset = 0;
    // No further match can follow.
    bool terminal = false;

    friend constexpr bool operator==(const EditorRegexMatchEvent&, const EditorRegexMatchEvent&) = default;
};

// Runs a compiled pattern over a document fed one scalar at a time, as a
// priority-ordered set of threads with no backtracking (leftmost-first, the
// match a backtracking matcher would report). The stream keeps everything it
// needs between calls, so the caller may stop after any token and go on in a
// later slice.
//
// Caller's duties:
//  1. Feed the document's scalars in order, each made by `token` and fed by
//     `feed` at its range's lower bound, with ranges that follow one another.
//  2. At the end of the source call `finish` with the source's byte count.
//  3. On an event, record its range and continue feeding (decoding afresh)
//     from `resumeOffset`; when that is the end, call `finish` again. After
//     a terminal event no further match follows.
//
// One `feed` expands every instruction at most once and examines every
// consumer once, so it adds at most `stepBoundPerToken()` to
// `instructionSteps()`; the caller turns that counter into its work limits.
class EditorRegexStream {
public:
    struct Thread {
        int pc = 0;
        // Byte offset where this attempt started.
        uint64_t start = 0;
        // The scalar before `start` is a word character.
        bool startsAfterWord = false;

        friend constexpr bool operator==(const Thread&, const Thread&) = default;
    };

    // The best match so far, which a thread of higher priority may still replace.
    struct Candidate {
        ByteRange range;
        // The scalar before range.upperBound when the match ended.
        std::optional<char32_t> previousAtEnd;
        // For an empty match: the scalar that starts at its position and that
        // scalar's end, where the caller resumes.
        std::optional<char32_t> scalarAtStart;
        uint64_t scalarAtStartEnd = 0;

        friend constexpr bool operator==(const Candidate&, const Candidate&) = default;
    };

    // Parses and compiles the pattern; the failure of the first fault otherwise.
    static std::expected<EditorRegexStream, EditorRegexCompileFailure> make(std::span<const uint8_t> pattern,
                                                                           EditorSearchOptions options);
    // A stream over an already compiled program.
    EditorRegexStream(EditorRegexProgram program, EditorSearchOptions options);

    // A token of a document scalar, folded under the stream's options.
    EditorRegexToken token(char32_t scalar, ByteRange range) const;
    // The same, reusing `into`'s storage.
    void fillToken(EditorRegexToken& into, char32_t scalar, ByteRange range) const;

    // One step: the token at `offset`, or nothing at the end of the input.
    std::optional<EditorRegexMatchEvent> feed(const EditorRegexToken* token, uint64_t offset);
    std::optional<EditorRegexMatchEvent> feed(const EditorRegexToken& token, uint64_t offset) {
        return feed(&token, offset);
    }
    // The end of the input at `end`; nothing once an empty match at the end was reported.
    std::optional<EditorRegexMatchEvent> finish(uint64_t end);

    // 2 * max(instruction count, 1): the most one `feed` adds to `instructionSteps`.
    uint64_t stepBoundPerToken() const;
    // Total instructions executed, never reset.
    uint64_t instructionSteps() const { return instructionSteps_; }

    const EditorRegexProgram& program() const { return program_; }
    bool caseSensitive() const { return caseSensitive_; }
    bool wholeWord() const { return wholeWord_; }
    bool diacriticSensitive() const { return diacriticSensitive_; }
    const std::vector<Thread>& pending() const { return pending_; }
    std::optional<char32_t> previous() const { return previous_; }
    const std::optional<Candidate>& candidate() const { return candidate_; }
    bool terminalZeroMatch() const { return terminalZeroMatch_; }

    // Whether an assertion holds between `previous()` and `token` (absent at the end) at `offset`.
    bool assertionHolds(EditorRegexAssertion assertion, const EditorRegexToken* token, uint64_t offset) const;
    // Whether an atom matches a token.
    bool atomMatches(const EditorRegexAtom& atom, const EditorRegexToken& token) const;
    // Whether one class term matches a token.
    bool classTermMatches(const EditorRegexClassTerm& term, const EditorRegexToken& token) const;

private:
    void expand(Thread thread, const EditorRegexToken* token, uint64_t offset);
    void markStepStart();
    EditorRegexMatchEvent report(ByteRange range, uint64_t resumeOffset, bool terminal);

    EditorRegexProgram program_;
    bool caseSensitive_ = false;
    bool wholeWord_ = false;
    bool diacriticSensitive_ = false;
    std::vector<Thread> pending_;
    // The scalar just before the current position; absent at the start.
    std::optional<char32_t> previous_;
    std::optional<Candidate> candidate_;
    bool terminalZeroMatch_ = false;
    uint64_t instructionSteps_ = 0;

    // Scratch of one step, kept to avoid allocation: stamps of the visited
    // and next sets (an index is in a set when its stamp equals `stamp_`),
    // the expansion stack, the consumer list and the new pending threads.
    uint32_t stamp_ = 0;
    std::vector<uint32_t> visited_;
    std::vector<uint32_t> taken_;
    std::vector<Thread> stack_;
    std::vector<Thread> consumers_;
    std::vector<Thread> newPending_;
};

} // namespace velto

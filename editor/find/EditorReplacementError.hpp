/*
 * Carries the reason a replacement was refused as a small value: a code plus two byte counts.
 * Callers build it through the static factories, which zero the counts for the codes without them;
 * equality compares the three fields, so those zeros make two refusals of one kind equal.
 * description() turns the value into text.
 */
#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a replacement planner refused. `actual` and `maximum` are set for
// `insertedByteLimit` only.
struct EditorReplacementError {
    enum class Code : uint8_t {
        insertedByteLimit = 0,
        noMatches = 1,
        staleResults = 2,
        incompleteResults = 3,
        invalidMatchOrder = 4,
        invalidUTF8 = 5,
    };

    // A default-constructed error therefore reads as noMatches; there is no code for success.
    Code code = Code::noMatches;
    uint64_t actual = 0;
    uint64_t maximum = 0;

    static constexpr EditorReplacementError insertedByteLimit(uint64_t actual, uint64_t maximum) {
        return {Code::insertedByteLimit, actual, maximum};
    }
    static constexpr EditorReplacementError noMatches() { return {Code::noMatches, 0, 0}; }
    static constexpr EditorReplacementError staleResults() { return {Code::staleResults, 0, 0}; }
    static constexpr EditorReplacementError incompleteResults() { return {Code::incompleteResults, 0, 0}; }
    static constexpr EditorReplacementError invalidMatchOrder() { return {Code::invalidMatchOrder, 0, 0}; }
    static constexpr EditorReplacementError invalidUTF8() { return {Code::invalidUTF8, 0, 0}; }

    // The sentence the find bar shows.
    std::string description() const;

    friend constexpr bool operator==(const EditorReplacementError&, const EditorReplacementError&) = default;
};

} // namespace velto

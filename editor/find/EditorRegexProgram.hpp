#pragma once

#include <cstdint>
#include <vector>

#include "editor/find/EditorRegexNode.hpp"

namespace velto {

// One instruction of a compiled pattern. Every index names an instruction of
// the same program; -1 is a hole that compilation has not yet filled.
struct EditorRegexInstruction {
    enum class Kind : uint8_t {
        consume = 0,   // match one scalar against `atom`, continue at `next`
        assertion = 1, // continue at `next` only if `assertion` holds
        split = 2,     // continue at `next` (preferred) and at `alternative`
        jump = 3,      // continue at `next`
        accept = 4,    // a match ends here
    };

    Kind kind = Kind::accept;
    EditorRegexAtom atom;
    EditorRegexAssertion assertion = EditorRegexAssertion::lineStart;
    int next = -1;
    int alternative = -1;

    static EditorRegexInstruction consume(EditorRegexAtom atom, int next) {
        return {Kind::consume, std::move(atom), EditorRegexAssertion::lineStart, next, -1};
    }
    static EditorRegexInstruction makeAssertion(EditorRegexAssertion assertion, int next) {
        return {Kind::assertion, {}, assertion, next, -1};
    }
    static EditorRegexInstruction split(int first, int second) { return {Kind::split, {}, {}, first, second}; }
    static EditorRegexInstruction jump(int target) { return {Kind::jump, {}, {}, target, -1}; }
    static EditorRegexInstruction accept() { return {}; }

    friend bool operator==(const EditorRegexInstruction&, const EditorRegexInstruction&) = default;
};

// A compiled pattern: a flat instruction array run as parallel threads, and
// the index of the first instruction to run. A finished program has no holes.
struct EditorRegexProgram {
    // The largest program, the final accept included. It bounds both a
    // program's memory and the work of one matcher step.
    static constexpr int maximumInstructions = 8192;

    std::vector<EditorRegexInstruction> instructions;
    int start = 0;

    friend bool operator==(const EditorRegexProgram&, const EditorRegexProgram&) = default;
};

} // namespace velto

#pragma once

#include <expected>
#include <vector>

#include "editor/find/EditorRegexCompileFailure.hpp"
#include "editor/find/EditorRegexNode.hpp"
#include "editor/find/EditorRegexProgram.hpp"

namespace velto {

// An open exit of a fragment: the instruction whose successor is still a hole.
struct EditorRegexPatch {
    enum class Kind : uint8_t { consume = 0, assertion = 1, splitFirst = 2, splitSecond = 3, jump = 4 };

    Kind kind = Kind::jump;
    int instruction = 0;

    friend constexpr bool operator==(EditorRegexPatch, EditorRegexPatch) = default;
};

// A compiled piece: its entry and its open exits in order.
struct EditorRegexFragment {
    int start = 0;
    std::vector<EditorRegexPatch> outs;

    friend bool operator==(const EditorRegexFragment&, const EditorRegexFragment&) = default;
};

// Thompson-style compilation of a parsed pattern into a program. Counted
// repetition compiles one copy per count; compilation fails at the first
// instruction past EditorRegexProgram::maximumInstructions, so an explosive
// pattern costs at most that many emissions. Recursion follows the tree,
// whose depth the parser bounds.
namespace EditorRegexCompiler {

using Instructions = std::vector<EditorRegexInstruction>;

// Appends one instruction and answers its index.
std::expected<int, EditorRegexCompileFailure> emitInstruction(EditorRegexInstruction instruction, Instructions& instructions);
// Fills every named hole with `target`.
std::expected<void, EditorRegexCompileFailure> patch(const std::vector<EditorRegexPatch>& patches, int target,
                                                     Instructions& instructions);
// Compiles one node.
std::expected<EditorRegexFragment, EditorRegexCompileFailure> compile(const EditorRegexNode& node,
                                                                      Instructions& instructions);
// Compiles a whole tree, ending in one accept.
std::expected<EditorRegexProgram, EditorRegexCompileFailure> program(const EditorRegexNode& root);

} // namespace EditorRegexCompiler
} // namespace velto

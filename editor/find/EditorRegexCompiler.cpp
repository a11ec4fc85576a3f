#include "editor/find/EditorRegexCompiler.hpp"

#include <string>

namespace velto::EditorRegexCompiler {
namespace {

using Kind = EditorRegexInstruction::Kind;
using Fragment = EditorRegexFragment;
using Patch = EditorRegexPatch;
using Failure = EditorRegexCompileFailure;

std::expected<Fragment, Failure> compileEmpty(Instructions& instructions) {
    auto index = emitInstruction(EditorRegexInstruction::jump(-1), instructions);
    if (!index) {
        return std::unexpected(index.error());
    }
    return Fragment{*index, {Patch{Patch::Kind::jump, *index}}};
}

std::expected<Fragment, Failure> compileConcatenation(const std::vector<EditorRegexNode>& items,
                                                      Instructions& instructions) {
    if (items.empty()) {
        return compileEmpty(instructions);
    }
    std::optional<Fragment> result;
    for (const EditorRegexNode& item : items) {
        auto fragment = compile(item, instructions);
        if (!fragment) {
            return fragment;
        }
        if (!result) {
            result = std::move(*fragment);
            continue;
        }
        if (auto patched = patch(result->outs, fragment->start, instructions); !patched) {
            return std::unexpected(patched.error());
        }
        result->outs = std::move(fragment->outs);
    }
    return std::move(*result);
}

std::expected<Fragment, Failure> compileAlternation(const std::vector<EditorRegexNode>& branches,
                                                    Instructions& instructions) {
    if (branches.empty()) {
        return compileEmpty(instructions);
    }
    auto result = compile(branches.front(), instructions);
    if (!result) {
        return result;
    }
    for (std::size_t index = 1; index < branches.size(); ++index) {
        auto branch = compile(branches[index], instructions);
        if (!branch) {
            return branch;
        }
        auto split = emitInstruction(EditorRegexInstruction::split(result->start, branch->start), instructions);
        if (!split) {
            return std::unexpected(split.error());
        }
        result->start = *split;
        result->outs.insert(result->outs.end(), branch->outs.begin(), branch->outs.end());
    }
    return result;
}

// One optional or looping copy of a repeated node behind its split: the
// split's exit (which leaves the repetition) and, for an optional copy, the
// body's open exits.
struct GuardedCopy {
    int start = 0;
    Patch exit;
    std::vector<Patch> bodyOuts;
};

std::expected<GuardedCopy, Failure> compileGuardedCopy(const EditorRegexNode& repeated, bool greedy, bool loops,
                                                       Instructions& instructions) {
    auto body = compile(repeated, instructions);
    if (!body) {
        return std::unexpected(body.error());
    }
    auto split = emitInstruction(greedy ? EditorRegexInstruction::split(body->start, -1)
                             : EditorRegexInstruction::split(-1, body->start),
                      instructions);
    if (!split) {
        return std::unexpected(split.error());
    }
    GuardedCopy copy{*split, Patch{greedy ? Patch::Kind::splitSecond : Patch::Kind::splitFirst, *split}, {}};
    if (loops) {
        if (auto patched = patch(body->outs, *split, instructions); !patched) {
            return std::unexpected(patched.error());
        }
    } else {
        copy.bodyOuts = std::move(body->outs);
    }
    return copy;
}

// Repetition unrolls its counts: `minimum` plain copies, then either one
// looping copy (unbounded) or `maximum - minimum` optional copies.
//
// Greedy optional copies are chained: each split's exit and each body lead to
// the next copy's split. Lazy ones are nested: each split's exit leaves the
// whole repetition and only a body leads to the next copy, so that leaving
// after k iterations ranks before every way of taking k + 1, as a
// backtracking matcher tries them. (Chained lazy copies would rank one
// iteration of any branch before two iterations of an earlier branch:
// `(?:a|a..b){0,2}?b` on "aabbb" would report 0..<5 instead of 0..<3.)
//
// Empty iterations: an unrolled copy (a minimum count or an optional copy)
// may match the empty string and counts as an iteration; the next copy may
// still run at the same position. The looping copy comes back to its own
// split, which the matcher has already expanded at that position, so an
// iteration that consumed nothing ends there and the next choice (another
// branch of the body, or leaving the loop) is taken.
std::expected<Fragment, Failure> compileRepetition(const EditorRegexNode& node, Instructions& instructions) {
    const EditorRegexNode& repeated = node.children.front();
    std::vector<Fragment> pieces;
    for (int count = 0; count < node.minimum; ++count) {
        auto copy = compile(repeated, instructions);
        if (!copy) {
            return copy;
        }
        pieces.push_back(std::move(*copy));
    }
    // Exits of lazy optional copies, which leave the repetition directly.
    std::vector<Patch> leaving;
    if (!node.maximum) {
        auto loop = compileGuardedCopy(repeated, node.greedy, true, instructions);
        if (!loop) {
            return std::unexpected(loop.error());
        }
        pieces.push_back(Fragment{loop->start, {loop->exit}});
    } else {
        for (int count = node.minimum; count < *node.maximum; ++count) {
            auto optional = compileGuardedCopy(repeated, node.greedy, false, instructions);
            if (!optional) {
                return std::unexpected(optional.error());
            }
            Fragment piece{optional->start, std::move(optional->bodyOuts)};
            if (node.greedy) {
                piece.outs.insert(piece.outs.begin(), optional->exit);
            } else {
                leaving.push_back(optional->exit);
            }
            pieces.push_back(std::move(piece));
        }
    }
    if (pieces.empty()) {
        return compileEmpty(instructions);
    }
    for (std::size_t index = 0; index + 1 < pieces.size(); ++index) {
        if (auto patched = patch(pieces[index].outs, pieces[index + 1].start, instructions); !patched) {
            return std::unexpected(patched.error());
        }
    }
    Fragment result{pieces.front().start, std::move(pieces.back().outs)};
    result.outs.insert(result.outs.end(), leaving.begin(), leaving.end());
    return result;
}

} // namespace

std::expected<int, EditorRegexCompileFailure> emitInstruction(EditorRegexInstruction instruction, Instructions& instructions) {
    if (instructions.size() >= static_cast<std::size_t>(EditorRegexProgram::maximumInstructions)) {
        return std::unexpected(Failure{
            0, "Compiled pattern exceeds " + std::to_string(EditorRegexProgram::maximumInstructions) + " states"});
    }
    instructions.push_back(std::move(instruction));
    return static_cast<int>(instructions.size() - 1);
}

std::expected<void, EditorRegexCompileFailure> patch(const std::vector<EditorRegexPatch>& patches, int target,
                                                     Instructions& instructions) {
    for (const Patch& hole : patches) {
        const bool inside = hole.instruction >= 0 && static_cast<std::size_t>(hole.instruction) < instructions.size();
        EditorRegexInstruction* instruction = inside ? &instructions[static_cast<std::size_t>(hole.instruction)] : nullptr;
        bool fits = false;
        if (instruction != nullptr) {
            switch (hole.kind) {
            case Patch::Kind::consume:
                fits = instruction->kind == Kind::consume;
                break;
            case Patch::Kind::assertion:
                fits = instruction->kind == Kind::assertion;
                break;
            case Patch::Kind::splitFirst:
            case Patch::Kind::splitSecond:
                fits = instruction->kind == Kind::split;
                break;
            case Patch::Kind::jump:
                fits = instruction->kind == Kind::jump;
                break;
            }
        }
        if (!fits) {
            return std::unexpected(Failure{0, "Internal pattern compilation failure"});
        }
        if (hole.kind == Patch::Kind::splitSecond) {
            instruction->alternative = target;
        } else {
            instruction->next = target;
        }
    }
    return {};
}

std::expected<EditorRegexFragment, EditorRegexCompileFailure> compile(const EditorRegexNode& node,
                                                                      Instructions& instructions) {
    using NodeKind = EditorRegexNode::Kind;
    switch (node.kind) {
    case NodeKind::atom: {
        auto index = emitInstruction(EditorRegexInstruction::consume(node.atomValue, -1), instructions);
        if (!index) {
            return std::unexpected(index.error());
        }
        return Fragment{*index, {Patch{Patch::Kind::consume, *index}}};
    }
    case NodeKind::assertion: {
        auto index = emitInstruction(EditorRegexInstruction::makeAssertion(node.assertionValue, -1), instructions);
        if (!index) {
            return std::unexpected(index.error());
        }
        return Fragment{*index, {Patch{Patch::Kind::assertion, *index}}};
    }
    case NodeKind::concatenation:
        return compileConcatenation(node.children, instructions);
    case NodeKind::alternation:
        return compileAlternation(node.children, instructions);
    case NodeKind::repetition:
        if (node.children.empty()) {
            return compileEmpty(instructions);
        }
        return compileRepetition(node, instructions);
    case NodeKind::empty:
        break;
    }
    return compileEmpty(instructions);
}

std::expected<EditorRegexProgram, EditorRegexCompileFailure> program(const EditorRegexNode& root) {
    Instructions instructions;
    auto fragment = compile(root, instructions);
    if (!fragment) {
        return std::unexpected(fragment.error());
    }
    auto accept = emitInstruction(EditorRegexInstruction::accept(), instructions);
    if (!accept) {
        return std::unexpected(accept.error());
    }
    if (auto patched = patch(fragment->outs, *accept, instructions); !patched) {
        return std::unexpected(patched.error());
    }
    return EditorRegexProgram{std::move(instructions), fragment->start};
}

} // namespace velto::EditorRegexCompiler

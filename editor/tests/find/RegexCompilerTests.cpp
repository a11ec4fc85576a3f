/*
 * Checks the instruction lists that parsed patterns compile to. Small patterns are compared
 * instruction by instruction together with their start index, large ones probe the size limit, and
 * one test hands the patch step an instruction of the wrong kind. Patterns pass through the parser
 * first, with both sensitivities on so that letters keep their typed bytes.
 */
#include "editor/find/EditorRegexCompiler.hpp"
#include "editor/find/EditorRegexParser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/tests/find/FindTestSupport.hpp"

namespace velto {
namespace {

using FindTestSupport::bytes;
using Instruction = EditorRegexInstruction;
using Options = EditorSearchOptions;

const Options sensitive{Options::caseSensitive, Options::diacriticSensitive};

// A pattern that does not parse is recorded as a test failure at once and also returned as an
// error, so a caller expecting a compile error cannot mistake it for one unnoticed.
std::expected<EditorRegexProgram, EditorRegexCompileFailure> compile(const std::string& pattern) {
    auto tree = EditorRegexParser::parse(bytes(pattern), sensitive);
    if (!tree) {
        ADD_FAILURE() << "does not parse: " << pattern;
        return std::unexpected(tree.error());
    }
    return EditorRegexCompiler::program(*tree);
}

// The second argument is the absolute index of the instruction to run after the letter. In "ab",
// 'a' at 0 goes to 1 and 'b' at 1 goes to 2, the accept.
Instruction consume(const char* letter, int next) {
    return Instruction::consume(EditorRegexAtom::literal(bytes(letter)), next);
}

TEST(EditorRegexCompiler, LaysOutPrograms) {
    struct Case {
        const char* label;
        std::string pattern;
        // The first target of a split is the preferred one, so greedy and lazy loops differ just
        // in target order: "a*" has split(0, 2) and "a*?" has split(2, 0).
        std::vector<Instruction> instructions;
        // Not always 0, because a loop's body is laid out before its split. "a*" starts at the
        // split at 1, which either enters the letter at 0 or leaves for the accept at 2.
        int start;
    } const cases[] = {
        {"empty pattern", "", {Instruction::jump(1), Instruction::accept()}, 0},
        {"star", "a*", {consume("a", 1), Instruction::split(0, 2), Instruction::accept()}, 1},
        {"lazy star", "a*?", {consume("a", 1), Instruction::split(2, 0), Instruction::accept()}, 1},
        {"counted range", "a{2,3}",
         {consume("a", 1), consume("a", 3), consume("a", 4), Instruction::split(2, 4), Instruction::accept()}, 0},
        {"lazy counted range nests its optional copies", "a{1,3}?",
         {consume("a", 2), consume("a", 4), Instruction::split(5, 1), consume("a", 5), Instruction::split(5, 3),
          Instruction::accept()},
         0},
        {"greedy counted range chains its optional copies", "a{1,3}",
         {consume("a", 2), consume("a", 4), Instruction::split(1, 4), consume("a", 5), Instruction::split(3, 5),
          Instruction::accept()},
         0},
        {"concatenation", "ab", {consume("a", 1), consume("b", 2), Instruction::accept()}, 0},
        {"three branches lean left", "a|b|c",
         {consume("a", 5), consume("b", 5), Instruction::split(0, 1), consume("c", 5), Instruction::split(2, 3),
          Instruction::accept()},
         4},
        {"zero count", "a{0}", {Instruction::jump(1), Instruction::accept()}, 0},
        {"zero range", "a{0,0}", {Instruction::jump(1), Instruction::accept()}, 0},
        {"empty branch prefers the letter", "(a|)",
         {consume("a", 3), Instruction::jump(3), Instruction::split(0, 1), Instruction::accept()}, 2},
        {"plus", "a+", {consume("a", 2), consume("a", 2), Instruction::split(1, 3), Instruction::accept()}, 0},
        {"lazy optional", "a??", {consume("a", 2), Instruction::split(2, 0), Instruction::accept()}, 1},
        {"empty loop body", "()*", {Instruction::jump(1), Instruction::split(0, 2), Instruction::accept()}, 1},
        {"assertion loop", "^*",
         {Instruction::makeAssertion(EditorRegexAssertion::lineStart, 1), Instruction::split(0, 2),
          Instruction::accept()},
         1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto program = compile(row.pattern);
        ASSERT_TRUE(program) << program.error().message;
        EXPECT_EQ(program->instructions, row.instructions);
        EXPECT_EQ(program->start, row.start);
    }
}

TEST(EditorRegexCompiler, StopsAtTheInstructionLimit) {
    const auto largest = compile("a{4096}");
    ASSERT_TRUE(largest);
    // One consume for each of the 4096 copies, plus the accept.
    EXPECT_EQ(largest->instructions.size(), 4097u);

    const EditorRegexCompileFailure tooLarge{0, "Compiled pattern exceeds 8192 states"};
    // The first two need 8192 consumes plus an accept, one over the limit. The third would need
    // 4096 cubed, about 68.7 billion, which also overflows 32 bits. In the last, each copy takes 2
    // consumes and 4094 optional pairs of consume and split, 8190 in all, so three copies reach
    // 24570.
    for (const char* pattern : {"a{4096}b{4096}", "(a{4096}){2}", "((a{4096}){4096}){4096}", "(a{2,4096}){3}"}) {
        SCOPED_TRACE(pattern);
        const auto program = compile(pattern);
        ASSERT_FALSE(program);
        EXPECT_EQ(program.error(), tooLarge);
    }
    // Loops that consume nothing compile.
    for (const char* pattern : {"^*", "()*", "(a*)*", "(|a)+?"}) {
        SCOPED_TRACE(pattern);
        EXPECT_TRUE(compile(pattern));
    }
}

TEST(EditorRegexCompiler, RefusesAPatchOfTheWrongKind) {
    EditorRegexCompiler::Instructions instructions{Instruction::accept()};
    const auto patched =
        EditorRegexCompiler::patch({EditorRegexPatch{EditorRegexPatch::Kind::consume, 0}}, 0, instructions);
    ASSERT_FALSE(patched);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(patched.error(), (EditorRegexCompileFailure{0, "Internal pattern compilation failure"}));
}

} // namespace
} // namespace velto

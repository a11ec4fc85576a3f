/*
 * Pins the word lists and comment rules that LanguageTables builds for a language name, then shows
 * their effect on real plans. The first tests construct tables directly and compare sizes,
 * switches and single words. The last one runs short texts through the planner with expectLexes,
 * which looks up the expected pieces in order and compares the rendered tokens.
 */
#include "markdown/highlight/LanguageTables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HighlightTestSupport.hpp"

namespace velto {
namespace {

using namespace HighlightTest;
using K = SyntaxHighlightTokenKind;

// Word counts of each language's sets; SQL words count in both cases.
TEST(LanguageTables, EachLanguageHasItsWordCounts) {
    // The numbers in each row follow this field order. A changed count means that a word was added
    // to or dropped from a list, so the row has to be updated together with it.
    struct Row {
        const char* language;
        std::size_t keywords, constants, builtins, types, typeDeclarations, functionDeclarations,
            variableDeclarations;
    };
    // The rows also show how lists are shared or replaced: c and cpp have equal counts,
    // objective-c has nine keywords more, html has nothing but the 14 default constants, and bash
    // puts 2 constants in place of those 14.
    const Row rows[] = {
        {"swift", 68, 14, 7, 29, 8, 1, 2},
        {"c", 51, 14, 0, 29, 5, 0, 0},
        {"cpp", 51, 14, 0, 29, 5, 0, 0},
        {"objective-c", 60, 14, 0, 29, 5, 0, 0},
        {"javascript", 51, 14, 11, 19, 3, 1, 3},
        {"python", 35, 14, 26, 13, 1, 1, 0},
        {"ruby", 33, 14, 11, 8, 2, 1, 0},
        {"rust", 37, 14, 10, 25, 6, 1, 1},
        {"bash", 17, 2, 37, 0, 0, 0, 0},
        {"sql", 130, 6, 0, 36, 6, 0, 0},
        {"html", 0, 14, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        const LanguageTables tables(row.language);
        EXPECT_EQ(tables.keywords.size(), row.keywords);
        EXPECT_EQ(tables.constants.size(), row.constants);
        EXPECT_EQ(tables.builtins.size(), row.builtins);
        EXPECT_EQ(tables.types.size(), row.types);
        EXPECT_EQ(tables.typeDeclarations.size(), row.typeDeclarations);
        EXPECT_EQ(tables.functionDeclarations.size(), row.functionDeclarations);
        EXPECT_EQ(tables.variableDeclarations.size(), row.variableDeclarations);
        // The shared tables must equal freshly built ones, so a caller may use either.
        EXPECT_EQ(LanguageTables::shared(row.language), tables);
    }
    EXPECT_EQ(LanguageTables::defaultConstants().size(), 14u);
}

TEST(LanguageTables, CommentsAndSwitchesPerLanguage) {
    struct Row {
        const char* language;
        std::vector<std::u16string> lineComments;
        std::size_t blockComments;
        bool hash, backtick, lifetimes, shell, tripleQuotes;
    };
    // The five switches follow the order of the struct. Some belong to one language among these
    // rows: backtick strings to javascript, lifetimes to rust, shell to bash and triple quotes to
    // python. The yaml row gets "//" and one block comment form, not "#".
    const Row rows[] = {
        {"swift", {u"//"}, 1, true, false, false, false, false},
        {"objective-c", {u"//"}, 1, true, false, false, false, false},
        {"javascript", {u"//"}, 1, false, true, false, false, false},
        {"python", {u"#"}, 0, false, false, false, false, true},
        {"ruby", {u"#"}, 0, false, false, false, false, false},
        {"rust", {u"//"}, 1, true, false, true, false, false},
        {"bash", {u"#"}, 0, false, false, false, true, false},
        {"sql", {u"--"}, 1, false, false, false, false, false},
        {"yaml", {u"//"}, 1, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        const LanguageTables tables(row.language);
        EXPECT_EQ(tables.lineComments, row.lineComments);
        EXPECT_EQ(tables.blockComments.size(), row.blockComments);
        EXPECT_EQ(tables.hasHashDirectives, row.hash);
        EXPECT_EQ(tables.hasBacktickStrings, row.backtick);
        EXPECT_EQ(tables.hasLifetimes, row.lifetimes);
        EXPECT_EQ(tables.isShell, row.shell);
        EXPECT_EQ(tables.hasTripleQuotes, row.tripleQuotes);
    }
}

// The whole word must match, including signs such as the question mark in "defined?". SQL stores
// each word in lower and upper case, so "null" and "NULL" are found but the mixed "Null" is not.
// Prefixes, longer words and the empty string are no match.
TEST(LanguageTables, WordsMatchWholeAndCaseSensitive) {
    const LanguageTables ruby("ruby");
    EXPECT_TRUE(ruby.keywords.contains(std::string_view("defined?")));
    EXPECT_FALSE(ruby.keywords.contains(std::string_view("defined")));
    const LanguageTables sql("sql");
    EXPECT_TRUE(sql.constants.contains(std::string_view("NULL")));
    EXPECT_TRUE(sql.constants.contains(std::string_view("null")));
    EXPECT_FALSE(sql.constants.contains(std::string_view("Null")));
    EXPECT_TRUE(sql.keywords.contains(std::string_view("TRANSACTION")));
    const LanguageTables swift("swift");
    EXPECT_FALSE(swift.keywords.contains(std::string_view("fun")));
    EXPECT_FALSE(swift.keywords.contains(std::string_view("funcs")));
    EXPECT_FALSE(swift.keywords.contains(std::string_view("")));
}

// How the word lists show in plans.
const LexCase tableCases[] = {
    {"objective-c at-keyword", "objective-c", u"@interface", {{K::keyword, u"@interface"}}},
    {"cpp at-word", "cpp", u"@interface", {{K::preprocessor, u"@interface"}}},
    {"python default constants", "python", u"None True False",
     {{K::constant, u"None"}, {K::constant, u"True"}, {K::constant, u"False"}}},
    {"bash replaces the constants", "bash", u"true false yes no None",
     {{K::builtin, u"true"}, {K::builtin, u"false"}, {K::constant, u"yes"}, {K::constant, u"no"},
      {K::type, u"None"}}},
    {"sql constants by case", "sql", u"NULL null Null",
     {{K::constant, u"NULL"}, {K::constant, u"null"}, {K::type, u"Null"}}},
    {"javascript words", "javascript", u"undefined NaN Infinity Promise console",
     {{K::constant, u"undefined"}, {K::constant, u"NaN"}, {K::constant, u"Infinity"}, {K::type, u"Promise"},
      {K::builtin, u"console"}}},
    {"swift self words", "swift", u"self Self", {{K::keyword, u"self"}, {K::keyword, u"Self"}}},
    {"rust Self and String", "rust", u"Self String", {{K::keyword, u"Self"}, {K::type, u"String"}}},
    {"constants before keywords", "swift", u"nil YES", {{K::constant, u"nil"}, {K::constant, u"YES"}}},
};

// Some words get a colour without being listed. Bash has no types at all, yet "None" comes out as
// a type there, and so does the mixed-case "Null" in SQL. In the same way "@interface" is a
// keyword in objective-c, which lists it, but a preprocessor word in cpp. A change to a word list
// can therefore turn a word into another kind instead of leaving it plain.
TEST(LanguageTables, WordListsColourWords) {
    for (const LexCase& row : tableCases) {
        SCOPED_TRACE(row.label);
        expectLexes(row);
    }
}

} // namespace
} // namespace velto

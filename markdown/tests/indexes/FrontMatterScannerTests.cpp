/*
 * Checks how the front matter at the top of a document is read into fields, and what is dropped
 * when a line is malformed or a limit is passed. Each case scans a short text and compares the
 * fields in order, together with separate counts of ignored fields and unparsed lines. Later tests
 * cover the block's range, texts that have no block, and lookup by key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/indexes/FrontMatterScanner.hpp"
#include "markdown/tests/indexes/IndexTestSupport.hpp"

namespace velto {
namespace {

using testing::indexEngine;
using testing::sourceOf;

using Items = std::vector<std::string>;

FrontMatterField simple(std::string key, std::string value) { return {std::move(key), std::move(value), std::nullopt}; }
// A list field has an empty value and a present item list, so "tags:" without items still differs
// from a simple field, whose list is nullopt.
FrontMatterField list(std::string key, Items items) { return {std::move(key), "", std::move(items)}; }

std::optional<FrontMatterMetadata> metadataOf(const std::string& text) {
    return FrontMatterScanner().metadata(*sourceOf(text), indexEngine());
}

TEST(FrontMatterScanner, Fields) {
    std::string manyKeys = "---\n";
    std::vector<FrontMatterField> first64;
    // 66 keys against a limit of 64: k64 and k65 are the two ignored fields. The repeated k0 at
    // the end neither replaces the first value nor adds to that count.
    for (int index = 0; index < 66; ++index) {
        manyKeys += "k" + std::to_string(index) + ": v\n";
        if (index < 64) {
            first64.push_back(simple("k" + std::to_string(index), "v"));
        }
    }
    manyKeys += "k0: again\n---\n";
    std::string longList = "---\ntags:\n";
    Items first32;
    // Items past the 32nd count as unparsed lines and not as ignored fields, so i32 and i33 give 0
    // and 2.
    for (int index = 0; index < 34; ++index) {
        longList += "- i" + std::to_string(index) + "\n";
        if (index < 32) {
            first32.push_back("i" + std::to_string(index));
        }
    }
    longList += "---\n";
    // The limit of 1024 bytes is inclusive. One byte more drops the field and counts its line as
    // unparsed.
    const std::string longestValue(1024, 'v');
    const std::string tooLongValue(1025, 'v');

    // A key without a value opens a list that takes the items after it. A line that can't be
    // parsed leaves it open, but another key closes it, even one whose value is too long: in that
    // case the k line and the "- b" after it are the two unparsed lines. Items with no open list
    // are unparsed too. Quotes come off only as a matching pair, and a trailing comma in "[x, y,
    // ]" adds an empty third item.
    const struct {
        std::string label;
        std::string text;
        std::vector<FrontMatterField> fields;
        int64_t ignored;
        int64_t unparsed;
    } cases[] = {
        {"only delimiters", "---\n---\n", {}, 0, 0},
        {"simple fields", "---\ntitle: Hello\nauthor:Ann\n---\nbody", {simple("title", "Hello"), simple("author", "Ann")}, 0, 0},
        {"quote pairs removed",
         "---\na: \"Hi\"\nb: 'Hi'\nc: \"Hi\nd: Hi'\ne: \"Hi'\n---\n",
         {simple("a", "Hi"), simple("b", "Hi"), simple("c", "\"Hi"), simple("d", "Hi'"), simple("e", "\"Hi'")},
         0,
         0},
        {"block list", "---\ntags:\n- a\n  - \"b\"\n---\n", {list("tags", {"a", "b"})}, 0, 0},
        {"block list without items", "---\ntags:\nnext: x\n---\n", {list("tags", {}), simple("next", "x")}, 0, 0},
        {"block list at the end", "---\ntags:\n---\n", {list("tags", {})}, 0, 0},
        {"flow lists", "---\na: [x, y, ]\nb: []\n---\n", {list("a", {"x", "y", ""}), list("b", {})}, 0, 0},
        {"pending list survives unparsed lines", "---\ntags:\n# note\n- a\n---\n", {list("tags", {"a"})}, 0, 1},
        {"item without a pending list", "---\n- a\ntitle: t\n- b\n---\n", {simple("title", "t")}, 0, 2},
        {"unparsed lines", "---\n# comment\n  indented: x\nmy key: x\nk: v\n---\n", {simple("k", "v")}, 0, 3},
        {"blank lines pass", "---\n\nk: v\n   \n---\n", {simple("k", "v")}, 0, 0},
        {"repeated key keeps its first value", "---\nk: 1\nk: 2\n---\n", {simple("k", "1")}, 0, 0},
        {"65th key ignored", manyKeys, first64, 2, 0},
        {"32 items per list", longList, {list("tags", first32)}, 0, 2},
        {"longest value", "---\nk: " + longestValue + "\n---\n", {simple("k", longestValue)}, 0, 0},
        {"value too long", "---\nk: " + tooLongValue + "\nn: 1\n---\n", {simple("n", "1")}, 0, 1},
        {"value too long still ends a pending list",
         "---\ntags:\n- a\nk: " + tooLongValue + "\n- b\n---\n",
         {list("tags", {"a"})},
         0,
         2},
        {"invalid UTF-8 repaired", "---\nk: a\xFF\n---\n", {simple("k", "a\xEF\xBF\xBD")}, 0, 0},
        {"crlf lines", "---\r\nk: v\r\ntags:\r\n- a\r\n---\r\n", {simple("k", "v"), list("tags", {"a"})}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto metadata = metadataOf(c.text);
        ASSERT_TRUE(metadata.has_value());
        EXPECT_EQ(metadata->fields, c.fields);
        EXPECT_EQ(metadata->ignoredFieldCount, c.ignored);
        EXPECT_EQ(metadata->unparsedLineCount, c.unparsed);
    }
}

TEST(FrontMatterScanner, RangeCoversBothDelimiterLines) {
    const auto metadata = metadataOf("---\nk: v\n---\n# Heading\n");
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->range, (ByteRange{0, 13}));
}

TEST(FrontMatterScanner, NoBlockGivesNothing) {
    // The opening delimiter must be the very first bytes, so a blank line or a byte order mark
    // before it rules the block out, as does a missing closing delimiter.
    const char* cases[] = {"", "# Title\n", "---\nk: v\n", "\n---\nk: v\n---\n", "\xEF\xBB\xBF---\nk: v\n---\n"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(metadataOf(text).has_value());
    }
}

TEST(FrontMatterScanner, ValueLookupIsCaseSensitive) {
    const auto metadata = metadataOf("---\ntitle: lower\nTitle: upper\n---\n");
    // Keys that differ in case are separate fields, so the second one is not dropped as a repeat.
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->value("title"), "lower");
    EXPECT_EQ(metadata->value("Title"), "upper");
    EXPECT_EQ(metadata->value("TITLE"), std::nullopt);

    // With one spelling present, the other must give nothing instead of falling back to it.
    const auto onlyLower = metadataOf("---\ntitle: x\n---\n");
    ASSERT_TRUE(onlyLower.has_value());
    EXPECT_EQ(onlyLower->value("Title"), std::nullopt);
}

} // namespace
} // namespace velto

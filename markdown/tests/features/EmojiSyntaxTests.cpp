/*
 * Checks emoji shortcodes at three levels: matching ":name:" in text, looking names up in the
 * table, and the feature record that connects the syntax to the inline parser. The table test
 * reads the list of names from disk and walks it in step with the table's ordered entries, so both
 * must have the same names in the same order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "markdown/features/EmojiFeature.hpp"
#include "markdown/features/EmojiSyntax.hpp"
#include "markdown/features/EmojiTable.hpp"
#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::StringReader;

// The expected end is an absolute offset just past the closing colon, not a length: in
// ":smile::smile:" a match from 7 ends at 14. A well-formed but unknown name gives no match, so
// matching depends on the table as well as on the allowed bytes.
TEST(EmojiSyntax, MatchEnd) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t from;
        std::optional<uint64_t> end;
    };
    const Case cases[] = {
        {"known", ":smile:", 0, 7},
        {"upper case", ":Smile:", 0, std::nullopt},
        {"no closing colon", ":smile", 0, std::nullopt},
        {"plus one", ":+1:", 0, 4},
        {"minus one", ":-1:", 0, 4},
        {"two colons", "::", 0, std::nullopt},
        {"first of two", ":smile::smile:", 0, 7},
        {"second of two", ":smile::smile:", 7, 14},
        {"unknown name", ":nosuchemoji:", 0, std::nullopt},
        {"space inside", ":smi le:", 0, std::nullopt},
        {"not at a colon", "smile:", 0, std::nullopt},
        {"name of 65 bytes", ":" + std::string(65, 'a') + ":", 0, std::nullopt},
        {"digits", ":100:", 0, 5},
        {"hyphen", ":t-rex:", 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(EmojiSyntax::matchEnd(c.from, c.text.size(), StringReader{c.text}), c.end);
    }
}

TEST(EmojiSyntax, NameBytes) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int byte = 0; byte < 256; ++byte) {
        const bool expected = (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '+' ||
                              byte == '-' || byte == '_';
        EXPECT_EQ(EmojiSyntax::isNameByte(static_cast<uint8_t>(byte)), expected) << byte;
    }
}

// The table against the committed list of shortcode names, its counts and the
// rows whose emoji are fixed.
TEST(EmojiTable, MatchesTheShortcodeList) {
    // markdown/tests/fixtures -> markdown/features/tools
    const std::filesystem::path markdownFolder = std::filesystem::path(VELTO_TEST_FIXTURES).parent_path().parent_path();
    std::ifstream file(markdownFolder / "features" / "tools" / "emoji-shortcodes.txt");
    // Without this stop, a missing file would read as an empty list and fail later with a
    // misleading count.
    ASSERT_TRUE(file) << "shortcode list not found";
    std::vector<std::string> names;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) {
            names.push_back(line);
        }
    }
    // Has to be fatal: the loop below uses positions in names to index orderedEntries, so a longer
    // list would read past the table's end.
    ASSERT_EQ(names.size(), EmojiTable::entryCount);
    std::set<std::string_view> distinct;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const EmojiTable::Entry& entry = EmojiTable::orderedEntries[index];
        EXPECT_EQ(entry.name, names[index]) << index;
        EXPECT_LE(entry.name.size(), EmojiTable::longestNameBytes);
        for (char c : entry.name) {
            EXPECT_TRUE(EmojiSyntax::isNameByte(static_cast<uint8_t>(c))) << entry.name;
        }
        EXPECT_FALSE(entry.emoji.empty()) << entry.name;
        EXPECT_EQ(EmojiTable::find(entry.name), std::optional<std::string_view>(entry.emoji)) << entry.name;
        // Several names may share one emoji, as "laughing" and "satisfied" do, so the set ends up
        // smaller than the table: 1870 different emoji for 1913 names. Adding an alias changes the
        // name count but not this one.
        distinct.insert(entry.emoji);
    }
    EXPECT_EQ(distinct.size(), 1870u);
    EXPECT_EQ(EmojiTable::entries().size(), 1913u) << "no duplicate names";

    // Some rows are sequences of several code points, such as four people joined by U+200D.
    // Comparing the full string catches a lost joiner or variation selector.
    const std::pair<const char*, const char*> rows[] = {
        {"grinning", "\U0001F600"},
        {"laughing", "\U0001F606"},
        {"satisfied", "\U0001F606"},
        {"+1", "\U0001F44D"},
        {"-1", "\U0001F44E"},
        {"100", "\U0001F4AF"},
        {"heart", "\u2764\uFE0F"},
        {"hash", "#\uFE0F\u20E3"},
        {"tm", "\u2122\uFE0F"},
        {"family_man_woman_girl_boy", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
        {"vietnam", "\U0001F1FB\U0001F1F3"},
        {"england", "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"},
    };
    for (const auto& [name, emoji] : rows) {
        EXPECT_EQ(EmojiSyntax::resolve(name), std::optional<std::string>(emoji)) << name;
    }
    // Lookup is case-sensitive: "Smile" is not folded to "smile".
    EXPECT_EQ(EmojiSyntax::resolve("Smile"), std::nullopt);
    EXPECT_EQ(EmojiSyntax::resolve(""), std::nullopt);
}

// The feature declares no span kinds and no block hooks; it takes part in parsing only through its
// inline hooks, triggered by a colon. The hooks are asserted fatally before they are dereferenced.
TEST(EmojiFeature, Record) {
    const MarkdownFeature& feature = EmojiFeature::feature();
    EXPECT_EQ(feature.name, "Emoji");
    EXPECT_TRUE(feature.kinds.isEmpty());
    EXPECT_FALSE(feature.blockHooks);
    ASSERT_TRUE(feature.inlineHooks);
    EXPECT_EQ(feature.inlineHooks->delimiters, std::vector<uint8_t>{':'});
    EXPECT_TRUE(feature.inlineHooks->providesEmoji);
    EXPECT_FALSE(feature.inlineHooks->providesBreaks || feature.inlineHooks->providesEscapes);
}

} // namespace
} // namespace velto

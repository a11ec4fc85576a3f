/*
 * Checks how heading titles become slugs, first for single titles and then for whole documents. A
 * document's titles are gathered from its headings, turned into slugs one by one and numbered when
 * a base slug repeats. The last test pins how far the stream reads once there are more titles than
 * the maximum.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/indexes/HeadingSlugs.hpp"
#include "markdown/tests/indexes/IndexTestSupport.hpp"

namespace velto {
namespace {

using testing::indexEngine;
using testing::sourceOf;

std::vector<std::string> slugsOf(const std::string& text) {
    return HeadingSlugs::slugs(*sourceOf(text), indexEngine());
}

TEST(HeadingSlugs, SlugOfATitle) {
    // Each space gives its own dash and dropped characters leave none, so "A+B & Go" keeps two
    // dashes from the spaces around the ampersand. Some literals are split in two because a hex
    // escape takes in every hex digit that follows: "\x88" joined to "ber" would swallow the b and
    // the e.
    const struct {
        const char* label;
        const char* title;
        const char* slug;
    } cases[] = {
        {"plain", "Hello", "hello"},
        {"punctuation dropped, spaces become dashes", "A+B & Go", "ab--go"},
        {"latin letters with marks", "Ünïcode Straße", "ünïcode-straße"},
        {"digits", "2024 Plan", "2024-plan"},
        {"per-scalar lowercasing keeps the medial sigma", "ΟΔΟΣ", "οδοσ"},
        {"decomposed input is composed first", "U\xCC\x88" "ber", "über"},
        {"cyrillic", "Привет Мир", "привет-мир"},
        {"han and kana", "日本語 タイトル", "日本語-タイトル"},
        {"arabic", "مرحبا بالعالم", "مرحبا-بالعالم"},
        {"hebrew", "שלום עולם", "שלום-עולם"},
        {"hangul", "안녕 세계", "안녕-세계"},
        {"letter numbers and other numerics", "Ⅻ ½ ²", "ⅻ-½-²"},
        {"fullwidth digits", "１２", "１２"},
        {"underscore and dash kept, runs not collapsed", "snake_case -- x", "snake_case----x"},
        {"leading and trailing spaces", " lead trail ", "-lead-trail-"},
        {"tabs and other spaces dropped", "a\tb\xC2\xA0" "c\xE3\x80\x80" "d", "abcd"},
        {"emoji dropped", "Party 🎉", "party-"},
        {"empty", "", ""},
        {"only symbols", "!?*", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(HeadingSlugs::slug(c.title), c.slug);
    }
}

TEST(HeadingSlugs, SlugsOfADocument) {
    using Slugs = std::vector<std::string>;
    // Numbers are counted per base slug, and a numbered slug is not recorded as taken. With Intro,
    // Intro and "Intro 1", the second becomes intro-1, and the third, the first of its own base,
    // is intro-1 too. An empty slug is counted like any other, hence "-1".
    const struct {
        std::string label;
        std::string text;
        Slugs slugs;
    } cases[] = {
        {"no headings", "text\n\nmore\n", {}},
        {"emphasised text included", "# Hello *world*\n", {"hello-world"}},
        {"code span text included", "# Use `code` here\n", {"use-code-here"}},
        {"markers only", "#\n#\n", {"", "-1"}},
        {"repeated titles", "# Intro\n## Intro\nIntro\n===\n", {"intro", "intro-1", "intro-2"}},
        {"generated slug may equal a base slug", "# Intro\n# Intro\n# Intro 1\n", {"intro", "intro-1", "intro-1"}},
        {"closing markers excluded", "### Title ###\n", {"title"}},
        {"setext lines joined by a space", "Line one\nline two\n---\n", {"line-one-line-two"}},
        {"body text excluded", "# A\nbody text\n# B\n", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(slugsOf(c.text), c.slugs);
    }
}

TEST(HeadingSlugs, StreamStopsAfterTheWindowPassingTheMaximum) {
    const std::size_t total = 40000; // 160,000 bytes: more than two windows
    const std::vector<std::string> slugs = slugsOf(testing::repeated("# h\n", total));
    // The maximum is tested between windows, not between titles, so the window that passes it is
    // kept whole. The exact count depends on where that window ends, which is why only bounds are
    // checked.
    EXPECT_GT(slugs.size(), HeadingSlugs::maximumTitles);
    EXPECT_LT(slugs.size(), total);
    EXPECT_EQ(slugs[1], "h-1");

    // Exactly the maximum loses nothing.
    const std::vector<std::string> atMaximum = slugsOf(testing::repeated("# h\n", HeadingSlugs::maximumTitles));
    EXPECT_EQ(atMaximum.size(), HeadingSlugs::maximumTitles);
}

} // namespace
} // namespace velto

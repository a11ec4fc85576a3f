/*
 * Checks the single-line matchers for headings, thematic breaks, paragraphs and the text shown for
 * inline code, without running an engine. Each block case wraps one line in a HookLine and hands
 * its facts and window to the matcher, so the results depend on that line alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/features/HeadingSyntax.hpp"
#include "markdown/features/InlineCodeSyntax.hpp"
#include "markdown/features/ParagraphSyntax.hpp"
#include "markdown/features/ThematicBreakSyntax.hpp"
#include "markdown/source/ByteScanner.hpp"
#include "markdown/tests/features/HookLine.hpp"

namespace velto {
namespace {

using Line = testing::HookLine;

TEST(HeadingSyntax, AtxHeadings) {
    using Range = std::optional<ByteRange>;
    const struct {
        const char* text;
        // Holds the level, the range of the opening run, the closing run if there is one, and the
        // content if there is any. A closing run needs whitespace before it: "# foo ##" gives
        // closing 6..8 and content 2..5, but "# foo#" keeps the last '#' in content 2..6. In "#
        // ###" the second run is the closing one, so no content is left.
        std::optional<HeadingSyntax::ATXMatch> match;
    } cases[] = {
        {"# foo", HeadingSyntax::ATXMatch{1, {0, 1}, {}, ByteRange{2, 5}}},
        {"###### x", HeadingSyntax::ATXMatch{6, {0, 6}, {}, ByteRange{7, 8}}},
        {"####### x", std::nullopt},
        {"#", HeadingSyntax::ATXMatch{1, {0, 1}, {}, {}}},
        {"##   ", HeadingSyntax::ATXMatch{2, {0, 2}, {}, {}}},
        {"# ###", HeadingSyntax::ATXMatch{1, {0, 1}, Range{ByteRange{2, 5}}, {}}},
        {"# foo ##", HeadingSyntax::ATXMatch{1, {0, 1}, Range{ByteRange{6, 8}}, ByteRange{2, 5}}},
        {"# foo#", HeadingSyntax::ATXMatch{1, {0, 1}, {}, ByteRange{2, 6}}},
        {"# foo ## ", HeadingSyntax::ATXMatch{1, {0, 1}, Range{ByteRange{6, 8}}, ByteRange{2, 5}}},
        {"# C#", HeadingSyntax::ATXMatch{1, {0, 1}, {}, ByteRange{2, 4}}},
        {"#\tfoo", HeadingSyntax::ATXMatch{1, {0, 1}, {}, ByteRange{2, 5}}},
        {"   # a", HeadingSyntax::ATXMatch{1, {3, 4}, {}, ByteRange{5, 6}}},
        {"    # foo", std::nullopt},
        {"#5", std::nullopt},
        {"#hashtag", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Line line(c.text);
        EXPECT_EQ(HeadingSyntax::atxMatch(line.facts, line.window), c.match);
    }
}

TEST(HeadingSyntax, SetextUnderlines) {
    const struct {
        const char* text;
        // The two underline bytes differ in their minimum length: one '-' is enough for level 2,
        // while level 1 needs at least two '='. The range leaves out indentation and trailing
        // whitespace, so two spaces, "---" and a tab give 2..5.
        std::optional<HeadingSyntax::SetextMatch> match;
    } cases[] = {
        {"=", std::nullopt},
        {"==", HeadingSyntax::SetextMatch{1, {0, 2}}},
        {"-", HeadingSyntax::SetextMatch{2, {0, 1}}},
        {"=== ", HeadingSyntax::SetextMatch{1, {0, 3}}},
        {"  ---\t", HeadingSyntax::SetextMatch{2, {2, 5}}},
        {"= =", std::nullopt},
        {"--x", std::nullopt},
        {"    ---", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Line line(c.text);
        EXPECT_EQ(HeadingSyntax::setextMatch(line.facts, line.window), c.match);
    }
}

TEST(ThematicBreakSyntax, Breaks) {
    const struct {
        const char* text;
        // Three or more equal bytes are needed, with spaces or tabs allowed between them; mixed
        // bytes, as in "*-*", and an indentation of four columns fail.
        bool matches;
    } cases[] = {
        {"***", true}, {"- - -", true}, {"___", true},    {"*\t*\t*", true}, {"**  *", true}, {"   ---", true},
        {"**", false}, {"*-*", false},  {"--- x", false}, {"    ***", false}, {"", false},   {"+++", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Line line(c.text);
        EXPECT_EQ(ThematicBreakSyntax::match(line.facts, line.window), c.matches);
    }
}

TEST(ParagraphSyntax, ContentKeepsTrailingWhitespace) {
    const Line line("  ab  ");
    // Only the two leading spaces are cut; the trailing ones stay in the range.
    EXPECT_EQ(ParagraphSyntax::contentRange(line.facts, line.window), ByteRange(2, 6));
}

TEST(InlineCodeSyntax, DisplayContent) {
    const struct {
        const char* content;
        // One space is removed from each end, and only when both ends have one and the content is
        // not all spaces. So "  a  " becomes " a ", while " a" and "  " stay as they are.
        const char* shown;
    } cases[] = {{" a ", "a"}, {"  ", "  "}, {" a", " a"}, {"a", "a"}, {"  a  ", " a "}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string content = c.content;
        const std::vector<uint8_t> shown =
            InlineCodeSyntax::displayContent(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
        EXPECT_EQ(std::string(shown.begin(), shown.end()), c.shown);
    }
}

} // namespace
} // namespace velto

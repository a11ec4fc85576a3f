/*
 * Pasted Markdown is weighed against the plain text that came with it, and one of the two is
 * returned unchanged. preservingLineStructure gives up the Markdown only when both hold the same
 * characters and the Markdown has lost line breaks between them; lineBreaksLost makes that
 * comparison. If the Markdown as it stands does not show a loss, the plain text derived from it is
 * compared as well. A plain text that is absent or over the input limit leaves the Markdown as it
 * is.
 */
#include "editor/clipboard/ClipboardLineStructure.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

TEST(ClipboardLineStructure, KeepsTheMarkdownUnlessLinesWereMerged) {
    struct Case {
        const char* name;
        std::string markdown;
        std::optional<std::string> plain;
        bool plainWins;
    };
    // Equal texts are settled first: "a\nb" against itself keeps the Markdown, although its soft
    // break would become a space in the derived text. With CR LF in the plain text the two are no
    // longer equal, the derived "a b" is compared, and the plain text wins. A hard break survives
    // the derivation, so there the Markdown stays.
    const Case cases[] = {
        {"no plain text", "ab", std::nullopt, false},
        {"equal texts", "a\nb", "a\nb", false},
        {"plain text breaks only at its ends", "a b", "\n\na b\n", false},
        {"merged lines", "ab", "a\nb", true},
        {"more breaks are never a loss", "a\n\nb", "a\nb", false},
        {"styled Markdown compared by its visible text", "**a** **b**", "a\nb", true},
        {"different characters", "a b c", "a\nb\nx", false},
        {"one text ends first", "a b", "a\nb\nc", false},
        {"CR LF is one line break", "a b", "a\r\nb", true},
        {"soft break lost in the derived text", "a\nb", "a\r\nb", true},
        {"hard break kept in the derived text", "a\\\nb", "a\r\nb", false},
        {"two line feeds against CR LF CR LF", "a\nb", "a\r\n\r\nb", true},
        {"canonically equivalent characters", "e\xCC\x81 b", "\xC3\xA9\nb", true},
        {"a combining mark makes another character", "e b", "e\xCC\x81\nb", false},
        {"line separator counts", "a b", "a\xE2\x80\xA8" "b", true},
        {"no-break space is white space, not a break", "a\xC2\xA0" "b", "a\nb", true},
        {"leading breaks of the Markdown are not counted", "\n\nab", "a\nb", true},
        {"escaped Markdown falls back to its plain text", "1\\*2 3", "1*2\n3", true},
    };
    const EditorClipboardLimits limits = EditorClipboardLimits::standard();
    for (const Case& c : cases) {
        // The plain text is dereferenced only in rows where it wins, so the row without one is
        // never read.
        const std::string expected = c.plainWins ? *c.plain : c.markdown;
        EXPECT_EQ(preservingLineStructure(c.markdown, c.plain, limits), expected) << c.name;
    }
}

// "a\nb" is 3 bytes: over a limit of 2 it is ignored, and at exactly 3 it counts.
TEST(ClipboardLineStructure, PlainTextOverTheInputLimitIsIgnored) {
    EXPECT_EQ(preservingLineStructure("ab", std::string("a\nb"), {2, 100, 512, 64}), "ab");
    EXPECT_EQ(preservingLineStructure("ab", std::string("a\nb"), {3, 100, 512, 64}), "a\nb");
}

TEST(ClipboardLineStructure, DerivedPlainTextUsesTheOutputLimit) {
    // "**a** **b**" needs the derived plain text; with no room for its
    // flavours the Markdown stays.
    EXPECT_EQ(preservingLineStructure("**a** **b**", std::string("a\nb"), {100, 50, 512, 64}), "**a** **b**");
    // The HTML flavour needs 144 bytes here, 99 for the frame and 45 for the body. It fits in 200
    // but not in the 50 above.
    EXPECT_EQ(preservingLineStructure("**a** **b**", std::string("a\nb"), {100, 200, 512, 64}), "a\nb");
    EXPECT_EQ(preservingLineStructure("**a** **b**", std::string("a\nb"), {100, -1, 512, 64}), "**a** **b**");
}

// The two texts are walked together, character by character, and the breaks in each gap between
// visible characters are compared. The order of arguments matters: the Markdown side comes first,
// and only breaks it lacks count as lost.
TEST(ClipboardLineStructure, LineBreaksLostComparesInStep) {
    EXPECT_TRUE(lineBreaksLost("ab", "a\nb"));
    EXPECT_FALSE(lineBreaksLost("a\nb", "ab"));
    EXPECT_FALSE(lineBreaksLost("ab", "ab"));
    EXPECT_FALSE(lineBreaksLost("", ""));
    // The gap after "a" has lost its break, but the extra "x" makes these different texts, and
    // then nothing counts as lost.
    EXPECT_FALSE(lineBreaksLost("a b", "a\nb x"));
    EXPECT_FALSE(lineBreaksLost("a\nb", "a\nb\n\n\n")) << "trailing white space is not compared";
    EXPECT_FALSE(lineBreaksLost("\n\n\na\nb", "a\nb"));
    // The trailing breaks are ignored here as well; the result comes from the break between "a"
    // and "b".
    EXPECT_TRUE(lineBreaksLost("a b  ", "a\nb\n\n\n"));
}

} // namespace
} // namespace velto

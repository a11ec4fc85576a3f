/*
 * Checks toggling an inline marker end to end, from the marker of a command to the edited text and
 * selection. The planner built by toggle passes the parsed spans on or holds them back, which
 * covers both the span-based path and the one that only looks at neighbouring bytes. Besides plain
 * wrapping and unwrapping, the cases cover runs that cross the selection, since Markdown
 * constructs must nest, and code spans, whose content is literal.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/EditorCommands.hpp"
#include "editor/tests/commands/CommandTestSupport.hpp"

namespace velto {
namespace {

using testing::checkCommands;

// The marker is captured by value because the planner is called after this function has returned.
testing::CommandPlanner toggle(std::string marker, bool withSpans = true) {
    return [marker, withSpans](const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                               EditorSelection selection) {
        return EditorCommands::toggleInline(marker, selection, source,
                                            withSpans ? spans : std::span<const SyntaxSpan>());
    };
}

TEST(EditorInlineToggleTests, MarkersOfCommands) {
    EXPECT_EQ(EditorCommands::inlineMarker(EditorCommand::strong), "**");
    EXPECT_EQ(EditorCommands::inlineMarker(EditorCommand::emphasis), "*");
    EXPECT_EQ(EditorCommands::inlineMarker(EditorCommand::strikethrough), "~~");
    EXPECT_EQ(EditorCommands::inlineMarker(EditorCommand::inlineCode), "`");
    EXPECT_EQ(EditorCommands::inlineMarker(EditorCommand::inlineMath), "$");
    // Commands that are not a symmetric pair of markers have none, so a caller must handle the
    // empty result.
    EXPECT_EQ(EditorCommands::inlineMarker(EditorCommand::hyperlink), std::nullopt);
    EXPECT_EQ(EditorCommands::inlineMarker(EditorCommand::quote), std::nullopt);
}

TEST(EditorInlineToggleTests, StrongWrapsUnwrapsAndExtends) {
    // A crossed run is closed before the new marker and reopened inside it. Its stars become
    // underscores so that they do not merge with the added ones. Spaces stay outside the split
    // markers, as in "_a_ **_b_ c**", because a delimiter next to a space on its inner side would
    // not open or close. Merging drops the markers in between and keeps one outer pair.
    checkCommands(
        {
            {"caret inserts an empty pair", "a|b", "a**|**b"},
            {"plain wrap", "x |ab| y", "x **|ab|** y"},
            {"backwards selection stays backwards", "|ab|", "**|ab|**", true, true},
            {"caret in a run removes it", "**wo|rd**", "wo|rd"},
            {"the run's word removes it", "**|word|**", "|word|"},
            {"extending over the run's end", "**a|b** cd|", "**a|b cd|**"},
            {"two runs merge into one", "|**a** b **c**|", "|**a b c**|"},
            {"from after the opening past the run takes the run in", "x **|ab** c|d", "x **|ab c|**d"},
            {"crossing emphasis closes, reopens and swaps", "*a |b* c|", "_a_ **_|b_ c|**"},
            {"crossing emphasis at the end", "|a *b| c*", "**|a _b|_** _c_"},
            {"across a link's edge", "[li|nk](u) b|", std::nullopt},
            {"after an escape", "a\\|b|", std::nullopt},
        },
        toggle("**"));
    checkCommands({{"empty marker", "|ab|", std::nullopt}}, toggle(""));
    // Without spans only adjacent bytes count. In "**|**ab**|**" both checks would match; the
    // inner pair goes and the outer one stays.
    checkCommands(
        {
            {"no spans: markers just inside go", "|**word**|", "|word|"},
            {"no spans: markers just outside go", "**|word|**", "|word|"},
            {"no spans: the inside check comes first", "**|**ab**|**", "**|ab|**"},
        },
        toggle("**", false));
}

TEST(EditorInlineToggleTests, OtherMarkers) {
    checkCommands({{"math", "|x|", "$|x|$"}}, toggle("$"));
    checkCommands({{"strike", "a |b|", "a ~~|b|~~"}, {"strike run removed", "~~a|b~~", "a|b"}}, toggle("~~"));
    checkCommands({{"emphasis inside strong", "**a |b| c**", "**a *|b|* c**"},
                   {"crossing strong swaps to underscores", "**a |b** c|", "__a__ *__|b__ c|*"}},
                  toggle("*"));
    // The swap works in both directions: the crossed run takes whichever of star and underscore
    // the new marker does not use.
    checkCommands({{"crossing underscores swap to stars", "_a |b_ c|", "*a* __*|b* c|__"}}, toggle("__"));
}

TEST(EditorInlineToggleTests, CodeSpans) {
    // Formatting inside a code span would turn literal, so each stretch between delimiters gets
    // its own span. The fence is longer than any backtick run inside: two inside give three
    // outside. Markdown strips one space from both ends of a code span unless it is all spaces,
    // hence the padding in the one case and not in the other.
    checkCommands(
        {
            {"caret inserts two backticks", "a|b", "a`|`b"},
            {"one span per stretch between formatting delimiters", "|a **b** c|", "`|a `**`b`**` c|`"},
            {"a backtick pair inside gets a longer fence", "|a``b|", "```|a``b|```"},
            {"content inside spaces is padded", "x| a |y", "x` | a | `y"},
            {"content of spaces only is not padded", "x|  |y", "x`|  |`y"},
            {"inline math inside", "|a $x$ b|", std::nullopt},
            {"cutting a bold delimiter", "*|*b** c|", std::nullopt},
            {"extending a code span reuses its opening", "`a|b` c|", "`a|b c|`"},
            {"caret in a code span removes it", "`a|b`", "a|b"},
        },
        toggle("`"));
}

} // namespace
} // namespace velto

/*
 * Covers HTML comments and the small set of inline tags matched by SafeTagSyntax, from byte
 * scanning up to the feature records. The scanning functions take a start offset, an exclusive
 * upper bound and a reader, and the ends they return are offsets just past the match. The comment
 * hooks build on that scan: start looks for the close on the opening line, and if there is none it
 * returns state word 0, with which continueLeaf then handles the following lines.
 */
#include <gtest/gtest.h>

#include "markdown/features/HtmlCommentFeature.hpp"
#include "markdown/features/HtmlCommentSyntax.hpp"
#include "markdown/features/SafeTagFeature.hpp"
#include "markdown/features/SafeTagSyntax.hpp"
#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::CountingReader;
using markup_testing::Line;
using markup_testing::StringReader;

TEST(HtmlCommentSyntax, OpenAndClose) {
    // The opener takes offsets 2 to 5 and the close 9 to 11, so a search from 6 returns 12, one
    // past the '>'. A bound of 11 cuts that '>' off, and a start at 10 misses the first dash
    // because the search doesn't look back.
    const std::string text = "a <!-- b --> c";
    const StringReader reader{text};
    EXPECT_TRUE(HtmlCommentSyntax::opensComment(2, text.size(), reader));
    EXPECT_FALSE(HtmlCommentSyntax::opensComment(0, text.size(), reader));
    EXPECT_FALSE(HtmlCommentSyntax::opensComment(2, 5, reader)) << "the four bytes must fit";
    EXPECT_EQ(HtmlCommentSyntax::closeEnd(6, text.size(), reader), 12u);
    EXPECT_EQ(HtmlCommentSyntax::closeEnd(6, 11, reader), std::nullopt) << "the close must end within the bound";
    EXPECT_EQ(HtmlCommentSyntax::closeEnd(10, text.size(), reader), std::nullopt);
    // The dashes at 2 and 3 belong to the opener and, together with the '>' at 4, also form a
    // close. Whether they count depends on where the search starts: from 4 only the '>' is left,
    // while from closeSearchOffset the whole "-->" is seen and the end is 5.
    const std::string ownClose = "<!-->";
    EXPECT_EQ(HtmlCommentSyntax::closeEnd(4, ownClose.size(), StringReader{ownClose}), std::nullopt)
        << "after the opening four bytes nothing closes";
    EXPECT_EQ(HtmlCommentSyntax::closeEnd(HtmlCommentSyntax::closeSearchOffset, ownClose.size(), StringReader{ownClose}),
              5u)
        << "from the search offset the opening's dashes close it";
}

// Guards against quadratic work. The text holds 10923 openers and no close, so a search to the end
// from each of them would read hundreds of millions of bytes.
TEST(HtmlCommentSyntax, RepeatedOpenersSearchOnce) {
    std::string text;
    while (text.size() < 65536) {
        text += "<!--a ";
    }
    uint64_t reads = 0;
    const CountingReader reader{text, &reads};
    // Has to outlive the loop: it carries the result of the first failed search to the later
    // openers, which can then answer without scanning the rest again.
    ClosingScanMemo memo;
    for (uint64_t at = 0; at < text.size(); at += 6) {
        ASSERT_TRUE(HtmlCommentSyntax::opensComment(at, text.size(), reader));
        ASSERT_EQ(HtmlCommentSyntax::closeEnd(at + 4, text.size(), reader, memo), std::nullopt);
    }
    // The limit grows linearly with the text, about eight reads a byte, which leaves room for the
    // opener checks and one full search.
    EXPECT_LT(reads, 8 * text.size());
}

TEST(HtmlCommentFeature, HookAnswers) {
    const BlockHooks& hooks = *HtmlCommentFeature::feature().blockHooks;
    using Role = MarkdownTokenRole;
    struct StartCase {
        const char* label;
        const char* line;
        bool starts;
        // Zero and empty differ here: 0 says the comment is still open after this line, empty says
        // it closed on it. "<!--- ->" stays open because its last dash stands alone before the
        // '>'.
        std::optional<uint64_t> leafStateWord;
    };
    const StartCase starts[] = {
        {"one-line comment", "<!-- note -->", true, std::nullopt},
        {"text after the close", "<!-- a --> b", true, std::nullopt},
        {"left open", "<!-- a", true, 0},
        {"closed by its own dashes", "<!-->", true, std::nullopt},
        {"closed by its own dashes and one more", "<!--->", true, std::nullopt},
        {"left open after a lone dash", "<!--- ->", true, 0},
        {"indented three columns", "   <!-- x -->", true, std::nullopt},
        {"indented four columns", "    <!-- x -->", false, std::nullopt},
        {"text before", "a <!-- x -->", false, std::nullopt},
        {"blank", "  ", false, std::nullopt},
    };
    for (const StartCase& c : starts) {
        SCOPED_TRACE(c.label);
        const Line line(c.line);
        const auto start = hooks.start(line.facts, line.window);
        ASSERT_EQ(start.has_value(), c.starts);
        if (start) {
            EXPECT_EQ(start->kind, MarkdownKind::htmlComment);
            EXPECT_EQ(start->leafStateWord, c.leafStateWord);
            EXPECT_TRUE(start->canInterruptParagraph);
            // The marker spans the whole line, so in "<!-- a --> b" the trailing " b" belongs to
            // the comment block and isn't parsed as text.
            EXPECT_EQ(start->fragments, (FragmentList{SpanFragment::marker(line.facts.lineRange, Role::htmlCommentMarker)}));
        }
    }
    {
        // The line with the close is taken whole as well: the range runs to 11, the line's length,
        // and not to 5, where "-->" ends.
        const Line line("b --> after");
        EXPECT_EQ(hooks.continueLeaf(line.facts, line.window, 0),
                  LeafLineResult::close({SpanFragment::marker({0, 11}, Role::htmlCommentMarker)}));
    }
    {
        const Line line("still inside");
        EXPECT_EQ(hooks.continueLeaf(line.facts, line.window, 0),
                  LeafLineResult::consume({SpanFragment::marker({0, 12}, Role::htmlCommentMarker)}));
    }
    {
        // A blank line doesn't end a comment, unlike a block tag's HTML block; it is consumed
        // without a fragment.
        const Line line("");
        EXPECT_EQ(hooks.continueLeaf(line.facts, line.window, 0), LeafLineResult::consume({}));
    }
}

// Matching is byte for byte: a capital letter, a blank or an attribute makes the tag fail.
TEST(SafeTagSyntax, Match) {
    struct Case {
        const char* label;
        std::string text;
        // The fields are the kind, whether it is a closing tag, and the offset just past the '>'.
        // "<sup>x" gives 5, so the text after the tag is left alone.
        std::optional<SafeTagSyntax::Match> expected;
    };
    const Case cases[] = {
        {"sub", "<sub>", SafeTagSyntax::Match{MarkdownKind::subscripted, false, 5}},
        {"closing sub", "</sub>", SafeTagSyntax::Match{MarkdownKind::subscripted, true, 6}},
        {"sup", "<sup>x", SafeTagSyntax::Match{MarkdownKind::superscript, false, 5}},
        {"ins", "</ins>", SafeTagSyntax::Match{MarkdownKind::underline, true, 6}},
        {"upper case", "<SUB>", std::nullopt},
        {"space inside", "<sub >", std::nullopt},
        {"attribute", "<sub a>", std::nullopt},
        {"other tag", "<span>", std::nullopt},
        {"no '>'", "<sub", std::nullopt},
        {"lone slash", "</", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SafeTagSyntax::match(0, c.text.size(), StringReader{c.text}), c.expected);
    }
    // The '>' must lie strictly before the bound.
    EXPECT_EQ(SafeTagSyntax::match(0, 4, StringReader{"<sub"}), std::nullopt);
}

TEST(HtmlCommentAndSafeTagFeatures, Records) {
    const MarkdownFeature& comment = HtmlCommentFeature::feature();
    EXPECT_EQ(comment.name, "HtmlComment");
    EXPECT_EQ(comment.kinds, KindCategorySet{MarkdownKindCategory::htmlComment});
    ASSERT_TRUE(comment.blockHooks);
    EXPECT_TRUE(comment.blockHooks->interruptsParagraph);
    EXPECT_EQ(comment.blockHooks->leafPolicy, LeafPolicy::greedy);
    EXPECT_TRUE(comment.blockHooks->continueLeaf);
    // One check for three hooks: it fails as soon as any of them is set.
    EXPECT_FALSE(comment.blockHooks->continueContainer || comment.blockHooks->rewriteParagraph ||
                 comment.blockHooks->continueLeafStateOnly);
    ASSERT_TRUE(comment.inlineHooks);
    // The inline hooks are present but equal to a default-constructed value, so the record
    // declares no inline behaviour of its own.
    EXPECT_EQ(*comment.inlineHooks, InlineHooks{});

    const MarkdownFeature& safeTag = SafeTagFeature::feature();
    EXPECT_EQ(safeTag.name, "SafeTag");
    EXPECT_EQ(safeTag.kinds, (KindCategorySet{MarkdownKindCategory::superscript, MarkdownKindCategory::subscripted,
                                              MarkdownKindCategory::underline}));
    EXPECT_FALSE(safeTag.blockHooks);
    ASSERT_TRUE(safeTag.inlineHooks);
    // '<' is the first byte of each tag that match accepts, so this single delimiter is enough to
    // reach them all.
    EXPECT_EQ(safeTag.inlineHooks->delimiters, std::vector<uint8_t>{'<'});
}

} // namespace
} // namespace velto

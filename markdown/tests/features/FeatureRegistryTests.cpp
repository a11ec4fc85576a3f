/*
 * Checks the feature registry in two ways: the order in which features are registered, and the
 * exact contents of seven records. The records are looked up by name, so the second test does not
 * depend on the order that the first one fixes. A change to a feature's kinds, hooks or delimiters
 * has to be matched in the expected table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "markdown/parse/FeatureRegistry.hpp"

namespace velto {
namespace {

// Each search starts just after the previous hit, so a repeated or misplaced name is not found. If
// Callout (index 2) follows FrontMatter (index 0), next becomes 3, and a later FencedCodeBlock
// (index 1) fails. Names skipped over are not reported, so the registry may hold fewer features
// than the list.
TEST(FeatureRegistry, NamesKeepTheRegistryOrder) {
    const std::vector<std::string> order{
        "FrontMatter", "FencedCodeBlock", "Callout",    "BlockQuote", "Heading", "ThematicBreak",
        "List",        "IndentedCodeBlock", "HtmlComment", "HtmlBlock", "Table",   "Footnote",
        "Math",        "Link",          "Paragraph",  "LineBreak",  "Emphasis", "Highlight",
        "Emoji",       "SafeTag",       "InlineCode", "CharacterReference", "Mermaid", "SyntaxHighlight"};
    std::size_t next = 0;
    for (const MarkdownFeature& feature : FeatureRegistry::registeredFeatures()) {
        SCOPED_TRACE(feature.name);
        const auto found = std::find(order.begin() + static_cast<std::ptrdiff_t>(next), order.end(), feature.name);
        // Must stop the test here: from end() the next start would lie beyond the end of the list.
        ASSERT_NE(found, order.end()) << "unknown, repeated or out of order";
        next = static_cast<std::size_t>(found - order.begin()) + 1;
    }
    // Comparing addresses shows that both calls return the same object, not an equal copy.
    EXPECT_EQ(&FeatureRegistry::registeredFeatures(), &FeatureRegistry::registeredFeatures()) << "built once";
}

TEST(FeatureRegistry, RecordsOfBlocksAndTheEmphasisFamily) {
    using C = MarkdownKindCategory;
    // The four fields after hasBlockHooks up to rewrites are compared only when hasBlockHooks is
    // true; in the other rows they are fillers.
    struct Expected {
        const char* name;
        KindCategorySet kinds;
        bool hasBlockHooks;
        bool interruptsParagraph;
        LeafPolicy policy;
        bool continuesLeaf;
        bool rewrites;
        std::vector<uint8_t> delimiters;
        bool breaks;
    };
    // Among these rows Heading alone rewrites a paragraph, and Paragraph alone continues a leaf
    // and does not interrupt a paragraph. Delimiters are compared as a vector, so the order '*',
    // '_', '~' counts.
    const std::vector<Expected> expected{
        {"Heading", {C::heading}, true, true, LeafPolicy::none, false, true, {}, false},
        {"ThematicBreak", {C::thematicBreak}, true, true, LeafPolicy::none, false, false, {}, false},
        {"Paragraph", {C::paragraph}, true, false, LeafPolicy::interruptible, true, false, {}, false},
        {"LineBreak", {C::lineBreak, C::text}, false, false, LeafPolicy::none, false, false, {}, true},
        {"Emphasis", {C::emphasis, C::strong, C::strikethrough}, false, false, LeafPolicy::none, false, false,
         {'*', '_', '~'}, false},
        {"Highlight", {C::highlight}, false, false, LeafPolicy::none, false, false, {'='}, false},
        {"InlineCode", {C::inlineCode}, false, false, LeafPolicy::none, false, false, {'`'}, false},
    };
    const auto& features = FeatureRegistry::registeredFeatures();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto found = std::find_if(features.begin(), features.end(),
                                        [&](const MarkdownFeature& feature) { return feature.name == e.name; });
        ASSERT_NE(found, features.end());
        const MarkdownFeature& feature = *found;
        EXPECT_EQ(feature.name, e.name);
        EXPECT_EQ(feature.kinds, e.kinds);
        // Fatal on a mismatch, so the block below is entered exactly for the rows that expect
        // block hooks.
        ASSERT_EQ(feature.blockHooks.has_value(), e.hasBlockHooks);
        if (feature.blockHooks) {
            EXPECT_EQ(feature.blockHooks->interruptsParagraph, e.interruptsParagraph);
            EXPECT_EQ(feature.blockHooks->leafPolicy, e.policy);
            EXPECT_TRUE(static_cast<bool>(feature.blockHooks->start));
            EXPECT_EQ(static_cast<bool>(feature.blockHooks->continueLeaf), e.continuesLeaf);
            EXPECT_EQ(static_cast<bool>(feature.blockHooks->rewriteParagraph), e.rewrites);
            EXPECT_FALSE(feature.blockHooks->continueContainer);
            EXPECT_FALSE(feature.blockHooks->continueLeafStateOnly);
        }
        // Even the pure block features must carry inline hooks; theirs just have an empty
        // delimiter list.
        ASSERT_TRUE(feature.inlineHooks.has_value());
        EXPECT_EQ(feature.inlineHooks->delimiters, e.delimiters);
        EXPECT_EQ(feature.inlineHooks->providesBreaks, e.breaks);
        EXPECT_FALSE(feature.inlineHooks->providesEscapes);
        EXPECT_FALSE(feature.inlineHooks->providesEmoji);
        EXPECT_FALSE(feature.scanner || feature.editing || feature.presentation);
    }
}

} // namespace
} // namespace velto

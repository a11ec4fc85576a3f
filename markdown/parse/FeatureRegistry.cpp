/*
 * Builds the parser's feature list on first use and hands out the same vector from then on.
 * Position matters: `ContainerEngine` walks the list once and numbers the block hooks it finds in
 * that order, so moving an entry can change which hook comes first for a byte and which feature
 * holds a category. The list is constant after construction, so callers can share the reference.
 */
#include "markdown/parse/FeatureRegistry.hpp"

#include "markdown/features/BlockQuoteFeature.hpp"
#include "markdown/features/CalloutFeature.hpp"
#include "markdown/features/CharacterReferenceFeature.hpp"
#include "markdown/features/EmojiFeature.hpp"
#include "markdown/features/EmphasisFeature.hpp"
#include "markdown/features/FencedCodeBlockFeature.hpp"
#include "markdown/features/FootnoteFeature.hpp"
#include "markdown/features/FrontMatterFeature.hpp"
#include "markdown/features/HeadingFeature.hpp"
#include "markdown/features/HighlightFeature.hpp"
#include "markdown/features/HtmlBlockFeature.hpp"
#include "markdown/features/HtmlCommentFeature.hpp"
#include "markdown/features/IndentedCodeBlockFeature.hpp"
#include "markdown/features/InlineCodeFeature.hpp"
#include "markdown/features/LineBreakFeature.hpp"
#include "markdown/features/LinkFeature.hpp"
#include "markdown/features/ListFeature.hpp"
#include "markdown/features/MathFeature.hpp"
#include "markdown/features/MermaidFeature.hpp"
#include "markdown/features/ParagraphFeature.hpp"
#include "markdown/features/SafeTagFeature.hpp"
#include "markdown/features/SyntaxHighlightFeature.hpp"
#include "markdown/features/TableFeature.hpp"
#include "markdown/features/ThematicBreakFeature.hpp"

namespace velto::FeatureRegistry {

const std::vector<MarkdownFeature>& registeredFeatures() {
    // The lambda runs once, on the first call. Initialization of a function-local static is
    // thread-safe, so threads that arrive together wait for one finished list.
    static const std::vector<MarkdownFeature> features = [] {
        std::vector<MarkdownFeature> list;
        // Matches the number of entries below so that the vector does not regrow; it sets no
        // limit.
        list.reserve(24);
        list.push_back(FrontMatterFeature::feature()); // 1
        list.push_back(FencedCodeBlockFeature::feature()); // 2
        // Where this feature and the block quote after it register the same start byte, this one
        // gets the lower hook index and stands earlier in that byte's list.
        list.push_back(CalloutFeature::feature()); // 3
        list.push_back(BlockQuoteFeature::feature()); // 4
        list.push_back(HeadingFeature::feature());       // 5
        list.push_back(ThematicBreakFeature::feature()); // 6
        list.push_back(ListFeature::feature()); // 7
        list.push_back(IndentedCodeBlockFeature::feature()); // 8
        list.push_back(HtmlCommentFeature::feature()); // 9
        list.push_back(HtmlBlockFeature::feature()); // 10
        list.push_back(TableFeature::feature()); // 11
        list.push_back(FootnoteFeature::feature()); // 12
        list.push_back(MathFeature::feature()); // 13
        list.push_back(LinkFeature::feature()); // 14
        list.push_back(ParagraphFeature::feature());  // 15
        list.push_back(LineBreakFeature::feature());  // 16
        list.push_back(EmphasisFeature::feature());   // 17
        list.push_back(HighlightFeature::feature());  // 18
        list.push_back(EmojiFeature::feature()); // 19
        list.push_back(SafeTagFeature::feature()); // 20
        list.push_back(InlineCodeFeature::feature()); // 21
        list.push_back(CharacterReferenceFeature::feature()); // 22
        list.push_back(MermaidFeature::feature()); // 23
        // The trailing numbers count list entries, not hook indices, because the engine gives no
        // index to a feature without block hooks. An entry added at the end leaves the existing
        // hook order alone, but it takes over any leaf or container category it shares with an
        // earlier one.
        list.push_back(SyntaxHighlightFeature::feature()); // 24
        return list;
    }();
    return features;
}

} // namespace velto::FeatureRegistry

#include "markdown/parse/FeatureRegistry.hpp"

#include "markdown/features/EmphasisFeature.hpp"
#include "markdown/features/HeadingFeature.hpp"
#include "markdown/features/HighlightFeature.hpp"
#include "markdown/features/InlineCodeFeature.hpp"
#include "markdown/features/LineBreakFeature.hpp"
#include "markdown/features/ParagraphFeature.hpp"
#include "markdown/features/SyntaxHighlightFeature.hpp"
#include "markdown/features/ThematicBreakFeature.hpp"

namespace velto::FeatureRegistry {

const std::vector<MarkdownFeature>& registeredFeatures() {
    static const std::vector<MarkdownFeature> features = [] {
        std::vector<MarkdownFeature> list;
        list.reserve(24);
        // 1 "FrontMatter": added with front matter.
        // 2 "FencedCodeBlock": added with code blocks.
        // 3 "Callout": added with block quotes and callouts.
        // 4 "BlockQuote": added with block quotes and callouts.
        list.push_back(HeadingFeature::feature());       // 5
        list.push_back(ThematicBreakFeature::feature()); // 6
        // 7 "List": added with lists and task items.
        // 8 "IndentedCodeBlock": added with code blocks.
        // 9 "HtmlComment": added with HTML comments and safe tags.
        // 10 "HtmlBlock": added with HTML blocks.
        // 11 "Table": added with tables.
        // 12 "Footnote": added with footnotes.
        // 13 "Math": added with math.
        // 14 "Link": added with links and reference definitions.
        list.push_back(ParagraphFeature::feature());  // 15
        list.push_back(LineBreakFeature::feature());  // 16
        list.push_back(EmphasisFeature::feature());   // 17
        list.push_back(HighlightFeature::feature());  // 18
        // 19 "Emoji": added with emoji shortcodes.
        // 20 "SafeTag": added with HTML comments and safe tags.
        list.push_back(InlineCodeFeature::feature()); // 21
        // 22 "CharacterReference": added with character references.
        // 23 "Mermaid": added with code blocks.
        list.push_back(SyntaxHighlightFeature::feature()); // 24
        return list;
    }();
    return features;
}

} // namespace velto::FeatureRegistry

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/tests/features/ConstructsTestSupport.hpp"

namespace velto {
namespace {

// Markup spans (those with a role) and literal text from `from` on.
std::vector<std::string> markupFrom(const std::vector<SyntaxSpan>& spans, uint64_t from) {
    std::vector<std::string> result;
    for (const SyntaxSpan& span : spans) {
        if (span.range.lowerBound >= from && (span.role || span.kind == MarkdownKind::text)) {
            result.push_back(testing::spanText(span));
        }
    }
    return result;
}

// A window that ends at any line start outside a paragraph, and the window
// entered there with its ending state, give the markup of one whole parse:
// the state words of the open containers and leaves carry everything the
// later lines need. (A paragraph is resumed only where its text is plain, and
// a table's header needs the paragraph line above it, so paragraph lines are
// no resume points here.)
TEST(ConstructWindows, ResumeAtEveryLineStart) {
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"fence of four backticks inside a list item", "- ````js\n  ```\n\n  code\n  ````\n- next\n"},
        {"tilde fence in a quote", "> ~~~\n> ```\n> ~~~~\n> after\n"},
        {"table rows", "a|b|c\n-|:-:|-\n1|2|3\nx\n| y |\n\nend\n"},
        {"callout with nested list", "> [!WARNING] Careful\n> - one\n>   two\n> - [x] three\n"},
        {"ordered list with an empty item", "1. a\n2.\n   b\n\n3) c\n"},
        {"definition over three lines", "[lab\nel]:\n/url\n'title'\nafter\n"},
        {"indented code with blank lines", "    a\n\n    b\n\nc\n"},
    };
    const ContainerEngine& engine = testing::constructEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BufferMarkdownSource source(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()));
        const ParsedWindow whole = engine.parse(source, ByteRange{0, c.text.size()}, ParseContext::documentStart());
        for (uint64_t split = 1; split < c.text.size(); ++split) {
            if (c.text[split - 1] != '\n') {
                continue;
            }
            SCOPED_TRACE("split at " + std::to_string(split));
            const ParsedWindow first = engine.parse(source, ByteRange{0, split}, ParseContext::documentStart());
            ASSERT_EQ(first.scannedRange.upperBound, split);
            std::optional<MarkdownKindCategory> openLeaf;
            if (first.endingState.openLeaf) {
                openLeaf = first.endingState.openLeaf->category;
            }
            if (openLeaf == MarkdownKindCategory::paragraph) {
                continue;
            }
            const ParsedWindow second = engine.parse(source, ByteRange{split, c.text.size()},
                                                     ParseContext{split, first.endingState});
            EXPECT_EQ(markupFrom(second.spans, split), markupFrom(whole.spans, split));
            EXPECT_EQ(second.endingState, whole.endingState);
        }
    }
}

} // namespace
} // namespace velto

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

namespace velto {
namespace {

using testing::bytesOf;
using testing::describe;

const ContainerEngine& registeredEngine() {
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    return engine;
}

// The spans of `spans` from `at` on, those crossing it starting there, sorted.
std::vector<std::string> spansFrom(const std::vector<SyntaxSpan>& spans, uint64_t at) {
    std::vector<std::string> result;
    for (SyntaxSpan span : spans) {
        if (span.range.upperBound > at || span.range.lowerBound >= at) {
            span.range.lowerBound = std::max(span.range.lowerBound, at);
            result.push_back(describe(span));
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// A parse entered at a line inside an HTML block, with the state a window
// ending there leaves, against the whole document's parse. Blocks the flow
// recogniser refuses as a whole must come out exactly as in the whole parse;
// blocks it accepts need their opening line, so the lines after the entry
// show as the block's plain text lines. Never as a paragraph.
TEST(HtmlBlockEntry, EnteredInsideAnOpenBlock) {
    struct Case {
        const char* label;
        std::string text;
        std::string entryLine; // the entry is the start of the first line beginning so
        bool exact;
    };
    const Case cases[] = {
        {"block tag outside the subset", "Intro\n\n<table>\nfirst row text\nsecond row text\nthird &amp; row\n\n# After\n",
         "second row", true},
        {"closed by a tag outside the subset", "<table>\n<tr>\nfirst\nsecond\n</tr>\n</table>\n", "second", true},
        {"raw text holding blank lines", "<script>\nlet a = 1;\n\nlet b = a < 2;\n\n  indented\n", "let b", true},
        {"entered on a blank line of raw text", "<style>\np { x: 1 }\n\n\nq { y: 2 }\n</style>\n", "\n\nq", true},
        {"inside a block quote", "> <table>\n> one line\n> two line\n\nend\n", "> two", true},
        {"in a list item", "- <section>\n  words here\n  more words\n- next\n", "  more", true},
        {"flow block of the subset", "<div align=center>\nHello\nworld &amp; more\n</div>\n\ntail\n", "world",
         false},
        {"processing instruction of text", "<?php\necho 1;\n  echo 2;\n?>\n", "  echo 2", false},
    };
    const ContainerEngine& engine = registeredEngine();
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        BufferMarkdownSource source(bytesOf(testCase.text));
        const std::size_t found = testCase.text.find("\n" + testCase.entryLine);
        ASSERT_NE(found, std::string::npos);
        const uint64_t at = found + 1;

        const ParsedWindow whole =
            engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), nullptr);
        const ParsedWindow before = engine.parse(source, ByteRange{0, at}, ParseContext::documentStart(), nullptr);
        ASSERT_EQ(before.scannedRange.upperBound, at);
        ASSERT_TRUE(before.endingState.openLeaf);
        ASSERT_EQ(before.endingState.openLeaf->category, MarkdownKindCategory::htmlBlock);
        const ParsedWindow entered =
            engine.parse(source, ByteRange{at, source.byteCount()}, ParseContext{at, before.endingState}, nullptr);

        std::optional<SyntaxSpan> block;
        for (const SyntaxSpan& span : whole.spans) {
            if (span.kind.category() == MarkdownKindCategory::htmlBlock && !span.role && span.range.lowerBound < at &&
                span.range.upperBound > at) {
                block = span;
            }
        }
        ASSERT_TRUE(block);
        for (const SyntaxSpan& span : entered.spans) {
            if (span.range.lowerBound < block->range.upperBound) {
                EXPECT_NE(span.kind.category(), MarkdownKindCategory::paragraph) << describe(span);
            }
        }
        if (testCase.exact) {
            EXPECT_EQ(spansFrom(entered.spans, at), spansFrom(whole.spans, at));
            continue;
        }
        // The block's span and everything after the block agree; inside it,
        // one text span per non-empty line one level below the block.
        const auto outside = [&](const std::vector<SyntaxSpan>& spans) {
            std::vector<SyntaxSpan> kept;
            for (const SyntaxSpan& span : spans) {
                if (span.range.lowerBound >= block->range.upperBound ||
                    (span.kind.category() == MarkdownKindCategory::htmlBlock && !span.role)) {
                    kept.push_back(span);
                }
            }
            return spansFrom(kept, at);
        };
        EXPECT_EQ(outside(entered.spans), outside(whole.spans));
        std::vector<std::string> lines;
        std::vector<std::string> expected;
        for (const SyntaxSpan& span : entered.spans) {
            if (span.range.upperBound <= block->range.upperBound && span.depth > block->depth) {
                lines.push_back(describe(span));
            }
        }
        uint64_t lineStart = at;
        while (lineStart < block->range.upperBound) {
            const uint64_t lineEnd = testCase.text.find('\n', lineStart);
            if (lineEnd > lineStart) {
                expected.push_back(describe(SyntaxSpan{ByteRange{lineStart, lineEnd}, MarkdownKind::text,
                                                       std::nullopt, static_cast<uint16_t>(block->depth + 1)}));
            }
            lineStart = lineEnd + 1;
        }
        EXPECT_EQ(lines, expected);
    }
}

} // namespace
} // namespace velto

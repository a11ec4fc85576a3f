#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/parse/SpanOrder.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

// Lines longer than one read of the container engine: every later part of
// such a line goes on with what the line's start opened, and whichever way
// the document is read (whole, streamed, through short source windows, from
// windows that start inside it) the spans are the same.
namespace velto::testing {
namespace {

// A block open across the stream's windows gives one span per window.
bool isSplitByWindows(const SyntaxSpan& span) {
    switch (span.kind.category()) {
    case MarkdownKindCategory::blockQuote:
    case MarkdownKindCategory::orderedList:
    case MarkdownKindCategory::unorderedList:
    case MarkdownKindCategory::listItem:
    case MarkdownKindCategory::paragraph:
    case MarkdownKindCategory::fencedCodeBlock:
    case MarkdownKindCategory::table:
        return !span.role;
    default:
        return false;
    }
}

std::vector<SyntaxSpan> withoutBlocks(std::vector<SyntaxSpan> spans) {
    std::erase_if(spans, isSplitByWindows);
    std::stable_sort(spans.begin(), spans.end(), SpanOrder::Precedes{});
    return spans;
}

int count(const std::vector<SyntaxSpan>& spans, MarkdownKindCategory category) {
    return static_cast<int>(std::count_if(spans.begin(), spans.end(), [&](const SyntaxSpan& span) {
        return !span.role && span.kind.category() == category;
    }));
}

// The whole parse, after checking that the stream and a source of 4 KiB
// windows give the same spans.
std::vector<SyntaxSpan> parseEveryWay(const std::string& text) {
    BufferMarkdownSource source(bytesOf(text));
    const ParsedWindow whole = parseWhole(registeredEngine(), source);
    EXPECT_EQ(whole.scannedRange, ByteRange(0, text.size()));

    ArenaSource arena(text, 4096);
    EXPECT_TRUE(parseWhole(registeredEngine(), arena).spans == whole.spans) << "4 KiB source windows";

    std::vector<SyntaxSpan> streamed;
    registeredEngine().stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
        streamed.insert(streamed.end(), window.spans.begin(), window.spans.end());
        return true;
    });
    EXPECT_TRUE(withoutBlocks(streamed) == withoutBlocks(whole.spans)) << "stream";
    return whole.spans;
}

struct LongLineCase {
    const char* label;
    const char* opening;  // before the filler: container prefixes, fences, table header
    const char* atCut;    // placed so that it starts `offset` bytes before the cut
    const char* closing;  // after the long line
    MarkdownKindCategory category;
    int expected; // spans of `category` in the document
};

// Each case with its interesting bytes just before, on and after 65,536 and
// at 2 × 65,536.
TEST(LongLines, LaterPiecesContinueTheLine) {
    static const LongLineCase cases[] = {
        {"heading marker in a paragraph", "", "# heading", "\n\nnext line\n", MarkdownKindCategory::heading, 0},
        {"paragraph stays one", "", "# heading", "\n\nnext line\n", MarkdownKindCategory::paragraph, 2},
        {"list marker in a paragraph", "", " * c", "\n\nend\n", MarkdownKindCategory::unorderedList, 0},
        {"fence in a paragraph", "", " ```", "\n\nend\n", MarkdownKindCategory::fencedCodeBlock, 0},
        {"emphasis across the cut", "", " *bold* c", "\n\nend\n", MarkdownKindCategory::emphasis, 1},
        {"bare URL across the cut", "", " www.example.com/path c", "\n\nend\n", MarkdownKindCategory::link, 1},
        {"footnote reference across the cut", "", " [^note] c", "\n\n[^note]: n\n",
         MarkdownKindCategory::footnoteReference, 1},
        {"emphasis in a quote", "> ", " *bold* c", "\n\nend\n", MarkdownKindCategory::emphasis, 1},
        {"quote marker in a quote", "> ", " > c", "\n\nend\n", MarkdownKindCategory::blockQuote, 1},
        {"emphasis in a list item", "- ", " *bold* c", "\n\nend\n", MarkdownKindCategory::emphasis, 1},
        {"list marker in a list item", "- ", "\n- c", "\n\nend\n", MarkdownKindCategory::listItem, 2},
        {"fence inside a fenced block", "```\n", "```", "\n```\nafter\n", MarkdownKindCategory::paragraph, 1},
        {"code text stays one span", "```\n", "```", "\n```\nafter\n", MarkdownKindCategory::text, 2},
        {"pipe in a table row", "a | b\n--|--\n", " | cell", "\n\nend\n", MarkdownKindCategory::tableCell, 4},
    };
    const uint64_t chunk = ContainerEngine::windowChunkBytes;
    for (const LongLineCase& row : cases) {
        for (const uint64_t cut : {chunk, 2 * chunk}) {
            for (const uint64_t before : {uint64_t{6}, uint64_t{2}, uint64_t{0}}) {
                SCOPED_TRACE(std::string(row.label) + " at " + std::to_string(cut - before));
                std::string text = row.opening;
                text += std::string(cut - before - text.size(), 'a');
                text += row.atCut;
                text += row.closing;
                const std::vector<SyntaxSpan> spans = parseEveryWay(text);
                EXPECT_EQ(count(spans, row.category), row.expected);
            }
        }
    }
}

// A link destination that runs over the cut forms one image.
TEST(LongLines, ImageAcrossTheCut) {
    const std::string destination = "data:image/png;base64," + std::string(16000, 'A');
    const std::string text =
        std::string(ContainerEngine::windowChunkBytes - 8000, 'a') + " ![a](" + destination + ") b\n";
    const std::vector<SyntaxSpan> spans = parseEveryWay(text);
    ASSERT_EQ(count(spans, MarkdownKindCategory::image), 1);
    const auto image = std::find_if(spans.begin(), spans.end(), [](const SyntaxSpan& span) {
        return span.kind.category() == MarkdownKindCategory::image && !span.role;
    });
    EXPECT_EQ(image->range.upperBound, text.size() - 3);
}

// An image carried inline as a data address far longer than a read or the
// destination limit of other links: one image, whatever the container.
TEST(LongLines, DataAddressImageOfTwoHundredThousandBytes) {
    const std::string destination = "data:image/png;base64," + std::string(200000, 'A');
    for (const char* prefix : {"", "> ", "- ", "> 1. "}) {
        for (const char* form : {"plain", "angle"}) {
            SCOPED_TRACE(std::string(prefix) + form);
            const bool angle = std::string_view(form) == "angle";
            const std::string image = "![a](" + (angle ? "<" + destination + ">" : destination) + ")";
            const std::string text = std::string(prefix) + "see " + image + " b\n";
            const std::vector<SyntaxSpan> spans = parseEveryWay(text);
            ASSERT_EQ(count(spans, MarkdownKindCategory::image), 1);
            const auto found = std::find_if(spans.begin(), spans.end(), [](const SyntaxSpan& span) {
                return span.kind.category() == MarkdownKindCategory::image && !span.role;
            });
            EXPECT_EQ(found->range.count(), image.size());
        }
    }
    // Other destinations keep their limit: "![a]" alone is the image.
    const std::string text = "![a](https://" + std::string(20000, 'a') + ")\n";
    const std::vector<SyntaxSpan> spans = parseEveryWay(text);
    const auto found = std::find_if(spans.begin(), spans.end(), [](const SyntaxSpan& span) {
        return span.kind.category() == MarkdownKindCategory::image && !span.role;
    });
    ASSERT_NE(found, spans.end());
    EXPECT_EQ(found->range, ByteRange(0, 4));
}

// Past maximumLineBytes a line is read in pieces; the pieces still go on
// with the line's paragraph and its inline content stays one run.
TEST(LongLines, PiecesBeyondTheLongestWholeLine) {
    const uint64_t limit = ContainerEngine::maximumLineBytes;
    for (const uint64_t cut : {limit, 2 * limit}) {
        SCOPED_TRACE(cut);
        const std::string text =
            "> " + std::string(cut - 4, 'a') + " *b* # c\n> - d\n\n```\n" + std::string(cut, 'x') + "```\n```\nz\n";
        const std::vector<SyntaxSpan> spans = parseEveryWay(text);
        EXPECT_EQ(count(spans, MarkdownKindCategory::emphasis), 1);
        EXPECT_EQ(count(spans, MarkdownKindCategory::heading), 0);
        EXPECT_EQ(count(spans, MarkdownKindCategory::fencedCodeBlock), 1);
        EXPECT_EQ(count(spans, MarkdownKindCategory::paragraph), 3); // the quote's, the item's, "z"
    }
}

} // namespace
} // namespace velto::testing

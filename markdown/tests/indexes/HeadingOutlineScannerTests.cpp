/*
 * Checks the outline a scan makes of a source: a level, a byte range and an optional content range
 * per heading. Short texts run through one helper with a throwaway checkpoint store and are
 * compared with hand-counted ranges. A long text is scanned window by window and compared with a
 * single parse of the whole, so a heading lost or doubled where two windows meet shows up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/indexes/HeadingOutlineScanner.hpp"
#include "markdown/tests/indexes/IndexTestSupport.hpp"

namespace velto {
namespace {

using testing::indexEngine;
using testing::sourceOf;
using Entry = HeadingOutlineEntry;

HeadingOutline outlineOf(const std::string& text) {
    CheckpointStore checkpoints;
    return HeadingOutlineScanner().scan(*sourceOf(text), indexEngine(), checkpoints);
}

TEST(HeadingOutlineScanner, Entries) {
    using R = std::optional<ByteRange>;
    // Ranges are half-open byte offsets, and a heading's range takes in its final line feed. In "#
    // Hello\n" the heading is 0 to 8 and its text 2 to 7. In "## Hello *world*\n" the content ends
    // at 9, where the emphasis starts, so it keeps the space after Hello.
    const struct {
        std::string label;
        std::string text;
        std::vector<Entry> entries;
    } cases[] = {
        {"no headings", "Just text.\n\nMore text.\n", {}},
        {"atx heading", "# Hello\n", {{1, {0, 8}, R{{2, 7}}}}},
        {"emphasis is passed over", "## Hello *world*\n", {{2, {0, 17}, R{{3, 9}}}}},
        {"direct text after emphasis extends the range", "# a *b* c\n", {{1, {0, 10}, R{{2, 9}}}}},
        {"markers only", "#\n", {{1, {0, 2}, std::nullopt}}},
        {"closing markers", "### Title ###\n", {{3, {0, 14}, R{{4, 9}}}}},
        {"setext level 1", "Line one\nline two\n===\n", {{1, {0, 22}, R{{0, 17}}}}},
        {"setext level 2", "Title\n---\n", {{2, {0, 10}, R{{0, 5}}}}},
        {"text after a heading is not content", "# A\nbody\n# B\n",
         {{1, {0, 4}, R{{2, 3}}}, {1, {9, 13}, R{{11, 12}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HeadingOutline outline = outlineOf(c.text);
        EXPECT_EQ(outline.entries, c.entries);
        EXPECT_FALSE(outline.truncated);
    }
}

TEST(HeadingOutlineScanner, TruncatesAfterTheMaximum) {
    const std::string atMaximum = testing::repeated("# h\n", HeadingOutlineScanner::maximumEntries);
    const HeadingOutline full = outlineOf(atMaximum);
    EXPECT_EQ(full.entries.size(), 4096u);
    EXPECT_FALSE(full.truncated);

    // Two headings too many set the flag but push nothing out: the last entry is still the one
    // that starts at 4095 * 4 = 16380.
    const HeadingOutline beyond = outlineOf(atMaximum + "# one more\n# and another\n");
    EXPECT_EQ(beyond.entries.size(), 4096u);
    EXPECT_TRUE(beyond.truncated);
    EXPECT_EQ(beyond.entries.back(), full.entries.back());
}

// Streaming window by window lists what one parse of the whole document finds.
TEST(HeadingOutlineScanner, MatchesOneParseAcrossWindows) {
    std::string text;
    // Gives 2000 ATX and 858 setext headings, 2858 in all and so under the maximum of 4096. No
    // blank line precedes the setext text, so after a paragraph line, as at index 7, the heading
    // spans both lines.
    for (int index = 0; index < 6000; ++index) {
        text += (index % 3 == 0 ? "## Section " : "Paragraph text that runs a while ") + std::to_string(index) + "\n";
        if (index % 7 == 0) {
            text += "Setext *title*\n---\n";
        }
        text += "\n";
    }
    ASSERT_GT(text.size(), 3 * ContainerEngine::windowChunkBytes);
    const auto source = sourceOf(text);
    const ParsedWindow whole =
        indexEngine().parse(*source, ByteRange{0, source->byteCount()}, ParseContext::documentStart());
    std::vector<std::pair<int64_t, ByteRange>> expected;
    for (const SyntaxSpan& span : whole.spans) {
        // A span that has a role is passed over even when its kind carries a heading level, so
        // each heading counts once.
        if (!span.role && span.kind.headingLevel()) {
            expected.emplace_back(*span.kind.headingLevel(), span.range);
        }
    }
    // Had the single parse stopped early, the expected list would be cut short and prove nothing.
    ASSERT_EQ(whole.scannedRange.upperBound, source->byteCount());

    CheckpointStore checkpoints;
    const HeadingOutline outline = HeadingOutlineScanner().scan(*source, indexEngine(), checkpoints);
    std::vector<std::pair<int64_t, ByteRange>> listed;
    for (const Entry& entry : outline.entries) {
        listed.emplace_back(entry.level, entry.range);
        EXPECT_TRUE(entry.contentRange.has_value());
    }
    EXPECT_EQ(listed, expected);
    EXPECT_GT(checkpoints.count(), 0) << "the pass records checkpoints";
}

} // namespace
} // namespace velto

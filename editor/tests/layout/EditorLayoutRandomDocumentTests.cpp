/*
 * Lays out 150 random Markdown documents and checks rules that must hold whatever the text: lines
 * ordered and inside the source, table cells inside their frames, accessibility parents before
 * their children. One generator, seeded by layoutSeed, drives the text, overflow policy, column
 * width and input range in turn, so the seed replays a whole run. Each document is then laid out
 * again as literal source, whose lines must run through it in order.
 */
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>

#include <gtest/gtest.h>

#include "editor/layout/EditorAccessibility.hpp"
#include "editor/tests/layout/LayoutTestSupport.hpp"

namespace velto {
namespace {

// The seed: VELTO_LAYOUT_SEED when set, else a fixed default; printed so a
// failure can be replayed.
uint64_t layoutSeed() {
    uint64_t seed = 20261217;
    if (const char* text = std::getenv("VELTO_LAYOUT_SEED"); text != nullptr && *text != '\0') {
        // Text that does not start with a number gives 0, which is a usable seed as well.
        seed = std::strtoull(text, nullptr, 10);
    }
    std::cout << "[ seed ] layout documents: " << seed << " (set VELTO_LAYOUT_SEED to replay)\n";
    return seed;
}

// Fragments of every construct the walk lays out, joined at random.
const char* const fragments[] = {
    "# Heading\n",      "Setext\n===\n",      "para *em* **strong** `code` [l](u)\n", "\n",
    "  \n",             "> quote\n>\n> more\n", "> [!TIP]\n> tip\n",   "- a\n- [x] b\n  - c\n",
    "1. one\n2.\n",     "```\ncode\n\n```\n",  "    indented\n",      "***\n",
    "| a | b |\n|:-:|--:|\n| c | wide cell text |\n", "<!-- note -->\n", "<div align=\"center\">\n",
    "</div>\n",         "<p>raw</p>\n",       "$$\nx^2\n$$\n",       "[^1]: foot\n",
    "\xF0\x9F\x98\x80 \xC3\xA9t\xC3\xA9\n", "![img](a.png)\n", "word\\\nbreak\n", "\r\n",
};

TEST(LayoutRandomDocuments, LinesStayOrderedInsideTheBand) {
    // The C++ standard fixes the output of std::mt19937_64, and only remainders are taken from it,
    // so a seed does not depend on the standard library in use. Adding, dropping or moving a draw
    // changes the documents that follow.
    std::mt19937_64 random(layoutSeed());
    for (int round = 0; round < 150; ++round) {
        // Front matter has to open the document, so it goes in before the fragments, in about one
        // round of four. Without it, a count of 0 gives an empty document.
        std::string text = random() % 4 == 0 ? "---\ntitle: x\n---\n" : "";
        const int count = static_cast<int>(random() % 12);
        for (int piece = 0; piece < count; ++piece) text += fragments[random() % std::size(fragments)];
        SCOPED_TRACE(text);
        const auto policy = random() % 2 ? EditorLayoutOverflowPolicy::preserve
                                         : EditorLayoutOverflowPolicy::fitPaginatedWidth;
        testing::LaidOutDocument document(text, static_cast<int32_t>(20 + random() % 400), policy);
        const uint64_t size = document.source.byteCount();
        std::optional<ByteRange> inputting;
        // The size is tested first to avoid a remainder by zero. The range may be empty or reach
        // the end: with size 10 and start 7 its length is 0 to 3.
        if (size > 0 && random() % 2) {
            const uint64_t start = random() % size;
            inputting = ByteRange{start, start + random() % (size - start + 1)};
        }
        const EditorLayoutResult result = document.layout(inputting);
        // Lines go down the page; a table's cells (cell by cell on the canvas)
        // stay inside its frame.
        int64_t previous = 0;
        for (const EditorDisplayLine& shown : result.lines) {
            EXPECT_GE(shown.height, 0);
            EXPECT_LE(shown.sourceRange.lowerBound, shown.sourceRange.upperBound);
            EXPECT_LE(shown.sourceRange.upperBound, size);
            EXPECT_LE(shown.blockRange.upperBound, size);
            const auto frame = std::find_if(result.tables.begin(), result.tables.end(), [&](const auto& table) {
                return table.blockRange == shown.blockRange;
            });
            if (frame != result.tables.end()) {
                EXPECT_GE(shown.y, frame->y);
                EXPECT_LE(shown.y + shown.height, frame->y + frame->height);
                // Cells leave previous untouched, so the line after a table is compared with the
                // last line before it.
                continue;
            }
            EXPECT_GE(shown.y, previous);
            previous = shown.y;
        }
        for (const EditorTableFrame& table : result.tables) {
            EXPECT_GE(table.height, 0);
            EXPECT_GE(table.width, 1);
            EXPECT_TRUE(std::is_sorted(table.rowRules.begin(), table.rowRules.end()));
        }
        EXPECT_GE(result.totalHeightEstimate, previous);

        const auto elements = EditorAccessibility::elements(result, document.spans, document.source, {0, size});
        for (std::size_t index = 0; index < elements.elements.size(); ++index) {
            const auto parent = elements.elements[index].parentIndex;
            if (parent) {
                EXPECT_LT(*parent, static_cast<int64_t>(index));
            }
        }

        // Source-code mode shows every byte once, in order.
        const EditorLayoutResult literal = document.engine.literalLayout(document.source, {0, size});
        uint64_t covered = 0;
        for (const EditorDisplayLine& shown : literal.lines) {
            EXPECT_GE(shown.sourceRange.lowerBound, covered);
            covered = shown.sourceRange.upperBound;
        }
        // The 2 is the length of "\r\n". It is added to covered because size - 2 would wrap around
        // for a document shorter than two bytes.
        EXPECT_GE(covered + 2, size); // at most a final line terminator is not shown
    }
}

} // namespace
} // namespace velto

/*
 * Generates random markdown from a seed and checks that parsing from a mid-document entry gives
 * what parsing from the document start gives. One test plants checkpoints with a full parse, then
 * lets edits, window parses and partial reconciles interleave before it compares windows entered
 * from the store. The other keeps no store and enters where a structural seek over unedited text
 * says a parse may restart. Within a test every choice draws from a single generator, so adding or
 * reordering a draw changes all that follows for the same seed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/incremental/StructuralIndex.hpp"
#include "markdown/incremental/StructuralSeek.hpp"
#include "markdown/tests/incremental/ParseComparison.hpp"
#include "markdown/tests/incremental/StructuralTestSupport.hpp"
#include "markdown/tests/TestSeed.hpp"

namespace velto::testing {
namespace {

uint64_t testSeed(const char* test) { return TestSeed::fromEnvironment("VELTO_INCREMENTAL_SEED", 0x5eed2024, test); }

// Reduces raw engine output by modulo rather than through a standard distribution, whose results
// differ between standard libraries, so a seed replays the same choices everywhere. Pass it by
// reference: a copy would repeat values the original goes on to draw.
class Random {
public:
    explicit Random(uint64_t seed) : engine_(seed) {}
    // Yields 0 to bound - 1. A zero bound gives 0 without drawing, which avoids a modulo by zero
    // when a document or range is empty.
    uint64_t below(uint64_t bound) { return bound == 0 ? 0 : engine_() % bound; }
    // True once in `inverse` draws on average: chance(40) is one in forty, chance(1) is always
    // true.
    bool chance(uint64_t inverse) { return below(inverse) == 0; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::mt19937_64 engine_;
};

std::string longPlainLine(Random& random) {
    std::string line;
    // Between 9000 and 38999 bytes; the loop adds 12 at a time, so the line can run up to 11 bytes
    // over.
    const uint64_t length = 9000 + random.below(30000);
    while (line.size() < length) {
        line += "plain words ";
    }
    return line + "\n";
}

// Lines of every kind, in any order: containers, leaves, constructs left
// open, markup, long plain lines that the parser cuts.
std::string randomDocument(Random& random, uint64_t bytes) {
    // Openers and closers are drawn independently, so a fence or comment may stay open to the end
    // and a closer may stand alone. The blank line is listed twice to double its odds.
    static const char* const lines[] = {
        "Plain words of a paragraph line\n",
        "and a second plain line\n",
        "\n",
        "\n",
        "# Heading line\n",
        "Setext underline follows\n===\n",
        "- list item\n",
        "  continued item text\n",
        "1. ordered item\n",
        "> quoted plain text\n",
        "> - quoted list\n",
        "> [!NOTE]\n> callout body\n",
        "```\n",
        "~~~~ js\n",
        "    indented code\n",
        "| a | b |\n|---|---|\n| 1 | 2 |\n",
        "Some *emphasis* and `code` and **strong** here\n",
        "A [link](http://example.com) and <b>tag</b> &amp; :smile:\n",
        "<!-- comment opens\n",
        "-->\n",
        "<div>\n",
        "<script>\n",
        "</script>\n",
        "$$\n",
        "\\[\n",
        "\\]\n",
        "[label]: http://example.com\n",
        "[^1]: footnote text\n",
        "---\n",
        "*** \n",
    };
    std::string text;
    while (text.size() < bytes) {
        // One draw in forty is enough: a long line averages about 24000 bytes against a few dozen
        // for the others, so long lines still supply most of the text.
        if (random.chance(40)) {
            text += longPlainLine(random);
        } else {
            text += random.pick(lines);
        }
    }
    return text;
}

std::string randomInsertion(Random& random) {
    static const char* const insertions[] = {"x",    "word ", "\n",     "\n\n",   "```\n", "~~~\n", "- ",
                                             "> ",   "# ",    "<!--\n", "-->\n",  "$$\n",  "*",     "    ",
                                             "|x|\n", "<div>\n", "1. ", "\\[\n", "</script>\n", "===\n"};
    return random.pick(insertions);
}

// Random edits, alone or in batches (one shift per edit, end first, all with
// the batch's generation), with window parses recording into the store and
// partial reconciles in between, as the canvas does. After reconciling to
// completion, a window entered at any checkpoint agrees with the parse from
// the document start.
TEST(IncrementalProperty, EnteringAtACheckpointAgreesWithParsingFromTheStart) {
    Random random(testSeed("IncrementalProperty.EnteringAtACheckpoint"));
    const ContainerEngine& engine = registeredEngine();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        StructuralTestSource source(randomDocument(random, 120000 + random.below(150000)));
        CheckpointStore store;
        engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), &store);

        for (int step = 0; step < 8; ++step) {
            const uint64_t edits = random.chance(3) ? 2 + random.below(3) : 1;
            // Non-overlapping ranges, taken from the end towards the start.
            std::vector<std::pair<ByteRange, std::string>> batch;
            uint64_t ceiling = source.byteCount();
            for (uint64_t index = 0; index < edits && ceiling > 0; ++index) {
                const uint64_t lower = random.below(ceiling);
                // Half the edits are pure insertions. Clamping to the ceiling keeps ranges apart:
                // with ceiling 100 and lower 70, a length of 50 is cut to 70..100, and the next
                // edit must end at or before 70.
                const uint64_t upper = std::min(ceiling, lower + (random.chance(2) ? 0 : random.below(60)));
                batch.emplace_back(ByteRange{lower, upper}, random.chance(5) ? "" : randomInsertion(random));
                ceiling = lower;
            }
            // Working from the end leaves the offsets of the remaining ranges valid, since each
            // replacement only moves text at or after their upper bounds.
            for (const auto& [range, text] : batch) {
                source.replace(range, text);
            }
            for (const auto& [range, text] : batch) {
                // Both sizes are cast before subtracting because the change can be negative: "x"
                // over three bytes is -2.
                store.apply(EditShift(range, static_cast<int64_t>(text.size()) - static_cast<int64_t>(range.count()),
                                      source.generation()));
            }
            // The store may still hold unreconciled edits here, so entry() must give a usable
            // context in that state too. The window's upper bound may pass the document's end.
            if (random.chance(2)) {
                const uint64_t at = random.below(source.byteCount());
                const ParseContext entry = store.entry(at);
                engine.parse(source, ByteRange{at, at + random.below(30000)}, entry, &store);
            }
            if (random.chance(2)) {
                // A small budget may leave work unfinished, so the next step's edits can land on a
                // half-reconciled store.
                store.reconcile(source, engine, 1000 + random.below(60000));
            }
        }
        int calls = 0;
        while (!store.reconcile(source, engine, 1000 + random.below(CheckpointStore::reconcileBudgetBytes))) {
            // Turns a reconcile that never completes into a failure instead of a hang.
            ASSERT_LT(++calls, 10000);
        }
        store.checkInvariants();

        for (int window = 0; window < 12; ++window) {
            const uint64_t at = random.below(source.byteCount());
            const ParseContext entry = store.entry(at);
            SCOPED_TRACE("window at " + std::to_string(at));
            ASSERT_TRUE(entryAgreesWithWholeParse(engine, source, entry, at + random.below(20000), &store));
        }
    }
}

// Documents whose fences, display math, HTML blocks and comments stand at the
// document level (holding blank lines and lines that look like other blocks),
// between ordinary blocks.
std::string documentLevelConstructs(Random& random, uint64_t bytes) {
    // None of these lines holds a closer from the constructs below, so each construct runs to its
    // own closing line.
    static const char* const content[] = {"plain content\n", "\n", "# hash line\n", "- dash line\n",
                                          "    indented\n", "* star line\n", "1. number line\n"};
    static const char* const blocks[] = {
        "Plain words of a paragraph\nover two lines.\n\n", "# Heading\n\n", "- a\n- b\n\n", "> quote\n\n",
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n", "<div>\ntext\n</div>\n\n", "Some *markup* here\n\n"};
    struct Construct {
        const char* open;
        const char* close;
    };
    // Some closers differ from their openers: five tildes end four, the style tag closes in
    // capitals, and one comment ends mid-line with text after it.
    static const Construct constructs[] = {
        {"```\n", "```\n"},           {"~~~~ python\n", "~~~~~\n"}, {"$$\n", "$$\n"},
        {"\\[\n", "\\]\n"},          {"<!--\n", "-->\n"},          {"<!-- note\n", "end --> tail\n"},
        {"<script>\n", "</script>\n"}, {"<style>\n", "</STYLE>\n"}, {"<?php\n", "?>\n"},
        {"<![CDATA[\n", "]]>\n"},    {"<!DOCTYPE x\n", "y>\n"},
    };
    std::string text;
    while (text.size() < bytes) {
        if (random.chance(2)) {
            text += random.pick(blocks);
            continue;
        }
        const Construct& construct = random.pick(constructs);
        text += construct.open;
        // Up to 399 lines, so random targets often fall inside a construct; zero puts the closer
        // right after the opener.
        const uint64_t lines = random.below(400);
        for (uint64_t line = 0; line < lines; ++line) {
            text += random.pick(content);
        }
        text += construct.close;
        text += "\n";
    }
    return text;
}

TEST(IncrementalProperty, StructuralRestartsAgreeWithParsingFromTheStart) {
    Random random(testSeed("IncrementalProperty.StructuralRestarts"));
    const ContainerEngine& engine = registeredEngine();
    int restarts = 0;
    int insideConstructs = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        StructuralTestSource source(documentLevelConstructs(random, 200000 + random.below(200000)));
        StructuralIndex index;
        for (int target = 0; target < 40; ++target) {
            const uint64_t at = random.below(source.byteCount());
            const auto entry = StructuralSeek::restart(at, source, index, nullptr, std::nullopt);
            // A seek may find no restart point. Such targets are skipped, and the floors after the
            // loops keep the test from passing on too few comparisons.
            if (!entry) {
                continue;
            }
            ++restarts;
            // An open leaf in the entry state means the parse resumes within a block rather than
            // between blocks.
            insideConstructs += entry->entryState.openLeaf ? 1 : 0;
            SCOPED_TRACE("target " + std::to_string(at));
            ASSERT_LE(entry->entryOffset, at);
            ASSERT_TRUE(entryAgreesWithWholeParse(engine, source, *entry, at + random.below(5000), nullptr));
        }
    }
    // Out of 240 targets, more than 100 must yield an entry and more than 20 of those must have an
    // open leaf.
    EXPECT_GT(restarts, 100);
    EXPECT_GT(insideConstructs, 20);
}

} // namespace
} // namespace velto::testing

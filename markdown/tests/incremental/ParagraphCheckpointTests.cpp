#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "markdown/features/ParagraphSyntax.hpp"
#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/tests/incremental/ParseComparison.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

// Checkpoints while a paragraph is open: at line starts inside plain
// paragraphs, and at the line that ends a paragraph with markup (each item
// of a tight list). A window entered at one shows what the whole parse shows.
namespace velto::testing {
namespace {

std::string tightList(std::size_t bytes) {
    std::string text;
    for (int item = 0; text.size() < bytes; ++item) {
        text += "- item *" + std::to_string(item) + "* of the list\n";
    }
    return text;
}

std::string prose(std::size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) {
        text += "plain prose line " + std::to_string(line) + " without blank lines between\n";
    }
    return text;
}

void expectEntriesAgree(const std::string& text, int minimumCheckpoints) {
    BufferMarkdownSource source(bytesOf(text));
    CheckpointStore store;
    const ParsedWindow whole = parseWhole(registeredEngine(), source, &store);
    ASSERT_GE(store.count(), minimumCheckpoints);
    for (std::size_t index = 0; index < store.valid().size(); index += 7) {
        const CheckpointStore::Checkpoint& checkpoint = store.valid()[index];
        SCOPED_TRACE(checkpoint.offset);
        ASSERT_TRUE(checkpoint.state.openLeaf);
        EXPECT_TRUE(ParagraphSyntax::isCheckpointLeafStateWord(checkpoint.state.openLeaf->stateWord));
        const ParsedWindow resumed = registeredEngine().parse(source, ByteRange{0, text.size()},
                                                        ParseContext{checkpoint.offset, checkpoint.state});
        std::vector<SyntaxSpan> expected;
        std::copy_if(whole.spans.begin(), whole.spans.end(), std::back_inserter(expected), [&](const SyntaxSpan& span) {
            return span.range.lowerBound >= checkpoint.offset;
        });
        std::vector<SyntaxSpan> actual;
        std::copy_if(resumed.spans.begin(), resumed.spans.end(), std::back_inserter(actual), [&](const SyntaxSpan& span) {
            // The list and the open paragraph begin again at the entry.
            return span.range.lowerBound > checkpoint.offset || span.role ||
                   (span.kind.category() != MarkdownKindCategory::unorderedList &&
                    span.kind.category() != MarkdownKindCategory::paragraph);
        });
        // Described only when they differ, for a readable failure.
        if (actual != expected) {
            EXPECT_EQ(describe(actual), describe(expected));
        }
        EXPECT_EQ(resumed.endingState, whole.endingState);
    }
}

TEST(ParagraphCheckpoints, TightListGetsCheckpoints) { expectEntriesAgree(tightList(400000), 40); }

// A checkpoint inside a paragraph with markup holds only while the
// paragraph's text stays: an edit there may open a code span or emphasis
// that runs over it, so the edit drops it; an edit after the paragraph does not.
TEST(ParagraphCheckpoints, EditsOfTheParagraphDropItsCheckpoints) {
    std::string text;
    while (text.size() < 100000) {
        text += "A *line* with markup\nand a second line\n\n";
    }
    BufferMarkdownSource source(bytesOf(text));
    CheckpointStore store;
    parseWhole(registeredEngine(), source, &store);
    const auto inside = std::find_if(store.valid().begin(), store.valid().end(), [](const auto& checkpoint) {
        return checkpoint.state.openLeaf.has_value();
    });
    ASSERT_NE(inside, store.valid().end());
    const uint64_t at = inside->offset;
    ASSERT_EQ(text.compare(at, 17, "and a second line"), 0);
    store.apply(EditShift(ByteRange{at + 30, at + 30}, 1, 1)); // after the paragraph
    EXPECT_TRUE(std::any_of(store.valid().begin(), store.valid().end(),
                            [&](const auto& checkpoint) { return checkpoint.offset == at; }));
    store.apply(EditShift(ByteRange{at - 5, at - 5}, 1, 2)); // in its first line
    EXPECT_FALSE(std::any_of(store.valid().begin(), store.valid().end(),
                             [&](const auto& checkpoint) { return checkpoint.offset == at; }));
}

TEST(ParagraphCheckpoints, ProseWithoutBlankLinesGetsCheckpoints) { expectEntriesAgree(prose(400000), 40); }

// A setext underline below a plain paragraph entered at a checkpoint in its
// middle: the parse starts again at the paragraph's first line, not at the
// document start. A table's delimiter row needs only the header line, which
// the window holds.
TEST(ParagraphCheckpoints, RewritesOfAResumedParagraph) {
    const std::string head = "# Title\n\n" + prose(30000) + "\n";
    for (const bool setext : {true, false}) {
        SCOPED_TRACE(setext);
        const std::string lastLines = setext ? "last line\n===\n" : "a | b\n--|--\n";
        const std::string text = head + prose(20000) + lastLines;
        BufferMarkdownSource source(bytesOf(text));
        CheckpointStore store;
        const ParsedWindow whole = parseWhole(registeredEngine(), source, &store);
        const CheckpointStore::Checkpoint& inside = store.valid().back();
        ASSERT_GT(inside.offset, head.size());
        const ParsedWindow resumed =
            registeredEngine().parse(source, ByteRange{0, text.size()}, ParseContext{inside.offset, inside.state});
        const uint64_t from = setext ? head.size() : inside.offset;
        EXPECT_EQ(resumed.scannedRange.lowerBound, from);
        std::vector<SyntaxSpan> expected;
        std::copy_if(whole.spans.begin(), whole.spans.end(), std::back_inserter(expected),
                     [&](const SyntaxSpan& span) { return span.range.lowerBound >= from; });
        std::vector<SyntaxSpan> actual = resumed.spans;
        if (!setext) {
            // The paragraph's lines before the header, shown from the entry.
            ASSERT_EQ(describe(actual.front()).substr(0, 10), "paragraph ");
            actual.erase(actual.begin());
        }
        EXPECT_EQ(describe(actual), describe(expected));
    }
}

// Paragraphs whose later lines depend on what an earlier line holds: an
// inline comment left open, a definition before them, a bracket that never
// closes. The checkpoints a parse plants in them, whether it runs from the
// start or goes on from where a window ended (as reconciling does), enter
// the document as the whole parse reads it.
TEST(ParagraphCheckpoints, LinesThatDependOnEarlierLinesOfTheParagraph) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"comment opened before", "A paragraph <!-- a comment\n" + prose(20000) + "closing --> here\n" + prose(20000) + "\nLast.\n"},
        {"definition before a setext heading", "[label]: /url\n---\n" + prose(30000) + "---\n"},
        {"unclosed bracket before a bare address", "[x\n" + prose(20000) + "see www.example.com\n" + prose(10000) + "\nLast.\n"},
    };
    const ContainerEngine& engine = registeredEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BufferMarkdownSource source(bytesOf(c.text));
        CheckpointStore store;
        const uint64_t split = c.text.find("plain prose line 100 ");
        const ParsedWindow first = engine.parse(source, ByteRange{0, split}, ParseContext::documentStart());
        const uint64_t end = first.scannedRange.upperBound;
        ASSERT_TRUE(first.endingState.openLeaf);
        engine.parse(source, ByteRange{end, c.text.size()}, ParseContext{end, first.endingState}, &store);
        parseWhole(engine, source, &store);
        ASSERT_GT(store.count(), 0);
        for (const CheckpointStore::Checkpoint& checkpoint : store.valid()) {
            SCOPED_TRACE(checkpoint.offset);
            EXPECT_TRUE(entryAgreesWithWholeParse(engine, source, ParseContext{checkpoint.offset, checkpoint.state},
                                                  c.text.size(), nullptr));
        }
    }
}

} // namespace
} // namespace velto::testing

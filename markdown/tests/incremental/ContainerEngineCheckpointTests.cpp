/*
 * Checks where the container engine records checkpoints while parsing and that a parse entered at
 * one agrees with a parse from the start. Each checkpoint test passes a store to a first parse,
 * which fills it, and some then parse again with a recorded offset and state as the entry. Long
 * paragraphs are the hard case: plain ones can be cut and resumed inside, while markup, the line
 * cap and a later heading underline each change what is possible. One test uses a fenced block to
 * show that the cap leaves it whole.
 */
#include <gtest/gtest.h>

#include "markdown/features/ParagraphSyntax.hpp"
#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"
#include "markdown/tests/parse/TestFeatures.hpp"

namespace velto::testing {
namespace {

// Words start at multiples of 6 with a space just before them, which the offsets expected below
// rely on. The final resize gives the exact length and may cut the last word, so 1,000,000 bytes
// end in "lore".
std::string repeatedWords(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += "lorem ";
    }
    text.resize(bytes);
    return text;
}

// The paragraph must be at the top level: one inside an open container does not count, whatever
// its state word.
bool isSafeParagraph(const ParserState& state) {
    return state.openContainers.empty() && state.openLeaf &&
           state.openLeaf->category == MarkdownKindCategory::paragraph &&
           state.openLeaf->stateWord == ParagraphSyntax::checkpointSafeLeafStateWord;
}

// One enormous line of plain words stays seekable: checkpoints inside it at
// word boundaries, and a window that ends at a word near its scan target.
TEST(ContainerEngineCheckpoints, LongPlainLineIsCutAndCheckpointed) {
    const std::string text = repeatedWords(1000000);
    BufferMarkdownSource source(bytesOf(text));
    CheckpointStore store;
    const ParsedWindow window =
        coreEngine().parse(source, ByteRange{0, 100000}, ParseContext::documentStart(), &store);
    // Words start at multiples of 6, and 6 * 16,667 = 100,002 is the first one not below 100,000.
    EXPECT_EQ(window.scannedRange, ByteRange(0, 100002)) << "first word boundary at or after 100,000";
    EXPECT_TRUE(isSafeParagraph(window.endingState) == false) << "a live paragraph never carries the safe word";
    ASSERT_TRUE(window.endingState.openLeaf);
    EXPECT_EQ(window.endingState.openLeaf->stateWord, ParagraphSyntax::leafStateWord);

    // At 8,192 bytes apart, about twelve fit into the scanned range, so ten leaves some slack for
    // word boundaries.
    ASSERT_GE(store.count(), 10);
    uint64_t previous = 0;
    bool atSecondPiece = false;
    for (const CheckpointStore::Checkpoint& checkpoint : store.valid()) {
        SCOPED_TRACE(checkpoint.offset);
        EXPECT_TRUE(isSafeParagraph(checkpoint.state));
        EXPECT_GE(checkpoint.offset, previous + 8192);
        EXPECT_LT(checkpoint.offset, 100002u);
        // 65,536 is no multiple of 6 and would fall inside a word, so it is exempt from the space
        // check below and looked for separately.
        atSecondPiece = atSecondPiece || checkpoint.offset == 65536;
        if (checkpoint.offset != 65536) {
            EXPECT_EQ(text[checkpoint.offset - 1], ' ') << "mid-line checkpoints sit at word boundaries";
        }
        previous = checkpoint.offset;
    }
    EXPECT_FALSE(atSecondPiece) << "65,536 lies too close to the checkpoint before it";

    // A window entered at a checkpoint goes on with the same paragraph.
    const CheckpointStore::Checkpoint last = store.valid().back();
    // The checkpoint was copied out of the store because this parse records into the same store
    // and may move its elements. The range still starts at 0; the context decides where parsing
    // begins, as the first span shows.
    const ParsedWindow resumed =
        coreEngine().parse(source, ByteRange{0, 200000}, ParseContext{last.offset, last.state}, &store);
    ASSERT_FALSE(resumed.spans.empty());
    EXPECT_EQ(describe(resumed.spans.front()).substr(0, 10), "paragraph ");
    EXPECT_EQ(resumed.spans.front().range.lowerBound, last.offset);
    EXPECT_GE(resumed.scannedRange.upperBound, 200000u);
}

TEST(ContainerEngineCheckpoints, MarkupMakesAParagraphUnsafe) {
    // The text is one line of 200,006 bytes with emphasis only at its start, so a few bytes of
    // markup rule out checkpoints in all the plain words after it.
    const std::string text = "a *b* " + repeatedWords(200000);
    BufferMarkdownSource source(bytesOf(text));
    CheckpointStore store;
    const ParsedWindow window =
        coreEngine().parse(source, ByteRange{0, 100000}, ParseContext::documentStart(), &store);
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(window.scannedRange, ByteRange(0, text.size())) << "never cut at the scan target: read to its end";
}

TEST(ContainerEngineCheckpoints, ResumingAtACheckpointGivesTheSameSpans) {
    std::string text;
    for (int index = 0; text.size() < 150000; ++index) {
        // Every seventh block is a heading and the others are two-line paragraphs with markup, so
        // a checkpoint can fall between blocks or at the second line of a paragraph.
        text += index % 7 == 0 ? "# Heading " + std::to_string(index) + "\n\n" : "Some *text* here\nand `more`\n\n";
    }
    BufferMarkdownSource source(bytesOf(text));
    CheckpointStore store;
    // This parse fills the store and also serves as the reference for every resumed parse below.
    const ParsedWindow whole = parseWhole(coreEngine(), source, &store);
    ASSERT_GE(store.count(), 10);
    for (const CheckpointStore::Checkpoint& checkpoint : store.valid()) {
        SCOPED_TRACE(checkpoint.offset);
        const ParsedWindow resumed = coreEngine().parse(source, ByteRange{0, source.byteCount()},
                                                              ParseContext{checkpoint.offset, checkpoint.state});
        std::vector<SyntaxSpan> actual = resumed.spans;
        // The whole parse has this paragraph starting before the checkpoint, so the filter below
        // leaves it out. The resumed parse shows its rest as a paragraph starting at the entry,
        // which has to be removed before comparing. At a newline no text of the paragraph is left,
        // so nothing is removed.
        if (checkpoint.state.openLeaf) {
            // Inside a paragraph with markup, whose rest the window shows from the entry.
            EXPECT_EQ(checkpoint.state.openLeaf->stateWord, ParagraphSyntax::checkpointMarkupLeafStateWord);
            ASSERT_FALSE(actual.empty());
            if (actual.front().kind == MarkdownKind::paragraph && actual.front().range.lowerBound == checkpoint.offset &&
                text[checkpoint.offset] != '\n') {
                actual.erase(actual.begin());
            }
        }
        std::vector<SyntaxSpan> expected;
        // Spans that start before the checkpoint are out of reach for the resumed parse, even when
        // they extend past it.
        std::copy_if(whole.spans.begin(), whole.spans.end(), std::back_inserter(expected),
                     [&](const SyntaxSpan& span) { return span.range.lowerBound >= checkpoint.offset; });
        ASSERT_EQ(actual, expected);
        // Equal spans are not enough: a wrong state carried to the end would mislead whatever is
        // parsed next.
        EXPECT_EQ(resumed.endingState, whole.endingState);
    }
}

TEST(ContainerEngineCheckpoints, LeafCapSplitsAParagraph) {
    std::string text;
    for (int line = 0; line < 5000; ++line) {
        text += "word\n";
    }
    BufferMarkdownSource source(bytesOf(text));
    CheckpointStore store;
    const ParsedWindow window = parseWhole(coreEngine(), source, &store);
    ASSERT_EQ(window.limitNotices.size(), 1u);
    const VeltoLimitNotice& notice = window.limitNotices.front();
    EXPECT_EQ(notice.code, "KX-LIM-029");
    EXPECT_EQ(notice.message, "A block past its line or byte cap was split so the document stays seekable");
    // The first part takes 4,097 lines of 5 bytes, 20,485 in all. The whole text has only 25,000
    // bytes, far below the 1,048,576 allowed, so it is the number of lines that forces the split.
    EXPECT_EQ(notice.range, ByteRange(0, 4097 * 5));
    EXPECT_EQ(notice.observed, 16384);
    EXPECT_EQ(notice.allowed, 1048576);
    std::vector<std::string> paragraphs;
    for (const SyntaxSpan& span : window.spans) {
        if (span.kind == MarkdownKind::paragraph) {
            paragraphs.push_back(describe(span));
        }
    }
    // The two ranges meet at 20,485, so no line is lost or counted twice; the second part holds
    // the remaining 903 lines.
    EXPECT_EQ(paragraphs, (std::vector<std::string>{"paragraph [0,20485) 0", "paragraph [20485,25000) 0"}));
    // Checkpoints at line starts inside the plain paragraphs; at the split
    // (when the spacing lets one stand there) no paragraph is open.
    ASSERT_GE(store.count(), 2);
    for (const CheckpointStore::Checkpoint& checkpoint : store.valid()) {
        SCOPED_TRACE(checkpoint.offset);
        // Each line is 5 bytes long, so a multiple of 5 is a line start.
        EXPECT_EQ(checkpoint.offset % 5, 0u);
        // A checkpoint fits here only if the one before it lies at or below 20,485 - 8,192 =
        // 12,293, so the test accepts its absence. If present, it must not carry the first part's
        // paragraph into the second.
        if (checkpoint.offset == 20485) {
            EXPECT_EQ(checkpoint.state, ParserState::documentStart());
        } else {
            EXPECT_TRUE(checkpoint.state.openLeaf &&
                        checkpoint.state.openLeaf->stateWord == ParagraphSyntax::checkpointSafeLeafStateWord);
        }
    }
}

TEST(ContainerEngineCheckpoints, LeafWithoutInlineContentIsNeverSplit) {
    static const std::vector<MarkdownFeature> features = testFeatures();
    static const ContainerEngine engine(features);
    // The fence is never closed and its 5,000 lines exceed the 4,097 at which a paragraph is
    // split, yet a single span must reach the end of the text.
    std::string text = "```\n";
    for (int line = 0; line < 5000; ++line) {
        text += "code\n";
    }
    const ParsedWindow window = parseText(text, engine);
    EXPECT_TRUE(window.limitNotices.empty());
    EXPECT_EQ(describe(window.spans.front()), "fencedCodeBlock [0," + std::to_string(text.size()) + ") 0");
}

// A rewrite of a paragraph resumed from inside it needs its earlier lines:
// the parse starts again from the document start.
TEST(ContainerEngineCheckpoints, RewriteOfResumedParagraphRestarts) {
    // The underline after the long line turns everything before it into a heading, so one block
    // covers all 150,005 bytes. Its kind is known only at the very end, long after checkpoints
    // were recorded inside it as a plain paragraph.
    const std::string text = repeatedWords(150000) + "\n===\n";
    BufferMarkdownSource source(bytesOf(text));
    CheckpointStore store;
    const ParsedWindow whole = parseWhole(coreEngine(), source, &store);
    EXPECT_EQ(describe(whole.spans.front()), "heading1 [0," + std::to_string(text.size()) + ") 0");
    ASSERT_GE(store.count(), 1);
    // The last checkpoint lies deepest in the paragraph. A reference is enough because the next
    // parse gets no store and so cannot change this one.
    const CheckpointStore::Checkpoint& inside = store.valid().back();
    ASSERT_TRUE(isSafeParagraph(inside.state));
    const ParsedWindow resumed = coreEngine().parse(source, ByteRange{0, source.byteCount()},
                                                          ParseContext{inside.offset, inside.state});
    // The windows must match in full, so the heading has to start at 0 and not at the entry
    // offset.
    EXPECT_EQ(resumed, whole);
}

} // namespace
} // namespace velto::testing

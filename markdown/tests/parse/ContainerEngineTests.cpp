/*
 * Checks the block parser against exact span lists and checks that a text gives the same result
 * however it is read: from one buffer or an arena source, whole or entered midway, on one thread
 * or several. Table tests go through expectDocuments, which parses each text and compares the
 * described spans. The others call parse, stream or scanState directly, and hand one window's
 * endingState to the next as its entry state. Larger texts are sized so that a line, a CR LF pair
 * or a table crosses a read boundary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "markdown/parse/SpanOrder.hpp"
#include "markdown/tests/parse/FuzzSupport.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"
#include "markdown/tests/parse/TestFeatures.hpp"

namespace velto::testing {
namespace {

// Both statics are built on first use, the features before the engine, so they are destroyed in
// the opposite order and the vector outlives the engine made from it.
const ContainerEngine& testEngine() {
    static const std::vector<MarkdownFeature> features = testFeatures();
    static const ContainerEngine engine(features);
    return engine;
}

// Each expected string gives a kind, a half-open byte range and a nesting depth; markers and
// similar spans end in an r with a number. "text [3,5) 1" covers bytes 3 and 4, one level inside
// its block. The list must match in full and in order.
struct DocumentCase {
    const char* label;
    const char* text;
    std::vector<std::string> spans;
};

// Cases here must also stay free of limit notices, so a document that goes past the nesting limit
// needs a test of its own.
void expectDocuments(const ContainerEngine& engine, const std::vector<DocumentCase>& cases) {
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedWindow window = parseText(c.text, engine);
        EXPECT_EQ(describe(window.spans), c.spans);
        EXPECT_TRUE(window.limitNotices.empty());
        // An editable document's source (small windows sharing one arena)
        // gives the same result.
        ArenaSource arena(c.text);
        EXPECT_EQ(describe(parseWhole(engine, arena).spans), c.spans);
    }
}

// Block ranges take in the line terminator while text ranges do not. In "## Hi ##\nx" the heading
// covers bytes 0 to 8 with the newline, its markers are [0,2) and [6,8), and the text is [3,5),
// without the spaces around it. A blank line belongs to no block, which is why the second
// paragraph of "a\n\nb" starts at 3 while the first ends at 2.
TEST(ContainerEngine, BlocksOfParagraphsHeadingsAndBreaks) {
    expectDocuments(coreEngine(), {
        {"one paragraph over two lines", "ab\ncd\n",
         {"paragraph [0,6) 0", "text [0,2) 1", "lineBreak~ [2,3) 1", "text [3,5) 1"}},
        {"blank line separates paragraphs", "a\n\nb",
         {"paragraph [0,2) 0", "text [0,1) 1", "paragraph [3,4) 0", "text [3,4) 1"}},
        {"ATX heading spans its line and terminator", "## Hi ##\nx",
         {"heading2 [0,9) 0", "heading2 [0,2) 1 r1", "text [3,5) 1", "heading2 [6,8) 1 r1", "paragraph [9,10) 0",
          "text [9,10) 1"}},
        {"empty heading", "#\n", {"heading1 [0,2) 0", "heading1 [0,1) 1 r1"}},
        {"setext heading takes the paragraph", "a\nb\n---\n",
         {"heading2 [0,8) 0", "text [0,1) 1", "lineBreak~ [1,2) 1", "text [2,3) 1", "heading2 [4,7) 1 r1"}},
        {"dashes after a blank line are a break", "a\n\n---\n",
         {"paragraph [0,2) 0", "text [0,1) 1", "thematicBreak [3,7) 0"}},
        {"stars under a paragraph interrupt it", "a\n***\nb",
         {"paragraph [0,2) 0", "text [0,1) 1", "thematicBreak [2,6) 0", "paragraph [6,7) 0", "text [6,7) 1"}},
        {"heading interrupts a paragraph", "a\n# b\n",
         {"paragraph [0,2) 0", "text [0,1) 1", "heading1 [2,6) 0", "heading1 [2,3) 1 r1", "text [4,5) 1"}},
        {"lone equals sign continues the paragraph", "a\n=\n",
         {"paragraph [0,4) 0", "text [0,1) 1", "lineBreak~ [1,2) 1", "text [2,3) 1"}},
        {"CR LF and lone CR end lines", "a\r\nb\rc",
         {"paragraph [0,6) 0", "text [0,1) 1", "lineBreak~ [1,3) 1", "text [3,4) 1", "lineBreak~ [4,5) 1",
          "text [5,6) 1"}},
        {"indented four columns is not a heading", "    # a",
         {"paragraph [0,7) 0", "text [4,7) 1"}},
    });
}

// A container grows only with lines that add to it. In "> a\nb\n" the second line has no marker
// but continues the open paragraph, so the quote reaches 6. In "- a\n- b\nc\n\nd" the lazy "c"
// carries the second item and the list to 10, and the blank line at 10 stays outside. In
// "x\n|a\n|-\n" the delimiter row turns just the line at 2 into a table [2,8), leaving the
// paragraph [0,2).
TEST(ContainerEngine, ContainersAndLeaves) {
    expectDocuments(testEngine(), {
        {"quote with a lazy paragraph line", "> a\nb\n",
         {"blockQuote [0,6) 0", "blockQuote [0,1) 1 r8", "paragraph [2,6) 1", "text [2,3) 2", "lineBreak~ [3,4) 2",
          "text [4,5) 2"}},
        {"blank quote line does not extend the quote", "> a\n\nb",
         {"blockQuote [0,4) 0", "blockQuote [0,1) 1 r8", "paragraph [2,4) 1", "text [2,3) 2", "paragraph [5,6) 0",
          "text [5,6) 1"}},
        {"greedy leaf closes with its container", "> ```\nx",
         {"blockQuote [0,6) 0", "blockQuote [0,1) 1 r8", "fencedCodeBlock [2,6) 1", "fencedCodeBlock [2,5) 2 r6",
          "paragraph [6,7) 0", "text [6,7) 1"}},
        {"greedy leaf keeps a blank line without growing over it", "```\na\n\n",
         {"fencedCodeBlock [0,6) 0", "fencedCodeBlock [0,3) 1 r6", "text [4,5) 1"}},
        {"items join one list; a lazy line extends it", "- a\n- b\nc\n\nd",
         {"unorderedList [0,10) 0", "listItem [0,4) 1", "listItem [0,1) 2 r9", "paragraph [2,4) 2", "text [2,3) 3",
          "listItem [4,10) 1", "listItem [4,5) 2 r9", "paragraph [6,10) 2", "text [6,7) 3", "lineBreak~ [7,8) 3",
          "text [8,9) 3", "paragraph [11,12) 0", "text [11,12) 1"}},
        {"nested quotes", "> > a",
         {"blockQuote [0,5) 0", "blockQuote [0,1) 1 r8", "blockQuote [2,5) 1", "blockQuote [2,3) 2 r8",
          "paragraph [4,5) 2", "text [4,5) 3"}},
        {"rewrite claims the last line only", "x\n|a\n|-\n",
         {"paragraph [0,2) 0", "text [0,1) 1", "table [2,8) 0", "table [5,7) 1 r3"}},
    });
}

TEST(ContainerEngine, WindowEntryAndBounds) {
    const std::string text = "# a\nb\n";
    BufferMarkdownSource source(bytesOf(text));
    const ContainerEngine& engine = coreEngine();

    const ParsedWindow whole = parseWhole(engine, source);
    // The visible range starts at 3, in the middle of the heading, yet the result equals the whole
    // parse because the start comes from the context's offset.
    const ParsedWindow shifted = engine.parse(source, ByteRange{3, 6}, ParseContext::documentStart());
    EXPECT_EQ(shifted, whole) << "only the visible range's upper bound is read";

    // Offset 50 lies past the six bytes of the source, so the start is held to the end and the
    // scanned range is the empty [6,6).
    const ParsedWindow beyond = engine.parse(source, ByteRange{0, 100}, ParseContext{50, ParserState::documentStart()});
    EXPECT_TRUE(beyond.spans.empty());
    EXPECT_EQ(beyond.scannedRange, ByteRange(6, 6));

    // The bound of 2 falls inside "# a\n", and the scan goes on to 4. Callers must therefore
    // continue from scannedRange.upperBound and not from the bound they asked for.
    const ParsedWindow firstLine = engine.parse(source, ByteRange{0, 2}, ParseContext::documentStart());
    EXPECT_EQ(firstLine.scannedRange, ByteRange(0, 4)) << "a started line is read to its end";
}

// Splits a list between its two items and resumes with the first window's end offset and ending
// state, which have to be passed together.
TEST(ContainerEngine, EntryStateIsRestored) {
    const ContainerEngine& engine = testEngine();
    const std::string text = "- a\n- b\n";
    BufferMarkdownSource source(bytesOf(text));
    const ParsedWindow first = engine.parse(source, ByteRange{0, 4}, ParseContext::documentStart());
    // The second parse takes its offset from this range, so a wrong value here would make the
    // later checks meaningless.
    ASSERT_EQ(first.scannedRange, ByteRange(0, 4));
    const ParsedWindow second =
        engine.parse(source, ByteRange{4, 8}, ParseContext{first.scannedRange.upperBound, first.endingState});
    EXPECT_EQ(second.entryContainers, (std::vector<MarkdownKind>{MarkdownKind::unorderedList, MarkdownKind::listItem}));
    // The second item joins the restored list instead of opening another one.
    EXPECT_EQ(describe(second.spans),
              (std::vector<std::string>{"unorderedList [4,8) 0", "listItem [4,8) 1", "listItem [4,5) 2 r9",
                                        "paragraph [6,8) 2", "text [6,7) 3"}));
    // Two windows joined by their state must leave the parser where a single pass leaves it, or a
    // later window would depend on how the text was split.
    EXPECT_EQ(second.endingState, parseText(text, engine).endingState);

    // A stored leaf without hooks (a heading) is dropped on entry.
    ParserState headingLeaf;
    headingLeaf.openLeaf = ParserState::OpenLeaf{MarkdownKindCategory::heading, 0, 1, 1};
    const ParsedWindow dropped = engine.parse(source, ByteRange{0, 8}, ParseContext{0, headingLeaf});
    // The list comes first, at depth 0, so the stored heading left no span ahead of it.
    EXPECT_EQ(describe(dropped.spans).front(), "unorderedList [0,8) 0");
}

// Each line opens 64 quotes, and its 65th '>' at byte 64 is refused. That byte becomes the start
// of the paragraph [64,67) at depth 64, which runs through "x" and the newline.
TEST(ContainerEngine, NestingLimitRefusesDeeperContainers) {
    std::string line;
    for (int i = 0; i < 65; ++i) {
        line += ">";
    }
    const std::string text = line + "x\n" + line + "y\n";
    const ParsedWindow window = parseText(text, testEngine());
    // Both lines go over the limit, but one notice is given for the window. Its range [64,66) is
    // on the first line and holds the refused '>' and the "x", without the newline.
    ASSERT_EQ(window.limitNotices.size(), 1u);
    const VeltoLimitNotice& notice = window.limitNotices.front();
    EXPECT_EQ(notice.description(), "KX-LIM-003: Deeper containers were shown as literal content (observed 65, allowed 64).");
    EXPECT_EQ(notice.range, ByteRange(64, 66));
    // The refused '>' is literal text of the innermost quote's paragraph.
    EXPECT_NE(std::find(window.spans.begin(), window.spans.end(),
                        SyntaxSpan{ByteRange{64, 67}, MarkdownKind::paragraph, std::nullopt, 64}),
              window.spans.end());

    // List frames do not count toward the limit (items do): 32 quotes and 32
    // items fill it, whatever the 32 list frames between them.
    std::string nested;
    // Each round adds one quote and one item, so 32 rounds give exactly the 64 that are allowed.
    // The extra "> " in the second check is the 65th.
    for (int i = 0; i < 32; ++i) {
        nested += "> - ";
    }
    EXPECT_TRUE(parseText(nested + "x\n", testEngine()).limitNotices.empty());
    EXPECT_EQ(parseText(nested + "> x\n", testEngine()).limitNotices.size(), 1u);
}

// A line longer than a read is still one line: read whole up to
// maximumLineBytes, and in pieces that go on with its text beyond.
TEST(ContainerEngine, LongLinesAreOneLine) {
    // The second length is five bytes more than two full maximum lines, so the line needs several
    // pieces and the last is short. Either way there must be one paragraph and one text span, with
    // no seam where pieces meet.
    for (const uint64_t length : {uint64_t{200000}, 2 * ContainerEngine::maximumLineBytes + 5}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'a');
        const ParsedWindow window = parseText(text);
        std::vector<std::string> spans;
        for (const SyntaxSpan& span : window.spans) {
            spans.push_back(describe(span));
        }
        const std::string range = "[0," + std::to_string(length) + ")";
        EXPECT_EQ(spans, (std::vector<std::string>{"paragraph " + range + " 0", "text " + range + " 1"}));
    }
}

// A CR LF pair split by a chunk's end is one terminator, also when the
// source's windows share one arena.
TEST(ContainerEngine, CarriageReturnLineFeedSplitByChunk) {
    // The CR is byte 65535 and the LF byte 65536, so a boundary after 65536 bytes falls between
    // them. Reading them as two terminators would put a blank line there and end the paragraph at
    // once; it must instead run to 65539, with a single line break [65535,65537).
    const std::string text = std::string(65535, 'a') + "\r\nb\n";
    for (const bool arena : {false, true}) {
        SCOPED_TRACE(arena ? "arena source" : "buffer source");
        std::unique_ptr<MarkdownSource> source;
        if (arena) {
            source = std::make_unique<ArenaSource>(text);
        } else {
            source = std::make_unique<BufferMarkdownSource>(bytesOf(text));
        }
        const ParsedWindow window = parseWhole(coreEngine(), *source);
        ASSERT_FALSE(window.spans.empty());
        EXPECT_EQ(describe(window.spans.front()), "paragraph [0,65539) 0");
        EXPECT_NE(std::find(window.spans.begin(), window.spans.end(),
                            SyntaxSpan{ByteRange{65535, 65537}, MarkdownKind::lineBreak(false), std::nullopt, 1}),
                  window.spans.end());
    }
}

// A rewrite that reads the paragraph's previous line still sees it when the
// chunk began at the current line.
TEST(ContainerEngine, RewriteReadsLineBeforeTheChunk) {
    std::string text;
    // The filler stops within 100 bytes of 65536, and the run of 'z' then makes up the exact
    // difference, less four bytes for "\n|a\n". The header row thus takes bytes 65533 to 65535 and
    // the delimiter row starts at 65536.
    while (text.size() < 65536 - 100) {
        text += "filler words\n";
    }
    text += std::string(65536 - text.size() - 4, 'z') + "\n|a\n";
    // The table crosses the boundary only at this exact size, so a change to the filler must fail
    // here and not quietly move the rows.
    ASSERT_EQ(text.size(), 65536u);
    text += "|-\n";
    ArenaSource source(text);
    const ParsedWindow window = parseWhole(testEngine(), source);
    EXPECT_NE(std::find(window.spans.begin(), window.spans.end(),
                        SyntaxSpan{ByteRange{65533, 65539}, MarkdownKind::table, std::nullopt, 0}),
              window.spans.end());
}

TEST(ContainerEngine, SpansAreSortedOuterFirst) {
    const ParsedWindow window = parseText("> **a**", testEngine());
    // Spans are ordered by start, then by depth, then longest first. The quote and its marker both
    // start at byte 0, and depth puts the quote ahead.
    EXPECT_TRUE(std::is_sorted(window.spans.begin(), window.spans.end(), [](const SyntaxSpan& a, const SyntaxSpan& b) {
        if (a.range.lowerBound != b.range.lowerBound) {
            return a.range.lowerBound < b.range.lowerBound;
        }
        if (a.depth != b.depth) {
            return a.depth < b.depth;
        }
        return a.range.upperBound > b.range.upperBound;
    }));
}

// Leaves inside stacked quotes and lists, split at their line cap, rewritten
// into tables and headings, taking lazy lines, and still open where a window
// ends: each leaf's span is placed among the spans its lines gave, and the
// window comes out sorted, through any source, with no leaf span left empty.
TEST(ContainerEngine, LeafSpansSortAmongTheSpansOfTheirLines) {
    auto repeat = [](std::string_view unit, std::size_t count) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            text += unit;
        }
        return text;
    };
    // The seed is fixed, so each run builds the same 24 documents. Adding, removing or reordering
    // a draw changes all the text drawn after it.
    fuzz::Random random(0x1EAF5107);
    for (int document = 0; document < 24; ++document) {
        const std::size_t depth = random.below(70);
        // Documents 0, 6, 12 and 18 have thousands of lines, and the others fewer than 400,
        // possibly none.
        const std::size_t lines = document % 6 == 0 ? random.between(4090, 9000) : random.below(400);
        std::string text;
        for (std::size_t line = 0; line < lines; ++line) {
            // About one line in twelve may take a smaller quote count, so containers close partway
            // and open again on later lines.
            const std::size_t quotes = random.chance(8) ? random.below(depth + 1) : depth;
            switch (random.below(12)) {
            case 0: text += "\n"; break;
            case 1: text += repeat("> ", quotes) + "- item *x*\n"; break;
            case 2: text += repeat(">", quotes) + " | a | b |\n" + repeat(">", quotes) + " | - | - |\n"; break;
            case 3: text += "lazy [a](b) text\n"; break;
            case 4: text += repeat(">", quotes) + " ```\n" + repeat(">", quotes) + " code\n"; break;
            case 5: text += repeat("  ", random.below(8)) + "- a\n"; break;
            case 6: text += repeat(">", quotes) + " ===\n"; break;
            case 7: text += repeat("> ", quotes) + "- > [!NOTE]\n"; break;
            // Four of the twelve draws land here, so plain quoted text is the most frequent line
            // and paragraphs get a chance to grow long.
            default: text += repeat(">", quotes) + " a " + (random.chance(30) ? "**b** " : "") + "\n"; break;
            }
        }
        SCOPED_TRACE("document " + std::to_string(document));
        BufferMarkdownSource source(bytesOf(text));
        ArenaSource arena(text, 4096);
        // Sorted, and no block of these kinds with an empty span.
        auto expectPlaced = [](const ParsedWindow& window) {
            // This uses the library's own SpanOrder, unlike the ordering that
            // SpansAreSortedOuterFirst writes out by hand.
            EXPECT_TRUE(std::is_sorted(window.spans.begin(), window.spans.end(), SpanOrder::Precedes{}));
            EXPECT_TRUE(std::none_of(window.spans.begin(), window.spans.end(), [](const SyntaxSpan& span) {
                switch (span.kind.category()) {
                case MarkdownKindCategory::paragraph:
                case MarkdownKindCategory::table:
                case MarkdownKindCategory::fencedCodeBlock:
                case MarkdownKindCategory::blockQuote:
                case MarkdownKindCategory::callout:
                case MarkdownKindCategory::unorderedList:
                case MarkdownKindCategory::listItem:
                    // Spans with a role, such as markers, are exempt; the rule is for the span of
                    // the block itself.
                    return !span.role && span.range.isEmpty();
                default:
                    return false;
                }
            }));
        };
        // A braced list is evaluated from left to right, so the two random bounds are drawn in a
        // fixed order. They may fall inside a line or be zero, and the full length covers the case
        // where the whole text is seen.
        for (const uint64_t upper : {uint64_t{text.size()}, random.below(text.size() + 1), random.below(text.size() + 1)}) {
            SCOPED_TRACE("up to " + std::to_string(upper));
            const ByteRange visible{0, upper};
            const ParsedWindow window = registeredEngine().parse(source, visible, ParseContext::documentStart());
            expectPlaced(window);
            EXPECT_TRUE(registeredEngine().parse(arena, visible, ParseContext::documentStart()).spans == window.spans);
        }
        // Windows entered with open containers and leaves restored.
        registeredEngine().stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
            expectPlaced(window);
            return true;
        });
    }
}

// The inline content of a large window joins its block spans while its lines
// are read, which reads the source: the lines after that are read again, not
// from a chunk whose memory those reads reused.
TEST(ContainerEngine, LinesAfterInlineContentIsParsedAreReadAgain) {
    // Each line has 64 quote markers and seven more bytes, so 600 lines come to 42,600 bytes. The
    // block is used twice, which takes the text past 65,536 bytes and puts the heading, the second
    // block and the list after a large amount of inline content.
    std::string quotes;
    for (int line = 0; line < 600; ++line) {
        quotes += std::string(64, '>') + " a *b*\n";
    }
    const std::string text = quotes + "\n# heading\n\n" + quotes + "- item\n  text\n";
    BufferMarkdownSource buffer(bytesOf(text));
    const ParsedWindow expected = parseWhole(registeredEngine(), buffer);
    // Two of these bytes have a meaning in Markdown, so stale memory filled with them could pass
    // for line ends or quote markers. Comparing spans, state and scanned range with the buffer's
    // result shows such a mix-up.
    for (const uint8_t scribble : {uint8_t{0xEE}, uint8_t{'\n'}, uint8_t{'>'}}) {
        ArenaSource arena(text, 65536, scribble);
        const ParsedWindow window = parseWhole(registeredEngine(), arena);
        EXPECT_TRUE(window.spans == expected.spans) << int{scribble};
        EXPECT_EQ(window.endingState, expected.endingState);
        EXPECT_EQ(window.scannedRange, expected.scannedRange);
    }
}

// Records the state at every line start.
class LineStarts final : public CheckpointRecording {
public:
    // Accepting each offset offered gives the test an entry point for every line start the parser
    // reports.
    bool wantsRecord(uint64_t) const override { return true; }
    // The state arrives by reference and is read after the parse has ended, so the list keeps a
    // copy.
    void record(uint64_t offset, const ParserState& state, uint64_t) override { states.emplace_back(offset, state); }
    std::vector<std::pair<uint64_t, ParserState>> states;
};

// Container prefixes that repeat from line to line, with the variations that
// must change the answer (the byte after the prefix, tabs, an item opened
// empty, a frame closed or opened): every line's container markers equal
// those of a parse entered at that line, where nothing is carried over from
// the line before.
TEST(ContainerEngine, RepeatedContainerPrefixesAnswerAsTheirOwnLines) {
    // Each document changes the prefix somewhere: in the first, "> >  c", a tab in place of the
    // space, and ">g" with no space follow lines that look almost alike. Reusing the answer of the
    // line before would give wrong marker ranges there.
    const char* const documents[] = {
        "> > a\n> > b\n> >  c\n> >\td\n> > \te\n> >\n> > f\n> >g\n> > h\n",
        ">>> a\n>>> a\n>> a\n>>> a\n>>>>a\n>>>> a\n",
        "- a\n  - b\n    c\n    d\n     e\n    \tf\n\tg\n    h\n  i\n",
        "-\n  a\n  b\n\n  c\n  d\n",
        "1. > a\n   > b\n   > b\n   >b\n   > - c\n   >   d\n   >   d\n",
        "> [!NOTE] t\n> a\n> a\n>a\n> a\n",
        "> a\r\n> a\r\n> a\n> a",
        "> | a | b |\n> | - | - |\n> | c | d |\n> | e | f |\n",
    };
    const ContainerEngine& engine = registeredEngine();
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        BufferMarkdownSource source(bytesOf(text));
        LineStarts lines;
        const ParsedWindow whole = parseWhole(engine, source, &lines);
        for (const auto& [offset, state] : lines.states) {
            const std::string_view rest = std::string_view(text).substr(offset);
            // When no newline follows, find returns npos and the minimum takes the rest of the
            // text, so a last line without a terminator works too.
            const uint64_t lineEnd = offset + std::min(rest.find('\n'), rest.size());
            // Entering with the recorded state gives the parser the open containers but no
            // previous line to compare with, which makes this parse the reference for the line.
            const ParsedWindow line = engine.parse(source, ByteRange{offset, lineEnd}, ParseContext{offset, state});
            auto markersOf = [&](const std::vector<SyntaxSpan>& spans) {
                std::vector<std::string> markers;
                for (const SyntaxSpan& span : spans) {
                    const auto category = span.kind.category();
                    const bool container = category == MarkdownKindCategory::blockQuote ||
                                           category == MarkdownKindCategory::callout ||
                                           category == MarkdownKindCategory::listItem;
                    // The role keeps markers and leaves out the spans of the containers
                    // themselves. The bounds pick this one line out of the whole document's spans,
                    // so both lists cover the same bytes.
                    if (container && span.role && span.range.lowerBound >= offset && span.range.upperBound <= lineEnd) {
                        markers.push_back(describe(span));
                    }
                }
                return markers;
            };
            EXPECT_EQ(markersOf(line.spans), markersOf(whole.spans)) << "line at " << offset;
        }
    }
}

// The callback's result controls the stream: false ends it after the window just given, and true
// goes on to the end of the source.
TEST(ContainerEngine, StreamStopsWhenAsked) {
    const std::string text = std::string(70000, 'a') + "\n" + std::string(70000, 'b');
    BufferMarkdownSource source(bytesOf(text));
    int windows = 0;
    coreEngine().stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow&) {
        ++windows;
        return false;
    });
    EXPECT_EQ(windows, 1);

    uint64_t reached = 0;
    coreEngine().stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
        // Each window must start where the one before ended, from 0 up to the last byte, so
        // nothing is skipped or scanned twice.
        EXPECT_EQ(window.scannedRange.lowerBound, reached);
        reached = window.scannedRange.upperBound;
        return true;
    });
    EXPECT_EQ(reached, text.size());
}

// A state-only scan must agree with a full parse on where it stopped and what was left open, since
// its ending state can be used as an entry state in the same way.
TEST(ContainerEngine, ScanStateGivesStateWithoutSpans) {
    const std::string text = "> a\n> b";
    BufferMarkdownSource source(bytesOf(text));
    const ParsedWindow full = parseWhole(testEngine(), source);
    const ParsedWindow scan = testEngine().scanState(source, ByteRange{0, 7}, ParseContext::documentStart(), nullptr);
    EXPECT_TRUE(scan.spans.empty());
    EXPECT_EQ(scan.scannedRange, full.scannedRange);
    EXPECT_EQ(scan.endingState, full.endingState);
}

TEST(ContainerEngine, LeafCategoriesFollowTheFeatures) {
    EXPECT_EQ(coreEngine().leafCategoriesForTesting(),
              (std::vector<MarkdownKindCategory>{MarkdownKindCategory::paragraph}));
    EXPECT_EQ(ContainerEngine::leafKindForTesting(MarkdownKindCategory::htmlBlock), MarkdownKind::htmlBlock);
    // A heading has no leaf kind, which agrees with EntryStateIsRestored, where a stored heading
    // leaf is dropped.
    EXPECT_EQ(ContainerEngine::leafKindForTesting(MarkdownKindCategory::heading), std::nullopt);
}

} // namespace
} // namespace velto::testing

namespace velto::testing {
namespace {

// One engine serves several threads at once; each call keeps its own state.
TEST(ContainerEngine, ParsesOnSeveralThreadsAtOnce) {
    std::string text;
    for (int index = 0; index < 400; ++index) {
        text += "# Title " + std::to_string(index) + "\n\nSome *text* with `code` and **more**\nnext ~~line~~\n\n";
    }
    BufferMarkdownSource source(bytesOf(text));
    // The reference is parsed before the threads start, so they only read it. They also share the
    // source and the engine.
    const ParsedWindow expected = parseWhole(coreEngine(), source);
    std::vector<std::thread> threads;
    // Each thread writes its own int, so no lock is needed. A vector of bool would not do, because
    // its elements can share a byte.
    std::vector<int> matches(4, 0);
    for (int thread = 0; thread < 4; ++thread) {
        // The loop variable is captured by value since it changes while the threads run. The rest
        // is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 20; ++round) {
                matches[thread] += parseWhole(coreEngine(), source) == expected ? 1 : 0;
            }
        });
    }
    // The joins must come before the comparison, both to see the final counts and to keep the
    // captured locals alive.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(matches, (std::vector<int>(4, 20)));
}

} // namespace
} // namespace velto::testing

/*
 * Checks StructuralScanner, whose calls take a source and offsets and give back a structural
 * state, a line or a restart offset. Tables of short texts run through `scan`, which reads each
 * text in up to three ways so that the result cannot depend on how the bytes arrive. The state
 * that advance returns can be handed to a further call, and the tests on payloads and on splitting
 * rely on this. The later tables cover the line lookups and the choice of restart lines, where an
 * empty optional means that no answer could be given within the limits.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "markdown/features/FencedCodeBlockSyntax.hpp"
#include "markdown/incremental/StructuralScanner.hpp"
#include "markdown/tests/incremental/StructuralTestSupport.hpp"

namespace velto::testing {
namespace {

using Kind = StructuralOpening::Kind;

// How the scanner gets its bytes.
enum class ReadPath { contiguous, reader, shortWindows };

// Rows loop over this array, so a new read path is covered once it is added here and `scan` sets
// up its options.
constexpr ReadPath allPaths[] = {ReadPath::contiguous, ReadPath::reader, ReadPath::shortWindows};

const char* pathName(ReadPath path) {
    switch (path) {
    case ReadPath::contiguous:
        return "contiguous";
    case ReadPath::reader:
        return "reader";
    case ReadPath::shortWindows:
        return "short windows";
    }
    // Reached just for a value outside the enum; the switch itself has no default.
    return "";
}

// Scans the whole text from offset 0, beginning in `start`. A caller can pass an open construct as
// though earlier text had left it open.
StructuralState scan(std::string_view text, ReadPath path, StructuralState start = StructuralState::documentStart()) {
    StructuralTestSource::Options options;
    // With no contiguous view, the bytes have to come through the block reader that is passed to
    // advance below.
    if (path == ReadPath::reader) {
        options.contiguous = false;
    }
    if (path == ReadPath::shortWindows) {
        // Neither a contiguous view nor sequential reads are offered, and a window holds at most
        // 48 bytes. Lines therefore have to fit in that, or the row has to opt out.
        options = {.sequential = false, .contiguous = false, .maximumWindow = 48};
    }
    StructuralTestSource source(text, options);
    // Built for each path but passed on for just one of them; the other paths hand advance a null
    // reader and so read from the source directly.
    SequentialBlockReader reader(source);
    return StructuralScanner::advance(source, 0, source.byteCount(), start,
                                      path == ReadPath::reader ? &reader : nullptr);
}

const uint64_t backtickFence = FencedCodeBlockSyntax::packState('`', 3, 0);

// Every row runs through the three read paths. `runStartAfter` names the text
// right before the expected `openRunStart` ("" for 0).
TEST(StructuralScanner, OpensAndClosesDocumentLevelConstructs) {
    struct Case {
        const char* label;
        std::string text;
        StructuralOpening opening;
        std::string runStartAfter;
        // Set to false for rows whose line is far longer than 48 bytes, where the short windows
        // would test their own limit instead of the rule in the row.
        bool fitsShortWindows = true;
    };
    // The line takes 40003 bytes, more than the scanner reads of one line. It then cannot check
    // the info string for a backtick, and the row expects no fence, while the row with 30003 bytes
    // still opens one.
    const std::string longFenceLine = "```" + std::string(40000, 'x') + "\n";
    // HTML payloads follow the CommonMark start conditions: 1 for raw text, 3 for processing
    // instructions, 5 for CDATA. Display math has 0 for dollars and 1 for brackets. The start of
    // the run stays 0 while a construct is open and moves behind the closing line once it ends.
    // Conditions 6 and 7 end at a blank line, and "<div>" accordingly leaves nothing open.
    const Case cases[] = {
        {"fence closed", "para\n```\ncode\n```\nafter\n", StructuralOpening::nothing(), "code\n```\n"},
        {"fence left open", "```\ncode\n", StructuralOpening::fence(backtickFence), ""},
        {"tilde fence with info", "~~~~ js\n", StructuralOpening::fence(FencedCodeBlockSyntax::packState('~', 4, 0)),
         ""},
        {"indented fence keeps its indentation", "  ```\n", StructuralOpening::fence(
                                                                 FencedCodeBlockSyntax::packState('`', 3, 2)),
         ""},
        {"shorter fence does not close", "````\ncode\n```\n", StructuralOpening::fence(
                                                                   FencedCodeBlockSyntax::packState('`', 4, 0)),
         ""},
        {"fence indented four columns does not close", "```\ncode\n    ```\n",
         StructuralOpening::fence(backtickFence), ""},
        {"other fence byte does not close", "```\n~~~\n", StructuralOpening::fence(backtickFence), ""},
        {"backticks inside a line", "a ``` b\n~~~ c\n", StructuralOpening::fence(
                                                            FencedCodeBlockSyntax::packState('~', 3, 0)),
         ""},
        {"backticks after four spaces", "    ```\n", StructuralOpening::nothing(), ""},
        {"fence with CR LF lines", "```\r\ncode\r\n```\r\nafter", StructuralOpening::nothing(), "```\r\ncode\r\n```\r\n"},
        {"fence with lone CR lines", "```\rcode\r```\rafter", StructuralOpening::nothing(), "code\r```\r"},
        {"comment on one line", "<!-- c -->\nx\n", StructuralOpening::nothing(), "-->\n"},
        {"comment left open", "<!--\nx\n", StructuralOpening::comment(), ""},
        {"comment closed later", "<!--\nx\ny --> tail\nz\n", StructuralOpening::nothing(), "tail\n"},
        {"comment closed at the end", "<!--\nx -->", StructuralOpening::nothing(), "x -->"},
        {"comment closed by the dashes of its open", "<!-->\nx\n", StructuralOpening::nothing(), "-->\n"},
        {"dollar math closed", "$$\nx\n$$\nafter", StructuralOpening::nothing(), "x\n$$\n"},
        {"dollar math open", "$$\nx\n", StructuralOpening::mathDisplay(0), ""},
        {"bracket math reopened stays open", "\\[\nx\n\\[\ny\n", StructuralOpening::mathDisplay(1), ""},
        {"bracket math closed", "\\[\nx\n\\]\nz", StructuralOpening::nothing(), "\\]\n"},
        {"dollar line does not close bracket math", "\\[\n$$\n", StructuralOpening::mathDisplay(1), ""},
        {"lone closing bracket", "a\n\n\\]\nz", StructuralOpening::nothing(), ""},
        {"single line display", "$$x$$\nnext", StructuralOpening::nothing(), "$$\n"},
        {"raw text block across blank lines", "<script>\na\n\nb\n</script>\nafter", StructuralOpening::nothing(),
         "</script>\n"},
        {"raw text end tag in capitals", "<script>\na\n\n</SCRIPT>\nafter", StructuralOpening::nothing(),
         "</SCRIPT>\n"},
        {"raw text end tag of another element", "<pre>\n</Style>\n", StructuralOpening::nothing(), "</Style>\n"},
        {"raw text block left open", "<script>\na\n</scrip>\n", StructuralOpening::htmlBlock(1), ""},
        {"raw text block on one line", "<script>a</script>\nz", StructuralOpening::nothing(), "</script>\n"},
        {"block tag ends at a blank line", "<div>\na\n", StructuralOpening::nothing(), ""},
        {"processing instruction", "<?php\nx\n", StructuralOpening::htmlBlock(3), ""},
        {"processing instruction closed", "<?php\nx ?>\nz", StructuralOpening::nothing(), "?>\n"},
        {"declaration closed", "<!DOCTYPE html\nx>\ny", StructuralOpening::nothing(), "x>\n"},
        {"cdata closed", "<![CDATA[\nx\n]]>\ny", StructuralOpening::nothing(), "]]>\n"},
        {"cdata open", "<![CDATA[\n]>\n", StructuralOpening::htmlBlock(5), ""},
        {"fence bytes inside a comment", "<!--\n```\n-->\nz", StructuralOpening::nothing(), "-->\n"},
        {"comment bytes inside a fence", "```\n<!--\n```\nz", StructuralOpening::nothing(), "<!--\n```\n"},
        {"opener line too long to read", longFenceLine + "rest\n", StructuralOpening::nothing(), "", false},
        {"opener line longer than the window reaching the end", "```" + std::string(40000, 'x'),
         StructuralOpening::nothing(), "", false},
        {"opener line reaching the end", "```" + std::string(30000, 'x'), StructuralOpening::fence(backtickFence),
         "", false},
    };
    for (const Case& row : cases) {
        for (ReadPath path : allPaths) {
            if (path == ReadPath::shortWindows && !row.fitsShortWindows) {
                continue;
            }
            SCOPED_TRACE(std::string(row.label) + " / " + pathName(path));
            const StructuralState state = scan(row.text, path);
            // Kind and payload are compared apart, so a failure shows whether the wrong construct
            // was opened or the right one with wrong details.
            EXPECT_EQ(state.opening.kind(), row.opening.kind());
            EXPECT_EQ(state.opening.payload(), row.opening.payload());
            // find returns the first match, so the marker text has to be unique. In "fence
            // closed", "```\n" alone would match the opener at 5 and give 9; "code\n```\n" matches
            // at 9 and gives the right 18.
            const uint64_t expectedRunStart =
                row.runStartAfter.empty() ? 0 : row.text.find(row.runStartAfter) + row.runStartAfter.size();
            EXPECT_EQ(state.openRunStart, expectedRunStart);
            EXPECT_FALSE(state.undecided);
        }
    }
}

TEST(StructuralScanner, StopsAtPayloadsItCannotContinueFrom) {
    // Condition 2 is the HTML comment, which has an opening kind of its own. A block with this
    // payload names no end the scanner could look for, so it reports that it cannot decide.
    const StructuralState badHtml{StructuralOpening::htmlBlock(2), 0, false};
    EXPECT_TRUE(scan("text\n", ReadPath::contiguous, badHtml).undecided);

    // Once undecided, a state comes back unchanged, even though the text holds a fence line. Going
    // on from an unknown state could only yield a guess.
    StructuralState undecided{StructuralOpening::nothing(), 0, true};
    EXPECT_EQ(scan("```\n", ReadPath::contiguous, undecided), undecided) << "never scanned further";

    // An HTML block ending at a blank line is dropped where the scan starts.
    const StructuralState blockTag{StructuralOpening::htmlBlock(6), 0, false};
    StructuralTestSource source("abc\ndef\n");
    // The scan starts at 4, the start of "def", and the run is taken to start there too: with the
    // block dropped, nothing is known about the lines before that offset.
    const StructuralState dropped = StructuralScanner::advance(source, 4, 8, blockTag, nullptr);
    EXPECT_EQ(dropped, (StructuralState{StructuralOpening::nothing(), 4, false}));
}

// Splitting a scan at a line start gives the state of the whole scan, and a
// document scanned through the reader across its block overlap agrees with
// one scanned from a contiguous view.
TEST(StructuralScanner, ReadPathsAgreeOnLargeRandomDocuments) {
    // Openers and closers of all kinds are mixed, so many lines are read inside a construct of
    // another kind and must be ignored there.
    const char* const lines[] = {"```\n", "~~~~\n", "````\n", "<!--\n", "-->\n", "x --> y\n", "$$\n", "\\[\n",
                                 "\\]\n", "<script>\n", "</SCRIPT>\n", "<?x\n", "?>\n", "<!X\n", ">\n",
                                 "<![CDATA[\n", "]]>\n", "text\n", "\n", "   ```\n", "<div>\n", "<!-- c -->\n"};
    const uint64_t seed = 20240601;
    std::mt19937_64 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string text;
    // The text exceeds the reader's buffer by at least 300000 bytes, which forces it to load more
    // than once.
    while (text.size() < SequentialBlockReader::capacityBytes + 300000) {
        if (random() % 8 == 0) {
            text += lines[random() % std::size(lines)];
        } else {
            text += std::string(random() % 2000, 'w') + "\n";
        }
    }
    // Each source offers one way of reading, so neither scan can fall back on the other's. The
    // same text then has to give the same state through both.
    StructuralTestSource contiguous(text, {.sequential = false});
    StructuralTestSource sequential(text, {.contiguous = false});
    SequentialBlockReader reader(sequential);
    const StructuralState whole =
        StructuralScanner::advance(contiguous, 0, text.size(), StructuralState::documentStart(), nullptr);
    const StructuralState throughReader =
        StructuralScanner::advance(sequential, 0, text.size(), StructuralState::documentStart(), &reader);
    EXPECT_EQ(throughReader, whole);

    for (int trial = 0; trial < 20; ++trial) {
        uint64_t split = random() % text.size();
        // Moves the split to just after the last line feed at or before it, or to 0 if there is
        // none, since a scan has to begin at a line start. With "ab\ncd" and 4 the split becomes
        // 3. If it hits the final line feed, it becomes the text size and the second scan is
        // empty.
        split = text.rfind('\n', split) == std::string::npos ? 0 : text.rfind('\n', split) + 1;
        SCOPED_TRACE("split at " + std::to_string(split));
        const StructuralState first =
            StructuralScanner::advance(contiguous, 0, split, StructuralState::documentStart(), nullptr);
        // Passing on the whole state matters: it holds the open construct and also the start of
        // the run, which may lie well before the split.
        EXPECT_EQ(StructuralScanner::advance(contiguous, split, text.size(), first, nullptr), whole);
    }
}

// The reader's buffer holds a block and its overlap; an end marker running
// past the bytes loaded is found when the next ones are read.
TEST(StructuralScanner, FindsEndMarkersAcrossTheReadersLoads) {
    // Two positions are enough for a marker of three bytes: with 1, "-" is the last byte the
    // buffer can hold and "->" follows; with 2, "--" is inside and ">" outside.
    for (uint64_t before = 1; before <= 2; ++before) {
        SCOPED_TRACE(before);
        std::string text = "<!--\n";
        // The five bytes of the opener are counted in, so that the marker starts exactly `before`
        // bytes ahead of the buffer's capacity.
        text += std::string(SequentialBlockReader::capacityBytes - text.size() - before, 'w');
        text += "-->\nafter\n";
        StructuralTestSource source(text, {.contiguous = false});
        SequentialBlockReader reader(source);
        const StructuralState state =
            StructuralScanner::advance(source, 0, text.size(), StructuralState::documentStart(), &reader);
        EXPECT_EQ(state.opening, StructuralOpening::nothing());
        // The last six bytes are "after\n", the line that follows the end of the comment.
        EXPECT_EQ(state.openRunStart, text.size() - 6);
    }
}

TEST(StructuralScanner, CandidateLines) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t at;
        // When set, the offset must be the line's first byte or follow at most three spaces, the
        // indentation with which a Markdown block may still open. When not set, an offset anywhere
        // in the line will do.
        bool shallowIndent;
        std::optional<ByteRange> line;
    };
    // The middle line is 40000 bytes long and runs from 2 to 40002. It defeats both directions:
    // its end cannot be seen from 2, nor its start from 40001.
    const std::string longLine = "a\n" + std::string(40000, 'x') + "\nb";
    // The range covers the whole line without its terminator, whatever offset was asked for.
    // "After three spaces" asks at 6 and gets 3 to 8, the indentation included.
    const Case cases[] = {
        {"at a line start", "ab\ncd\n", 3, true, ByteRange{3, 5}},
        {"after three spaces", "ab\n   cd\n", 6, true, ByteRange{3, 8}},
        {"after four spaces", "ab\n    cd\n", 7, true, std::nullopt},
        {"inside a line, shallow", "ab\ncd\n", 4, true, std::nullopt},
        {"inside a line", "ab\ncd\n", 4, false, ByteRange{3, 5}},
        {"first line", "abcd", 2, false, ByteRange{0, 4}},
        {"after a lone CR", "ab\rcd", 4, false, ByteRange{3, 5}},
        {"line longer than the window", longLine, 2, true, std::nullopt},
        {"start searched too far back", longLine, 40001, false, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        StructuralTestSource source(row.text);
        const auto candidate =
            StructuralScanner::candidateLine(StructuralScanner::LineContext{source, std::nullopt}, row.at,
                                             row.shallowIndent);
        // Ends the test on a mismatch, before either optional is dereferenced.
        ASSERT_EQ(candidate.has_value(), row.line.has_value());
        if (candidate) {
            EXPECT_EQ(candidate->facts.lineRange, *row.line);
            EXPECT_EQ(candidate->facts.startColumn, 0);
        }
    }
}

// A line is read through a short window first: around that window's end, and
// whatever the source's read path, the facts are those of the longest read.
TEST(StructuralScanner, CandidateLinesAcrossTheShortReadAreReadWhole) {
    // The default options are compared with a source that gives plain windows of up to 65536
    // bytes, wide enough for both the short and the longer read.
    const StructuralTestSource::Options readPaths[] = {
        {},
        {.sequential = false, .contiguous = false, .maximumWindow = 65536},
    };
    for (const StructuralTestSource::Options& options : readPaths) {
        // The lengths place the terminator before, across and after the limit. With shortLineBytes
        // - 1 and "\r\n", the CR is the last byte within shortLineBytes and the LF the first
        // beyond, so a read that stopped there would take it for a lone CR.
        for (uint64_t length = StructuralScanner::shortLineBytes - 3; length <= StructuralScanner::shortLineBytes + 1;
             ++length) {
            for (const std::string terminator : {"\n", "\r\n", "\r"}) {
                SCOPED_TRACE(std::to_string(length) + " bytes, terminator of " + std::to_string(terminator.size()));
                // The line starts at 3 and its three backticks count towards `length`. The text
                // after it keeps the terminator away from the end of the source, which would
                // otherwise hide a cut-off read.
                const std::string text = "ab\n```" + std::string(length - 3, 'x') + terminator + "next\n";
                StructuralTestSource source(text, options);
                const auto candidate = StructuralScanner::candidateLine(
                    StructuralScanner::LineContext{source, std::nullopt}, 3, true);
                ASSERT_TRUE(candidate);
                EXPECT_EQ(candidate->facts.lineRange, (ByteRange{3, 3 + length}));
                // A CR LF pair split between two reads would show up here as 1 instead of 2.
                EXPECT_EQ(candidate->facts.terminatorLength, terminator.size());
            }
        }
    }
}

TEST(StructuralScanner, LineStartAtOrBefore) {
    // The line feed is at 1, and the bytes after it run to 40002.
    const std::string longTail = "a\n" + std::string(40000, 'x');
    struct Case {
        const char* label;
        std::string text;
        uint64_t offset;
        std::optional<uint64_t> expected;
    };
    // An offset past the end is treated as the end: 100 becomes 7 and gives 4. The search reaches
    // back 32768 bytes, so from 32769 it still finds the line feed at 1 and answers 2. Farther on
    // the result is empty, which differs from 0, the answer when the document start is reached.
    // Unlike the scan above, a lone CR does not end a line here.
    const Case cases[] = {
        {"offset 0", "abc", 0, 0},
        {"first line", "abc\ndef", 2, 0},
        {"inside the second line", "abc\ndef", 6, 4},
        {"right after a line feed", "abc\ndef", 4, 4},
        {"past the end", "abc\ndef", 100, 4},
        {"lone CR is not a line end here", "abc\rdef", 5, 0},
        {"no line feed within reach", longTail, 40002, std::nullopt},
        {"line feed just within reach", longTail, 32769, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        StructuralTestSource source(row.text);
        EXPECT_EQ(StructuralScanner::lineStart(row.offset, source), row.expected);
    }
}

TEST(StructuralScanner, SafeRestartLines) {
    struct Case {
        const char* line;
        bool safe;
    };
    // A safe line starts fresh whatever stood above the blank line. Indented lines, list items and
    // ":" lines are refused, since they may continue a list or a definition from before it. Up to
    // ten digits with "." or ")" count as a list marker, one more than CommonMark allows, so
    // doubtful lines are refused; eleven digits pass.
    const Case cases[] = {
        {"Text", true},       {"# Heading", true},  {"> quote", true},       {"1234567890a", true},
        {"12345678901.", true}, {"123", true},      {" text", false},        {"\ttext", false},
        {"\n", false},        {"\r\n", false},      {"- item", false},       {"* item", false},
        {"+ item", false},    {": term", false},    {"12. item", false},     {"1) item", false},
        {"1234567890. x", false}, {"", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.line);
        // The blank line puts the tested line at offset 3. For the empty row that is the end of
        // the source, where no line can start.
        StructuralTestSource source(std::string("a\n\n") + row.line);
        EXPECT_EQ(StructuralScanner::isSafeRestartLine(source, 3), row.safe);
    }
}

TEST(StructuralScanner, RestartBoundaries) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t notBefore;
        uint64_t before; // 0 for the byte count
        std::optional<std::string> after; // text before the expected boundary
    };
    // The window includes its upper end, so with `before` at 3 the line at 3 qualifies although
    // its bytes lie beyond. At the lower end a boundary needs three bytes of room: the one at 3 is
    // found from 0 but not from 1. Blank lines made of lone CRs do not count, in keeping with
    // lineStart.
    const Case cases[] = {
        {"latest of several", "a\n\nb\n\nc\nd", 0, 0, "b\n\n"},
        {"CR LF blank line", "a\r\n\r\nb", 0, 0, "a\r\n\r\n"},
        {"lone CR blank lines", "a\r\rb", 0, 0, std::nullopt},
        {"unsafe line skipped", "a\n\nb\n\n- c\nd", 0, 0, "a\n\n"},
        {"boundary at the upper end", "a\n\nb", 0, 3, "a\n\n"},
        {"nothing safe at the end of the source", "a\n\n", 0, 0, std::nullopt},
        {"boundary closer than three bytes to the lower end", "a\n\nb\n\n- c", 1, 0, std::nullopt},
        {"boundary three bytes from the lower end", "a\n\nb\n\n- c", 0, 0, "a\n\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        StructuralTestSource source(row.text);
        const uint64_t before = row.before == 0 ? source.byteCount() : row.before;
        // The source is passed whole, so the search can read the line at the boundary even when
        // the window ends there.
        const auto boundary = StructuralScanner::restartBoundary(source, before, row.notBefore);
        ASSERT_EQ(boundary.has_value(), row.after.has_value());
        if (boundary) {
            // The boundary is the offset just behind the first match of the text. In "latest of
            // several", "b\n\n" is found at 3, which gives 6, the start of "c".
            EXPECT_EQ(*boundary, row.text.find(*row.after) + row.after->size());
        }
    }
}

} // namespace
} // namespace velto::testing

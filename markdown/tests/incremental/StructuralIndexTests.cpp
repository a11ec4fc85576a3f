/*
 * Checks that StructuralIndex remembers enough of earlier scans to answer cheaply, and that what
 * it remembers does not alter an answer. The tests wrap a text in StructuralTestSource, put
 * questions to one index, and compare the results with fixed expectations or with a plain
 * StructuralScanner run over the same bytes. The index carries its frontier, anchors and waypoints
 * from one question to the next, so the order of calls within a test matters. Where a test changes
 * the text, the source is edited first and the index is told afterwards, through an EditShift that
 * carries the source's generation.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>

#include "markdown/features/FencedCodeBlockSyntax.hpp"
#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/incremental/StructuralIndex.hpp"
#include "markdown/incremental/StructuralScanner.hpp"
#include "markdown/incremental/StructuralSeek.hpp"
#include "markdown/tests/incremental/StructuralTestSupport.hpp"

namespace velto::testing {
namespace {

constexpr uint64_t mebibyte = 1048576;
// The index scans in blocks of this size and keeps anchors at multiples of it. The counts asserted
// below limit its value: 9 MiB + 123 must hold two multiples above 0 and 13 MiB must hold three,
// so a spacing outside roughly 3.25 to 4.33 MiB fails those tests.
constexpr uint64_t block = StructuralIndex::anchorSpacingBytes;

// A clock the test moves by hand, in nanoseconds.
struct ManualClock {
    // Shared, because clock() hands the index a copy of the pointer: a later change here is seen
    // through a clock given out earlier. The start of 100 seconds leaves room for a deadline in
    // the past that is still positive.
    std::shared_ptr<uint64_t> nanoseconds = std::make_shared<uint64_t>(100'000'000'000ull);
    MonotonicClock clock() const {
        return [instant = nanoseconds] { return *instant; };
    }
    // Deadlines are given in seconds while the clock counts nanoseconds, so 100'000'000'000
    // becomes 100.0.
    double seconds() const { return static_cast<double>(*nanoseconds) / 1e9; }
};

// Sets the open leaf and leaves the rest of the state at its defaults. Rows compare whole states,
// so a restart that reported anything else as open would fail too.
ParserState leafState(MarkdownKindCategory category, uint64_t stateWord) {
    ParserState state;
    state.openLeaf = ParserState::OpenLeaf{category, stateWord, 0, 0};
    return state;
}

// `text` with its first "|" removed; the offset of the "|" is returned too.
std::pair<std::string, uint64_t> marked(std::string text) {
    // The text must contain a "|": without one, erase would be called with npos and throw. The
    // offset stays right after the removal, since "a|b" gives "ab" and 1, the place of the byte
    // that followed the mark.
    const std::size_t at = text.find('|');
    text.erase(at, 1);
    return {text, at};
}

TEST(StructuralIndex, RestartsAtTheDocumentStartWithoutScanning) {
    // The second text opens a fence on its first line, but offset 0 lies before it. The answer is
    // the document start whatever the bytes are, which is why even the read counter has to stay at
    // 0.
    for (const char* text : {"", "```\ncode\n"}) {
        SCOPED_TRACE(text);
        StructuralTestSource source(text);
        StructuralIndex index;
        const auto entry = StructuralSeek::restart(0, source, index, nullptr, std::nullopt);
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry, ParseContext::documentStart());
        EXPECT_EQ(index.scannedBytes(), 0u);
        EXPECT_EQ(index.readBytes(), 0u);
    }
}

// Rows mark the target with "|" and the expected entry with "^".
TEST(StructuralIndex, RestartsOnSafeLinesOrInsideTheOpenConstruct) {
    struct Case {
        const char* label;
        std::string text;
        std::optional<ParserState> state; // none: no restart expected
    };
    // The state word holds the fence byte, the run length and the indentation. The info string is
    // not part of it, so the "```js" row expects the same word as the plain "```" row.
    const uint64_t fence = FencedCodeBlockSyntax::packState('`', 3, 0);
    // Inside an open construct the entry is the start of the target's line, with the construct as
    // open leaf. In the first row the target is 22, in the line that starts at 17, so the entry is
    // 17. Outside a construct it is the latest safe line after a blank line: "plain text" passes
    // over "- d", which is a list item, and falls back to "b" at 3.
    const Case cases[] = {
        {"inside a fence", "para\n\n```js\ncode\n^more |code\n```\n", leafState(MarkdownKindCategory::fencedCodeBlock,
                                                                                      fence)},
        {"at a line start inside a fence", "```\na\n^|b\n", leafState(MarkdownKindCategory::fencedCodeBlock, fence)},
        {"on the opening fence line", "para\n\n``|`\ncode\n", std::nullopt},
        {"at the opening fence line's start", "para\n\n^|```\ncode\n", ParserState::documentStart()},
        {"inside a comment", "<!--\n^a |b\n", leafState(MarkdownKindCategory::htmlComment, 0)},
        {"inside dollar math", "$$\nx\n^y |z\n", leafState(MarkdownKindCategory::mathBlock, 0)},
        {"inside bracket math", "\\[\n^x|\n", leafState(MarkdownKindCategory::mathBlock, 1)},
        {"inside a raw text block", "<style>\n\n^p {|}\n", leafState(MarkdownKindCategory::htmlBlock, 1)},
        {"plain text", "a\n\n^b\nc\n\n- d\n|e\n", ParserState::documentStart()},
        {"after a closed fence", "a\n\n```\nx\n```\nz\n\n^b\nc|\n", ParserState::documentStart()},
        {"only blank lines inside a closed fence", "a\n```\nx\n\ny\n```\nb|\n", std::nullopt},
        {"no blank line at all", "a\nb\nc|\n", std::nullopt},
        {"only unsafe lines after blank lines", "a\n\n  b\n\n1. c|\n", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        std::string text = row.text;
        std::optional<uint64_t> expected;
        // The caret goes first, so that marked() measures the target in a text without it. This
        // needs "^" to stand before "|" in a row; the other way round, the expected entry would
        // come out one too high.
        if (const std::size_t caret = text.find('^'); caret != std::string::npos) {
            text.erase(caret, 1);
            expected = caret;
        }
        const auto [plain, target] = marked(text);
        StructuralTestSource source(plain);
        StructuralIndex index;
        const auto entry = StructuralSeek::restart(target, source, index, nullptr, std::nullopt);
        // Stops the row on a mismatch, so the state dereferenced below is known to exist.
        ASSERT_EQ(entry.has_value(), row.state.has_value());
        if (entry) {
            EXPECT_EQ(entry->entryOffset, expected.value_or(0));
            EXPECT_EQ(entry->entryState, *row.state);
        }
    }
}

TEST(StructuralIndex, ATargetPastTheEndIsTheEnd) {
    StructuralTestSource source("```\ncode\n");
    StructuralIndex index;
    // The largest offset is cut down to the byte count. The text is far shorter than a block, so
    // the anchor at 0 remains the sole one, and the frontier stops at the end of the text instead
    // of the requested offset.
    const StructuralState state = index.state(std::numeric_limits<uint64_t>::max(), source, nullptr, std::nullopt);
    EXPECT_EQ(state.opening.kind(), StructuralOpening::Kind::fence);
    EXPECT_EQ(index.frontier(), source.byteCount());
    EXPECT_EQ(index.anchors().size(), 1u);
}

TEST(StructuralIndex, DeadlineStopsBetweenBlocksAndTheNextCallGoesOn) {
    // Long enough for two whole blocks and a partial third, which lets the deadline cut the scan
    // at a block end with text left over.
    const std::string text = plainParagraphs(9 * mebibyte + 123);
    StructuralTestSource source(text);
    ManualClock time;
    StructuralIndex index(time.clock());

    // The clock stands at 100 seconds, so this deadline of 99 has passed before the call begins.
    // One block is scanned all the same: a caller whose deadlines keep expiring still moves
    // forward with each call.
    const double past = time.seconds() - 1;
    index.state(text.size(), source, nullptr, past);
    EXPECT_FALSE(index.lastScanReachedTarget());
    EXPECT_TRUE(index.lastScanTouchedBytes());
    EXPECT_EQ(index.scannedBytes(), block) << "one block before the deadline is tested";
    EXPECT_EQ(index.frontier(), block);
    // A restart needs the state at its target. When the deadline stops the scan short of it, the
    // caller gets no entry rather than one built from a state further back.
    EXPECT_FALSE(StructuralSeek::restart(text.size(), source, index, nullptr, past)) << "cut short: no entry";

    // The clock does not move by itself, so one second ahead is as good as no deadline, and the
    // scan resumes at the frontier and runs to the end.
    index.state(text.size(), source, nullptr, time.seconds() + 1);
    EXPECT_TRUE(index.lastScanReachedTarget());
    EXPECT_EQ(index.frontier(), text.size());
    ASSERT_EQ(index.anchors().size(), 3u);
    EXPECT_EQ(index.anchors()[2].offset, 2 * block);

    // Behind the frontier, a question starts from the anchor before it.
    const uint64_t scanned = index.scannedBytes();
    // The nearest anchor is at 2 * block, so 100 bytes are scanned to reach the target. The
    // frontier must not fall back to this target, or the next question would have to scan again.
    index.state(2 * block + 100, source, nullptr, std::nullopt);
    EXPECT_EQ(index.scannedBytes(), scanned + 100);
    index.state(text.size(), source, nullptr, std::nullopt);
    EXPECT_EQ(index.scannedBytes(), scanned + 100) << "the frontier answers at once";
    EXPECT_FALSE(index.lastScanTouchedBytes());
}

TEST(StructuralIndex, AnEditInvalidatesFromItsStart) {
    const std::string text = plainParagraphs(13 * mebibyte);
    StructuralTestSource source(text);
    StructuralIndex index;
    index.state(text.size(), source, nullptr, std::nullopt);
    ASSERT_EQ(index.anchors().size(), 4u);

    // Only the bookkeeping is tested, so the source itself is left unchanged. Ten bytes go at
    // 5000000, which lies between the first and second multiples of the block size: the anchors at
    // 2 * block and 3 * block fall away, and the one at block stays.
    index.apply(EditShift(ByteRange{5000000, 5000010}, -10, 1));
    ASSERT_EQ(index.anchors().size(), 2u);
    EXPECT_EQ(index.anchors()[1].offset, block);
    // The frontier drops to the last anchor kept, not to the start of the edit, because that is
    // the nearest place whose state is still known. Its state has to be the anchor's own.
    EXPECT_EQ(index.frontier(), block);
    EXPECT_EQ(index.frontierState(), index.anchors()[1].state);

    // An offset below the first block leaves just the anchor at 0, which depends on no bytes and
    // so survives.
    index.invalidate(10);
    EXPECT_EQ(index.anchors(), (std::vector<StructuralIndex::Anchor>{{0, StructuralState::documentStart()}}));
    EXPECT_EQ(index.frontier(), 0u);
}

// The line that straddles an anchor is read whole when the block before it
// is scanned, so an edit just past the anchor inside that line changes the
// anchor's state too.
TEST(StructuralIndex, AnEditInTheLineAcrossAnAnchorDropsTheAnchor) {
    // Places the fence line at block - 2: two of its backticks lie before the anchor and the third
    // on it. The size check keeps that layout exact, as the edit below counts on it.
    std::string text = plainParagraphs(block - 3) + "\n";
    ASSERT_EQ(text.size(), block - 2);
    text += "```js\ncode\n";
    text += plainParagraphs(mebibyte);
    StructuralTestSource source(text);
    StructuralIndex index;
    ASSERT_EQ(index.state(text.size(), source, nullptr, std::nullopt).opening.kind(),
              StructuralOpening::Kind::fence);
    ASSERT_EQ(index.anchors().size(), 2u);
    // The anchor already says "fence" although the opening line ends after it, since the scan of
    // the first block read that line whole.
    ASSERT_EQ(index.anchors()[1].state.opening.kind(), StructuralOpening::Kind::fence);

    // A backtick in the info string: the line no longer opens a fence.
    const uint64_t edit = block + 2;
    // The "s" of "```js" is at block + 2, so the line becomes "```j`s". An anchor kept because it
    // lies before the edit would still report an open fence, and the final state would be wrong.
    source.replace(ByteRange{edit, edit}, "`");
    index.apply(EditShift(ByteRange{edit, edit}, 1, source.generation()));
    EXPECT_EQ(index.state(source.byteCount(), source, nullptr, std::nullopt).opening, StructuralOpening::nothing());
}

// Blocks end at fixed offsets, so an end marker may run across a block end:
// the scan of the next block still sees it.
TEST(StructuralIndex, FindsEndMarkersAcrossBlockEnds) {
    struct Case {
        const char* label;
        std::string open;
        std::string close;
    };
    const Case cases[] = {
        {"comment", "<!--\n", "x -->"},
        {"raw text block", "<script>\n", "x </SCRIPT>"},
        {"processing instruction", "<?php\n", "x ?>"},
        {"cdata", "<![CDATA[\n", "x ]]>"},
    };
    for (const Case& row : cases) {
        // `before` counts the bytes of row.close that fall past the block end. For "x -->" and 1,
        // the text up to "x --" ends the block and ">" begins the next; for 3, the whole marker is
        // in the next block. The upper limit keeps "x " in the first block.
        for (uint64_t before = 1; before < row.close.size() - 1; ++before) {
            SCOPED_TRACE(std::string(row.label) + ", " + std::to_string(before) + " marker bytes before the block end");
            std::string text = plainParagraphs(block - 101) + "\n" + row.open;
            // Fills up to where row.close must start. The paragraphs stop about 100 bytes short of
            // the block end, which exceeds the opener and marker together, so this unsigned
            // subtraction cannot wrap.
            text += std::string(block - text.size() - (row.close.size() - before), 'w');
            text += row.close + "\n\nPlain after\n";
            ASSERT_EQ(text.substr(block - (row.close.size() - before), 3), row.close.substr(0, 3));
            StructuralTestSource source(text);
            StructuralIndex index;
            const StructuralState state = index.state(text.size(), source, nullptr, std::nullopt);
            EXPECT_EQ(state.opening, StructuralOpening::nothing());
            // The run outside constructs starts after the whole closing line, not right after the
            // marker. That is the blank line, 13 bytes before the end of the text.
            EXPECT_EQ(state.openRunStart, text.size() - std::string("\nPlain after\n").size());
        }
    }
}

// A simple search to compare the index with: the last offset at or below `before` that follows two
// line feeds and holds a "P", as the paragraphs of the test text do. Stopping at 2 keeps p - 2
// from wrapping, and 0 means none was found.
uint64_t latestSafeBoundary(const std::string& text, uint64_t before) {
    for (uint64_t p = before; p >= 2; --p) {
        if (text[p - 1] == '\n' && text[p - 2] == '\n' && text[p] == 'P') {
            return p;
        }
    }
    return 0;
}

TEST(StructuralIndex, PlantsOneCheckpointPer32MiB) {
    const std::string text = plainParagraphs(40 * mebibyte);
    StructuralTestSource source(text);
    StructuralIndex index;
    CheckpointStore store;
    // Passing a store is what lets the scan plant checkpoints; the other tests pass null. The text
    // crosses 32 MiB but not 64 MiB, so one is due.
    index.state(text.size(), source, &store, std::nullopt);
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(store.valid()[0].offset, latestSafeBoundary(text, 32 * mebibyte));
    EXPECT_EQ(store.valid()[0].state, ParserState::documentStart());
    // This reports the 32 MiB mark that was dealt with, not the offset of the checkpoint, which is
    // the safe line at or before the mark.
    EXPECT_EQ(index.lastPlantedCheckpoint(), 32 * mebibyte);
}

// A fence that closed shortly before the block end may hold blank lines; no
// restart point is taken from before its end.
TEST(StructuralIndex, PlantsNoCheckpointInsideAConstructThatClosedBeforeTheBlockEnd) {
    // The fence opens about 300000 bytes before the mark, and its content is full of blank lines
    // followed by "Plain", which look like restart points to a search that ignores the fence.
    std::string text = plainParagraphs(32 * mebibyte - 300000) + "\n\n```\n";
    while (text.size() < 32 * mebibyte - 1000) {
        text += "Plain code\n\nPlain more\n\n";
    }
    // The fence closes just under 1000 bytes before the mark, and the 2000 bytes without a line
    // end reach across it. Between the end of the fence and the mark there is therefore no blank
    // line to restart after.
    text += "```\n" + std::string(2000, 'w') + "\n" + plainParagraphs(4 * mebibyte);
    StructuralTestSource source(text);
    StructuralIndex index;
    CheckpointStore store;
    index.state(text.size(), source, &store, std::nullopt);
    // The mark counts as handled even though nothing was planted.
    EXPECT_EQ(index.lastPlantedCheckpoint(), 32 * mebibyte);
    EXPECT_EQ(store.count(), 0);
}

} // namespace
} // namespace velto::testing

namespace velto::testing {
namespace {

// Lines that open, close or straddle document-level constructs, long lines
// that cross waypoint offsets among them.
std::string constructLines(std::mt19937_64& random, uint64_t bytes) {
    static const char* const lines[] = {
        "Plain words of a paragraph\n", "\n", "\n", "```\n", "~~~ js\n", "   ```\n", "<!-- comment\n", "x -->\n",
        "<div>\n", "<script>\n", "</script>\n", "$$\n", "\\[\n", "\\]\n", "<?php\n", "?>\n", "- item\n", "    code\n",
    };
    std::string text;
    while (text.size() < bytes) {
        // About one line in 64 is long. Its "```" normally sits behind other bytes and opens
        // nothing, whereas "-->" ends an open comment wherever it stands in the line.
        if (random() % 64 == 0) {
            text += std::string(random() % 40000, 'w') + (random() % 2 == 0 ? "```" : "-->") + "\n";
        } else {
            text += lines[random() % std::size(lines)];
        }
    }
    return text;
}

// Waypoints and block boundaries never change an answer: every state the
// index gives, in any order of questions and between edits, is the state of
// one scan from the document start.
TEST(StructuralIndex, AnswersAsOneScanFromTheStartInAnyOrderAndAfterEdits) {
    for (const uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        // At 2 MiB the text stays below one block, so the anchor at 0 is the only one and backward
        // questions depend on the waypoints.
        std::string text = constructLines(random, 2 * mebibyte);
        StructuralTestSource source(text);
        StructuralIndex index;
        for (int round = 0; round < 40; ++round) {
            // The added 1 lets the end of the text be asked for as well.
            const uint64_t target = random() % (source.byteCount() + 1);
            const StructuralState expected =
                StructuralScanner::advance(source, 0, target, StructuralState::documentStart(), nullptr);
            ASSERT_EQ(index.state(target, source, nullptr, std::nullopt), expected) << "round " << round << " at " << target;
            // Ten edits in 40 rounds leave several questions between two edits, so answers are
            // drawn both from fresh waypoints and from ones that outlived an edit.
            if (round % 4 == 3) {
                const uint64_t at = random() % source.byteCount();
                const uint64_t removed = std::min<uint64_t>(random() % 8, source.byteCount() - at);
                const char* const inserted[] = {"x", "```\n", "\n\n", "-->", "<!--", ""};
                const std::string_view insert = inserted[random() % std::size(inserted)];
                source.replace(ByteRange{at, at + removed}, insert);
                // Both sizes are made signed before subtracting, as the shift may be negative:
                // replacing 7 bytes by "```\n" gives -3. The generation is read after replace, so
                // it belongs to the edited text.
                index.apply(EditShift(ByteRange{at, at + removed}, static_cast<int64_t>(insert.size()) -
                                                                       static_cast<int64_t>(removed),
                                      source.generation()));
            }
        }
    }
}

// Typing: an edit, then a question a little before it, again and again. Each
// answer is that of one scan from the start, and each question scans from the
// last waypoint the edit left, at most a fine spacing before the line across
// the edit; a far question keeps waypoints only coarsely.
TEST(StructuralIndex, QuestionsBehindEditsScanFromNearbyWaypoints) {
    std::mt19937_64 random(11);
    std::string text = constructLines(random, mebibyte);
    StructuralTestSource source(text);
    StructuralIndex index;
    index.state(source.byteCount(), source, nullptr, std::nullopt);
    for (const auto& waypoint : index.waypoints())
        ASSERT_EQ(waypoint.offset % StructuralIndex::coarseWaypointSpacingBytes, 0u) << "a far scan keeps few";
    uint64_t caret = source.byteCount() / 2;
    for (int round = 0; round < 60; ++round) {
        // Each tenth insert ends the line, so the line across the caret does not merely grow.
        const std::string_view insert = round % 10 == 9 ? "```\n" : "x";
        source.replace(ByteRange{caret, caret}, insert);
        index.apply(EditShift(ByteRange{caret, caret}, static_cast<int64_t>(insert.size()), source.generation()));
        caret += insert.size();
        // Asks 4096 to 8191 bytes behind the caret, cut off at 0, as an editor that re-reads a
        // little context would.
        const uint64_t target = caret - std::min<uint64_t>(caret, 4096 + random() % 4096);
        const uint64_t scanned = index.scannedBytes();
        ASSERT_EQ(index.state(target, source, nullptr, std::nullopt),
                  StructuralScanner::advance(source, 0, target, StructuralState::documentStart(), nullptr))
            << "round " << round;
        // The first question may have to start from a coarse waypoint, and its scan lays the fine
        // ones. From then on the limit is one longest line, which the edit may have dropped, plus
        // one fine spacing before it.
        if (round > 0) {
            EXPECT_LE(index.scannedBytes() - scanned,
                      StructuralScanner::maximumLineBytes + StructuralIndex::waypointSpacingBytes)
                << "round " << round;
        }
    }
}

} // namespace
} // namespace velto::testing

namespace velto::testing {
namespace {

// A restart boundary answered from the last search is the boundary a search
// of the whole window finds: questions creeping forward, jumping back, with
// the window's lower end moving, and edits before, inside and after it.
TEST(StructuralIndex, RestartBoundariesFromTheLastSearchAreThoseOfAWholeSearch) {
    std::mt19937_64 random(7);
    std::string text;
    while (text.size() < 600000) {
        const uint64_t roll = random() % 100;
        // Roughly one line in 25 is blank, with LF or CR LF, and some of the lines after a blank
        // one are list items or indented, which a search has to pass over.
        text += roll < 2 ? "\n" : roll < 4 ? "- item\n" : roll < 6 ? "\r\n" : roll < 8 ? "  indented\n" : "Plain line\n";
    }
    StructuralTestSource source(text);
    StructuralIndex index;
    uint64_t before = 300000;
    for (int round = 0; round < 400; ++round) {
        const uint64_t roll = random() % 10;
        // The upper end creeps forward in six rounds of ten, jumps in one, and stays put while the
        // text is edited in two. In the last it does not move, so that only the lower end differs
        // from the round before.
        if (roll < 6) {
            before = std::min<uint64_t>(source.byteCount(), before + random() % 300);
        } else if (roll < 7) {
            before = 1000 + random() % (source.byteCount() - 1000);
        } else if (roll < 9) {
            // The insert lands between 40 bytes above `before` and nearly 20000 below it. `before`
            // is not shifted along, so the same offset may now name another byte and a remembered
            // boundary has to be moved or dropped.
            const uint64_t at = before + 40 - std::min<uint64_t>(before, random() % 20000);
            const std::string_view insert = random() % 2 == 0 ? "\n\n" : "x";
            source.replace(ByteRange{at, at}, insert);
            index.apply(EditShift(ByteRange{at, at}, static_cast<int64_t>(insert.size()), source.generation()));
        }
        // The window is 5000 to 204999 bytes wide, cut off at 0. A wider window than last time may
        // hold a boundary that the last search did not reach, and a narrower one may exclude the
        // boundary it found.
        const uint64_t notBefore = before - std::min<uint64_t>(before, 5000 + random() % 200000);
        ASSERT_EQ(index.restartBoundary(source, before, notBefore),
                  StructuralScanner::restartBoundary(source, before, notBefore))
            << "round " << round << ", window [" << notBefore << ", " << before << "]";
    }
}

} // namespace
} // namespace velto::testing

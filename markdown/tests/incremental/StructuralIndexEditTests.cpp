#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "markdown/incremental/StructuralIndex.hpp"
#include "markdown/incremental/StructuralScanner.hpp"
#include "markdown/incremental/StructuralSeek.hpp"
#include "markdown/tests/incremental/StructuralTestSupport.hpp"

namespace velto::testing {
namespace {

constexpr uint64_t mebibyte = 1048576;

// Blocks of every kind the scanner follows and of the kinds it passes over:
// headings, paragraphs short and long, tight lists, quotes, fences, math,
// HTML blocks and comments, with CR LF lines and lines longer than a short
// line read or than the longest line examined now and then.
std::string generatedBlocks(std::mt19937_64& random, uint64_t bytes) {
    static const char* const blocks[] = {
        "## Heading\n\n",
        "Plain words of a paragraph\nthat wraps once.\n\n",
        "- item one\n- item two\n- item three\n",
        "> A quoted line\n> and another\n\n",
        "```js\nlet x = 1;\n\n```\n\n",
        "~~~\ncode ``` inside\n~~~~\n\n",
        "   ```\nindented fence\n   ```\n",
        "$$\nx^2\n$$\n\n",
        "\\[\ny\n\\]\n\n",
        "<div>\nhtml\n</div>\n\n",
        "<script>\nlet y;\n\n</script>\n\n",
        "<!-- comment\n\nstill -->\n\n",
        "<?php echo 1; ?>\n\n",
        "Line with CR LF\r\n\r\n```\r\ncode\r\n```\r\n\r\n",
        "\n",
    };
    std::string text;
    while (text.size() < bytes) {
        switch (random() % 400) {
        case 0:
            text += std::string(400 + random() % 300, 'w') + (random() % 2 == 0 ? "\n```\n" : "\r\n~~~\n");
            break;
        case 1:
            text += std::string(random() % 8 == 0 ? 33000 : 3000, 'p') + " -->\n\n";
            break;
        case 2:
            text += "Paragraph " + std::string(2500, 'l') + " with `code`.\n\n";
            break;
        default:
            text += blocks[random() % std::size(blocks)];
            break;
        }
    }
    return text;
}

struct Edit {
    ByteRange replaced;
    std::string inserted;
};

// One edit as a user makes them: a typed byte at the caret, a pasted run of
// blocks, a deleted line, an edit on or beside a fence line, or one just past
// a waypoint of `index`.
Edit nextEdit(std::mt19937_64& random, const std::string& text, const StructuralIndex& index, uint64_t& caret) {
    static const char typed[] = {'x', '`', '~', '<', '$', '\\', '\n', '\r', '-', ' ', '>', '!'};
    const uint64_t size = text.size();
    caret = std::min(caret, size);
    switch (random() % 8) {
    case 0: {
        const uint64_t at = random() % (size + 1);
        caret = at;
        return {ByteRange{at, at}, generatedBlocks(random, 1 + random() % 4096)};
    }
    case 1: {
        const uint64_t at = random() % (size + 1);
        const std::size_t before = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
        const std::size_t after = text.find('\n', at);
        const uint64_t start = before == std::string::npos ? 0 : before + 1;
        caret = start;
        return {ByteRange{start, after == std::string::npos ? size : after + 1}, ""};
    }
    case 2: {
        const char* const marker = random() % 2 == 0 ? "```" : "~~~";
        const std::size_t fence = text.find(marker, random() % (size + 1));
        if (fence == std::string::npos) {
            break;
        }
        const uint64_t at = std::min<uint64_t>(size, fence + random() % 5);
        caret = at;
        const char* const replacements[] = {"", "`", "~", "\n", "    ", "```\n", "js"};
        const uint64_t removed = std::min<uint64_t>(random() % 2, size - at);
        return {ByteRange{at, at + removed}, replacements[random() % std::size(replacements)]};
    }
    case 3:
    case 4: {
        // Past a kept waypoint, inside the line across it.
        const auto& waypoints = index.waypoints();
        if (waypoints.empty()) {
            break;
        }
        const uint64_t waypoint = std::min(size, waypoints[random() % waypoints.size()].offset);
        const std::size_t lineEnd = text.find('\n', waypoint);
        const uint64_t reach = (lineEnd == std::string::npos ? size : lineEnd) - waypoint;
        const uint64_t at = waypoint + random() % (std::min<uint64_t>(reach, 64) + 1);
        caret = at;
        const uint64_t removed = std::min<uint64_t>(random() % 3, size - at);
        const std::size_t count = random() % 2;
        return {ByteRange{at, at + removed}, std::string(count, typed[random() % std::size(typed)])};
    }
    default:
        break;
    }
    const uint64_t at = caret;
    caret += 1;
    return {ByteRange{at, at}, std::string(1, typed[random() % std::size(typed)])};
}

// Offsets a band or a seek asks about: around the edit, the line start
// before it, and anywhere.
std::vector<uint64_t> questionsAfter(std::mt19937_64& random, const Edit& edit, const MarkdownSource& source) {
    const uint64_t size = source.byteCount();
    const uint64_t at = std::min(edit.replaced.lowerBound, size);
    std::vector<uint64_t> offsets{at, std::min(size, at + edit.inserted.size()), size};
    if (const auto line = StructuralScanner::lineStart(at, source)) {
        offsets.push_back(*line);
    }
    for (int spread = 0; spread < 3; ++spread) {
        const uint64_t distance = random() % 20000;
        offsets.push_back(at - std::min(at, distance));
        offsets.push_back(std::min(size, at + distance));
    }
    offsets.push_back(random() % (size + 1));
    std::shuffle(offsets.begin(), offsets.end(), random);
    return offsets;
}

// After every edit of a random sequence, the states and restart entries an
// index kept across edits answers are those of a fresh index (and of one
// scan from the start), whatever read paths the source offers.
TEST(StructuralIndexEdits, AnswersAsAFreshScanAfterEveryEdit) {
    const StructuralTestSource::Options readPaths[] = {
        {},
        {.sequential = false, .contiguous = false, .maximumWindow = 65536},
        {.sequential = true, .contiguous = false, .maximumWindow = 65536},
    };
    for (const uint64_t seed : {1u, 2u, 3u}) {
        for (const StructuralTestSource::Options& options : readPaths) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", window " + std::to_string(options.maximumWindow));
            std::mt19937_64 random(seed);
            std::string text = generatedBlocks(random, 131072 + random() % 65536);
            StructuralTestSource source(text, options);
            StructuralIndex kept;
            kept.state(text.size(), source, nullptr, std::nullopt);
            uint64_t caret = text.size() / 2;
            for (int round = 0; round < 40; ++round) {
                const Edit edit = nextEdit(random, text, kept, caret);
                text.replace(edit.replaced.lowerBound, edit.replaced.count(), edit.inserted);
                source.replace(edit.replaced, edit.inserted);
                kept.apply(EditShift(edit.replaced,
                                     static_cast<int64_t>(edit.inserted.size()) -
                                         static_cast<int64_t>(edit.replaced.count()),
                                     source.generation()));
                for (const uint64_t target : questionsAfter(random, edit, source)) {
                    SCOPED_TRACE("round " + std::to_string(round) + ", at " + std::to_string(target));
                    const StructuralState scanned =
                        StructuralScanner::advance(source, 0, target, StructuralState::documentStart(), nullptr);
                    ASSERT_EQ(kept.state(target, source, nullptr, std::nullopt), scanned);
                    StructuralIndex fresh;
                    ASSERT_EQ(StructuralSeek::restart(target, source, kept, nullptr, std::nullopt),
                              StructuralSeek::restart(target, source, fresh, nullptr, std::nullopt));
                }
            }
        }
    }
}

// Typing in the middle of a paragraph keeps the waypoints whose scans read
// nothing of the edited line: the question at the start of the band before
// it scans from the waypoint at or before it, less than a waypoint spacing.
TEST(StructuralIndexEdits, TypingKeepsTheWaypointsBeforeTheEditedLine) {
    std::string text = mixedDocument(mebibyte);
    const uint64_t middle = text.find("Plain words in a paragraph", text.size() / 2);
    ASSERT_NE(middle, std::string::npos);
    StructuralTestSource source(text, {.sequential = false, .contiguous = false, .maximumWindow = 65536});
    StructuralIndex index;
    index.state(text.size(), source, nullptr, std::nullopt);
    uint64_t caret = middle + 10;
    for (int round = 0; round < 40; ++round) {
        source.replace(ByteRange{caret, caret}, "x");
        index.apply(EditShift(ByteRange{caret, caret}, 1, source.generation()));
        caret += 1;
        const uint64_t bandStart = caret - std::min<uint64_t>(caret, 3000 + round * 97);
        const uint64_t scanned = index.scannedBytes();
        ASSERT_EQ(index.state(bandStart, source, nullptr, std::nullopt),
                  StructuralScanner::advance(source, 0, bandStart, StructuralState::documentStart(), nullptr))
            << "round " << round;
        if (round > 0) {
            EXPECT_LT(index.scannedBytes() - scanned, StructuralIndex::waypointSpacingBytes) << "round " << round;
        }
    }
}

// A kept state goes with an edit inside the bytes its scan read past its
// offset: here the fence line that straddles a waypoint, whose info string
// the edit makes invalid.
TEST(StructuralIndexEdits, AnEditInsideTheLineAcrossAWaypointDropsIt) {
    const uint64_t waypoint = 4 * StructuralIndex::waypointSpacingBytes;
    std::string text = plainParagraphs(waypoint - 2) + "\n";
    text += "```js and a long info string\ncode\n";
    text += plainParagraphs(65536);
    StructuralTestSource source(text);
    StructuralIndex index;
    index.state(text.size(), source, nullptr, std::nullopt);
    const uint64_t target = waypoint + 1000;
    ASSERT_EQ(index.state(target, source, nullptr, std::nullopt).opening.kind(), StructuralOpening::Kind::fence);

    const uint64_t edit = waypoint + 20;
    source.replace(ByteRange{edit, edit}, "`");
    index.apply(EditShift(ByteRange{edit, edit}, 1, source.generation()));
    for (const auto& kept : index.waypoints()) {
        EXPECT_LT(kept.readEnd, edit) << "waypoint at " << kept.offset;
    }
    EXPECT_EQ(index.state(target, source, nullptr, std::nullopt).opening, StructuralOpening::nothing());
}

// A question inside a line that closes a construct, then one past it: the
// stretch without a construct still begins after that line, as in one scan.
TEST(StructuralIndexEdits, AQuestionInsideAClosingLineKeepsTheRunStartAfterIt) {
    const char* const texts[] = {
        "<?php echo 1; ?>\n\nPlain\n",
        "<!-- one line -->\n\nPlain\n",
        "```\ncode\n```   \n\nPlain\n",
        "$$\nx\n$$  \n\nPlain\n",
    };
    for (const std::string text : texts) {
        SCOPED_TRACE(text);
        StructuralTestSource source(text);
        const uint64_t closingLineEnd = text.find("\n\n") + 1;
        StructuralIndex index;
        index.state(closingLineEnd - 3, source, nullptr, std::nullopt);
        const StructuralState after = index.state(text.size(), source, nullptr, std::nullopt);
        EXPECT_EQ(after, StructuralScanner::advance(source, 0, text.size(), StructuralState::documentStart(), nullptr));
        EXPECT_EQ(after.openRunStart, closingLineEnd);
    }
}

// Without sequential reads a scan goes through capped windows; an end marker
// that runs across a window's end is still found, wherever the open line
// before it ends.
TEST(StructuralIndexEdits, FindsEndMarkersAcrossCappedWindows) {
    constexpr uint64_t window = 4096;
    for (uint64_t between = 0; between < 14; ++between) {
        SCOPED_TRACE(std::to_string(between) + " bytes between the open line and the marker");
        const std::string open = "<script>\n";
        std::string text = std::string(window - 3 - between - open.size() - 1, 'w') + "\n" + open;
        text += std::string(between, 'b') + "</script>\n";
        ASSERT_EQ(text.find("</script>"), window - 3);
        text += "\nPlain after\n";
        StructuralTestSource source(text, {.sequential = false, .contiguous = false, .maximumWindow = window});
        const StructuralState state =
            StructuralScanner::advance(source, 0, text.size(), StructuralState::documentStart(), nullptr);
        EXPECT_EQ(state.opening, StructuralOpening::nothing());
        EXPECT_EQ(state.openRunStart, text.size() - std::string("\nPlain after\n").size());
    }
}

} // namespace
} // namespace velto::testing

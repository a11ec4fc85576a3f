/*
 * Checks how a block reader turns a source's sequential reads into byte windows: where a window
 * may stop short of a target, when loaded bytes are reused, and when they are read again. The
 * tests drive one reader over an in-memory source and tell a reused block from a new load by the
 * source's count of sequential reads. The order of the calls within a test matters, since each
 * window request starts from what the previous one left loaded.
 */
#include <gtest/gtest.h>

#include <string>

#include "markdown/incremental/SequentialBlockReader.hpp"
#include "markdown/tests/incremental/StructuralTestSupport.hpp"

namespace velto::testing {
namespace {

std::string windowText(const ByteWindow& window) { return {window.bytes.begin(), window.bytes.end()}; }

TEST(SequentialBlockReader, BeginningLimitLeavesTheOverlapOfBlocksShortOfTheTarget) {
    struct Case {
        const char* label;
        ByteRange window;
        uint64_t target;
        uint64_t expected;
    };
    // A window that ends before the target gives up its last 65536 bytes, so 100000 - 65536 =
    // 34464. One no longer than that overlap keeps its whole range, and so does one that reaches
    // or passes the target.
    const Case cases[] = {
        {"long window short of the target", {0, 100000}, 200000, 34464},
        {"window no longer than the overlap", {0, 60000}, 200000, 60000},
        {"window of exactly the overlap", {0, 65536}, 200000, 65536},
        {"window reaching the target", {0, 100000}, 100000, 100000},
        {"window past the target", {50000, 150000}, 120000, 150000},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // The window carries no bytes because the limit follows from its range and the target
        // alone.
        const ByteWindow window{row.window, {}, 0};
        EXPECT_EQ(SequentialBlockReader::beginningLimit(window, row.target), row.expected);
    }
}

TEST(SequentialBlockReader, ServesLoadedBytesUntilTooFewRemain) {
    // The text has to run past 1000 plus the capacity, so that the first window is cut by the
    // capacity and not by the end of the text.
    std::string text(5000000, 'a');
    for (std::size_t index = 0; index < text.size(); index += 1000) {
        text[index] = 'b';
    }
    StructuralTestSource source(text);
    SequentialBlockReader reader(source);

    const auto first = reader.window(1000, 6000000, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->range, ByteRange(1000, 1000 + SequentialBlockReader::capacityBytes));
    EXPECT_EQ(first->byte(2000), 'b');
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first->bytes.data()) % SequentialBlockReader::bufferAlignment, 0u);
    EXPECT_EQ(reader.readBytes(), SequentialBlockReader::capacityBytes);

    // Inside the loaded bytes: served without reading, up to the limit.
    const auto inside = reader.window(3000000, 3000100, 50);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->range, ByteRange(3000000, 3000100));
    EXPECT_EQ(windowText(*inside), text.substr(3000000, 100));
    EXPECT_EQ(source.sequentialReads(), 1u);

    // Too few loaded bytes left for the minimum: reloaded from the offset.
    const uint64_t nearEnd = 1000 + SequentialBlockReader::capacityBytes - 10;
    // Only 10 loaded bytes remain from this offset, against a minimum of 100. The limit of 6000000
    // lies past the text, so the new window ends at the text's 5000000 bytes.
    const auto reloaded = reader.window(nearEnd, 6000000, 100);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->range, ByteRange(nearEnd, text.size()));
    EXPECT_EQ(source.sequentialReads(), 2u);
    EXPECT_EQ(reader.loaded(), ByteRange(nearEnd, text.size()));

    // The loaded bytes reach the end: served even below the minimum.
    const auto tail = reader.window(text.size() - 5, 6000000, 100);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->range.count(), 5u);
    EXPECT_EQ(source.sequentialReads(), 2u);
}

TEST(SequentialBlockReader, GivesNothingWithoutBytesOrSequentialReads) {
    StructuralTestSource source("abcdef");
    SequentialBlockReader reader(source);
    EXPECT_FALSE(reader.window(6, 10, 0)) << "at the end";
    EXPECT_FALSE(reader.window(3, 3, 0)) << "limit at the offset";
    EXPECT_TRUE(reader.window(3, 4, 0));

    StructuralTestSource mappedLess("abcdef", {.sequential = false});
    SequentialBlockReader none(mappedLess);
    EXPECT_FALSE(none.window(0, 6, 0));
    EXPECT_EQ(none.readBytes(), 0u);
}

// Bytes loaded before an edit are never served after it, even where the
// loaded range still covers the offset asked for.
TEST(SequentialBlockReader, ReloadsAfterTheSourceChanges) {
    StructuralTestSource source("0123456789");
    SequentialBlockReader reader(source);
    ASSERT_TRUE(reader.window(0, 10, 0));
    // The replacement has the same length, so neither the size nor the loaded range reveals the
    // edit; the generation does.
    source.replace(ByteRange{2, 4}, "ab");
    const auto after = reader.window(0, 10, 0);
    ASSERT_TRUE(after);
    EXPECT_EQ(windowText(*after), "01ab456789");
    EXPECT_EQ(after->generation, source.generation());
    EXPECT_EQ(source.sequentialReads(), 2u);
}

} // namespace
} // namespace velto::testing

#include <gtest/gtest.h>

#include <cstdint>

#include "markdown/parse/RecordList.hpp"

// Records across chunk boundaries keep their order and values, through
// clearing (chunks reused), trimming (chunks given back) and erasing.
namespace velto::testing {
namespace {

TEST(RecordList, KeepsRecordsAcrossChunksClearsAndTrims) {
    constexpr std::size_t chunk = RecordList<uint64_t>::chunkRecords;
    RecordList<uint64_t> list;
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, chunk, chunk + 1, 3 * chunk - 1}) {
        list.clear();
        for (std::size_t index = 0; index < count; ++index) {
            list.push_back(index * 7 + count);
        }
        ASSERT_EQ(list.size(), count);
        std::size_t visited = 0;
        list.forEach([&](uint64_t value) {
            EXPECT_EQ(value, visited * 7 + count) << count;
            ++visited;
        });
        EXPECT_EQ(visited, count);
        if (count != 0) {
            list[count - 1] = 1;
            EXPECT_EQ(list[count - 1], 1u);
            EXPECT_EQ(list[0], count);
        }
    }
    list.trim(chunk * sizeof(uint64_t));
    EXPECT_TRUE(list.empty());
    for (std::size_t index = 0; index < 2 * chunk; ++index) {
        list.push_back(index);
    }
    EXPECT_EQ(list[2 * chunk - 1], 2 * chunk - 1);
    // Erasing near the end moves the later records down across a chunk edge.
    list.eraseAt(chunk - 2);
    ASSERT_EQ(list.size(), 2 * chunk - 1);
    EXPECT_EQ(list[chunk - 3], chunk - 3);
    EXPECT_EQ(list[chunk - 2], chunk - 1);
    EXPECT_EQ(list[chunk - 1], chunk);
    EXPECT_EQ(list[2 * chunk - 2], 2 * chunk - 1);
    list.eraseAt(list.size() - 1);
    EXPECT_EQ(list.size(), 2 * chunk - 2);
    EXPECT_EQ(list[list.size() - 1], 2 * chunk - 2);
}

} // namespace
} // namespace velto::testing

#include <gtest/gtest.h>

#include <vector>

#include "markdown/parse/FragmentList.hpp"

namespace velto {
namespace {

SpanFragment at(uint64_t offset) { return SpanFragment::text(ByteRange{offset, offset + 1}); }

std::vector<uint64_t> offsets(const FragmentList& list) {
    std::vector<uint64_t> result;
    for (const SpanFragment& fragment : list) {
        result.push_back(fragment.range.lowerBound);
    }
    return result;
}

FragmentList holding(std::size_t count) {
    FragmentList list;
    for (std::size_t index = 0; index < count; ++index) {
        list.push_back(at(index));
    }
    return list;
}

using Offsets = std::vector<uint64_t>;

// A list that moved to the heap stays there when cleared; copies and moves
// between such a list and one held inline keep the fragments.
TEST(FragmentList, ClearedHeapListsCopyAndMoveLikeOthers) {
    FragmentList reused = holding(6);
    reused.clear();
    EXPECT_TRUE(reused.empty());
    EXPECT_EQ(offsets(reused), Offsets{});
    reused.push_back(at(9));
    EXPECT_EQ(offsets(reused), Offsets{9});

    FragmentList copied = reused; // from the heap into a new list
    EXPECT_EQ(offsets(copied), Offsets{9});
    FragmentList small = holding(2);
    reused = small; // an inline list into heap storage
    EXPECT_EQ(offsets(reused), Offsets({0, 1}));
    small = holding(5); // heap into an inline list
    EXPECT_EQ(offsets(small), Offsets({0, 1, 2, 3, 4}));

    FragmentList emptied = holding(7);
    emptied.clear();
    FragmentList target = holding(3);
    target = emptied; // an empty heap list into an inline one
    EXPECT_TRUE(target.empty());
    target.push_back(at(4));
    EXPECT_EQ(offsets(target), Offsets{4});

    FragmentList moved = std::move(reused);
    EXPECT_EQ(offsets(moved), Offsets({0, 1}));
    moved = holding(1); // an inline list moved over heap storage
    EXPECT_EQ(offsets(moved), Offsets{0});
    moved.push_back(at(1));
    EXPECT_EQ(offsets(moved), Offsets({0, 1}));
}

TEST(FragmentList, AppendsBatchesAcrossTheInlineCapacity) {
    const std::vector<SpanFragment> batch{at(0), at(1), at(2)};
    FragmentList list;
    list.append(batch);
    EXPECT_EQ(offsets(list), Offsets({0, 1, 2}));
    list.append(batch);
    EXPECT_EQ(offsets(list), Offsets({0, 1, 2, 0, 1, 2}));
    list.clear();
    list.append(std::span<const SpanFragment>(batch.data(), 1));
    EXPECT_EQ(offsets(list), Offsets{0});
    FragmentListSink sink(list);
    sink.append(batch);
    EXPECT_EQ(offsets(list), Offsets({0, 0, 1, 2}));
}

} // namespace
} // namespace velto

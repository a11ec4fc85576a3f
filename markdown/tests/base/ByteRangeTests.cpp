/*
 * Pins down the edges of byte ranges: clamping to a limit or to another range, and half-open
 * containment and overlap.
 */
#include "markdown/base/ByteRange.hpp"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(ByteRange, ClampsBothBoundsToALimit) {
    EXPECT_EQ(ByteRange(10, 20).clamped(15), ByteRange(10, 15));
    EXPECT_EQ(ByteRange(10, 20).clamped(5), ByteRange(5, 5));
    EXPECT_EQ(ByteRange(2, 8).clamped(ByteRange(4, 6)), ByteRange(4, 6));
    // The range ends before the window begins, so both bounds move up to 4 and the result is
    // empty.
    EXPECT_EQ(ByteRange(0, 3).clamped(ByteRange(4, 6)), ByteRange(4, 4));
}

TEST(ByteRange, ContainmentAndOverlapAreHalfOpen) {
    ByteRange range(4, 8);
    EXPECT_TRUE(range.contains(4));
    EXPECT_FALSE(range.contains(8));
    EXPECT_TRUE(range.overlaps(ByteRange(7, 9)));
    EXPECT_FALSE(range.overlaps(ByteRange(8, 9)));
    // An empty range overlaps nothing, even when its position lies inside the other range.
    EXPECT_FALSE(ByteRange::empty(5).overlaps(ByteRange(0, 10)));
    EXPECT_TRUE(range.contains(ByteRange(5, 8)));
}

} // namespace
} // namespace velto

#include <gtest/gtest.h>

#include <cstdint>

#include "markdown/parse/InlineScratch.hpp"

// Pieces and tokens keep their ranges in 16 bytes; a range past what the
// short form holds (a line of gigabytes) must come back whole.
namespace velto::testing {
namespace {

TEST(InlineScratch, PiecesAndTokensKeepEveryRange) {
    constexpr uint64_t gibibyte = uint64_t{1} << 30;
    const ByteRange ranges[] = {
        {0, 0},
        {7, 8},
        {5 * gibibyte, 5 * gibibyte + 3},               // far offset, short
        {100, 100 + uint64_t{InlineScratch::longLength} - 1}, // longest short form
        {100, 100 + uint64_t{InlineScratch::longLength}},     // first long one
        {3 * gibibyte, 9 * gibibyte},                    // six gibibytes
    };
    InlineScratch scratch;
    for (const ByteRange range : ranges) {
        const auto piece = scratch.piece(InlineScratch::PieceType::lineBreak, true, 3, range);
        EXPECT_EQ(scratch.range(piece), range) << range.lowerBound << ".." << range.upperBound;
        EXPECT_EQ(piece.type, InlineScratch::PieceType::lineBreak);
        EXPECT_TRUE(piece.hard);
        EXPECT_EQ(piece.delimIndex, 3);
        const auto token = scratch.stored(InlineScratch::Token{range, MarkdownTokenRole::linkDestination});
        EXPECT_EQ(scratch.range(token), range) << range.lowerBound << ".." << range.upperBound;
        EXPECT_EQ(token.role, MarkdownTokenRole::linkDestination);
    }
    scratch.clear();
    EXPECT_TRUE(scratch.longRanges.empty());
}

} // namespace
} // namespace velto::testing

#include <gtest/gtest.h>

#include <cstdint>

#include "markdown/parse/InlineScratch.hpp"

// Pieces, tokens and constructs keep their ranges in a short form counted from the
// block's first byte; a range past what that holds (before the block, more
// than 4 GiB past its start, or a length of gigabytes) must come back whole.
namespace velto::testing {
namespace {

TEST(InlineScratch, PiecesTokensAndConstructsKeepEveryRange) {
    constexpr uint64_t gibibyte = uint64_t{1} << 30;
    const ByteRange ranges[] = {
        {0, 0},
        {7, 8},
        {5 * gibibyte, 5 * gibibyte + 3},               // far offset, short
        {100, 100 + uint64_t{InlineScratch::longLength} - 1}, // a byte short of 4 GiB
        {100, 100 + uint64_t{InlineScratch::longLength}},     // 4 GiB
        {3 * gibibyte, 9 * gibibyte},                    // six gibibytes
        {100, 100 + uint64_t{InlineScratch::longPieceLength} - 1}, // longest short piece
        {100, 100 + uint64_t{InlineScratch::longPieceLength}},     // first long piece
        {100, 100 + uint64_t{InlineScratch::longTokenLength} - 1}, // longest short token
        {100, 100 + uint64_t{InlineScratch::longTokenLength}},     // first long token
        {4 * gibibyte + 5, 4 * gibibyte + 9},           // the same past a base of 4 GiB
        {4 * gibibyte - 1, 4 * gibibyte + 1},           // the last short start from base 0
    };
    InlineScratch scratch;
    for (const uint64_t base : {uint64_t{0}, uint64_t{6}, 4 * gibibyte}) {
        scratch.base = base;
        for (ByteRange range : ranges) {
            if (base == 4 * gibibyte && range.lowerBound < gibibyte) {
                range = ByteRange{range.lowerBound + base, range.upperBound + base};
            }
            const auto piece = scratch.piece(InlineScratch::PieceType::lineBreak, true, 3, range);
            EXPECT_EQ(scratch.range(piece), range) << base << ": " << range.lowerBound << ".." << range.upperBound;
            EXPECT_EQ(piece.type, InlineScratch::PieceType::lineBreak);
            EXPECT_TRUE(piece.hard);
            EXPECT_EQ(piece.delimIndex, 3u);
            const auto token = scratch.stored(InlineScratch::Token{range, MarkdownTokenRole::linkDestination});
            EXPECT_EQ(scratch.range(token), range) << base << ": " << range.lowerBound << ".." << range.upperBound;
            EXPECT_EQ(token.role(), MarkdownTokenRole::linkDestination);
            const auto construct = scratch.construct(MarkdownKind::link, range, 5, 3);
            EXPECT_EQ(scratch.range(construct), range) << base << ": " << range.lowerBound << ".." << range.upperBound;
            EXPECT_EQ(construct.kind, MarkdownKind::link);
            EXPECT_EQ(construct.firstToken, 5u);
            EXPECT_EQ(construct.tokenCount, 3);
        }
    }
    scratch.clear();
    EXPECT_TRUE(scratch.longRanges.empty());
}

} // namespace
} // namespace velto::testing

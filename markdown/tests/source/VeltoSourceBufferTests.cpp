/*
 * Checks VeltoSourceBuffer, which keeps UTF-8 text in chunks and converts between byte offsets and
 * UTF-16 offsets. Expected values are either worked out by hand from short texts or taken from a
 * std::string that receives the same edits as the buffer. After edits the tests compare the text
 * and also call checkInvariants, so a damaged chunk layout shows even when the text still reads
 * correctly. Refused edits must leave the buffer as it was.
 */
#include "markdown/source/VeltoSourceBuffer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "markdown/base/Utf16.hpp"
#include "markdown/tests/TestSeed.hpp"

namespace velto {
namespace {

using Bytes = std::vector<uint8_t>;
using Error = VeltoSourceBufferError;

// A literal passed here becomes a string_view by way of its terminating NUL, so expected bytes
// written as literals cannot contain a zero byte.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, 4 bytes, 2 UTF-16 units

TEST(VeltoSourceBuffer, EmptyText) {
    const VeltoSourceBuffer buffer("");
    EXPECT_EQ(buffer.chunkCount(), 0);
    EXPECT_EQ(buffer.byteCount(), 0);
    EXPECT_EQ(buffer.utf16Count(), 0);
    EXPECT_EQ(buffer.largestChunkByteCount(), 0);
    EXPECT_EQ(buffer.byteOffset(0), 0);
    EXPECT_EQ(buffer.utf16Offset(0), 0);
    // Offset 0 is both the start and the end of an empty text, so it converts. Offset 1 is past
    // the end and gives nullopt instead of being clamped.
    EXPECT_EQ(buffer.byteOffset(1), std::nullopt);
    EXPECT_EQ(buffer.bytes(ByteRange{0, 0}), Bytes{});
    EXPECT_TRUE(buffer.checkInvariants());
}

TEST(VeltoSourceBuffer, ChunksLongTextWithoutSplittingScalars) {
    const VeltoSourceBuffer ascii(std::string(150000, 'a'));
    std::vector<std::size_t> sizes;
    for (const auto& chunk : ascii.chunks()) {
        sizes.push_back(chunk.bytes.size());
    }
    // Full chunks hold 65,536 bytes and the last takes the rest: 150,000 - 2 * 65,536 = 18,928.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{65536, 65536, 18928}));
    EXPECT_EQ(ascii.largestChunkByteCount(), 65536);
    EXPECT_EQ(ascii.utf16Offset(65536), 65536);
    EXPECT_EQ(ascii.byteOffset(65536), 65536);
    EXPECT_TRUE(ascii.checkInvariants());

    // Byte 65,536 falls inside a four-byte scalar that starts at 65,534.
    const std::string text = std::string(65534, 'b') + emoji + "tail";
    const VeltoSourceBuffer split(text);
    ASSERT_EQ(split.chunkCount(), 2);
    EXPECT_EQ(split.chunks()[0].bytes.size(), 65534u);
    // The whole emoji moved to the second chunk, which therefore has 2 units for it and 4 for
    // "tail".
    EXPECT_EQ(split.chunks()[1].utf16Count, 6);
    EXPECT_EQ(split.string(), text);
    EXPECT_EQ(split.data(), bytesOf(text));
    EXPECT_TRUE(split.checkInvariants());
}

TEST(VeltoSourceBuffer, ConvertsOffsetsAndRefusesSurrogateMiddles) {
    const VeltoSourceBuffer buffer("a" + emoji); // 5 bytes, 3 units
    EXPECT_EQ(buffer.utf16Count(), 3);
    // Each row feeds the same number to both conversions. Taken as a unit, 3 is the end of the
    // text, byte 5; taken as a byte, 3 lies inside the emoji, which covers bytes 1 to 5, and has
    // no unit offset.
    struct Case {
        const char* label;
        int64_t in;
        std::optional<int64_t> byteForUnit;
        std::optional<int64_t> unitForByte;
    } const cases[] = {
        {"0", 0, 0, 0},
        {"1", 1, 1, 1},
        {"2", 2, std::nullopt, std::nullopt},
        {"3", 3, 5, std::nullopt},
        {"4", 4, std::nullopt, std::nullopt},
        {"5", 5, std::nullopt, 3},
        {"negative", -1, std::nullopt, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(buffer.byteOffset(row.in), row.byteForUnit);
        EXPECT_EQ(buffer.utf16Offset(row.in), row.unitForByte);
    }
    // Utf16Range is a start and a length, while ByteRange is two bounds: units 1 to 3 become bytes
    // 1 to 5. The refused ranges end inside the surrogate pair, start inside it, and start past
    // the end; the last is refused even though its length is 0.
    EXPECT_EQ(buffer.byteRange(Utf16Range{1, 2}), (ByteRange{1, 5}));
    EXPECT_EQ(buffer.byteRange(Utf16Range{1, 1}), std::nullopt);
    EXPECT_EQ(buffer.byteRange(Utf16Range{2, 5}), std::nullopt);
    EXPECT_EQ(buffer.byteRange(Utf16Range{4, 0}), std::nullopt);
}

TEST(VeltoSourceBuffer, HandsOutBytesOnScalarBoundariesOnly) {
    const VeltoSourceBuffer buffer("x\xC3\xA9y");
    // The two-byte scalar covers bytes 1 to 3 of a four-byte text. A range that starts at byte 2
    // would hand out a lone continuation byte, and one that ends at 5 is refused, not shortened to
    // 4.
    EXPECT_EQ(buffer.bytes(ByteRange{1, 3}), bytesOf("\xC3\xA9"));
    EXPECT_EQ(buffer.bytes(ByteRange{2, 4}), std::nullopt);
    EXPECT_EQ(buffer.bytes(ByteRange{0, 0}), Bytes{});
    EXPECT_EQ(buffer.bytes(ByteRange{0, 5}), std::nullopt);
    EXPECT_EQ(buffer.bytes(ByteRange{3, 1}), std::nullopt);
}

TEST(VeltoSourceBuffer, RefusedReplacementsChangeNothing) {
    // The text has 3 + 2 + 1 + 4 = 10 bytes, with the accented letter at 3 to 5, so a bound of 4
    // cuts it. The maximum limits the whole text after the edit: inserting "ab" gives 12 bytes,
    // one more than the 11 allowed.
    const std::string text = "caf\xC3\xA9 " + emoji;
    struct Case {
        const char* label;
        ByteRange range;
        std::string replacement;
        int64_t maximum;
        Error error;
    } const cases[] = {
        {"negative maximum", ByteRange{0, 0}, "", -1, Error::sourceTooLarge},
        {"maximum below the new length", ByteRange{0, 0}, "ab", static_cast<int64_t>(text.size()) + 1,
         Error::sourceTooLarge},
        {"replacement longer than the maximum", ByteRange{0, static_cast<uint64_t>(text.size())}, "abc", 2,
         Error::sourceTooLarge},
        {"replacement not UTF-8", ByteRange{0, 1}, "\xC3\x28", 100, Error::invalidUTF8Replacement},
        {"bound inside a scalar", ByteRange{4, 5}, "e", 100, Error::invalidUTF8Range},
        {"past the end", ByteRange{5, 99}, "", 100, Error::invalidUTF8Range},
        {"inverted", ByteRange{3, 1}, "", 100, Error::invalidUTF8Range},
        {"range checked before the maximum", ByteRange{4, 5}, "e", -1, Error::sourceTooLarge},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // A new buffer for each row keeps an edit that was wrongly accepted from spoiling the rows
        // after it.
        VeltoSourceBuffer buffer(text);
        const auto result = buffer.replaceBytes(row.range, bytesOf(row.replacement), row.maximum);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), row.error);
        EXPECT_EQ(buffer.string(), text);
        EXPECT_TRUE(buffer.checkInvariants());
        EXPECT_FALSE(veltoSourceBufferErrorMessage(row.error).empty());
    }
}

TEST(VeltoSourceBuffer, ReplacesCharactersByUtf16Range) {
    VeltoSourceBuffer buffer("a" + emoji + "b");
    const auto mutation = buffer.replaceCharacters(Utf16Range{1, 2}, "\xC3\xA9\xC3\xA9", 100);
    ASSERT_TRUE(mutation.has_value());
    // The mutation reports the replaced range in bytes, although the request was in UTF-16 units,
    // along with the bytes removed and inserted.
    EXPECT_EQ(*mutation, (VeltoSourceMutation{ByteRange{1, 5}, bytesOf(emoji), bytesOf("\xC3\xA9\xC3\xA9")}));
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(buffer.string(), "a\xC3\xA9\xC3\xA9" "b");
    EXPECT_EQ(buffer.utf16Count(), 4);
    EXPECT_TRUE(buffer.checkInvariants());

    EXPECT_EQ(buffer.replaceCharacters(Utf16Range{3, 5}, "x", 100).error(), Error::invalidUTF16Range);
    // Unit 2 is the middle of the surrogate pair, so even an empty range, which would remove
    // nothing, is refused there.
    EXPECT_EQ(VeltoSourceBuffer("a" + emoji).replaceCharacters(Utf16Range{2, 0}, "x", 100).error(),
              Error::invalidUTF16Range);
    EXPECT_EQ(buffer.string(), "a\xC3\xA9\xC3\xA9" "b");
}

TEST(VeltoSourceBuffer, ReplacementsAcrossChunkBoundariesKeepTheInvariants) {
    // The two-byte scalar starts at byte 65,535 and so straddles the chunk limit of 65,536. The
    // first step removes five p, the scalar and three q around it.
    const std::string text = std::string(65535, 'p') + "\xC3\xA9" + std::string(65535, 'q');
    VeltoSourceBuffer buffer(text);
    std::string model = text;
    constexpr uint64_t end = UINT64_MAX; // stands for the text's current end
    struct Step {
        const char* label;
        uint64_t lower;
        uint64_t upper;
        std::string replacement;
    } const steps[] = {
        {"across the first chunk boundary", 65530, 65540, emoji},
        {"insertion at the start", 0, 0, "head "},
        {"insertion at the end", end, end, "tail"},
        {"removal of everything", 0, end, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // Clamping to the model's size turns the end marker into the real length, which changes
        // with each step.
        const uint64_t lower = std::min<uint64_t>(step.lower, model.size());
        const uint64_t upper = std::min<uint64_t>(step.upper, model.size());
        const auto removed = buffer.replaceBytes(ByteRange{lower, upper}, bytesOf(step.replacement), INT64_MAX);
        ASSERT_TRUE(removed.has_value());
        // The call returns the bytes it removed, so they are compared before the model gets the
        // same edit.
        EXPECT_EQ(*removed, bytesOf(model.substr(lower, upper - lower)));
        model.replace(lower, upper - lower, step.replacement);
        EXPECT_EQ(buffer.string(), model);
        EXPECT_EQ(buffer.utf16Count(), static_cast<int64_t>(Utf16::fromUtf8(model).size()));
        EXPECT_TRUE(buffer.checkInvariants());
    }
    // Removing everything leaves no chunk at all, not one empty chunk.
    EXPECT_EQ(buffer.chunkCount(), 0);
    VeltoSourceBuffer empty;
    // The maximum is inclusive: a text of exactly 3 bytes is accepted.
    ASSERT_TRUE(empty.replaceBytes(ByteRange{0, 0}, bytesOf("new"), 3).has_value());
    EXPECT_EQ(empty.string(), "new");
    EXPECT_EQ(empty.chunkCount(), 1);
}

// Random replacements with tiny texts against a std::string model.
TEST(VeltoSourceBuffer, RandomEditsMatchAStringModel) {
    const auto seed = static_cast<unsigned>(TestSeed::fromEnvironment("VELTO_SOURCE_SEED", 1, "VeltoSourceBuffer.RandomEditsMatchAStringModel"));
    // The seed appears in the failure output, so the same sequence of edits can be run again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The pieces cover the UTF-8 lengths from 1 to 4 bytes. Joining whole pieces keeps every
    // replacement valid, so no round may be refused.
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", emoji, "\n"};
    std::string model;
    VeltoSourceBuffer buffer;
    // Holds the scalar boundaries of the current model, its end included. It is never empty when a
    // round starts, so the modulo below has a nonzero divisor.
    std::vector<uint64_t> boundaries = {0};
    for (int round = 0; round < 300; ++round) {
        const uint64_t lower = boundaries[random() % boundaries.size()];
        const uint64_t upper = boundaries[random() % boundaries.size()];
        // The two draws come in either order and are sorted here. Equal draws make a pure
        // insertion.
        const ByteRange range{std::min(lower, upper), std::max(lower, upper)};
        std::string replacement;
        for (unsigned count = random() % 4; count > 0; --count) {
            replacement += pieces[random() % 5];
        }
        ASSERT_TRUE(buffer.replaceBytes(range, bytesOf(replacement), INT64_MAX).has_value());
        model.replace(range.lowerBound, range.count(), replacement);
        ASSERT_EQ(buffer.string(), model);
        ASSERT_TRUE(buffer.checkInvariants());
        boundaries.clear();
        for (uint64_t offset = 0; offset <= model.size(); ++offset) {
            // Continuation bytes have the top bits 10, as in 0xA9 & 0xC0 = 0x80; any other byte
            // starts a scalar.
            if (offset == model.size() || (static_cast<uint8_t>(model[offset]) & 0xC0) != 0x80) {
                boundaries.push_back(offset);
                const auto units = Utf16::utf16Offset(model, offset);
                ASSERT_EQ(buffer.utf16Offset(static_cast<int64_t>(offset)), static_cast<int64_t>(*units));
                ASSERT_EQ(buffer.byteOffset(static_cast<int64_t>(*units)), static_cast<int64_t>(offset));
            }
        }
    }
}

TEST(VeltoSourceBuffer, KeepsTextValidWhenGivenIllFormedInput) {
    const VeltoSourceBuffer buffer(std::string_view("a\xC3\x28"));
    // 0xC3 needs a continuation byte and 0x28 is not one, so only 0xC3 becomes U+FFFD and the
    // parenthesis stays. That makes three scalars of one unit each.
    EXPECT_EQ(buffer.string(), "a\xEF\xBF\xBD(");
    EXPECT_EQ(buffer.utf16Count(), 3);
    EXPECT_TRUE(buffer.checkInvariants());
}

TEST(VeltoSourceBuffer, WalksChunksAndComparesByText) {
    // Adding two letters and removing two others restores the same text with another chunk layout,
    // which equality must ignore.
    VeltoSourceBuffer edited(std::string(70000, 'z'));
    ASSERT_TRUE(edited.replaceBytes(ByteRange{10, 10}, bytesOf("zz"), INT64_MAX).has_value());
    ASSERT_TRUE(edited.replaceBytes(ByteRange{0, 2}, Bytes{}, INT64_MAX).has_value());
    const VeltoSourceBuffer fresh(std::string(70000, 'z'));
    EXPECT_NE(edited.chunkCount(), fresh.chunkCount());
    EXPECT_EQ(edited, fresh);

    std::size_t seen = 0;
    int calls = 0;
    fresh.forEachChunk([&](std::span<const uint8_t> bytes) { seen += bytes.size(); });
    // A visitor that returns bool stops the walk with false. Here ++calls < 1 is false on the
    // first call, so the second chunk is not visited.
    fresh.forEachChunk([&](std::span<const uint8_t>) { return ++calls < 1; });
    EXPECT_EQ(seen, 70000u);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace velto

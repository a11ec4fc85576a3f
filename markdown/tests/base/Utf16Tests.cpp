/*
 * Pins how UTF-8 and UTF-16 text convert into one another and how offsets and ranges map between
 * the two encodings. Conversion turns ill-formed input into U+FFFD, and offset mapping counts
 * units by that same replacement. An offset inside a sequence or past the end has no counterpart
 * and gives nullopt.
 */
#include "markdown/base/Utf16.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

TEST(Utf16, ConvertsBothWays) {
    struct Case {
        const char* label;
        std::string utf8;
        std::u16string utf16;
    } const cases[] = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"accents and euro", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"surrogate pair", "a\xF0\x9F\x98\x80", u"a\U0001F600"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Utf16::fromUtf8(row.utf8), row.utf16);
        EXPECT_EQ(Utf16::toUtf8(row.utf16), row.utf8);
    }
}

TEST(Utf16, ReplacesIllFormedInputOnBothSides) {
    // C3 calls for a continuation byte and 28 is not one, so C3 alone is replaced and the '('
    // survives.
    EXPECT_EQ(Utf16::fromUtf8(std::string_view("\xC3\x28")), u"\uFFFD(");
    // The final 0 is needed because the array is passed without a length.
    const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xBD escape.
    EXPECT_EQ(Utf16::toUtf8(loneHigh), "a\xEF\xBF\xBD" "b");
    const char16_t loneLow[] = {0xDE00, 0};
    EXPECT_EQ(Utf16::toUtf8(loneLow), "\xEF\xBF\xBD");
}

TEST(Utf16, MapsOffsetsAndRefusesTheMiddleOfASequence) {
    // a, U+1F600, e-acute: bytes 0 | 1..5 | 5..7; units 0 | 1..3 | 3..4.
    const std::string text = "a\xF0\x9F\x98\x80\xC3\xA9";
    struct Case {
        const char* label;
        uint64_t byteOffset;
        std::optional<uint64_t> utf16Offset;
    } const byteToUnit[] = {
        {"start", 0, 0},   {"after a", 1, 1},          {"inside the emoji", 3, std::nullopt},
        {"after emoji", 5, 3}, {"inside e-acute", 6, std::nullopt}, {"end", 7, 4},
        {"past the end", 8, std::nullopt},
    };
    for (const Case& row : byteToUnit) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Utf16::utf16Offset(text, row.byteOffset), row.utf16Offset);
    }
    EXPECT_EQ(Utf16::byteOffset(text, 1), 1u);
    EXPECT_EQ(Utf16::byteOffset(text, 2), std::nullopt); // between surrogate halves
    EXPECT_EQ(Utf16::byteOffset(text, 3), 5u);
    EXPECT_EQ(Utf16::byteOffset(text, 4), 7u);
    EXPECT_EQ(Utf16::byteOffset(text, 5), std::nullopt);

    const auto bytes = Utf8::bytesOf(text);
    // A ByteRange holds start and end, a Utf16Range start and length: bytes 1 to 7 are units 1 to
    // 4, hence {1, 3}.
    EXPECT_EQ(Utf16::utf16Range(bytes, ByteRange{1, 7}), (Utf16Range{1, 3}));
    EXPECT_EQ(Utf16::utf16Range(bytes, ByteRange{1, 6}), std::nullopt);
    EXPECT_EQ(Utf16::byteRange(bytes, Utf16Range{3, 1}), (ByteRange{5, 7}));
    // Unit 2 lies between the surrogate halves, so the end of this range has no byte offset.
    EXPECT_EQ(Utf16::byteRange(bytes, Utf16Range{0, 2}), std::nullopt);
}

TEST(Utf16, CountsAnIllFormedSubpartAsOneUnit) {
    const std::string text = "\xE2\x82z"; // truncated sequence, then z
    // E2 82 becomes one U+FFFD, so byte 2 is unit 1, while byte 1 lies inside the replaced
    // subpart.
    EXPECT_EQ(Utf16::utf16Offset(text, 2), 1u);
    EXPECT_EQ(Utf16::utf16Offset(text, 1), std::nullopt);
    EXPECT_EQ(Utf16::byteOffset(text, 1), 2u);
}

} // namespace
} // namespace velto

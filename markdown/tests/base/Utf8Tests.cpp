/*
 * Pins how UTF-8 is decoded, validated and encoded, and how its length in UTF-16 units is counted.
 * The shared rule is the maximal subpart: the longest run that could still begin a valid sequence
 * counts as one error, and decoding resumes right after it. Decoding a single scalar reports the
 * length of that run, decoding a whole text writes one U+FFFD for it, and the UTF-16 count adds
 * one unit.
 */
#include "markdown/base/Utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto {
namespace {

using Bytes = std::vector<uint8_t>;

struct DecodeCase {
    const char* label;
    Bytes bytes;
    char32_t scalar;
    // Bytes consumed, also on failure, so that a caller can step past an ill-formed subpart. E2 82
    // gives 2, but E0 80 80 gives 1 because 80 may not follow E0.
    uint8_t length;
    bool isValid;
};

TEST(Utf8, DecodesOneScalarWithMaximalSubparts) {
    const DecodeCase cases[] = {
        {"ascii", {0x41}, 0x41, 1, true},
        {"two bytes", {0xC3, 0xA9}, 0xE9, 2, true},
        {"three bytes", {0xE2, 0x82, 0xAC}, 0x20AC, 3, true},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4, true},
        {"highest scalar", {0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4, true},
        {"lone continuation", {0x80}, 0xFFFD, 1, false},
        {"overlong lead C0", {0xC0, 0x80}, 0xFFFD, 1, false},
        {"overlong three-byte", {0xE0, 0x80, 0x80}, 0xFFFD, 1, false},
        {"surrogate", {0xED, 0xA0, 0x80}, 0xFFFD, 1, false},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 0xFFFD, 1, false},
        {"lead F5", {0xF5, 0x80, 0x80, 0x80}, 0xFFFD, 1, false},
        {"truncated three-byte is one subpart", {0xE2, 0x82}, 0xFFFD, 2, false},
        {"truncated four-byte before ascii", {0xF0, 0x9F, 0x98, 0x41}, 0xFFFD, 3, false},
        {"lead followed by ascii", {0xC3, 0x28}, 0xFFFD, 1, false},
    };
    for (const DecodeCase& row : cases) {
        SCOPED_TRACE(row.label);
        const Utf8::DecodedScalar decoded = Utf8::decode(row.bytes, 0);
        EXPECT_EQ(decoded.scalar, row.scalar);
        EXPECT_EQ(decoded.length, row.length);
        EXPECT_EQ(decoded.isValid, row.isValid);
    }
}

TEST(Utf8, FindsTheFirstInvalidOffset) {
    struct Case {
        const char* label;
        std::string text;
        std::optional<std::size_t> offset;
    } const cases[] = {
        {"empty", "", std::nullopt},
        {"ascii longer than a word", "abcdefghijklmnopqrstuvwxyz", std::nullopt},
        {"mixed valid", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
        {"invalid after a long ascii run", "abcdefghijklmnop\xFFq", 16},
        {"truncated at the end", "ab\xE2\x82", 2},
        {"surrogate in the middle", "a\xED\xA0\x80z", 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // The offset is that of the first byte of the ill-formed sequence, not of the place where
        // it breaks off: "ab" followed by E2 82 gives 2.
        EXPECT_EQ(Utf8::firstInvalidOffset(Utf8::bytesOf(row.text)), row.offset);
        EXPECT_EQ(Utf8::isValid(row.text), !row.offset.has_value());
    }
}

// F0 9F 98 could still grow into a four-byte sequence, so it yields one U+FFFD. In ED A0 80 the A0
// may not follow ED, which leaves three separate errors and three replacements.
TEST(Utf8, DecodingReplacesEachMaximalSubpartOnce) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string text;
    } const cases[] = {
        {"valid text unchanged", "a\xC3\xA9z", "a\xC3\xA9z"},
        {"C3 28", "\xC3\x28", "\xEF\xBF\xBD("},
        {"truncated sequence is one replacement", "a\xF0\x9F\x98", "a\xEF\xBF\xBD"},
        {"two lone continuations are two", "\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate bytes are three", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Utf8::decodeReplacingInvalid(Utf8::bytesOf(row.bytes)), row.text);
    }
}

// The rows sit where the encoded length changes: 7FF is the last scalar to fit two bytes, 800
// needs three and 10000 needs four. Surrogates and values above 10FFFF are not scalars and come
// out as U+FFFD.
TEST(Utf8, EncodesScalarsAndReplacesNonScalars) {
    struct Case {
        const char* label;
        char32_t scalar;
        std::string bytes;
    } const cases[] = {
        {"ascii", 0x24, "$"},
        {"last two-byte", 0x7FF, "\xDF\xBF"},
        {"first three-byte", 0x800, "\xE0\xA0\x80"},
        {"first four-byte", 0x10000, "\xF0\x90\x80\x80"},
        {"surrogate", 0xD800, "\xEF\xBF\xBD"},
        {"beyond Unicode", 0x110000, "\xEF\xBF\xBD"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        std::string text;
        Utf8::append(text, row.scalar);
        EXPECT_EQ(text, row.bytes);
        // The overload for byte vectors has to produce the same bytes as the one for strings.
        std::vector<uint8_t> bytes;
        Utf8::append(bytes, row.scalar);
        EXPECT_EQ(Utf8::textOf(bytes), row.bytes);
    }
}

TEST(Utf8, CountsUtf16UnitsWithReplacement) {
    // One unit for the a and a surrogate pair for U+1F600 make 3.
    EXPECT_EQ(Utf8::utf16Length(std::string_view("a\xF0\x9F\x98\x80")), 3u);
    EXPECT_EQ(Utf8::utf16Length(std::string_view("\xE2\x82")), 1u);
    EXPECT_EQ(Utf8::utf16Length(std::string_view("")), 0u);
}

} // namespace
} // namespace velto

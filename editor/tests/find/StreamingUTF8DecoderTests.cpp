/*
 * Checks a decoder that takes one byte at a time with its source offset and returns triples of a
 * scalar and the half-open byte range it came from. Bytes of an unfinished sequence stay pending
 * inside the decoder between calls, and flush turns what is left into one replacement. Fixed cases
 * state which bytes each replacement covers, and a random test checks that the ranges cover the
 * input without gap or overlap.
 */
#include "editor/find/StreamingUTF8Decoder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "editor/tests/find/FindTestSupport.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

using Triple = StreamingUTF8Decoder::Triple;
constexpr char32_t fffd = 0xFFFD;

// Feeds the bytes (offsets from 0), optionally flushing at the end.
std::vector<Triple> decode(const std::vector<uint8_t>& bytes, bool flush) {
    // A new decoder for each call keeps pending bytes of one case out of the next.
    StreamingUTF8Decoder decoder;
    std::vector<Triple> out;
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
        // One byte can yield more than one triple: in C3 41 the second byte both ends the broken
        // sequence and stands for itself.
        for (const Triple& triple : decoder.feed(bytes[offset], offset)) {
            out.push_back(triple);
        }
    }
    if (flush) {
        for (const Triple& triple : decoder.flush()) {
            out.push_back(triple);
        }
        EXPECT_FALSE(decoder.hasPending());
    }
    return out;
}

// An ill-formed sequence becomes one replacement for the whole group, not one for each byte. Five
// continuation bytes therefore give the ranges 0 to 4 and 4 to 5, since a group holds at most four
// bytes.
TEST(StreamingUTF8Decoder, DecodesAndReplacesExactlyTheIllFormedBytes) {
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        bool flush;
        std::vector<Triple> triples;
    } const cases[] = {
        {"ascii", {0x41, 0x62}, false, {{0x41, {0, 1}}, {0x62, {1, 2}}}},
        {"three-byte scalar", {0xE2, 0x82, 0xAC}, false, {{0x20AC, {0, 3}}}},
        {"four-byte scalar", {0xF0, 0x9F, 0x98, 0x80}, false, {{0x1F600, {0, 4}}}},
        {"lead then ascii", {0xC3, 0x41}, false, {{fffd, {0, 1}}, {0x41, {1, 2}}}},
        {"five continuation bytes then ascii",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x41},
         false,
         {{fffd, {0, 4}}, {fffd, {4, 5}}, {0x41, {5, 6}}}},
        {"overlong three-byte form", {0xE0, 0x80, 0x80, 0x41}, false, {{fffd, {0, 3}}, {0x41, {3, 4}}}},
        {"surrogate", {0xED, 0xA0, 0x80, 0x41}, false, {{fffd, {0, 3}}, {0x41, {3, 4}}}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false, {{fffd, {0, 4}}}},
        {"invalid lead waits for its fourth byte", {0xF8, 0x80, 0x80, 0x80, 0x41}, false,
         {{fffd, {0, 4}}, {0x41, {4, 5}}}},
        {"flush of two pending bytes", {0x41, 0xE2, 0x82}, true, {{0x41, {0, 1}}, {fffd, {1, 3}}}},
        {"no flush keeps them pending", {0x41, 0xE2, 0x82}, false, {{0x41, {0, 1}}}},
        {"flush of nothing", {0x41}, true, {{0x41, {0, 1}}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(decode(row.bytes, row.flush), row.triples);
    }
}

TEST(StreamingUTF8Decoder, CarriesASplitSequenceAcrossReads) {
    StreamingUTF8Decoder decoder;
    // The offsets start at 10 to show that ranges follow the caller's positions and not a count
    // kept from zero. The finished scalar covers 10 to 13, starting at its first pending byte.
    EXPECT_TRUE(decoder.feed(0xE2, 10).isEmpty());
    EXPECT_TRUE(decoder.feed(0x82, 11).isEmpty());
    EXPECT_EQ(decoder.pendingStart, 10u);
    EXPECT_EQ(decoder.pending().size(), 2u);
    // A later read goes on with the same decoder.
    const auto output = decoder.feed(0xAC, 12);
    ASSERT_EQ(output.count, 1);
    EXPECT_EQ(output.triples[0], (Triple{0x20AC, {10, 13}}));
    EXPECT_FALSE(decoder.hasPending());
}

TEST(StreamingUTF8Decoder, RandomBytesAreCoveredOnceAndValidTextDecodesLikeTheFoundation) {
    std::mt19937_64 random(FindTestSupport::testSeed("StreamingUTF8Decoder.Random", 1201));
    // Whole scalars, and pieces that are ill-formed alone or together.
    const std::vector<std::vector<uint8_t>> valid = {
        {0x41}, {0x7A}, {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}};
    // Some pieces turn valid when joined: C3 followed by 80 is a well-formed two-byte scalar.
    const std::vector<std::vector<uint8_t>> junk = {{0x80}, {0xC3}, {0xED, 0xA0, 0x80}, {0xFF}, {0xF4, 0x90}, {0xE2, 0x82}};
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes;
        // Even rounds use whole scalars only, and odd rounds draw junk for about one piece in
        // three. With zero pieces the input is empty and no triple may appear.
        const bool clean = round % 2 == 0;
        const std::size_t pieces = random() % 10;
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            const auto& from = !clean && random() % 3 == 0 ? junk[random() % junk.size()] : valid[random() % valid.size()];
            bytes.insert(bytes.end(), from.begin(), from.end());
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const std::vector<Triple> triples = decode(bytes, true);
        // Holds the offset where the following range has to begin, so a gap or an overlap fails at
        // once.
        uint64_t next = 0;
        for (const Triple& triple : triples) {
            ASSERT_EQ(triple.range.lowerBound, next);
            ASSERT_GT(triple.range.upperBound, triple.range.lowerBound);
            ASSERT_LE(triple.range.count(), 4u);
            next = triple.range.upperBound;
        }
        // Holds only because decode flushes; otherwise a truncated tail would stay pending and
        // uncovered.
        EXPECT_EQ(next, bytes.size());
        // Asks the validator instead of testing clean, because an odd round can also produce valid
        // text.
        if (Utf8::isValid(bytes)) {
            std::size_t offset = 0;
            for (const Triple& triple : triples) {
                const Utf8::DecodedScalar expected = Utf8::decode(bytes, offset);
                EXPECT_EQ(triple.scalar, expected.scalar);
                // Advances by the reference decoder's own length, so its walk does not lean on the
                // ranges under test.
                offset += expected.length;
            }
        }
    }
}

} // namespace
} // namespace velto

/*
 * Tests byte-set and needle searches at two levels: scans over one contiguous buffer, and searches
 * over a MarkdownSource that may hand out its bytes in small windows. Fixed tables pin down the
 * edges, such as matches behind full blocks, needles split between windows and ranges that end
 * inside a match. A seeded random test then compares the buffer scans with std::string's find and
 * find_first_of, using an absent match as nullopt on both sides.
 */
#include "markdown/source/ByteSearch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/tests/TestSeed.hpp"
#include "markdown/tests/source/ChunkedTestSource.hpp"

namespace velto {
namespace {

// Borrows the string's bytes, so the result must not be kept beyond the string's lifetime.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<uint8_t> vectorOf(const std::string& text) { return {text.begin(), text.end()}; }

// Spare slots repeat the last member, so comparing a byte with all five slots cannot match
// anything outside the set. Padding with zeros would make the set match NUL bytes, which
// contains(0) rules out.
TEST(ByteSearch, ByteSetRepeatsTheLastMember) {
    const ByteSearch::ByteSet set{'x', 'y'};
    EXPECT_EQ(set.members, (std::array<uint8_t, 5>{'x', 'y', 'y', 'y', 'y'}));
    const ByteSearch::ByteSet single{'q'};
    EXPECT_TRUE(single.contains('q'));
    EXPECT_FALSE(single.contains(0));
}

TEST(ByteSearch, ScansASetSixteenBytesAtATime) {
    // Two full 16-byte blocks, so a byte appended to them is found at index 32, past the blocks.
    // The row cut to 20 dots has one block and a 5-byte tail, with the match at 20.
    const std::string block = "................................"; // 32 dots
    struct Case {
        const char* label;
        std::string text;
        std::vector<uint8_t> set;
        // Signed: a negative start acts as 0, and a start at or past the end finds nothing.
        int64_t start;
        // Counted from the beginning of the buffer, not from `start`: with start 1, the closing
        // backtick behind 32 dots is at 33.
        std::optional<std::size_t> index;
    } const cases[] = {
        {"single byte only matches itself", "abcabc" + block, {'c'}, 0, 2},
        {"lowest lane when several members match", "......ba" + block, {'a', 'b'}, 0, 6},
        {"match in the tail", block.substr(0, 20) + "$", {'$', '\\'}, 0, 20},
        {"all five members", block + "e", {'a', 'b', 'c', 'd', 'e'}, 0, 32},
        {"start skips earlier matches", "`" + block + "`", {'`'}, 1, 33},
        {"negative start counts as 0", "`..", {'`'}, -5, 0},
        {"start past the end", "```", {'`'}, 3, std::nullopt},
        {"no match", block, {'#'}, 0, std::nullopt},
        {"high bytes", block + "\xFF", {0xFF}, 0, 32},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const ByteSearch::ByteSet set(row.set);
        EXPECT_EQ(ByteSearch::scanForTesting(bytesOf(row.text), set, row.start), row.index);
    }
}

// The last place a needle can begin is the buffer size minus the needle size, and it has to be
// tried. Forty x's and "-->" make 43 bytes, so that place is 43 - 3 = 40. A needle longer than the
// buffer has no such place and must give nullopt.
TEST(ByteSearch, ScansANeedle) {
    struct Case {
        const char* label;
        std::string text;
        std::string needle;
        std::optional<std::size_t> index;
    } const cases[] = {
        {"a b in x x a b", "xxab", "ab", 2},
        {"needle longer than the buffer", "ab", "abc", std::nullopt},
        {"first and last byte match but not the middle", std::string(20, '-') + "<!x>" + "<!-->", "<!-->", 24},
        {"occurrence at the last candidate", std::string(40, 'x') + "-->", "-->", 40},
        {"one-byte needle", "hello", "o", 4},
        {"whole buffer", "</script>", "</script>", 0},
        {"absent", std::string(50, 'a'), "ab", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(ByteSearch::scanNeedle(bytesOf(row.text), bytesOf(row.needle)), row.index);
    }
}

TEST(ByteSearch, SearchesSourcesAcrossWindows) {
    // The 30 bytes hold "-->" at 10 to 12, "$" at 23 and "p" at 29.
    const std::string text = "0123456789-->abcdefghij$klmnop";
    // No window exceeds 4 bytes, so a match can begin in one and end in the next. A further read
    // also overwrites the previous window, which exposes a search that still compares bytes
    // through an old span.
    const testing::ChunkedTestSource small(vectorOf(text), 4); // copied windows of 4 bytes
    const BufferMarkdownSource whole(vectorOf(text));
    const std::string closer = "-->";
    const std::string dollar = "$";
    struct Case {
        const char* label;
        // Chooses the search: true looks for `bytes` as one sequence, false for whichever of them
        // comes first.
        bool needle;
        std::string bytes;
        uint64_t from;
        // Exclusive, and the whole needle must fit below it: "-->" at 10 is found with 13 but not
        // with 12. A bound beyond the source is accepted, as in the row that ends at 90.
        uint64_t to;
        std::optional<uint64_t> found;
    } const cases[] = {
        {"needle spanning two windows", true, "-->", 0, 30, 10},
        {"needle from its own start", true, "-->", 10, 30, 10},
        {"needle ending after the range", true, "-->", 0, 12, std::nullopt},
        {"needle ending exactly at the range end", true, "-->", 0, 13, 10},
        {"range shorter than the needle", true, "-->", 10, 12, std::nullopt},
        {"empty needle", true, "", 0, 30, std::nullopt},
        {"needle past the start", true, "-->", 11, 30, std::nullopt},
        {"set in a later window", false, "$#", 0, 30, 23},
        {"set outside the range", false, "$", 0, 23, std::nullopt},
        {"empty set", false, "", 0, 30, std::nullopt},
        {"empty range", false, "$", 23, 23, std::nullopt},
        {"range beyond the source", false, "p", 25, 90, 29},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // How a source divides its bytes must not change the answer, so both are held to the same
        // expectation.
        for (const MarkdownSource* source : {static_cast<const MarkdownSource*>(&small),
                                             static_cast<const MarkdownSource*>(&whole)}) {
            const auto found = row.needle ? ByteSearch::firstIndexOf(bytesOf(row.bytes), *source, row.from, row.to)
                                          : ByteSearch::firstIndexOfAnyOf(bytesOf(row.bytes), *source, row.from,
                                                                          row.to);
            EXPECT_EQ(found, row.found);
        }
    }
}

// The block scans agree with plain loops on random buffers of many lengths.
TEST(ByteSearch, AgreesWithAPlainLoop) {
    const auto seed = static_cast<unsigned>(TestSeed::fromEnvironment("VELTO_SOURCE_SEED", 1, "ByteSearch.AgreesWithAPlainLoop"));
    std::mt19937 random(seed);
    // Puts the seed in the failure output, so that a failing run can be repeated.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::uniform_int_distribution<int> letter('a', 'e');
    for (int round = 0; round < 500; ++round) {
        // Lengths from 0 to 69 cover the empty buffer, buffers shorter than a block, and up to
        // four blocks with a 5-byte tail. Five letters keep matches and near misses frequent.
        std::string text(static_cast<std::size_t>(random() % 70), 'a');
        for (char& byte : text) {
            byte = static_cast<char>(letter(random));
        }
        // Cutting the needle out of the text ensures that it occurs, perhaps earlier than where it
        // was cut. Empty text needs its own needle because the modulus would be zero; that is also
        // the case in which nothing is found.
        const std::string needle = text.empty() ? "ab" : text.substr(random() % text.size(), 1 + random() % 3);
        const std::size_t plainNeedle = text.find(needle);
        EXPECT_EQ(ByteSearch::scanNeedle(bytesOf(text), bytesOf(needle)),
                  plainNeedle == std::string::npos ? std::nullopt : std::optional<std::size_t>(plainNeedle))
            << text << " / " << needle;
        // The text has only the letters a to e, so 'z' must never cause a match.
        const std::vector<uint8_t> members = {static_cast<uint8_t>(letter(random)), 'z'};
        // May lie beyond a short text; find_first_of then answers npos, which corresponds to the
        // scan's nullopt.
        const int64_t start = static_cast<int64_t>(random() % 20);
        const std::size_t plainSet = text.find_first_of("z" + std::string(1, static_cast<char>(members[0])),
                                                        static_cast<std::size_t>(start));
        EXPECT_EQ(ByteSearch::scanForTesting(bytesOf(text), ByteSearch::ByteSet(members), start),
                  plainSet == std::string::npos ? std::nullopt : std::optional<std::size_t>(plainSet))
            << text;
        // Sets of one to five bytes (a scan compares as many lanes as the set has bytes).
        std::string bytes;
        // `count` is drawn once, before the loop. Letters run from b to f and may repeat, so a set
        // can hold duplicates, and 'f' is a member that the text never contains.
        for (std::size_t count = 1 + random() % 5; bytes.size() < count;) {
            bytes += static_cast<char>('b' + random() % 5);
        }
        const std::size_t plainBytes = text.find_first_of(bytes, static_cast<std::size_t>(start));
        EXPECT_EQ(ByteSearch::scanForTesting(bytesOf(text), ByteSearch::ByteSet(bytesOf(bytes)), start),
                  plainBytes == std::string::npos ? std::nullopt : std::optional<std::size_t>(plainBytes))
            << text << " / " << bytes;
    }
}

} // namespace
} // namespace velto

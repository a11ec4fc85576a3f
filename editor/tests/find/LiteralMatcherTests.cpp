/*
 * Checks how a query and two sensitivity flags become a matcher, and what that matcher's two scans
 * answer. Construction either declines or yields a strategy, a needle and a case flag, and the
 * strategy decides which scan is tested: firstMatch for exact bytes and ASCII case folding,
 * nextCandidate for folding candidates. Fixed tables pin the edge cases, and a random test then
 * compares both scans with slow byte-by-byte loops that restate the rules. Offsets are byte
 * positions throughout.
 */
#include "editor/find/EditorLiteralMatcher.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/tests/find/FindTestSupport.hpp"

namespace velto {
namespace {

using FindTestSupport::bytes;
using Strategy = EditorLiteralStrategy;

// The view borrows the string's bytes. A temporary, such as the string made from "abc" in a call,
// lasts until the end of that full expression, so the result must not be stored beyond it.
std::span<const uint8_t> span(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(EditorLiteralMatcher, ChoosesItsStrategyFromQueryAndOptions) {
    struct Case {
        const char* label;
        std::string query;
        bool caseSensitive;
        bool diacriticSensitive;
        // An empty optional means that construction must decline the query. The needle and case
        // flag of such a row are fillers that the loop does not compare.
        std::optional<Strategy> strategy;
        std::string needle;
        bool caseInsensitive;
    } const cases[] = {
        {"empty query", "", true, true, std::nullopt, "", false},
        {"both sensitive, ASCII", "AbC", true, true, Strategy::exactBytes, "AbC", false},
        {"both sensitive, non-ASCII", "caf\xC3\xA9", true, true, Strategy::exactBytes, "caf\xC3\xA9", false},
        {"non-ASCII, case-insensitive", "caf\xC3\xA9", false, true, std::nullopt, "", false},
        {"non-ASCII, diacritic-insensitive", "caf\xC3\xA9", true, false, std::nullopt, "", false},
        {"capitals, case-insensitive", "ABC", false, true, Strategy::asciiCaseFold, "abc", true},
        {"case-sensitive, diacritic-insensitive", "ABC", true, false, Strategy::foldingCandidates, "ABC", false},
        {"both insensitive", "A-b", false, false, Strategy::foldingCandidates, "a-b", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto matcher = EditorLiteralMatcher::make(span(row.query), row.caseSensitive, row.diacriticSensitive);
        // Stops the test when one side is empty and the other is not, so the row's strategy is
        // dereferenced below just when it holds a value.
        ASSERT_EQ(matcher.has_value(), row.strategy.has_value());
        if (matcher) {
            EXPECT_EQ(matcher->strategy, *row.strategy);
            EXPECT_EQ(matcher->needle, bytes(row.needle));
            EXPECT_EQ(matcher->caseInsensitive, row.caseInsensitive);
        }
    }
}

TEST(EditorLiteralMatcher, FirstMatchEdgesOfTheBuffer) {
    const auto exact = *EditorLiteralMatcher::make(span("abc"), true, true);
    // Forty bytes with "abc" at 2 to 4 and again at 37 to 39. The last start at which three bytes
    // fit is 40 - 3 = 37, so a scan from 3 must reach that final position and a scan from 38 has
    // nowhere to look.
    std::string forty(40, 'x');
    forty.replace(2, 3, "abc");
    forty.replace(37, 3, "abc");
    struct Case {
        const char* label;
        std::string buffer;
        int64_t from;
        // An exhausted answer carries a position too. It is the buffer's length after a full scan
        // (50 for the fifty letters), the start itself when the buffer is shorter than the needle
        // ("ab" from 1 gives 1), and 0 for a negative start.
        EditorLiteralScan answer;
    } const cases[] = {
        {"match in the first 16 positions", forty, 0, EditorLiteralScan::found(2)},
        {"match in the byte phase at the end", forty, 3, EditorLiteralScan::found(37)},
        {"start past the last position", forty, 38, EditorLiteralScan::exhausted(40)},
        {"buffer shorter than the needle", "ab", 1, EditorLiteralScan::exhausted(1)},
        {"negative start", "ab", -5, EditorLiteralScan::exhausted(0)},
        {"negative start on a long buffer", forty, -1, EditorLiteralScan::exhausted(0)},
        {"nothing", std::string(50, 'a'), 0, EditorLiteralScan::exhausted(50)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(exact.firstMatch(span(row.buffer), row.from), row.answer);
    }
    // An empty buffer is shorter than the needle, so the answer is the start, 0.
    EXPECT_EQ(exact.firstMatch({}, 0), EditorLiteralScan::exhausted(0));
}

TEST(EditorLiteralMatcher, CaseFoldCompareLowersOnlyAsciiLetters) {
    const auto folding = *EditorLiteralMatcher::make(span("A@b"), false, true);
    // '@' (0x40) and '`' (0x60) agree after OR-ing 0x20 but are different bytes.
    const std::string text = std::string(20, '.') + "a`B" + std::string(20, '.') + "A@B";
    // The decoy "a`B" sits at 20 to 22 and twenty dots fill 23 to 42, so the true match starts at
    // 43. An answer of 20 would mean that '`' was taken for '@'.
    EXPECT_EQ(folding.firstMatch(span(text), 0), EditorLiteralScan::found(43));
}

// A candidate is a place where a folded match might begin, not a proven match. Both matchers are
// insensitive to case and diacritics, which selects the candidate strategy.
TEST(EditorLiteralMatcher, NextCandidateRules) {
    const auto word = *EditorLiteralMatcher::make(span("ab"), false, false);
    const auto single = *EditorLiteralMatcher::make(span("q"), false, false);
    struct Case {
        const char* label;
        const EditorLiteralMatcher* matcher;
        std::string buffer;
        int64_t from;
        // Bounds the positions that may be answered, not the bytes that may be read. In "xab" with
        // limit 2, position 1 is accepted by looking at the 'b' at 2.
        int64_t limit;
        std::optional<int64_t> answer;
    } const cases[] = {
        {"lead byte of a non-ASCII scalar", &word, "xxxx\xC3\xA9", 0, 6, 4},
        {"lone continuation byte is no candidate", &word, "xx\x80xx", 0, 5, std::nullopt},
        {"first and second bytes", &word, "xxAbxx", 0, 6, 2},
        {"first byte before a lead byte", &word, "xa\xC3\xA9", 0, 4, 1},
        {"first byte at the buffer's end", &word, "xxxa", 0, 4, 3},
        {"first byte before a non-candidate", &word, "xaxx", 0, 4, std::nullopt},
        {"second byte past the limit is still read", &word, "xab", 0, 2, 1},
        {"limit at the start", &word, "ab", 1, 1, std::nullopt},
        {"one-byte needle, either case", &single, "xxQxq", 0, 5, 2},
        {"one-byte needle from an index", &single, "xxQxq", 3, 5, 4},
        {"vector phase candidate", &word, std::string(20, 'x') + "ab" + std::string(20, 'x'), 0, 42, 20},
        {"vector phase lead byte", &word, std::string(17, 'x') + "\xE2\x82\xAC" + std::string(20, 'x'), 0, 40, 17},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.matcher->nextCandidate(span(row.buffer), row.from, row.limit), row.answer);
    }
}

// Against a naive scan: firstMatch answers exactly the leftmost occurrence;
// nextCandidate never skips a position the byte rule accepts.
TEST(EditorLiteralMatcher, AgreesWithNaiveScansOnRandomBuffers) {
    std::mt19937_64 random(FindTestSupport::testSeed("EditorLiteralMatcher.Random", 1203));
    // The first seven entries are ASCII and the last four are not. Queries draw from the first
    // seven and buffers from the whole pool, so the order of the entries matters.
    const uint8_t pool[] = {'a', 'b', 'A', 'B', '@', '`', 'x', 0xC3, 0xA9, 0x80, 0xE2};
    for (int round = 0; round < 2000; ++round) {
        std::string buffer(random() % 70, '\0');
        for (char& byte : buffer) {
            byte = static_cast<char>(pool[random() % std::size(pool)]);
        }
        std::string query(1 + random() % 3, '\0');
        for (char& byte : query) {
            byte = static_cast<char>(pool[random() % 7]);
        }
        const bool caseSensitive = random() % 2 == 0;
        const bool diacriticSensitive = random() % 2 == 0;
        const auto matcher = EditorLiteralMatcher::make(span(query), caseSensitive, diacriticSensitive);
        // Holds because the query has one to three ASCII bytes. A non-ASCII query with either flag
        // off would be declined.
        ASSERT_TRUE(matcher);
        // Reaches one past the buffer's length, so starts at the end and beyond it are covered as
        // well.
        const int64_t from = static_cast<int64_t>(random() % (buffer.size() + 2));
        SCOPED_TRACE(::testing::Message() << "round " << round << " query " << query << " from " << from);
        const auto lower = [&](uint8_t byte) {
            return matcher->caseInsensitive && byte >= 'A' && byte <= 'Z' ? byte + 32 : byte;
        };
        const auto bytesAt = [&](int64_t at) { return static_cast<uint8_t>(buffer[static_cast<std::size_t>(at)]); };
        const int64_t length = static_cast<int64_t>(buffer.size());
        const int64_t n = static_cast<int64_t>(matcher->needle.size());

        if (matcher->strategy != Strategy::foldingCandidates) {
            // The answer if the loop finds nothing: the start when the needle cannot fit in the
            // buffer, otherwise the buffer's length.
            EditorLiteralScan expected = EditorLiteralScan::exhausted(length < n ? from : length);
            for (int64_t at = from; at + n <= length; ++at) {
                bool equal = true;
                for (int64_t k = 0; k < n && equal; ++k) {
                    // Lowers the buffer's byte alone, because construction has already lowered the
                    // needle when case is ignored.
                    equal = lower(bytesAt(at + k)) == matcher->needle[static_cast<std::size_t>(k)];
                }
                if (equal) {
                    expected = EditorLiteralScan::found(at);
                    break;
                }
            }
            EXPECT_EQ(matcher->firstMatch(span(buffer), from), expected);
        } else {
            // Drawn independently of the start, so the limit may lie before it, leaving an empty
            // range, or one past the buffer's end.
            const int64_t limit = static_cast<int64_t>(random() % (buffer.size() + 2));
            std::optional<int64_t> strict;
            for (int64_t at = from; at < std::min(limit, length) && !strict; ++at) {
                const uint8_t byte = bytesAt(at);
                bool candidate = byte >= 0xC2;
                if (!candidate && lower(byte) == matcher->needle[0]) {
                    // A first-byte hit needs support from the next byte: the needle's second byte,
                    // or a lead byte whose scalar might fold to it. At the buffer's end there is
                    // no next byte to rule the position out, so it stays a candidate.
                    candidate = n == 1 || at + 1 == length || bytesAt(at + 1) >= 0xC2 ||
                                lower(bytesAt(at + 1)) == matcher->needle[1];
                }
                if (candidate) {
                    strict = at;
                }
            }
            const auto answer = matcher->nextCandidate(span(buffer), from, limit);
            if (strict) {
                ASSERT_TRUE(answer);
                // An earlier answer is allowed, as the scan may be looser than the byte rule. A
                // later one would have skipped a position that the rule accepts.
                EXPECT_LE(*answer, *strict);
                EXPECT_GE(*answer, from);
            } else if (answer) {
                // Only the vector phase may add a position, and never past the limit.
                EXPECT_LT(*answer, limit);
                EXPECT_GE(*answer, from);
            }
        }
    }
}

} // namespace
} // namespace velto

/*
 * Tests a scanner that proposes positions where a folded match might begin, by comparing it with a
 * slow reference on random buffers. Each round builds a buffer and a short ASCII query, and runs
 * one scanner with random jumps to check the bounds of its answers. A second scanner then goes
 * forward one step at a time, and each position the reference accepts must be among its
 * candidates. Extra candidates are allowed; a missed match is not.
 */
#include "editor/find/FoldingCandidateScanner.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/find/EditorTextFolding.hpp"
#include "editor/tests/find/FindTestSupport.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

using Bytes = std::vector<uint8_t>;

// Whether a diacritic-insensitive match of the ASCII needle begins at `at`:
// the folded forms of the well-formed scalars from there spell it, marks
// folding to nothing passed over after the first scalar.
bool matchBeginsAt(const Bytes& buffer, std::size_t at, const Bytes& needle, bool caseSensitive) {
    // `k` counts needle bytes matched and `i` buffer bytes read. They part at a mark that folds to
    // nothing: for needle "ab" and an "a", a two-byte mark and a "b", `k` stays at 1 while `i`
    // goes from 1 to 3.
    std::size_t k = 0;
    std::size_t i = at;
    while (k < needle.size()) {
        if (i >= buffer.size()) {
            return false;
        }
        const Utf8::DecodedScalar decoded = Utf8::decode(buffer, i);
        if (!decoded.isValid) {
            return false;
        }
        const Bytes folded = EditorTextFolding::folded(decoded.scalar, caseSensitive, false);
        if (folded.empty() && k == 0) {
            return false;
        }
        // The length test has to come first, since it keeps the comparison from reading past the
        // end of the needle.
        if (folded.size() > needle.size() - k || !std::equal(folded.begin(), folded.end(), needle.begin() + k)) {
            return false;
        }
        k += folded.size();
        i += decoded.length;
    }
    return true;
}

TEST(FoldingCandidateScanner, NeverSkipsAPositionWhereAMatchBegins) {
    const uint64_t seed = FindTestSupport::testSeed("FoldingCandidateScanner", 99);
    std::mt19937_64 random(seed);
    const std::vector<std::string> pieces = {"a", "b", "A", "B", "c", "-", " ", "\xC3\xA1", "\xC3\x81", "\xCC\x81",
                                             "\xE2\x80\x94", "\xEF\xBD\x81", "\xFF", "\x80", "ab", "AB"};
    // Counts the reference's matches, so that the test cannot pass merely because there was
    // nothing to find.
    int64_t matchesSeen = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes buffer;
        const std::size_t count = random() % 120;
        for (std::size_t index = 0; index < count; ++index) {
            const std::string& piece = pieces[random() % pieces.size()];
            buffer.insert(buffer.end(), piece.begin(), piece.end());
        }
        Bytes query;
        const std::size_t length = 1 + random() % 4;
        for (std::size_t index = 0; index < length; ++index) {
            query.push_back(static_cast<uint8_t>("abcAB-"[random() % 6]));
        }
        const bool caseSensitive = random() % 2 == 0;
        const auto matcher = EditorLiteralMatcher::make(query, caseSensitive, false);
        ASSERT_TRUE(matcher.has_value());
        // The limit may equal the buffer size, and the + 1 also avoids a remainder by zero when
        // the buffer is empty.
        const int64_t limit = static_cast<int64_t>(random() % (buffer.size() + 1));
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " limit " +
                     std::to_string(limit));

        std::vector<int64_t> answered;
        FoldingCandidateScanner scanner(*matcher, buffer);
        int64_t from = static_cast<int64_t>(random() % 3);
        while (auto candidate = scanner.next(from, limit)) {
            ASSERT_GE(*candidate, from);
            ASSERT_LT(*candidate, limit);
            answered.push_back(*candidate);
            // Jump ahead now and then, as the session does after a match.
            from = *candidate + 1 + (random() % 4 == 0 ? static_cast<int64_t>(random() % 5) : 0);
        }
        // Replay with single steps: every matching position must be answered.
        FoldingCandidateScanner stepping(*matcher, buffer);
        std::vector<int64_t> everyCandidate;
        for (int64_t at = 0;;) {
            const std::optional<int64_t> candidate = stepping.next(at, limit);
            if (!candidate) {
                break;
            }
            everyCandidate.push_back(*candidate);
            at = *candidate + 1;
        }
        for (int64_t at = 0; at < limit; ++at) {
            // Compares with the matcher's needle, not the raw query, because the reference spells
            // out folded bytes.
            if (matchBeginsAt(buffer, static_cast<std::size_t>(at), matcher->needle, caseSensitive)) {
                ++matchesSeen;
                // The binary search relies on ascending candidates, which holds because each
                // request starts one past the previous answer.
                EXPECT_TRUE(std::binary_search(everyCandidate.begin(), everyCandidate.end(), at))
                    << "a match at " << at << " was passed over";
            }
        }
    }
    // The table of pieces makes matches common, accented ones included.
    EXPECT_GT(matchesSeen, 1000);
}

} // namespace
} // namespace velto

/*
 * Tests text folding for search in two layers: a folder that turns one scalar into its folded
 * bytes, and a stream that searches those bytes and reports matches as ranges of the source text.
 * Text passes through a UTF-8 decoder, then the folder, and is appended to the stream with the
 * source range of each scalar. The stream keeps a short tail between searches, so text can arrive
 * in pieces. A random test compares that with a search over the whole folded text.
 */
#include "editor/find/EditorTextFolding.hpp"
#include "editor/find/FoldedStream.hpp"
#include "editor/find/ScalarFolder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/tests/find/FindTestSupport.hpp"

namespace velto {
namespace {

using FindTestSupport::bytes;
using Bytes = std::vector<uint8_t>;

// A set bit means the difference is ignored, so options of 0 fold nothing away.
constexpr uint32_t caseOnly = ScalarFolder::caseInsensitiveOption;
constexpr uint32_t diacriticOnly = ScalarFolder::diacriticInsensitiveOption;
constexpr uint32_t both = caseOnly | diacriticOnly;

Bytes folded(ScalarFolder& folder, char32_t scalar) {
    const auto span = folder.fold(scalar);
    return Bytes(span.begin(), span.end());
}

TEST(ScalarFolder, FoldsOneScalarByTheSharedRule) {
    struct Case {
        const char* label;
        char32_t scalar;
        uint32_t options;
        std::string folded;
    } const cases[] = {
        {"capital A, case-insensitive", U'A', caseOnly, "a"},
        {"capital A, case-sensitive", U'A', diacriticOnly, "A"},
        {"capital A, both sensitive", U'A', 0, "A"},
        {"digit", U'7', both, "7"},
        {"combining acute, diacritic-insensitive", 0x301, diacriticOnly, ""},
        {"combining acute, diacritic-sensitive", 0x301, caseOnly, "\xCC\x81"},
        {"e acute, case-insensitive keeps the accent", 0xC9, caseOnly, "\xC3\xA9"},
        {"E acute, both insensitive", 0xC9, both, "e"},
        {"E acute, diacritic-insensitive only", 0xC9, diacriticOnly, "E"},
        {"sharp s folds to two letters", 0xDF, caseOnly, "ss"},
        {"capital I with dot above", 0x130, both, "i"},
        {"final sigma", 0x3C2, caseOnly, "\xCF\x83"},
        {"replacement character", 0xFFFD, both, "\xEF\xBF\xBD"},
        {"letter without decomposition", 0xF8, both, "\xC3\xB8"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // The bits say what to ignore while EditorTextFolding takes what to respect, hence the ==
        // 0 tests in the second comparison below.
        ScalarFolder folder(row.options);
        EXPECT_EQ(folded(folder, row.scalar), bytes(row.folded));
        // The folder, the pattern and the document share one rule.
        EXPECT_EQ(EditorTextFolding::folded(row.scalar, (row.options & caseOnly) == 0, (row.options & diacriticOnly) == 0),
                  bytes(row.folded));
    }
}

TEST(ScalarFolder, RemembersNonAsciiScalarsOnlyUpToItsBound) {
    ScalarFolder folder(both);
    folded(folder, U'A');
    EXPECT_EQ(folder.memoCount(), 0u);
    EXPECT_EQ(folded(folder, 0xC9), bytes("e"));
    EXPECT_EQ(folded(folder, 0xC9), bytes("e"));
    EXPECT_EQ(folder.memoCount(), 1u);
    // These 5000 distinct scalars are more than the memo may hold, so its count must stop at the
    // bound instead of growing with them.
    for (char32_t scalar = 0x4E00; scalar < 0x4E00 + 5000; ++scalar) {
        folded(folder, scalar);
    }
    EXPECT_EQ(folder.memoCount(), ScalarFolder::maximumMemoEntries);
    // Past the bound results are still right.
    EXPECT_EQ(folded(folder, 0x1E9E), bytes("ss"));
}

TEST(ScalarFolder, FoldsAQueryWithoutFlushingItsDecoder) {
    // Search options name what is sensitive, so an empty set turns both folding bits on and naming
    // both turns them off.
    ScalarFolder folder = ScalarFolder::forOptions({});
    EXPECT_EQ(folder.foldingOptions(), both);
    EXPECT_EQ(ScalarFolder::forOptions({EditorSearchOptions::caseSensitive, EditorSearchOptions::diacriticSensitive})
                  .foldingOptions(),
              0u);
    StreamingUTF8Decoder decoder;
    Bytes out;
    // The last two bytes begin a three-byte sequence that is not complete. They must stay pending
    // in the decoder, so the output ends after the space.
    folder.fold(bytes("Caf\xC3\x89 \xE2\x82"), decoder, out);
    EXPECT_EQ(out, bytes("cafe "));
    EXPECT_TRUE(decoder.hasPending());
}

TEST(FoldedStream, BuildsTheHorspoolSkipTable) {
    const FoldedStream single(bytes("x"));
    for (int64_t entry : single.skip()) {
        ASSERT_EQ(entry, 1);
    }
    const FoldedStream stream(bytes("abca"));
    // An entry is the distance from a byte's last place before the final position to the end of
    // the needle: "a" at 0 gives 3, and an absent byte gives the full length 4. The closing "a" is
    // left out, as it would give a shift of 0 and the search would stand still.
    EXPECT_EQ(stream.skip()['a'], 3);
    EXPECT_EQ(stream.skip()['b'], 2);
    EXPECT_EQ(stream.skip()['c'], 1);
    EXPECT_EQ(stream.skip()['z'], 4);
}

// Appends the folded form of each scalar of `text` with its source range.
void appendText(FoldedStream& stream, ScalarFolder& folder, const std::string& text, uint64_t base = 0) {
    StreamingUTF8Decoder decoder;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        for (const auto& triple : decoder.feed(static_cast<uint8_t>(text[offset]), base + offset)) {
            stream.append(folder.fold(triple.scalar), triple.range.lowerBound, triple.range.upperBound);
        }
    }
}

std::vector<ByteRange> searchAll(FoldedStream& stream) {
    std::vector<ByteRange> found;
    stream.search([&](ByteRange range) {
        found.push_back(range);
        return true;
    });
    return found;
}

// A match runs from the start of its first byte's scalar to the end of its last byte's scalar. In
// the "sx" row the two-byte scalar at {1, 3} folds to "ss", so the match takes its second "s" and
// the "x" and reports {1, 4}. Searching for "s" alone reports the same scalar twice.
TEST(FoldedStream, ReportsMatchesAsSourceRanges) {
    struct Case {
        const char* label;
        std::string query;
        std::string text;
        std::vector<ByteRange> matches;
    } const cases[] = {
        {"e before a combining mark covers only the e", "e", "e\xCC\x81x", {{0, 1}}},
        {"accented letter matches whole", "cafe", "CAF\xC3\x89!", {{0, 5}}},
        {"one scalar folding to the query twice", "s", "\xC3\x9F", {{0, 2}, {0, 2}}},
        {"a match inside a scalar's folded form covers it", "sx", "a\xC3\x9Fx", {{1, 4}}},
        {"non-overlapping", "aa", "aaaaa", {{0, 2}, {2, 4}}},
        {"nothing", "zz", "abc", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        ScalarFolder folder(both);
        FoldedStream stream(bytes(row.query));
        appendText(stream, folder, row.text);
        EXPECT_EQ(searchAll(stream), row.matches);
    }
}

TEST(FoldedStream, KeepsOnlyWhatCanStillBeginAMatch) {
    ScalarFolder folder(both);
    FoldedStream stream(bytes("xyz"));
    appendText(stream, folder, "abcdefg");
    EXPECT_TRUE(searchAll(stream).empty());
    // With a needle of three bytes, at most two at the end can still begin a match. No byte of the
    // text is in the needle, so the search tries 0 and 3 and moves on to 6, past the kept "f".
    EXPECT_EQ(stream.folded(), bytes("fg"));
    EXPECT_EQ(stream.sourceStart(), (std::vector<uint64_t>{5, 6}));
    // The skip proved that no match begins at f.
    EXPECT_EQ(stream.firstUnsearchedSourceStart(), 6u);
    // A stopping handler keeps the window with the search at the match.
    FoldedStream stopping(bytes("b"));
    appendText(stopping, folder, "abab");
    std::vector<ByteRange> found;
    stopping.search([&](ByteRange range) {
        found.push_back(range);
        return false;
    });
    EXPECT_EQ(found, (std::vector<ByteRange>{{1, 2}}));
    // Stopping leaves the search at the start of the reported match, so the next search reports
    // {1, 2} again before {3, 4}.
    EXPECT_EQ(stopping.searchFrom(), 1);
    EXPECT_EQ(stopping.folded().size(), 4u);
    EXPECT_EQ(searchAll(stopping), (std::vector<ByteRange>{{1, 2}, {3, 4}}));
    stopping.reset();
    EXPECT_TRUE(stopping.folded().empty());
    EXPECT_EQ(stopping.searchFrom(), 0);
}

// The streaming search over text appended in random pieces finds what a
// plain search over the whole folded text finds.
TEST(FoldedStream, StreamingAgreesWithAWholeTextSearch) {
    std::mt19937_64 random(FindTestSupport::testSeed("FoldedStream.Random", 1202));
    const char* pieces[] = {"a", "b", "A", "\xC3\xA9", "\xC3\x89", "e", "\xCC\x81", "\xC3\x9F", "s", " "};
    const char* queries[] = {"a", "ab", "aa", "e", "ee", "ss", "sa", "s s", "bab"};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (std::size_t count = random() % 30; count > 0; --count) {
            text += pieces[random() % std::size(pieces)];
        }
        const std::string query = queries[random() % std::size(queries)];
        const uint32_t options = static_cast<uint32_t>(random() % 2 ? caseOnly : 0) |
                                 static_cast<uint32_t>(random() % 2 ? diacriticOnly : 0);
        SCOPED_TRACE(::testing::Message() << "round " << round << " query " << query << " text " << text);

        ScalarFolder folder(options);
        // Reference: fold everything, then a naive leftmost non-overlapping search.
        std::vector<uint8_t> whole;
        std::vector<ByteRange> owners;
        for (const auto& triple : FindTestSupport::decodeAll(text)) {
            for (uint8_t byte : folder.fold(triple.scalar)) {
                whole.push_back(byte);
                // One entry per folded byte, so an index into `whole` also finds the source
                // scalar.
                owners.push_back(triple.range);
            }
        }
        // The queries are lower-case ASCII, which folding leaves as it is under all four option
        // sets.
        const Bytes needle = bytes(query);
        std::vector<ByteRange> expected;
        // Written as a sum because whole.size() - needle.size() would wrap around when the text is
        // shorter than the needle.
        for (std::size_t at = 0; at + needle.size() <= whole.size();) {
            if (std::equal(needle.begin(), needle.end(), whole.begin() + at)) {
                expected.push_back({owners[at].lowerBound, owners[at + needle.size() - 1].upperBound});
                at += needle.size();
            } else {
                ++at;
            }
        }

        FoldedStream stream(needle);
        std::vector<ByteRange> found;
        StreamingUTF8Decoder decoder;
        std::size_t offset = 0;
        while (offset < text.size()) {
            // Pieces of 1 to 5 bytes can split a scalar, so the decoder lives outside the loop and
            // carries the partial bytes over.
            const std::size_t step = 1 + random() % 5;
            for (std::size_t end = std::min(text.size(), offset + step); offset < end; ++offset) {
                for (const auto& triple : decoder.feed(static_cast<uint8_t>(text[offset]), offset)) {
                    stream.append(folder.fold(triple.scalar), triple.range.lowerBound, triple.range.upperBound);
                }
            }
            const auto more = searchAll(stream);
            found.insert(found.end(), more.begin(), more.end());
            // A longer tail would hold a place where a whole match could already have been tested.
            // For a one-byte needle the tail must be empty.
            ASSERT_LE(stream.folded().size(), needle.size() - 1);
        }
        for (const auto& triple : decoder.flush()) {
            stream.append(folder.fold(triple.scalar), triple.range.lowerBound, triple.range.upperBound);
        }
        const auto more = searchAll(stream);
        found.insert(found.end(), more.begin(), more.end());
        EXPECT_EQ(found, expected);
    }
}

} // namespace
} // namespace velto

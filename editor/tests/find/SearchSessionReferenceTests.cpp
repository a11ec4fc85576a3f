// Search sessions against a brute-force searcher on small seeded random
// documents and queries, over sources that read in every way a session meets
// (contiguous memory, sequential blocks, small windows only, piece tables
// with edits), with tiny and large slice budgets and edits between slices.
//
// The session's routes agree with a scalar-by-scalar search only where the
// scalars fold one to one: the alphabet below has no scalar that folds to
// nothing or to several scalars, and no non-ASCII scalar whose case folding is
// ASCII; whole-word queries that overlap themselves are left out, since the
// exact route resumes one byte after a refused occurrence and the folding
// routes after it. Those differences have their own tables in
// SearchSessionTests.cpp.
#include "editor/find/EditorSearchSession.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/find/EditorScalarProperties.hpp"
#include "editor/find/EditorTextFolding.hpp"
#include "editor/tests/find/FindTestSupport.hpp"
#include "editor/tests/find/SearchSessionTestSupport.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using SearchSessionTestSupport::Bytes;
using SearchSessionTestSupport::rangesOf;
using SearchSessionTestSupport::runToEnd;
using SearchSessionTestSupport::ScriptedSource;
using Options = EditorSearchOptions;

// Text pieces: ASCII letters in both cases, separators, precomposed accented
// letters, Greek, a three- and a four-byte scalar, and one ill-formed byte.
const std::vector<std::string> textPieces = {
    "a", "b", "A", "B", "e", "E", " ", "-", "_", ".", "\n", "\xC3\xA9", "\xC3\x89", "\xC3\xBC", "\xCE\xA9",
    "\xCF\x89", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF"};
// Index of the ill-formed byte in the list above, counted from 0. It has to follow that byte when
// pieces are added or moved, or queries would receive it.
constexpr std::size_t illFormedPiece = 18;

// Matching compares the folded scalar, while word boundaries are judged on the raw one. The range
// holds the bytes in the original text, so a match is reported in document offsets even where
// folding changes a scalar's length.
struct Scalar {
    char32_t folded;
    char32_t raw;
    ByteRange range;
};

// The text's scalars as the session decodes them, each folded to one scalar.
std::vector<Scalar> foldedScalars(const Bytes& text, Options options) {
    std::vector<Scalar> scalars;
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    for (const auto& triple : FindTestSupport::decodeAll(view)) {
        const Bytes folded = EditorTextFolding::folded(triple.scalar, options.contains(Options::caseSensitive),
                                                       options.contains(Options::diacriticSensitive));
        // Nothing can be decoded from an empty folding, so the scalar is reported and left out
        // instead of being read at offset 0.
        if (folded.empty()) {
            ADD_FAILURE() << "the alphabet must fold one to one";
            continue;
        }
        // Only the first scalar of the folding is kept. The length check proves that there was no
        // second one, which the reference search would otherwise lose without notice.
        const Utf8::DecodedScalar decoded = Utf8::decode(folded, 0);
        EXPECT_EQ(decoded.length, folded.size()) << "the alphabet must fold one to one";
        scalars.push_back({decoded.scalar, triple.scalar, triple.range});
    }
    return scalars;
}

// The flag means that one more match was found than the cap allows, not merely that the cap was
// filled.
struct Expected {
    std::vector<ByteRange> matches;
    bool reachedMatchLimit = false;
};

// Leftmost, non-overlapping occurrences of the folded query among the folded
// scalars, resuming after each occurrence, recorded or refused.
Expected bruteForce(const Bytes& text, const Bytes& query, Options options, int64_t cap) {
    const std::vector<Scalar> scalars = foldedScalars(text, options);
    const std::vector<Scalar> needle = foldedScalars(query, options);
    const bool wholeWord = options.contains(Options::wholeWord);
    // An index past the last scalar is no word scalar, so the end of the text counts as a word
    // boundary.
    const auto isWord = [&](std::size_t index) {
        return index < scalars.size() && EditorScalarProperties::isWordScalar(scalars[index].raw);
    };
    Expected expected;
    std::size_t position = 0;
    // An empty needle would compare equal without moving the position forward, so it is turned
    // away here. The second condition keeps the comparison below inside the scalars.
    while (!needle.empty() && position + needle.size() <= scalars.size()) {
        bool equal = true;
        for (std::size_t k = 0; k < needle.size() && equal; ++k) {
            equal = scalars[position + k].folded == needle[k].folded;
        }
        if (!equal) {
            ++position;
            continue;
        }
        const std::size_t end = position + needle.size();
        // A whole-word match needs a non-word scalar or the text's edge on both sides: "ab" counts
        // in "ab e" but not in "abe", where a letter follows.
        const bool counts = !wholeWord || ((position == 0 || !isWord(position - 1)) && !isWord(end));
        if (counts) {
            // Tested before recording, so the flag needs a match beyond the cap. With cap 1 and
            // query "a", the text "a a" records 0..1 and then sets the flag at 2..3, while the
            // text "a" leaves it false.
            if (static_cast<int64_t>(expected.matches.size()) == cap) {
                expected.reachedMatchLimit = true;
                break;
            }
            expected.matches.push_back({scalars[position].range.lowerBound, scalars[end - 1].range.upperBound});
        }
        position = end;
    }
    return expected;
}

// Whether the folded query has a proper border (it can overlap itself).
bool overlapsItself(const Bytes& query, Options options) {
    const std::vector<Scalar> scalars = foldedScalars(query, options);
    // Tries each proper prefix length against the suffix of the same length. "aba" has a border of
    // length 1, "ab" has none, and "aA" has one only when case is ignored, because folded scalars
    // are compared.
    for (std::size_t length = 1; length < scalars.size(); ++length) {
        bool border = true;
        for (std::size_t k = 0; k < length && border; ++k) {
            border = scalars[k].folded == scalars[scalars.size() - length + k].folded;
        }
        if (border) {
            return true;
        }
    }
    return false;
}

// Source of all random choices in these tests. The draws come from one engine in call order, so a
// seed repeats a whole run, and adding, removing or reordering a draw changes everything after it.
// The standard leaves the distribution's algorithm open, so another standard library may produce
// other cases from the same seed.
class Generator {
public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    // Uniform over 0 to bound - 1. The bound must be at least 1, since 0 would wrap around to the
    // largest value.
    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

    // The maximum counts pieces, not bytes, and a piece has one to four bytes. The text may come
    // out empty.
    Bytes text(std::size_t maximumPieces, bool allowIllFormed) {
        Bytes text;
        const std::size_t pieces = below(maximumPieces + 1);
        for (std::size_t index = 0; index < pieces; ++index) {
            appendPiece(text, allowIllFormed);
        }
        return text;
    }

    // Mostly a stretch of the text (so that it occurs), sometimes with its
    // letters' case changed, sometimes random pieces.
    Bytes query(const Bytes& text) {
        const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
        const auto triples = FindTestSupport::decodeAll(view);
        if (!triples.empty() && chance(80)) {
            const std::size_t first = below(triples.size());
            // One to four scalars, fewer near the end of the text. As first lies below the size,
            // the bound is at least 1.
            const std::size_t count = 1 + below(std::min<std::size_t>(4, triples.size() - first));
            Bytes query;
            for (std::size_t index = first; index < first + count; ++index) {
                // Ill-formed bytes show up as the replacement character and are kept out of
                // queries. Leaving one out joins its neighbours, so such a query need not occur in
                // the text.
                if (triples[index].scalar == Utf8::replacementCharacter) {
                    continue;
                }
                for (uint64_t offset = triples[index].range.lowerBound; offset < triples[index].range.upperBound;
                     ++offset) {
                    uint8_t byte = text[offset];
                    // Flips the ASCII case bit, 0x61 'a' to 0x41 'A' and back. The letter test
                    // leaves the bytes of multi-byte scalars alone, since these are all 0x80 or
                    // above.
                    if (chance(20) && ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))) {
                        byte ^= 0x20;
                    }
                    query.push_back(byte);
                }
            }
            // Empty when the chosen stretch held nothing but ill-formed bytes. Falling through to
            // at least one random piece keeps the query from ever being empty.
            if (!query.empty()) {
                return query;
            }
        }
        Bytes query;
        const std::size_t pieces = 1 + below(3);
        for (std::size_t index = 0; index < pieces; ++index) {
            appendPiece(query, false);
        }
        return query;
    }

    // Draws the three flags independently, so all eight combinations occur. The pattern test uses
    // it too and adds the regular expression flag.
    Options literalOptions() {
        Options options;
        if (chance(50)) {
            options.insert(Options::caseSensitive);
        }
        if (chance(50)) {
            options.insert(Options::diacriticSensitive);
        }
        if (chance(35)) {
            options.insert(Options::wholeWord);
        }
        return options;
    }

    // One to three slice budgets, which the caller repeats in turn. A plan may consist of zeros
    // alone, so a session has to move forward even on a budget of 0 to reach its end.
    std::vector<uint64_t> budgets() {
        static const uint64_t choices[] = {0, 1, 2, 3, 5, 8, 64, 4096, 1 << 20};
        std::vector<uint64_t> plan;
        const std::size_t count = 1 + below(3);
        for (std::size_t index = 0; index < count; ++index) {
            plan.push_back(choices[below(std::size(choices))]);
        }
        return plan;
    }

    // A byte offset at a piece boundary of `text` (every scalar start).
    uint64_t boundary(const Bytes& text) {
        const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
        const auto triples = FindTestSupport::decodeAll(view);
        // One value more than there are scalars: the extra one stands for the end of the text,
        // which also gives an empty text its only boundary, 0.
        const std::size_t index = below(triples.size() + 1);
        return index == triples.size() ? text.size() : triples[index].range.lowerBound;
    }

private:
    void appendPiece(Bytes& into, bool allowIllFormed) {
        std::size_t piece = below(textPieces.size());
        // Replaced by the first piece instead of drawn again, which makes "a" somewhat more
        // frequent in queries and inserted text.
        if (piece == illFormedPiece && !allowIllFormed) {
            piece = 0;
        }
        into.insert(into.end(), textPieces[piece].begin(), textPieces[piece].end());
    }

    std::mt19937_64 random_;
};

// Chosen by casting a number below 4, so the count in makeSource must match the enumerators.
enum class SourceKind { buffer, scripted, pieceTable, editedPieceTable };

// The piece table is set only for the piece-table kinds and is then the same object as the source,
// so an edit through it reaches the sessions that read the source. The text mirrors the source's
// content and must be changed with every edit, as the reference search reads it instead of the
// source.
struct MadeSource {
    std::shared_ptr<const MarkdownSource> source;
    std::shared_ptr<PieceTableMarkdownSource> pieceTable;
    Bytes text;
    std::string description;
};

MadeSource makeSource(Generator& generate, const Bytes& original) {
    MadeSource made;
    made.text = original;
    // Two of the four kinds share the piece-table branch, so about half the rounds use a piece
    // table.
    switch (static_cast<SourceKind>(generate.below(4))) {
    case SourceKind::buffer:
        made.source = BufferMarkdownSource::make(original);
        made.description = "buffer";
        break;
    case SourceKind::scripted: {
        auto scripted = std::make_shared<ScriptedSource>(original);
        // Windows of 1 to 9 bytes split multi-byte scalars and matches across reads; at 1, a
        // four-byte scalar arrives in four windows.
        scripted->windowBytes = 1 + generate.below(9);
        if (generate.chance(50)) {
            // The starting offset may equal the text's size, in which case no contiguous window is
            // offered although the limit is set.
            scripted->contiguousBytesLimit = 1 + generate.below(24);
            scripted->contiguousFrom = generate.below(original.size() + 1);
        }
        if (generate.chance(50)) {
            scripted->sequentialBytesLimit = 1 + generate.below(40);
        }
        made.description = "scripted windows " + std::to_string(scripted->windowBytes) + ", contiguous " +
                           std::to_string(scripted->contiguousBytesLimit) + " from " +
                           std::to_string(scripted->contiguousFrom) + ", sequential " +
                           std::to_string(scripted->sequentialBytesLimit);
        made.source = scripted;
        break;
    }
    case SourceKind::pieceTable:
    case SourceKind::editedPieceTable: {
        const std::string_view view(reinterpret_cast<const char*>(original.data()), original.size());
        made.pieceTable = SearchSessionTestSupport::mappedPieceTable(view);
        made.description = "piece table";
        // Zero to four edits, so some tables are searched just as they were mapped.
        const std::size_t edits = generate.below(5);
        for (std::size_t index = 0; index < edits; ++index) {
            // Drawn from the text as edited so far, since the table's offsets move with each edit.
            // Scalar boundaries keep an edit from cutting a multi-byte scalar in two.
            uint64_t lower = generate.boundary(made.text);
            uint64_t upper = generate.boundary(made.text);
            if (lower > upper) {
                std::swap(lower, upper);
            }
            const Bytes inserted = generate.text(4, false);
            EXPECT_TRUE(made.pieceTable->apply(ByteEdit{{lower, upper}, inserted}).has_value());
            // Repeats the edit on the mirror, erasing and then inserting at the same lower offset,
            // so that both hold the same bytes for the next edit and for the comparison.
            made.text.erase(made.text.begin() + static_cast<std::ptrdiff_t>(lower),
                            made.text.begin() + static_cast<std::ptrdiff_t>(upper));
            made.text.insert(made.text.begin() + static_cast<std::ptrdiff_t>(lower), inserted.begin(), inserted.end());
            made.description += " edit " + std::to_string(lower) + ".." + std::to_string(upper);
        }
        made.source = made.pieceTable;
        break;
    }
    }
    return made;
}

// Keeps failure messages readable and exact: bytes outside printable ASCII become two hex digits,
// as in \x0A for a newline.
std::string printable(const Bytes& bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            static const char digits[] = "0123456789ABCDEF";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
    }
    return text;
}

TEST(SearchSessionReference, LiteralSessionsAgreeWithBruteForce) {
    const uint64_t seed = FindTestSupport::testSeed("SearchSessionReference.Literal", 20240611);
    Generator generate(seed);
    for (int round = 0; round < 1500; ++round) {
        const Bytes original = generate.text(generate.chance(15) ? 400 : 40, true);
        MadeSource made = makeSource(generate, original);
        // Taken from the text after its edits, so that a copied stretch comes from what the
        // session will read.
        const Bytes query = generate.query(made.text);
        Options options = generate.literalOptions();
        // Checked once the options are drawn, because case and diacritic folding decide whether
        // the query overlaps itself.
        if (options.contains(Options::wholeWord) && overlapsItself(query, options)) {
            options.remove(Options::wholeWord);
        }
        // A fifth of the rounds use a cap of 1 to 3 to reach the match limit; the others use 100.
        const int64_t cap = generate.chance(20) ? 1 + static_cast<int64_t>(generate.below(3)) : 100;
        const std::vector<uint64_t> budgets = generate.budgets();
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + ": text \"" +
                     printable(made.text) + "\" query \"" + printable(query) + "\" options " +
                     std::to_string(options.rawValue) + " cap " + std::to_string(cap) + " source " +
                     made.description + " budget " + std::to_string(budgets.front()));

        // An edit after the first slice cancels the session for good.
        if (made.pieceTable && generate.chance(30)) {
            // A session of its own, given up after this block. The one compared with the reference
            // is made later and so begins on the edited text.
            EditorSearchSession interrupted(made.source, query, options, cap, EditorSearch::maximumRegexInstructionSteps);
            // A large budget may finish the search in this slice. Cancellation is therefore
            // demanded below only if it did not, while the next call must report completion either
            // way.
            const EditorSearchAdvanceOutcome first = interrupted.advance(budgets.front());
            const uint64_t at = generate.boundary(made.text);
            const Bytes inserted = generate.text(3, false);
            ASSERT_TRUE(made.pieceTable->apply(ByteEdit{{at, at}, inserted}).has_value());
            // Keeps the mirror in step, since the main session and the reference search both run
            // after this edit.
            made.text.insert(made.text.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
            const EditorSearchAdvanceOutcome next = interrupted.advance(budgets.back());
            ASSERT_TRUE(next.isCompleted());
            if (!first.isCompleted()) {
                ASSERT_TRUE(next.outcome().isCancelled());
                EXPECT_GE(next.outcome().checkpoints(), 1);
            }
        }

        EditorSearchSession session(made.source, query, options, cap, EditorSearch::maximumRegexInstructionSteps);
        const EditorSearchOutcome outcome = runToEnd(session, budgets);
        ASSERT_TRUE(outcome.isPublished());
        const Expected expected = bruteForce(made.text, query, options, cap);
        EXPECT_EQ(rangesOf(outcome.result()), expected.matches);
        EXPECT_EQ(outcome.result().reachedMatchLimit, expected.reachedMatchLimit);
        EXPECT_FALSE(outcome.result().diagnostic.has_value());
        // Earlier edits may have raised the source's generation; the result must carry the one
        // that was searched.
        EXPECT_EQ(outcome.result().sourceGeneration, made.source->generation());
        // A session that stops at the cap may leave the rest of the text unread, so full progress
        // is required only without it.
        if (!expected.reachedMatchLimit) {
            EXPECT_EQ(session.progress().completedBytes, made.text.size());
        }
        // The expectations above don't end the test by themselves. Stopping at the first bad round
        // leaves its trace as the only one reported.
        if (HasFailure()) {
            return;
        }
    }
}

TEST(SearchSessionReference, PatternSessionsAgreeWithTheStreamFedWhole) {
    const uint64_t seed = FindTestSupport::testSeed("SearchSessionReference.Pattern", 7340033);
    Generator generate(seed);
    // Includes patterns that can match nothing, such as "x*" and "\d*". The alphabet has neither
    // an x nor a digit, so these two find only empty matches and test how the search moves on
    // after one.
    const char* patterns[] = {"a",        "ab|b",     "[a-c]+",      "\\bab",         "e+?",     "x*",
                              "a|",       "(a|b)*e",  "\\w+",        "^a",            "a$",      "[^ ]+",
                              ".",        "\\s",      "\xC3\xA9+",   "b{2,3}",        "\\Ba",    "(?:ab)+",
                              "\\d*",     "E\\b",     "\\W",         "[\xCE\xA9-\xCF\x89]",
                              "abe|a",    "[^\\n]+$"};
    for (int round = 0; round < 600; ++round) {
        // Some longer texts, where the session meets the same steps again.
        MadeSource made = makeSource(generate, generate.text(round % 4 == 0 ? 300 : 30, true));
        const char* pattern = patterns[generate.below(std::size(patterns))];
        Options options = generate.literalOptions();
        // Added to the literal flags, so patterns also run with the case, diacritic and whole-word
        // settings.
        options.insert(Options::regularExpression);
        const std::vector<uint64_t> budgets = generate.budgets();
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + ": text \"" +
                     printable(made.text) + "\" pattern \"" + pattern + "\" options " +
                     std::to_string(options.rawValue) + " source " + made.description + " budget " +
                     std::to_string(budgets.front()));
        // A separate stream for the reference, compiled from the same pattern and options as the
        // session below, so that neither run affects the other's state or step count.
        auto stream = EditorRegexStream::make(SearchSessionTestSupport::bytes(pattern), options);
        ASSERT_TRUE(stream.has_value());
        const std::string_view view(reinterpret_cast<const char*>(made.text.data()), made.text.size());
        // The session replays steps it has seen before; it must count them
        // as the stream fed token by token does.
        uint64_t expectedSteps = 0;
        // Feeds the whole text through the stream without slices or source windows, and collects
        // the instruction steps along with the matches.
        const auto expected = FindTestSupport::ranges(FindTestSupport::drive(*stream, view, 0, &expectedSteps));

        // The cap of 10000 is far above what a text of a few hundred scalars can yield, so it
        // never cuts the comparison short.
        EditorSearchSession session(made.source, SearchSessionTestSupport::bytes(pattern), options, 10000,
                                    EditorSearch::maximumRegexInstructionSteps);
        const EditorSearchOutcome outcome = runToEnd(session, budgets);
        ASSERT_TRUE(outcome.isPublished());
        EXPECT_EQ(rangesOf(outcome.result()), expected);
        EXPECT_FALSE(outcome.result().diagnostic.has_value());
        // Equal matches alone would not reveal a replayed step that was left uncounted or counted
        // twice.
        EXPECT_EQ(session.regex()->instructionSteps(), expectedSteps);
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace velto

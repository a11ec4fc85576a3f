/*
 * Checks the link grammar piece by piece on short strings: labels, destinations, titles, inline
 * suffixes, label normalization and definitions. Most parsers take offsets and a callable that
 * returns the byte at an offset; the tests pass a Reader, so that reads past the bound and, where
 * wanted, the number of reads are tested along with the answer. Definitions take the facts and
 * window of a HookLine instead. Destinations are covered twice: parseDestination against literal
 * results, then LinkDestinationIndex against parseDestination, which therefore has to be right
 * first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "markdown/base/Unicode.hpp"
#include "markdown/features/LinkCaseFoldTable.hpp"
#include "markdown/features/LinkDestinationIndex.hpp"
#include "markdown/features/LinkSyntax.hpp"
#include "markdown/tests/TestSeed.hpp"
#include "markdown/tests/features/ConstructsTestSupport.hpp"

namespace velto {
namespace {

using testing::HookLine;
using Range = std::optional<ByteRange>;

// Reads a string by offset and notes any read at or past the bound.
struct Reader {
    // The reader holds a reference and two pointers, so a parser that copies it still reports into
    // the test's variables; the string has to outlive it.
    const std::string& text;
    // First offset that must not be read. It may lie below the string's size, as in the random
    // index test, so that a read of an existing byte past the parser's end is noticed too.
    uint64_t bound;
    bool* outOfBounds;
    // Optional. Refused reads are not counted, since the call returns before the increment.
    uint64_t* reads = nullptr;

    // Can be const and still record, because it writes through the pointers and not to its own
    // members.
    uint8_t operator()(uint64_t offset) const {
        // The size check keeps the string access in range even if the bound is larger than the
        // text. A refused read answers 0 and lets the parser run on, so the test fails on the flag
        // and not by a crash.
        if (offset >= bound || offset >= text.size()) {
            *outOfBounds = true;
            return 0;
        }
        if (reads) {
            ++*reads;
        }
        return static_cast<uint8_t>(text[offset]);
    }
};

// The scan starts behind '[' and answers the offset of the first unescaped ']', which here equals
// the label's length. In "a\\]b]" the text is a, backslash, ], b, ]: the bracket at 2 is escaped
// and the one at 4 closes. An unescaped '[' or the end of the text gives no answer. The limit
// counts content, so a bracket at offset 999 is still found and one at 1000 is not.
TEST(LinkSyntax, ScanLabel) {
    const std::string exactly999(999, 'a');
    const std::string exactly1000(1000, 'a');
    const struct {
        const char* label;
        std::string text; // from offset 0, the byte after '['
        std::optional<uint64_t> close;
    } cases[] = {
        {"simple", "a]", 1},
        {"escaped bracket is content", "a\\]b]", 4},
        {"unescaped opening bracket", "a[b]", std::nullopt},
        {"no closing bracket", "abc", std::nullopt},
        {"backslash last", "a\\", std::nullopt},
        {"spans a line ending", "a\nb]", 3},
        {"999 bytes", exactly999 + "]", 999},
        {"1000 bytes", exactly1000 + "]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bool outOfBounds = false;
        EXPECT_EQ(LinkSyntax::scanLabel(0, c.text.size(), 999, Reader{c.text, c.text.size(), &outOfBounds}), c.close);
        EXPECT_FALSE(outOfBounds);
    }
}

// Takes the label without its brackets and wants a byte that is not whitespace, no unescaped
// bracket and at most 999 bytes. A lone backslash passes here, while scanLabel turns down "a\\",
// because there a closing bracket still has to follow.
TEST(LinkSyntax, ValidLabels) {
    const struct {
        const char* label;
        std::string text;
        bool valid;
    } cases[] = {
        {"empty", "", false},
        {"whitespace and line endings only", " \t\n\r", false},
        {"letter", "a", true},
        {"escaped bracket", "\\]", true},
        {"unescaped closing bracket", "a]b", false},
        {"unescaped opening bracket", "a[b", false},
        {"lone backslash", "\\", true},
        {"999 bytes", std::string(999, 'x'), true},
        {"1000 bytes", std::string(1000, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bool outOfBounds = false;
        EXPECT_EQ(LinkSyntax::isValidLabel(ByteRange{0, c.text.size()}, 999, Reader{c.text, c.text.size(), &outOfBounds}),
                  c.valid);
        EXPECT_FALSE(outOfBounds);
    }
}

// A match holds the destination's range and the offset behind it, which differ for the angle form:
// "<b c>" gives 1..4 and 5. An empty plain destination is a match that ends at 0, not a failure,
// so that "()" can be a suffix. In "b(c)d)" the inner pair balances, so the parenthesis at 5 ends
// the destination and is left unread.
TEST(LinkSyntax, Destinations) {
    using D = LinkSyntax::DestinationMatch;
    // The limit counts the bytes of the destination itself. Angle brackets stand outside it: 16384
    // bytes between them match and end at 16386, one more byte fails.
    const std::string plainLimit(16384, 'x');
    const std::string plainOver(16385, 'x');
    const struct {
        const char* label;
        std::string text;
        std::optional<D> match;
    } cases[] = {
        {"nothing", "", D{{}, 0}},
        {"closing parenthesis at once", ")", D{{}, 0}},
        {"empty angle", "<>", D{ByteRange{1, 1}, 2}},
        {"balanced parentheses", "b(c)d)", D{ByteRange{0, 5}, 5}},
        {"unbalanced parentheses", "b(c", std::nullopt},
        {"angle with a space", "<b c>", D{ByteRange{1, 4}, 5}},
        {"space ends a plain destination", "b c", D{ByteRange{0, 1}, 1}},
        {"line ending ends a plain destination", "b\nc", D{ByteRange{0, 1}, 1}},
        {"line ending in an angle destination", "<b\nc>", std::nullopt},
        {"opening angle inside", "<b<c>", std::nullopt},
        {"escaped closing angle", "<b\\>c>", D{ByteRange{1, 5}, 6}},
        {"unclosed angle", "<abc", std::nullopt},
        {"angle backslash runs into the bound", "<a\\", std::nullopt},
        {"control byte", "a\x01" "b", std::nullopt},
        {"delete and high bytes accepted", "a\x7f\xc3\xa9", D{ByteRange{0, 4}, 4}},
        {"backslash before a space stays a byte", "a\\ b", D{ByteRange{0, 2}, 2}},
        {"backslash before a letter stays a byte", "a\\b", D{ByteRange{0, 3}, 3}},
        {"escaped parenthesis", "a\\)b)", D{ByteRange{0, 4}, 4}},
        {"backslash last", "a\\", D{ByteRange{0, 2}, 2}},
        {"plain at the limit", plainLimit, D{ByteRange{0, 16384}, 16384}},
        {"plain over the limit", plainOver, std::nullopt},
        {"angle at the limit", "<" + plainLimit + ">", D{ByteRange{1, 16385}, 16386}},
        {"angle over the limit", "<" + plainOver + ">", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bool outOfBounds = false;
        EXPECT_EQ(LinkSyntax::parseDestination(0, c.text.size(), 16384, Reader{c.text, c.text.size(), &outOfBounds}),
                  c.match);
        EXPECT_FALSE(outOfBounds);
    }
}

TEST(LinkSyntax, DestinationWalksStopAtTheLimit) {
    // A destination that never ends reads at most the limit (plus one byte).
    const std::string text = std::string(100000, '(');
    bool outOfBounds = false;
    uint64_t reads = 0;
    // Opening parentheses alone never balance, so just the limit can stop this walk before the end
    // of the 100000 bytes.
    EXPECT_FALSE(LinkSyntax::parseDestination(0, text.size(), 16384, Reader{text, text.size(), &outOfBounds, &reads}));
    EXPECT_LE(reads, 16386u); // the first byte, then up to one past the limit
    const std::string angle = "<" + std::string(100000, 'a');
    // Both readers count into the same variable, so it goes back to zero before the second walk.
    // That walk is allowed one read more, for the '<' that the limit does not count.
    reads = 0;
    EXPECT_FALSE(LinkSyntax::parseDestination(0, angle.size(), 16384, Reader{angle, angle.size(), &outOfBounds, &reads}));
    EXPECT_LE(reads, 16387u);
}

// The range of a title includes its delimiters, unlike that of an angle destination, so it ends
// where the match ends. What follows is left to the caller: "\"t\" x" matches with end 3.
// Parentheses do not nest here as they do in a destination; an inner '(' has to be escaped.
TEST(LinkSyntax, Titles) {
    using T = LinkSyntax::TitleMatch;
    const struct {
        const char* label;
        std::string text;
        std::optional<T> match;
    } cases[] = {
        {"double quotes", "\"t\" x", T{{0, 3}, 3}},
        {"single quotes", "'t'", T{{0, 3}, 3}},
        {"parentheses", "(t)", T{{0, 3}, 3}},
        {"opening parenthesis inside", "(a(b)", std::nullopt},
        {"escaped parenthesis inside", "(a\\(b)", T{{0, 6}, 6}},
        {"escaped quote", "\"a\\\"b\"", T{{0, 6}, 6}},
        {"spans a line ending", "\"a\nb\"", T{{0, 5}, 5}},
        {"no delimiter", "x", std::nullopt},
        {"unclosed", "\"abc", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bool outOfBounds = false;
        EXPECT_EQ(LinkSyntax::parseTitle(0, c.text.size(), Reader{c.text, c.text.size(), &outOfBounds}), c.match);
        EXPECT_FALSE(outOfBounds);
    }
}

TEST(LinkSyntax, InlineSuffixes) {
    using S = LinkSyntax::InlineSuffix;
    const struct {
        const char* label;
        std::string text; // starts with the '(' after ']'
        std::optional<S> suffix;
    } cases[] = {
        {"empty", "()", S{{}, {}, 2}},
        {"empty angle", "(<>)", S{ByteRange{2, 2}, {}, 4}},
        {"nested parentheses", "(b(c)d)", S{ByteRange{1, 6}, {}, 7}},
        {"unbalanced", "(b(c)", std::nullopt},
        {"angle with a space", "(<b c>)", S{ByteRange{2, 5}, {}, 7}},
        {"space and no title", "(b c)", std::nullopt},
        {"title without whitespace", "(<a>\"t\")", S{ByteRange{2, 3}, ByteRange{4, 7}, 8}},
        {"spaces around", "( /u 't' )", S{ByteRange{2, 4}, ByteRange{5, 8}, 10}},
        {"over line endings", "(/u\n  \"t\"\n)", S{ByteRange{1, 3}, ByteRange{6, 9}, 11}},
        {"title only", "(\"t\")", S{ByteRange{1, 4}, {}, 5}},
        {"unclosed", "(/u", std::nullopt},
        {"unclosed after a title", "(/u \"t\"", std::nullopt},
        {"text after the title", "(/u \"t\" x)", std::nullopt},
        {"nothing after the parenthesis", "(", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bool outOfBounds = false;
        const Reader reader{c.text, c.text.size(), &outOfBounds};
        // Skipping whitespace is the caller's part of parseInlineSuffix. This version also crosses
        // line endings and returns the end of the text if nothing else comes. It reads the string
        // directly under its own bound check, so the flag reports on the parser alone.
        auto skip = [&](uint64_t offset) {
            while (offset < c.text.size() && LinkSyntax::detail::isWhitespace(static_cast<uint8_t>(c.text[offset]))) {
                ++offset;
            }
            return offset;
        };
        EXPECT_EQ(LinkSyntax::parseInlineSuffix(0, c.text.size(), 16384, skip, reader), c.suffix);
        EXPECT_FALSE(outOfBounds);
    }
}

// Whitespace at the ends goes, each inner run becomes one space, letters are case folded and an
// invalid byte becomes U+FFFD. Folding can lengthen a label: the ligature U+FB03 gives the three
// letters "ffi". It ignores position, so a capital sigma at the end of a word gives the same small
// sigma as one at the start.
TEST(LinkSyntax, NormalizedLabels) {
    const struct {
        const char* label;
        // A hex escape takes in all hex digits that follow it, so a literal is split where the
        // next letter is one, as in "\x9f" "e".
        std::string text;
        std::string normalized;
    } cases[] = {
        {"case and inner spaces", "Foo  Bar", "foo bar"},
        {"outer spaces", " foo bar ", "foo bar"},
        {"line ending", "FOO\nbar", "foo bar"},
        {"tabs and CR LF", "a\t\r\nb", "a b"},
        {"only whitespace", " \t\r\n", ""},
        {"sharp s folds", "Stra\xc3\x9f" "e", "strasse"},
        {"capital sharp s", "\xe1\xba\x9e", "ss"},
        {"ASCII capitals", "STRASSE", "strasse"},
        {"dotted capital I keeps its dot", "\xc4\xb0", "i\xcc\x87"},
        {"no final sigma", "\xce\xa3\xce\x91\xce\xa3", "\xcf\x83\xce\xb1\xcf\x83"},
        {"ligature", "\xef\xac\x83", "ffi"},
        {"titlecase with iota", "\xe1\xbe\x88", "\xe1\xbc\x80\xce\xb9"},
        {"invalid byte", "a\xff" "b", "a\xef\xbf\xbd" "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Converting to uint8_t makes 0xff arrive as 255 whether char is signed or not.
        const std::vector<uint8_t> label(c.text.begin(), c.text.end());
        EXPECT_EQ(LinkSyntax::normalizedLabel(label), c.normalized);
    }
}

TEST(LinkCaseFoldTable, HoldsExactlyTheFullFoldings) {
    const auto& foldings = LinkCaseFoldTable::fullFoldings();
    EXPECT_EQ(foldings.size(), LinkCaseFoldTable::entryCount);
    EXPECT_EQ(foldings.at(0x00DF), U"ss");
    EXPECT_EQ(foldings.at(0x1E9E), U"ss");
    EXPECT_EQ(foldings.at(0xFB03), U"ffi");
    EXPECT_EQ(foldings.at(0x0130), U"i\u0307");
    EXPECT_EQ(foldings.at(0x1F88), U"\u1F00\u03B9");
    // 'A' and U+03A3 fold to a single scalar, and the table holds just the foldings that give
    // several.
    EXPECT_FALSE(foldings.contains(U'A'));
    EXPECT_FALSE(foldings.contains(0x03A3));
    // The platform's full folding agrees: every scalar that folds to several
    // is in the table with the same folding, and nothing else is.
    std::size_t several = 0;
    for (char32_t scalar = 0; scalar < 0x110000; ++scalar) {
        // Surrogates are code points but not scalar values, so they have no folding to compare.
        if (scalar >= 0xD800 && scalar <= 0xDFFF) {
            continue;
        }
        const std::u32string folded = Unicode::caseFold(scalar);
        if (folded.size() > 1) {
            ++several;
            // An ASSERT, so that at() below is asked for a key that exists.
            ASSERT_TRUE(foldings.contains(scalar)) << std::hex << static_cast<uint32_t>(scalar);
            EXPECT_EQ(foldings.at(scalar), folded);
        }
    }
    // The loop has shown that each scalar with a long folding is in the table; equal counts then
    // rule out further entries.
    EXPECT_EQ(several, foldings.size());
}

// The ranges stand in the order opening bracket, label, closing bracket, colon, destination and
// optional title, followed by the end. The end lies behind the last part taken, before trailing
// spaces: "[a]: /u 't'  " has 13 bytes and ends at 11. When a title on the next line is given up,
// the end falls back to the destination's, 11 in "[foo]: /url\n\"t\" x".
TEST(LinkSyntax, Definitions) {
    using M = LinkSyntax::DefinitionMatch;
    const std::string label999(999, 'l');
    const struct {
        const char* label;
        std::string text;
        // Column at which the line's content starts, above 0 within a container. The same label
        // over a line ending matches at 0 and not at 2.
        int64_t startColumn;
        // A definition must have a destination: "<>" counts as one, with the empty range 8..8, but
        // the empty plain one that parseDestination accepts before ')' does not.
        std::optional<M> match;
    } cases[] = {
        {"title on the line", "[foo]: /url \"t\"", 0,
         M{{0, 1}, {1, 4}, {4, 5}, {5, 6}, {7, 11}, ByteRange{12, 15}, 15}},
        {"text after the title", "[foo]: /url \"t\" x", 0, std::nullopt},
        {"title on the next line", "[foo]: /url\n\"t\"", 0,
         M{{0, 1}, {1, 4}, {4, 5}, {5, 6}, {7, 11}, ByteRange{12, 15}, 15}},
        {"next-line title followed by text", "[foo]: /url\n\"t\" x", 0,
         M{{0, 1}, {1, 4}, {4, 5}, {5, 6}, {7, 11}, {}, 11}},
        {"destination on the next line", "[foo]:\n/url", 0, M{{0, 1}, {1, 4}, {4, 5}, {5, 6}, {7, 11}, {}, 11}},
        {"blank line before the destination", "[foo]:\n\n/url", 0, std::nullopt},
        {"colon alone", "[foo]:", 0, std::nullopt},
        {"empty angle destination", "[foo]: <>", 0, M{{0, 1}, {1, 4}, {4, 5}, {5, 6}, {8, 8}, {}, 9}},
        {"label over a line ending", "[a\nb]: /u", 0, M{{0, 1}, {1, 4}, {4, 5}, {5, 6}, {7, 9}, {}, 9}},
        {"label over a line ending inside a container", "[a\nb]: /u", 2, std::nullopt},
        {"label with a blank line", "[a\n\nb]: /u", 0, std::nullopt},
        {"label with a CR LF blank line", "[a\r\n \r\nb]: /u", 0, std::nullopt},
        {"indented four", "    [a]: /b", 0, std::nullopt},
        {"indented three", "   [a]: /b", 0, M{{3, 4}, {4, 5}, {5, 6}, {6, 7}, {8, 10}, {}, 10}},
        {"blank label", "[ ]: /u", 0, std::nullopt},
        {"empty label", "[]: /u", 0, std::nullopt},
        {"no space after the colon", "[a]:/u", 0, M{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {}, 6}},
        {"quotes belong to a plain destination", "[a]: /u\"t\"", 0,
         M{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 10}, {}, 10}},
        {"title glued to an angle destination", "[a]: <b>\"t\"", 0, std::nullopt},
        {"trailing spaces after a title", "[a]: /u 't'  ", 0, M{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 7}, ByteRange{8, 11}, 11}},
        {"indented parenthesized title on the next line", "[a]: /u\n  (t)\n", 0,
         M{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 7}, ByteRange{10, 13}, 13}},
        {"no colon", "[a] /u", 0, std::nullopt},
        {"999-byte label", "[" + label999 + "]: /u", 0,
         M{{0, 1}, {1, 1000}, {1000, 1001}, {1001, 1002}, {1003, 1005}, {}, 1005}},
        {"1000-byte label", "[" + label999 + "l]: /u", 0, std::nullopt},
        {"empty plain destination", "[a]: )", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text, c.startColumn);
        EXPECT_EQ(LinkSyntax::parseDefinition(line.facts, line.window), c.match);
    }
}

// The index answers exactly what the plain walk answers, for ascending
// starts over random text with few distinct bytes; every tenth text is long
// enough that the index lets go of the stops its starts have passed.
TEST(LinkDestinationIndex, AgreesWithThePlainWalk) {
    // Parentheses are four of the ten entries, so nested and unbalanced groups come up often. The
    // array has no terminating null, so sizeof is exactly the number of choices.
    const char alphabet[] = {'(', ')', '\\', ' ', 'a', '\n', '\x01', '(', ')', 'b'};
    const auto seed = static_cast<unsigned>(TestSeed::fromEnvironment("VELTO_LINK_SEED", 1, "LinkDestinationIndex.AgreesWithThePlainWalk"));
    std::mt19937 random(seed);
    // The generator repeats its sequence for the same seed, so the seed in the failure message is
    // enough to get the same texts again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int round = 0; round < 300; ++round) {
        // Long texts have 4000 to 7999 bytes, the others 1 to 60. None is empty, which the
        // remainder by text.size() below relies on.
        const std::size_t length = round % 10 == 0 ? 4000 + random() % 4000 : 1 + random() % 60;
        std::string text;
        for (std::size_t index = 0; index < length; ++index) {
            text.push_back(alphabet[random() % sizeof(alphabet)]);
        }
        // In every third round the limit is above any length used here and never applies; in the
        // others it is 1 to 10 and cuts many destinations short.
        const uint64_t maximum = round % 3 == 0 ? 16384 : 1 + random() % 10;
        // Leaves up to two bytes off the end, so that the bound and the string's size differ. The
        // second remainder keeps the result at 1 or more: a one-byte text loses nothing.
        const uint64_t to = text.size() - random() % 3 % text.size();
        // The index carries what it has scanned from one call to the next, so each text gets its
        // own and the starts must ascend.
        LinkDestinationIndex index;
        bool outOfBounds = false;
        const Reader reader{text, to, &outOfBounds};
        uint64_t from = 0;
        while (from <= to) {
            // parsePlain covers just the form without angle brackets. The end is a valid start as
            // well, and testing for it first avoids looking at a byte there.
            if (from == to || text[from] != '<') {
                EXPECT_EQ(index.parsePlain(from, to, maximum, reader),
                          LinkSyntax::parseDestination(from, to, maximum, reader))
                    << text << " from " << from << " to " << to << " maximum " << maximum;
            }
            from += 1 + random() % 4;
        }
        EXPECT_FALSE(outOfBounds);
    }
}

// Each unit opens a destination that runs on through the units behind it. Walking each one
// separately would read up to 16384 bytes for each of the 40000 openers in the first row.
TEST(LinkDestinationIndex, RepeatedOpenersReadEachByteAFewTimes) {
    const struct {
        const char* label;
        std::string unit;
    } cases[] = {{"no closing parenthesis", "[a](b"}, {"balanced groups", "[a](b(c)"}, {"escapes", "[a](\\(b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text;
        while (text.size() < 200000) {
            text += c.unit;
        }
        bool outOfBounds = false;
        uint64_t reads = 0;
        const Reader reader{text, text.size(), &outOfBounds, &reads};
        LinkDestinationIndex index;
        for (uint64_t from = 0; from + c.unit.size() <= text.size(); from += c.unit.size()) {
            const uint64_t start = from + 4; // after "[a]("
            const auto answer = index.parsePlain(start, text.size(), 16384, reader);
            // The plain walk shares nothing between openers, so it checks just every hundredth
            // one. It reads through a lambda of its own, which keeps its reads out of the count.
            if (from % (100 * c.unit.size()) == 0) {
                EXPECT_EQ(answer, LinkSyntax::parseDestination(start, text.size(), 16384, [&](uint64_t o) {
                              return static_cast<uint8_t>(text[o]);
                          }));
            }
        }
        // The budget covers all openers together: about 600000 reads for 200000 bytes, however
        // many destinations start in them.
        EXPECT_LE(reads, 3 * text.size());
    }
}

} // namespace
} // namespace velto

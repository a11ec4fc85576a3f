/*
 * Checks the Unicode functions against tables of expected results, from character properties
 * through case mapping, normalization and grapheme clusters to bidi levels, word ranges and line
 * breaks. Normalization and grapheme rows are written as scalars; `toUtf16` and `toUtf8` encode
 * them, and can report where each scalar landed, so that one row serves several encodings. The
 * short tables hold the edge cases. Beside them, one test compares the case mappings with ICU for
 * every scalar, and others use texts of more than a million scalars to reach the code that works
 * in pieces.
 */
#include "markdown/base/Unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <functional>
#include <string>
#include <vector>

namespace velto {
namespace {

using namespace Unicode;

// Encodes scalars as UTF-16. When `offsets` is given, it receives the unit index at which each
// scalar starts and then the total length, so an empty vector ends with one entry more than the
// text has scalars. That lets a test translate a boundary at the very end like the others.
std::u16string toUtf16(std::u32string_view text, std::vector<size_t>* offsets = nullptr) {
    std::u16string out;
    for (char32_t c : text) {
        if (offsets) offsets->push_back(out.size());
        if (c >= 0x10000) {
            // 0xD7C0 is 0xD800 less 0x40, which takes the 0x10000 offset off within the same
            // addition. For U+1F600 the shift gives 0x7D and the lead unit 0xD83D; the low ten
            // bits are 0x200 and give the trail unit 0xDE00.
            out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    if (offsets) offsets->push_back(out.size());
    return out;
}

// Encodes scalars as UTF-8 by their size alone, with `offsets` filled as in `toUtf16` but counting
// bytes. Surrogates and values beyond U+10FFFF are not turned away and would give ill-formed
// bytes, so callers must leave out rows that contain them.
std::string toUtf8(std::u32string_view text, std::vector<size_t>* offsets = nullptr) {
    std::string out;
    for (char32_t c : text) {
        if (offsets) offsets->push_back(out.size());
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // The lead byte carries the top five bits and the next byte the low six: U+0301
            // becomes 0xCC 0x81.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    if (offsets) offsets->push_back(out.size());
    return out;
}

std::u32string repeated(std::u32string_view piece, size_t count) {
    std::u32string out;
    // Reserving the full size first avoids repeated growth, as the long-text tests ask for
    // hundreds of thousands of copies.
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// ---- Properties ----

TEST(Unicode, GeneralCategoryAndGroupPredicates) {
    using GC = GeneralCategory;
    struct Case {
        const char* label;
        char32_t c;
        GC category;
    };
    // Each general category has at least one row. The surrogate and the value beyond U+10FFFF are
    // casts from numbers, because a character literal cannot name them. The value beyond Unicode
    // counts as unassigned and is not an error.
    const Case cases[] = {
        {"uppercase letter", U'A', GC::Lu},
        {"lowercase letter", U'z', GC::Ll},
        {"titlecase digraph", U'\u01C5', GC::Lt},
        {"modifier letter", U'\u02B0', GC::Lm},
        {"Hebrew letter", U'\u05D0', GC::Lo},
        {"CJK ideograph", U'\u4E00', GC::Lo},
        {"combining acute", U'\u0301', GC::Mn},
        {"Devanagari visarga", U'\u0903', GC::Mc},
        {"enclosing circle", U'\u20DD', GC::Me},
        {"ASCII digit", U'7', GC::Nd},
        {"Roman numeral", U'\u2160', GC::Nl},
        {"vulgar fraction", U'\u00BD', GC::No},
        {"low line", U'_', GC::Pc},
        {"hyphen-minus", U'-', GC::Pd},
        {"open paren", U'(', GC::Ps},
        {"close paren", U')', GC::Pe},
        {"left guillemet", U'\u00AB', GC::Pi},
        {"right guillemet", U'\u00BB', GC::Pf},
        {"exclamation", U'!', GC::Po},
        {"Greek question mark", U'\u037E', GC::Po},
        {"plus", U'+', GC::Sm},
        {"dollar", U'$', GC::Sc},
        {"circumflex", U'^', GC::Sk},
        {"copyright", U'\u00A9', GC::So},
        {"emoji", U'\U0001F600', GC::So},
        {"space", U' ', GC::Zs},
        {"no-break space", U'\u00A0', GC::Zs},
        {"line separator", U'\u2028', GC::Zl},
        {"paragraph separator", U'\u2029', GC::Zp},
        {"tab", U'\t', GC::Cc},
        {"zero width joiner", U'\u200D', GC::Cf},
        {"lone surrogate", char32_t(0xD800), GC::Cs},
        {"private use", U'\uE000', GC::Co},
        {"unassigned", U'\u0378', GC::Cn},
        {"beyond Unicode", char32_t(0x110000), GC::Cn},
    };
    for (const Case& row : cases) {
        // The checks below are the same lines for each row, so the label is what tells a reader of
        // a failure which row it came from.
        SCOPED_TRACE(row.label);
        EXPECT_EQ(generalCategory(row.c), row.category);
        // The group predicates have no column of their own; their expected values come from the
        // numeric order of the enumerators. This needs each group to be one unbroken block, with
        // the letters first, ending at `Lo`. Reordering `GeneralCategory` would fail these checks
        // even where the predicates are right.
        const auto value = static_cast<int>(row.category);
        EXPECT_EQ(isLetter(row.c), value <= static_cast<int>(GC::Lo));
        EXPECT_EQ(isMark(row.c), value >= static_cast<int>(GC::Mn) && value <= static_cast<int>(GC::Me));
        EXPECT_EQ(isNumber(row.c), value >= static_cast<int>(GC::Nd) && value <= static_cast<int>(GC::No));
        EXPECT_EQ(isPunctuation(row.c), value >= static_cast<int>(GC::Pc) && value <= static_cast<int>(GC::Po));
        EXPECT_EQ(isSymbol(row.c), value >= static_cast<int>(GC::Sm) && value <= static_cast<int>(GC::So));
        EXPECT_EQ(isSeparator(row.c), value >= static_cast<int>(GC::Zs) && value <= static_cast<int>(GC::Zp));
    }
}

TEST(Unicode, BinaryAndNumericProperties) {
    struct Case {
        const char* label;
        char32_t c;
        bool whiteSpace;
        bool alphabetic;
        NumericType numeric;
        uint8_t combining;
    };
    // Several rows sit just outside a property. The unit separator, zero width space and byte
    // order mark are not white space, though they are easily taken for it. Superscript two is a
    // digit but not decimal, a Roman numeral is both alphabetic and numeric, and U+0345 is a
    // combining mark that still counts as alphabetic.
    const Case cases[] = {
        {"space", U' ', true, false, NumericType::none, 0},
        {"tab", U'\t', true, false, NumericType::none, 0},
        {"vertical tab", U'\v', true, false, NumericType::none, 0},
        {"form feed", U'\f', true, false, NumericType::none, 0},
        {"carriage return", U'\r', true, false, NumericType::none, 0},
        {"unit separator", U'\x1F', false, false, NumericType::none, 0},
        {"next line", U'\u0085', true, false, NumericType::none, 0},
        {"no-break space", U'\u00A0', true, false, NumericType::none, 0},
        {"ogham space", U'\u1680', true, false, NumericType::none, 0},
        {"line separator", U'\u2028', true, false, NumericType::none, 0},
        {"ideographic space", U'\u3000', true, false, NumericType::none, 0},
        {"zero width space", U'\u200B', false, false, NumericType::none, 0},
        {"byte order mark", U'\uFEFF', false, false, NumericType::none, 0},
        {"Mongolian vowel separator", U'\u180E', false, false, NumericType::none, 0},
        {"ASCII letter", U'a', false, true, NumericType::none, 0},
        {"Greek ypogegrammeni", U'\u0345', false, true, NumericType::none, 240},
        {"ASCII digit", U'7', false, false, NumericType::decimal, 0},
        {"Arabic-Indic digit", U'\u0661', false, false, NumericType::decimal, 0},
        {"superscript two", U'\u00B2', false, false, NumericType::digit, 0},
        {"vulgar fraction", U'\u00BD', false, false, NumericType::numeric, 0},
        {"Roman numeral", U'\u2160', false, true, NumericType::numeric, 0},
        {"CJK numeral", U'\u4E09', false, true, NumericType::numeric, 0},
        {"combining acute", U'\u0301', false, false, NumericType::none, 230},
        {"combining cedilla", U'\u0327', false, false, NumericType::none, 202},
        {"Hebrew sheva", U'\u05B0', false, true, NumericType::none, 10},
        {"beyond Unicode", char32_t(0x110000), false, false, NumericType::none, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(isWhiteSpace(row.c), row.whiteSpace);
        EXPECT_EQ(isAlphabetic(row.c), row.alphabetic);
        EXPECT_EQ(numericType(row.c), row.numeric);
        EXPECT_EQ(combiningClass(row.c), row.combining);
    }
}

// ---- Case ----

TEST(Unicode, LowercaseMappings) {
    struct Case {
        const char* label;
        char32_t c;
        std::u32string full;
        char32_t simple;
    };
    // `full` may hold several scalars and `simple` exactly one, which is why U+0130 gives i with
    // U+0307 in one column and a bare i in the other. Capital sigma maps to the ordinary small
    // sigma, since a function that sees one scalar cannot know whether it ends a word. Values that
    // are not scalars come back unchanged.
    const Case cases[] = {
        {"ASCII capital", U'A', U"a", U'a'},
        {"ASCII small", U'a', U"a", U'a'},
        {"ASCII digit", U'1', U"1", U'1'},
        {"ASCII capital I, no Turkic rule", U'I', U"i", U'i'},
        {"Latin-1 capital", U'\u00C0', U"\u00E0", U'\u00E0'},
        {"capital sigma, never final", U'\u03A3', U"\u03C3", U'\u03C3'},
        {"final sigma stays", U'\u03C2', U"\u03C2", U'\u03C2'},
        {"capital I with dot above", U'\u0130', U"i\u0307", U'i'},
        {"capital sharp s", U'\u1E9E', U"\u00DF", U'\u00DF'},
        {"ohm sign", U'\u2126', U"\u03C9", U'\u03C9'},
        {"Kelvin sign", U'\u212A', U"k", U'k'},
        {"titlecase digraph", U'\u01C5', U"\u01C6", U'\u01C6'},
        {"Deseret capital", U'\U00010400', U"\U00010428", U'\U00010428'},
        {"uncased CJK", U'\u4E00', U"\u4E00", U'\u4E00'},
        {"lone surrogate", char32_t(0xD800), std::u32string(1, char32_t(0xD800)), char32_t(0xD800)},
        {"beyond Unicode", char32_t(0x110000), std::u32string(1, char32_t(0x110000)), char32_t(0x110000)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(lowercase(row.c), row.full);
        EXPECT_EQ(simpleLowercase(row.c), row.simple);
    }
}

TEST(Unicode, FullCaseFolding) {
    struct Case {
        const char* label;
        char32_t c;
        std::u32string folded;
    };
    // Folding is not the same as lowercasing. Final sigma folds to the ordinary sigma although
    // lowercasing leaves it alone, sharp s becomes two letters, and the small Cherokee letter
    // U+AB70 folds to the capital U+13A0.
    const Case cases[] = {
        {"ASCII capital", U'Q', U"q"},
        {"ASCII capital I, no Turkic rule", U'I', U"i"},
        {"ASCII punctuation", U'[', U"["},
        {"sharp s", U'\u00DF', U"ss"},
        {"capital sharp s", U'\u1E9E', U"ss"},
        {"capital sigma", U'\u03A3', U"\u03C3"},
        {"final sigma", U'\u03C2', U"\u03C3"},
        {"capital I with dot above", U'\u0130', U"i\u0307"},
        {"dotless i unchanged", U'\u0131', U"\u0131"},
        {"ffi ligature", U'\uFB03', U"ffi"},
        {"Greek capital with prosgegrammeni", U'\u1F88', U"\u1F00\u03B9"},
        {"iota with dialytika and tonos", U'\u0390', U"\u03B9\u0308\u0301"},
        {"ypogegrammeni", U'\u0345', U"\u03B9"},
        {"micro sign", U'\u00B5', U"\u03BC"},
        {"Kelvin sign", U'\u212A', U"k"},
        {"Cherokee small letter", U'\uAB70', U"\u13A0"},
        {"Deseret capital", U'\U00010400', U"\U00010428"},
        {"beyond Unicode", char32_t(0x110000), std::u32string(1, char32_t(0x110000))},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(caseFold(row.c), row.folded);
        // Starting from a nonempty string shows that `appendCaseFold` adds to its target and does
        // not replace what is there.
        std::u32string appended = U"x";
        appendCaseFold(appended, row.c);
        EXPECT_EQ(appended, U"x" + row.folded);
    }
}

TEST(Unicode, SimpleCaseFolding) {
    struct Case {
        const char* label;
        char32_t c;
        char32_t folded;
    };
    // Simple folding gives one scalar for one scalar. Sharp s and U+0130, which the full folding
    // expands to two, therefore stay as they are, while capital sharp s folds to the small one.
    const Case cases[] = {
        {"ASCII capital", U'Q', U'q'},
        {"ASCII digit", U'7', U'7'},
        {"sharp s stays", U'\u00DF', U'\u00DF'},
        {"capital sharp s", U'\u1E9E', U'\u00DF'},
        {"capital I with dot above stays", U'\u0130', U'\u0130'},
        {"final sigma", U'\u03C2', U'\u03C3'},
        {"Kelvin sign", U'\u212A', U'k'},
        {"Cherokee small letter", U'\uAB70', U'\u13A0'},
        {"Deseret capital", U'\U00010400', U'\U00010428'},
        {"surrogate", char32_t(0xD800), char32_t(0xD800)},
        {"beyond Unicode", char32_t(0x110000), char32_t(0x110000)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(simpleCaseFold(row.c), row.folded);
    }
}

// The per-scalar shortcuts (ASCII, Changes_When_* properties) must never skip
// a mapping that the full string algorithms would apply.
TEST(Unicode, CaseShortcutsAgreeWithFullMappingsForEveryScalar) {
    // Computes the expected mapping of one scalar with ICU's string functions, folding or
    // lowercasing as `fold` says. A lone scalar has no neighbours, so the final sigma rule of the
    // string lowercasing never applies and its result can be compared with the context-free
    // `lowercase`.
    auto reference = [](char32_t c, bool fold) {
        UChar source[2];
        int32_t sourceLength = 0;
        // Writes one or two units and advances `sourceLength` by as many, so two elements are
        // enough for any scalar.
        U16_APPEND_UNSAFE(source, sourceLength, c);
        UChar result[32];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = fold ? u_strFoldCase(result, 32, source, sourceLength, U_FOLD_CASE_DEFAULT, &status)
                                    : u_strToLower(result, 32, source, sourceLength, "", &status);
        std::u32string out;
        for (int32_t i = 0; i < length;) {
            UChar32 scalar;
            // Advances `i` past the scalar it reads, which is why the loop header has no step.
            U16_NEXT(result, i, length, scalar);
            out.push_back(static_cast<char32_t>(scalar));
        }
        return out;
    };
    int mismatches = 0;
    // Stops soon after a general breakage instead of reporting a failure for each scalar. One
    // scalar can add two mismatches, so the count can end at six.
    for (char32_t c = 0; c <= 0x10FFFF && mismatches < 5; ++c) {
        // Surrogates are not scalars, and a single one would not be well-formed UTF-16 input for
        // the reference.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (lowercase(c) != reference(c, false)) {
            ADD_FAILURE() << "lowercase differs for U+" << std::hex << static_cast<uint32_t>(c);
            ++mismatches;
        }
        if (caseFold(c) != reference(c, true)) {
            ADD_FAILURE() << "caseFold differs for U+" << std::hex << static_cast<uint32_t>(c);
            ++mismatches;
        }
    }
}

// ---- Normalization ----

TEST(Unicode, NormalizationForms) {
    struct Case {
        const char* label;
        std::u32string input;
        std::u32string composed;
        std::u32string decomposed;
    };
    // Marks are first sorted by combining class, so the cedilla (202) moves ahead of the acute
    // (230). After an a, the acute still composes past the cedilla, because a mark of a lower
    // class does not block it. After a c, both marks compose and give U+1E09. A second acute has
    // the same class as the first and stays separate.
    const Case cases[] = {
        {"empty", U"", U"", U""},
        {"ASCII", U"plain text", U"plain text", U"plain text"},
        {"Latin-1 precomposed", U"caf\u00E9", U"caf\u00E9", U"cafe\u0301"},
        {"combining sequence", U"cafe\u0301", U"caf\u00E9", U"cafe\u0301"},
        {"marks reordered, then acute composes past cedilla", U"a\u0301\u0327", U"\u00E1\u0327", U"a\u0327\u0301"},
        {"marks reordered then composed", U"c\u0301\u0327", U"\u1E09", U"c\u0327\u0301"},
        {"second mark of a class is blocked", U"a\u0301\u0301", U"\u00E1\u0301", U"a\u0301\u0301"},
        {"Hangul syllable", U"\uD55C", U"\uD55C", U"\u1112\u1161\u11AB"},
        {"Hangul jamo", U"\u1112\u1161\u11AB", U"\uD55C", U"\u1112\u1161\u11AB"},
        {"angstrom sign singleton", U"\u212B", U"\u00C5", U"A\u030A"},
        {"Greek question mark singleton", U"\u037E", U";", U";"},
        {"supplementary letter", U"\U0001D400x", U"\U0001D400x", U"\U0001D400x"},
        {"lone surrogate replaced", std::u32string{U'a', char32_t(0xD800), U'b'}, U"a\uFFFDb", U"a\uFFFDb"},
        {"beyond Unicode replaced", std::u32string{char32_t(0x110000)}, U"\uFFFD", U"\uFFFD"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(nfc(row.input), row.composed);
        EXPECT_EQ(nfd(row.input), row.decomposed);
        // A replacement character in the result marks a row whose input holds a value that UTF-8
        // cannot encode. Such rows are checked as scalars only; ill-formed bytes have a test of
        // their own.
        const bool encodable = row.composed.find(U'\uFFFD') == std::u32string::npos;
        if (encodable) {
            EXPECT_EQ(nfcUtf8(toUtf8(row.input)), toUtf8(row.composed));
            EXPECT_EQ(nfdUtf8(toUtf8(row.input)), toUtf8(row.decomposed));
            // The quick check agrees with a full composition.
            EXPECT_EQ(isNfcUtf8(toUtf8(row.input)), row.input == row.composed);
            // Normalizing twice must change nothing, so a composed result has to pass the quick
            // check.
            EXPECT_TRUE(isNfcUtf8(toUtf8(row.composed)));
        }
    }
}

TEST(Unicode, Utf8NormalizationRepairsIllFormedBytes) {
    struct Case {
        const char* label;
        std::string input;
        std::string composed;
    };
    // One replacement character stands for each maximal ill-formed part, not for each byte. The
    // truncated E2 82 is the start of a valid sequence and gives one. In ED A0 80 the second byte
    // can never follow ED, so the three bytes give three. The well-formed text around them is
    // still composed, as the e with U+0301 shows.
    const Case cases[] = {
        {"stray continuation", "a\x80" "b", "a\xEF\xBF\xBD" "b"},
        {"invalid byte", "e\xCC\x81\xFF", "\xC3\xA9\xEF\xBF\xBD"},
        {"truncated sequence at end", "x\xE2\x82", "x\xEF\xBF\xBD"},
        {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(nfcUtf8(row.input), row.composed);
        // Ill-formed text is never reported as NFC, even where nothing would compose. A caller
        // that skips normalization on a true result therefore does not skip the repair.
        EXPECT_FALSE(isNfcUtf8(row.input));
    }
}

// Long texts are normalized in pieces; nothing may change where they are cut.
TEST(Unicode, NormalizationOfLongTextsMatchesPieceByPiece) {
    struct Case {
        const char* label;
        std::u32string unit;
        std::u32string composedUnit;
        std::u32string decomposedUnit;
        size_t count;
    };
    // Each unit begins with a base character that does not combine with the end of the unit before
    // it, so the expected text is simply the normalized unit repeated. The counts give 1.2 to 1.4
    // million scalars, and a cut that parted a base from its marks would show as a difference.
    const Case cases[] = {
        {"combining sequences", U"e\u0301", U"\u00E9", U"e\u0301", 700'000},
        {"Hangul jamo", U"\u1112\u1161\u11AB", U"\uD55C", U"\u1112\u1161\u11AB", 400'000},
        {"marks to reorder", U"a\u0301\u0327\U0001F600", U"\u00E1\u0327\U0001F600",
         U"a\u0327\u0301\U0001F600", 300'000},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const std::u32string text = repeated(row.unit, row.count);
        // Compared inside `EXPECT_TRUE` because a failing `EXPECT_EQ` would try to print both
        // strings, each of them hundreds of thousands of characters long.
        EXPECT_TRUE(nfc(text) == repeated(row.composedUnit, row.count));
        EXPECT_TRUE(nfd(text) == repeated(row.decomposedUnit, row.count));
        EXPECT_TRUE(nfcUtf8(toUtf8(text)) == toUtf8(repeated(row.composedUnit, row.count)));
        EXPECT_TRUE(nfdUtf8(toUtf8(text)) == toUtf8(repeated(row.decomposedUnit, row.count)));
    }
}

TEST(Unicode, CanonicalEquivalence) {
    struct Case {
        const char* label;
        std::u32string character;
        char32_t scalar;
        bool equivalent;
    };
    // Equivalence holds between whole texts after canonical decomposition. A brace followed by a
    // mark does not equal the bare brace, and the fi ligature does not match, because its
    // decomposition is only a compatibility one. An empty text equals no scalar.
    const Case cases[] = {
        {"same ASCII", U";", U';', true},
        {"Greek question mark is a semicolon", U"\u037E", U';', true},
        {"angstrom sign and A with ring", U"\u212B", U'\u00C5', true},
        {"ohm sign and omega", U"\u2126", U'\u03A9', true},
        {"A with ring and plain A", U"\u00C5", U'A', false},
        {"compatibility ligature is not canonical", U"\uFB01", U'f', false},
        {"decomposed sequence and precomposed", U"A\u030A", U'\u00C5', true},
        {"brace with a combining mark is no brace", U"{\u0301", U'{', false},
        {"marks in either order", U"e\u0306\u0327", U'\u1E1D', true},
        {"Hangul jamo and syllable", U"\u1100\u1161", U'\uAC00', true},
        {"two letters", U"ab", U'a', false},
        {"empty", U"", U'a', false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(canonicallyEquivalent(row.character, row.scalar), row.equivalent);
        // A text of one scalar can also go through the overload that takes two scalars. It is
        // called both ways round, since equivalence must not depend on the order of the arguments.
        if (row.character.size() == 1) {
            EXPECT_EQ(canonicallyEquivalent(row.character[0], row.scalar), row.equivalent);
            EXPECT_EQ(canonicallyEquivalent(row.scalar, row.character[0]), row.equivalent);
        }
    }
    // Hangul decomposes by arithmetic: U+AC01 is one past U+AC00, so it has the first leading
    // consonant, the first vowel and the first trailing consonant.
    EXPECT_EQ(canonicalDecomposition(U'\uAC01'), U"\u1100\u1161\u11A8");
    EXPECT_EQ(canonicalDecomposition(U'\u1E1D'), U"e\u0327\u0306");
    // Decomposition has to be repeated until nothing changes: U+01D5 splits into U+00DC and
    // U+0304, and U+00DC then splits into U and U+0308.
    EXPECT_EQ(canonicalDecomposition(U'\u01D5'), U"U\u0308\u0304");
    EXPECT_EQ(canonicalDecomposition(U'x'), U"x");
}

// ---- Grapheme clusters ----

struct GraphemeCase {
    const char* label;
    std::u32string text;
    std::vector<size_t> boundaries; // scalar indices
};

// Rows shared by the boundary checks in each encoding. The boundaries include 0 and the text
// length, and the empty text has the single boundary 0. Regional indicators pair up from the left,
// so three of them give a flag and a lone indicator: 0, 2, 3.
const std::vector<GraphemeCase>& graphemeCases() {
    static const std::vector<GraphemeCase> cases = {
        {"empty", U"", {0}},
        {"ASCII", U"ab c", {0, 1, 2, 3, 4}},
        {"CR LF is one cluster", U"a\r\nb", {0, 1, 3, 4}},
        {"LF CR is two", U"\n\r", {0, 1, 2}},
        {"CR CR LF", U"\r\r\n", {0, 1, 3}},
        {"letter with combining marks", U"e\u0301\u0327x", {0, 3, 4}},
        {"ASCII brace with combining mark", U"{\u0301}", {0, 2, 3}},
        {"Latin-1", U"\u00E9\u00DF", {0, 1, 2}},
        {"Hangul jamo L V T", U"\u1100\u1161\u11A8\u1100", {0, 3, 4}},
        {"Hangul syllable with trailing jamo", U"\uAC00\u11A8a", {0, 2, 3}},
        {"emoji ZWJ family", U"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {0, 5, 6}},
        {"emoji with skin tone", U"\U0001F44D\U0001F3FD", {0, 2}},
        {"keycap sequence", U"1\uFE0F\u20E3", {0, 3}},
        {"two flags", U"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {0, 2, 4}},
        {"odd regional indicator", U"\U0001F1E9\U0001F1EA\U0001F1EB", {0, 2, 3}},
        {"Devanagari spacing mark", U"\u0915\u093E\u0915", {0, 2, 3}},
        {"prepend before digit", U"\u060012", {0, 2, 3}},
        {"lone surrogate", std::u32string{U'a', char32_t(0xD800), U'b'}, {0, 1, 2, 3}},
    };
    return cases;
}

// Checks each row as scalars, then as UTF-16 units and UTF-8 bytes, with the expected scalar
// indices translated through the offsets from the encoders. UTF-8 has no list function here, so
// its boundaries are collected by stepping forward from the start and backward from the end, and
// both walks must agree.
TEST(Unicode, GraphemeBoundariesInEveryEncoding) {
    for (const GraphemeCase& row : graphemeCases()) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(graphemeBoundaries(row.text), row.boundaries);

        const bool encodable = row.text.find(char32_t(0xD800)) == std::u32string::npos;
        // A lone surrogate has no well-formed encoding, so that row ends after the scalar check.
        if (!encodable) continue;
        std::vector<size_t> unitOffsets;
        const std::u16string utf16 = toUtf16(row.text, &unitOffsets);
        std::vector<size_t> expectedUnits;
        for (size_t b : row.boundaries) expectedUnits.push_back(unitOffsets[b]);
        EXPECT_EQ(graphemeBoundariesUtf16(utf16), expectedUnits);

        std::vector<size_t> byteOffsets;
        const std::string utf8 = toUtf8(row.text, &byteOffsets);
        std::vector<size_t> expectedBytes;
        for (size_t b : row.boundaries) expectedBytes.push_back(byteOffsets[b]);
        // The walk starts with 0, since `nextGraphemeBoundary` returns only boundaries after the
        // given offset. The size condition ends the loop if a call fails to advance: a text of n
        // bytes has at most n + 1 boundaries.
        std::vector<size_t> forward{0};
        while (forward.back() < utf8.size() && forward.size() <= utf8.size()) forward.push_back(nextGraphemeBoundary(utf8, forward.back()));
        EXPECT_EQ(forward, expectedBytes);
        std::vector<size_t> backward{utf8.size()};
        while (backward.front() > 0 && backward.size() <= utf8.size()) {
            // Inserting at the front keeps the list ascending, so it compares directly with the
            // forward one.
            backward.insert(backward.begin(), previousGraphemeBoundary(utf8, backward.front()));
        }
        EXPECT_EQ(backward, expectedBytes);
    }
}

// Asks for boundaries from offsets that need not be boundaries themselves, including ones inside a
// scalar or a cluster and one past the end.
TEST(Unicode, Utf8BoundariesFromAnyOffset) {
    const std::string text = "a\xC3\xA9\r\n\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "b"; // a é CRLF flag b
    struct Case {
        const char* label;
        size_t offset;
        size_t next;
        size_t previous;
    };
    // The clusters start at bytes 0, 1, 3, 5 and 13, and the text ends at 14. Offset 9 lies
    // between the two halves of the flag, so the answers are the flag's own ends, 13 and 5. At
    // either end of the text the search stays there, and an offset of 40 is treated as 14.
    const Case cases[] = {
        {"start", 0, 1, 0},
        {"inside a two-byte scalar", 2, 3, 1},
        {"between CR and LF", 4, 5, 3},
        {"inside a flag", 9, 13, 5},
        {"before the last letter", 13, 14, 5},
        {"at the end", 14, 14, 13},
        {"past the end", 40, 14, 13},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(nextGraphemeBoundary(text, row.offset), row.next);
        EXPECT_EQ(previousGraphemeBoundary(text, row.offset), row.previous);
    }
    SCOPED_TRACE("ill-formed bytes are single clusters");
    // The bytes 0xFF and 0xFE never occur in UTF-8, so each must be stepped over alone in both
    // directions and not joined to a neighbour.
    const std::string broken = "a\xFF\xFE" "b";
    EXPECT_EQ(nextGraphemeBoundary(broken, 0), 1u);
    EXPECT_EQ(nextGraphemeBoundary(broken, 1), 2u);
    EXPECT_EQ(nextGraphemeBoundary(broken, 2), 3u);
    EXPECT_EQ(previousGraphemeBoundary(broken, 3), 2u);
}

// Long texts are segmented in pieces; clusters straddling a cut stay whole.
TEST(Unicode, GraphemeBoundariesOfLongTexts) {
    // This test's own number: if the implementation cuts at another size, the row built from it no
    // longer puts a cluster across the cut.
    constexpr size_t piece = size_t(1) << 20; // units per segmentation piece
    struct Case {
        const char* label;
        std::u32string text;
        std::function<bool(size_t)> isBoundary; // by scalar index
    };
    const std::u32string family = U"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // Three units remain before the cut when the family begins. The first emoji takes two and the
    // joiner one, so in UTF-16 the cut falls right after the joiner, inside a cluster of eight
    // units.
    std::u32string straddling(piece - 3, U'a');
    straddling += family;
    straddling += U"b";
    // The same number serves as unit offset and scalar index, because each a in front is one unit
    // and one scalar. The family has five scalars, so the four positions between them are no
    // boundaries.
    const size_t familyStart = piece - 3;
    const Case cases[] = {
        {"flags", repeated(U"\U0001F1E9\U0001F1EA", 300'000), [](size_t i) { return i % 2 == 0; }},
        {"combining sequences", repeated(U"e\u0301", 600'000), [](size_t i) { return i % 2 == 0; }},
        {"ZWJ sequence across the cut", straddling,
         [familyStart](size_t i) { return i <= familyStart || i >= familyStart + 5; }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        std::vector<size_t> expected;
        // Runs up to and including the text length, because the end of the text is a boundary too.
        for (size_t i = 0; i <= row.text.size(); ++i) {
            if (row.isBoundary(i)) expected.push_back(i);
        }
        EXPECT_TRUE(graphemeBoundaries(row.text) == expected);
        std::vector<size_t> unitOffsets;
        const std::u16string utf16 = toUtf16(row.text, &unitOffsets);
        std::vector<size_t> expectedUnits;
        for (size_t b : expected) expectedUnits.push_back(unitOffsets[b]);
        EXPECT_TRUE(graphemeBoundariesUtf16(utf16) == expectedUnits);
    }
}


TEST(Unicode, EmojiPresentationScriptAndDirection) {
    struct Case {
        char32_t c;
        bool emoji;
        uint32_t script;
        bool rightToLeft;
    };
    // A script tag is the four ASCII letters of the script code in one number, first letter in the
    // highest byte: L, a, t, n are 4C, 61, 74, 6E. The surrogate and the value beyond Unicode
    // share one tag of their own. Digits and combining marks belong to no single script and use
    // the named constants.
    const Case cases[] = {
        {U'a', false, 0x4C61746E, false},        // Latn
        {U'1', false, Unicode::commonScriptTag, false},
        {0x0301, false, Unicode::inheritedScriptTag, false},
        {0x05D0, false, 0x48656272, true},       // Hebr
        {0x0627, false, 0x41726162, true},       // Arab
        {0x6F22, false, 0x48616E69, false},      // Hani
        {0x1F600, true, Unicode::commonScriptTag, false},
        {0x2764, false, Unicode::commonScriptTag, false}, // heavy heart: text unless followed by U+FE0F
        {0xD800, false, 0x5A7A7A7A, false},
        {0x110000, false, 0x5A7A7A7A, false},
    };
    for (const auto& c : cases) {
        // The rows have no label, so the scalar's number identifies the failing one.
        SCOPED_TRACE(static_cast<uint32_t>(c.c));
        EXPECT_EQ(Unicode::isEmojiPresentation(c.c), c.emoji);
        EXPECT_EQ(Unicode::scriptTag(c.c), c.script);
        EXPECT_EQ(Unicode::isStrongRightToLeft(c.c), c.rightToLeft);
    }
}

TEST(Unicode, BidiLevelsWithALeftToRightBase) {
    // One level for each UTF-16 unit. The space between the Latin and Hebrew letters and the one
    // after the Hebrew both stay at the base level 0; only the Hebrew letters rise to 1.
    EXPECT_EQ(Unicode::bidiLevelsUtf16(u"ab \u05D0\u05D1 cd"), (std::vector<uint8_t>{0, 0, 0, 1, 1, 0, 0, 0}));
    // A digit after Hebrew gets level 2, since numbers run left to right inside right-to-left
    // text. The space lies between two items that count as right-to-left and takes level 1.
    EXPECT_EQ(Unicode::bidiLevelsUtf16(u"\u05D0 1"), (std::vector<uint8_t>{1, 1, 2}));
    EXPECT_TRUE(Unicode::bidiLevelsUtf16(u"").empty());
}

TEST(Unicode, WordRangesKeepOnlyWordSegments) {
    using Ranges = std::vector<Unicode::Utf16Range>;
    // Each range is a start and a length in UTF-16 units, not a start and an end: "22" begins at 5
    // and has length 2. The emoji takes two units, which puts the b after it at 5.
    const struct {
        const char* label;
        std::u16string text;
        Ranges words;
    } cases[] = {
        {"letters and numbers, spaces and punctuation dropped", u"one, 22 three.", Ranges{{0, 3}, {5, 2}, {8, 5}}},
        {"apostrophe and decimal point stay inside", u"don't 3.5", Ranges{{0, 5}, {6, 3}}},
        {"kana run", u"\u30AB\u30BF\u30AB\u30CA", Ranges{{0, 4}}},
        {"emoji is no word", u"a \U0001F600 b", Ranges{{0, 1}, {5, 1}}},
        {"only punctuation", u"--- !!", Ranges{}},
        {"empty", u"", Ranges{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Unicode::wordRangesUtf16(c.text), c.words);
    }
}

TEST(Unicode, LineBreakOpportunitiesFollowTheLineBreakRules) {
    using Breaks = std::vector<size_t>;
    // A break is the unit offset at which the next line would start, so spaces stay with the word
    // before them: "alpha beta" gives 6. The end of a nonempty text is listed as well, the start
    // is not, and an empty text has no breaks.
    const struct {
        const char* label;
        std::u16string text;
        Breaks breaks;
    } cases[] = {
        {"after the spaces that follow a word", u"alpha beta", Breaks{6, 10}},
        {"after a hyphen", u"well-known", Breaks{5, 10}},
        {"none before closing punctuation", u"a (b).", Breaks{2, 6}},
        {"between ideographs", u"\u6F22\u5B57", Breaks{1, 2}},
        {"a hard break after a line feed", u"a\nb", Breaks{2, 3}},
        {"no break inside a surrogate pair", u"\U0001F600\U0001F600", Breaks{2, 4}},
        {"empty", u"", Breaks{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Unicode::lineBreakOpportunitiesUtf16(c.text), c.breaks);
    }
}

} // namespace
} // namespace velto

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Unicode character properties, case mapping, normalization and grapheme
// segmentation, with no locale. Every Unicode service of the markdown layer
// goes through here.
//
// Per-scalar functions accept any char32_t: a value that is no Unicode scalar
// (a surrogate or beyond U+10FFFF) has category Cs or Cn, no properties and
// maps to itself. String functions replace such values by U+FFFD. All
// functions are safe to call from any thread.
namespace velto::Unicode {

enum class GeneralCategory : uint8_t {
    Lu = 0, Ll = 1, Lt = 2, Lm = 3, Lo = 4,
    Mn = 5, Mc = 6, Me = 7,
    Nd = 8, Nl = 9, No = 10,
    Pc = 11, Pd = 12, Ps = 13, Pe = 14, Pi = 15, Pf = 16, Po = 17,
    Sm = 18, Sc = 19, Sk = 20, So = 21,
    Zs = 22, Zl = 23, Zp = 24,
    Cc = 25, Cf = 26, Cs = 27, Co = 28, Cn = 29,
};

enum class NumericType : uint8_t {
    none = 0,
    decimal = 1,
    digit = 2,
    numeric = 3,
};

// The general category of a scalar.
GeneralCategory generalCategory(char32_t c);
// Category L* (Lu, Ll, Lt, Lm, Lo).
bool isLetter(char32_t c);
// Category M* (Mn, Mc, Me).
bool isMark(char32_t c);
// Category N* (Nd, Nl, No).
bool isNumber(char32_t c);
// Category P* (Pc, Pd, Ps, Pe, Pi, Pf, Po).
bool isPunctuation(char32_t c);
// Category S* (Sm, Sc, Sk, So).
bool isSymbol(char32_t c);
// Category Z* (Zs, Zl, Zp).
bool isSeparator(char32_t c);
// The White_Space property (includes U+0009 to U+000D, U+0085, U+00A0, U+2028).
bool isWhiteSpace(char32_t c);
// The Alphabetic property.
bool isAlphabetic(char32_t c);
// The Numeric_Type property.
NumericType numericType(char32_t c);
// The canonical combining class (0 for starters).
uint8_t combiningClass(char32_t c);

// Full lowercase mapping of one scalar, without context or locale (U+03A3 gives U+03C3).
std::u32string lowercase(char32_t c);
// Simple (one-to-one) lowercase mapping.
char32_t simpleLowercase(char32_t c);
// Simple (one-to-one) default case folding (statuses C and S: U+00DF stays, U+1E9E gives U+00DF).
char32_t simpleCaseFold(char32_t c);
// Full default case folding of one scalar (statuses C and F: U+00DF gives "ss").
std::u32string caseFold(char32_t c);
// Appends caseFold(c) to out; allocates only when out must grow.
void appendCaseFold(std::u32string& out, char32_t c);

// Normalization Form C.
std::u32string nfc(std::u32string_view text);
// Normalization Form D.
std::u32string nfd(std::u32string_view text);
// NFC of UTF-8 text; ill-formed sequences become U+FFFD.
std::string nfcUtf8(std::string_view text);
// Whether UTF-8 text is well-formed and already in NFC, so nfcUtf8 would
// return it unchanged. Answers from the quick-check property without
// copying; only text with a "maybe" character is normalized to compare.
bool isNfcUtf8(std::string_view text);
// NFD of UTF-8 text; ill-formed sequences become U+FFFD.
std::string nfdUtf8(std::string_view text);
// Full canonical decomposition of one scalar (the scalar itself when it has none).
std::u32string canonicalDecomposition(char32_t c);
// Whether two scalars are canonically equivalent (equal NFD).
bool canonicallyEquivalent(char32_t a, char32_t b);
// Whether a character (a scalar sequence) is canonically equivalent to one scalar.
bool canonicallyEquivalent(std::u32string_view character, char32_t scalar);

// Extended grapheme cluster boundaries as scalar indices, 0 and text.size() included.
std::vector<size_t> graphemeBoundaries(std::u32string_view text);
// Extended grapheme cluster boundaries as UTF-16 unit indices, 0 and text.size() included.
std::vector<size_t> graphemeBoundariesUtf16(std::u16string_view text);
// A range of UTF-16 units.
struct Utf16Range {
    size_t location = 0;
    size_t length = 0;
    constexpr size_t end() const { return location + length; }
    friend constexpr bool operator==(const Utf16Range&, const Utf16Range&) = default;
};
// The words of UTF-16 text in order: the word break segments (root locale)
// whose rule status is number, letter, kana or ideographic. Runs of spaces
// and punctuation are no words. Empty without break data.
std::vector<Utf16Range> wordRangesUtf16(std::u16string_view text);
// Line break opportunities (UAX #14, root locale) as UTF-16 unit indices
// after 0, in order, text.size() included when the text is not empty; a
// break at an index falls before that unit. Every grapheme boundary
// without break data.
std::vector<size_t> lineBreakOpportunitiesUtf16(std::u16string_view text);
// First grapheme boundary after byte `offset` of UTF-8 text; text.size() at or past the end.
size_t nextGraphemeBoundary(std::string_view text, size_t offset);
// Last grapheme boundary before byte `offset` of UTF-8 text; 0 at or before the start.
size_t previousGraphemeBoundary(std::string_view text, size_t offset);

// The Emoji_Presentation property (shown as emoji without U+FE0F).
bool isEmojiPresentation(char32_t c);
// The Script property as an ISO 15924 tag, four letters big-endian ('Latn'
// is 0x4C61746E); Common is 'Zyyy', Inherited 'Zinh', and a value that is no
// scalar 'Zzzz'.
uint32_t scriptTag(char32_t c);
inline constexpr uint32_t commonScriptTag = 0x5A797979;    // Zyyy
inline constexpr uint32_t inheritedScriptTag = 0x5A696E68; // Zinh
// Bidi class R or AL: a strong right-to-left character.
bool isStrongRightToLeft(char32_t c);
// The embedding level of every UTF-16 unit of one paragraph with base
// direction left to right (0 for left to right, odd for right to left).
std::vector<uint8_t> bidiLevelsUtf16(std::u16string_view text);

} // namespace velto::Unicode

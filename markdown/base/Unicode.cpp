/*
 * Answers Unicode questions (properties, case, normalization, segmentation, script and direction)
 * by putting ICU behind plain scalars, string views and vectors. Many functions first try a cheap
 * route for ASCII or unaffected text and go to ICU only for the rest. Long input to normalization
 * and grapheme segmentation is worked through in bounded pieces, each cut chosen with regard to
 * the characters around it. Scratch buffers and break iterators are kept per thread, so threads
 * share no mutable state here, but a buffer's content lasts only until the same thread uses it
 * again. When ICU reports a failure, functions fall back to unchanged text, simpler boundaries or
 * neutral values instead of raising an error.
 */
#include "markdown/base/Unicode.hpp"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>

namespace velto::Unicode {
namespace {

// Longest UTF-16 result of a full case mapping or canonical decomposition of
// one scalar (the Unicode maximum is 4 units for decompositions, 3 for case).
constexpr int32_t kSmallBufferUnits = 32;

// Normalization and segmentation run over pieces of at most this many UTF-16
// units, so scratch buffers stay bounded and ICU's int32_t lengths never
// overflow on huge inputs. Pieces are cut where the result cannot change.
constexpr size_t kChunkUnits = size_t(1) << 20;

// Around an offset of UTF-8 text too long for ICU's int32_t offsets,
// segmentation looks at this many bytes of context before and after it.
constexpr size_t kHugeTextContextBytes = size_t(1) << 20;

// Stands for whatever cannot be decoded or encoded as a scalar. It takes one UTF-16 unit, which
// the index mapping in graphemeBoundaries relies on.
constexpr char32_t kReplacement = 0xFFFD;

constexpr bool isScalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }
constexpr char32_t scalarOrReplacement(char32_t c) { return isScalar(c) ? c : kReplacement; }

// Translates ICU's category numbers, used as index, into the order of GeneralCategory. The table
// starts zeroed and zero means Lu, so a category left out here would silently be reported as an
// uppercase letter.
constexpr std::array<GeneralCategory, U_CHAR_CATEGORY_COUNT> kCategories = [] {
    std::array<GeneralCategory, U_CHAR_CATEGORY_COUNT> table{};
    table[U_UNASSIGNED] = GeneralCategory::Cn;
    table[U_UPPERCASE_LETTER] = GeneralCategory::Lu;
    table[U_LOWERCASE_LETTER] = GeneralCategory::Ll;
    table[U_TITLECASE_LETTER] = GeneralCategory::Lt;
    table[U_MODIFIER_LETTER] = GeneralCategory::Lm;
    table[U_OTHER_LETTER] = GeneralCategory::Lo;
    table[U_NON_SPACING_MARK] = GeneralCategory::Mn;
    table[U_ENCLOSING_MARK] = GeneralCategory::Me;
    table[U_COMBINING_SPACING_MARK] = GeneralCategory::Mc;
    table[U_DECIMAL_DIGIT_NUMBER] = GeneralCategory::Nd;
    table[U_LETTER_NUMBER] = GeneralCategory::Nl;
    table[U_OTHER_NUMBER] = GeneralCategory::No;
    table[U_SPACE_SEPARATOR] = GeneralCategory::Zs;
    table[U_LINE_SEPARATOR] = GeneralCategory::Zl;
    table[U_PARAGRAPH_SEPARATOR] = GeneralCategory::Zp;
    table[U_CONTROL_CHAR] = GeneralCategory::Cc;
    table[U_FORMAT_CHAR] = GeneralCategory::Cf;
    table[U_PRIVATE_USE_CHAR] = GeneralCategory::Co;
    table[U_SURROGATE] = GeneralCategory::Cs;
    table[U_DASH_PUNCTUATION] = GeneralCategory::Pd;
    table[U_START_PUNCTUATION] = GeneralCategory::Ps;
    table[U_END_PUNCTUATION] = GeneralCategory::Pe;
    table[U_CONNECTOR_PUNCTUATION] = GeneralCategory::Pc;
    table[U_OTHER_PUNCTUATION] = GeneralCategory::Po;
    table[U_MATH_SYMBOL] = GeneralCategory::Sm;
    table[U_CURRENCY_SYMBOL] = GeneralCategory::Sc;
    table[U_MODIFIER_SYMBOL] = GeneralCategory::Sk;
    table[U_OTHER_SYMBOL] = GeneralCategory::So;
    table[U_INITIAL_PUNCTUATION] = GeneralCategory::Pi;
    table[U_FINAL_PUNCTUATION] = GeneralCategory::Pf;
    return table;
}();

// ICU turns the scalar's category into a single bit, so one AND tests a whole group: a titlecase
// letter sets the Lt bit, which lies inside U_GC_L_MASK.
bool hasCategory(char32_t c, uint32_t mask) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0; }

// Appends one scalar as UTF-16 (U+FFFD for a non-scalar).
void appendUtf16(std::u16string& out, char32_t c) {
    c = scalarOrReplacement(c);
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Above U+FFFF a scalar needs a surrogate pair: U+1F600 is written as D83D DE00.
        out.push_back(static_cast<char16_t>(U16_LEAD(c)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
}

// Appends UTF-16 units as scalars; an unpaired surrogate becomes U+FFFD.
void appendScalars(std::u32string& out, const UChar* units, int32_t length) {
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U16_NEXT advances i by one or two units and hands back an unpaired surrogate as it is,
        // which is why the next step has to test for one.
        U16_NEXT(units, i, length, c);
        out.push_back(U_IS_SURROGATE(c) ? kReplacement : static_cast<char32_t>(c));
    }
}

// Writes one scalar as UTF-16 into a small buffer; returns its length.
int32_t toUnits(char32_t c, UChar (&units)[2]) {
    int32_t length = 0;
    UBool error = false;
    // U16_APPEND sets the error flag for a value above U+10FFFF, and the result is then length 0.
    // Surrogate values are not caught here; the case functions filter them out with isScalar
    // before they get this far.
    U16_APPEND(units, length, 2, static_cast<UChar32>(c), error);
    return error ? 0 : length;
}

// Selects both the property that mayChangeCase tests and the ICU call that appendFullMapping
// makes, so the two must be given the same value.
enum class CaseMapping { lower, fold };

// Whether a non-ASCII scalar may change under the full mapping. The
// Changes_When_* properties are defined on the NFD form, so a precomposed
// scalar whose decomposition is stable (U+0390) still needs the full route.
bool mayChangeCase(char32_t c, CaseMapping mapping) {
    const auto scalar = static_cast<UChar32>(c);
    const UProperty property =
        mapping == CaseMapping::lower ? UCHAR_CHANGES_WHEN_LOWERCASED : UCHAR_CHANGES_WHEN_CASEFOLDED;
    // A true answer may still lead to an unchanged scalar; it only costs the slower route. A wrong
    // false would lose a mapping, so the test leans towards true.
    return u_hasBinaryProperty(scalar, property) ||
           u_getIntPropertyValue(scalar, UCHAR_NFD_QUICK_CHECK) != UNORM_YES;
}

// Full case mapping of a scalar that may change, appended to out.
void appendFullMapping(std::u32string& out, char32_t c, CaseMapping mapping) {
    UChar source[2];
    const int32_t sourceLength = toUnits(c, source);
    UChar result[kSmallBufferUnits];
    UErrorCode status = U_ZERO_ERROR;
    // The result can be longer than the source: lowercasing U+0130 gives the two scalars U+0069
    // U+0307, and folding U+00DF gives two letters s.
    const int32_t length = mapping == CaseMapping::lower
        ? u_strToLower(result, kSmallBufferUnits, source, sourceLength, "", &status)
        : u_strFoldCase(result, kSmallBufferUnits, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
    // On failure the scalar is appended unmapped, so the caller still gets output for every scalar
    // it passes in.
    if (U_FAILURE(status) || length > kSmallBufferUnits) {
        out.push_back(c);
        return;
    }
    appendScalars(out, result, length);
}

// ---- Normalization ----

// Per-thread scratch buffers of the normalization route.
struct NormalizationScratch {
    // UTF-16 form of the piece being normalized. normalizeScratch leaves it untouched, since both
    // the retry and the failure path read it again.
    std::u16string source;
    // Output of the last normalizeScratch call. The next call on the same thread overwrites it, so
    // callers copy it into their own string before going on to another piece.
    std::u16string result;
};

// Both normalize and normalizeUtf8 use this one object on a thread. Neither may call the other
// while it still needs the content.
NormalizationScratch& normalizationScratch() {
    thread_local NormalizationScratch scratch;
    return scratch;
}

// Normalizes scratch.source into scratch.result.
void normalizeScratch(const UNormalizer2* normalizer, NormalizationScratch& scratch) {
    // The cast cannot overflow because both callers hand over at most kChunkUnits units.
    const auto sourceLength = static_cast<int32_t>(scratch.source.size());
    // NFD grows text at most threefold per unit; retry with the exact size otherwise.
    scratch.result.resize(std::max<size_t>(scratch.result.size(), scratch.source.size() * 3 + 16));
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = unorm2_normalize(normalizer, scratch.source.data(), sourceLength, scratch.result.data(),
                                      static_cast<int32_t>(scratch.result.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // After an overflow ICU returns the length it needs, so the second attempt gets a buffer
        // of exactly that size and the status must be cleared first, as ICU calls do nothing when
        // entered with a failure status.
        scratch.result.resize(static_cast<size_t>(length));
        status = U_ZERO_ERROR;
        length = unorm2_normalize(normalizer, scratch.source.data(), sourceLength, scratch.result.data(), length,
                                  &status);
    }
    if (U_FAILURE(status)) {
        // Only on a missing data file; keep the text rather than lose it.
        scratch.result = scratch.source;
        return;
    }
    // Trims the working size to the real length. Callers take result.size() as the length of the
    // text, so leftover units would end up in their output.
    scratch.result.resize(static_cast<size_t>(length));
}

// ICU owns the returned instance, so it is never closed here. On failure it is null, which the
// normalizing functions treat as a request to return the text unchanged.
const UNormalizer2* nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    return unorm2_getNFCInstance(&status);
}

const UNormalizer2* nfdNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    return unorm2_getNFDInstance(&status);
}

// Tells whether text may be split in front of c without altering the normalized result. ASCII is
// answered directly because no ASCII character combines with what precedes it.
bool hasBoundaryBefore(const UNormalizer2* normalizer, char32_t c) {
    return c < 0x80 || unorm2_hasBoundaryBefore(normalizer, static_cast<UChar32>(c));
}

// Scalars at and above this may change under the normalization form.
char32_t firstUnstable(const UNormalizer2* normalizer) { return normalizer == nfcNormalizer() ? 0x300 : 0xC0; }

// Normalizes UTF-32 text piece by piece: each piece is converted to UTF-16, normalized in the
// thread's scratch and appended to the result as scalars. Values that are no scalars become U+FFFD
// on the way, since appendUtf16 replaces them.
std::u32string normalize(const UNormalizer2* normalizer, std::u32string_view text) {
    if (normalizer == nullptr) return std::u32string(text);
    const char32_t unstable = firstUnstable(normalizer);
    // Text wholly below the threshold is returned as a copy without calling ICU. U+00E9 shows why
    // the threshold depends on the form: it lies below 0x300 and is stable in NFC, but above 0xC0
    // and is split by NFD.
    if (std::all_of(text.begin(), text.end(), [unstable](char32_t c) { return c < unstable; })) {
        return std::u32string(text);
    }
    std::u32string out;
    out.reserve(text.size());
    NormalizationScratch& scratch = normalizationScratch();
    // At most kChunkUnits / 2 scalars per piece, so the UTF-16 form fits a piece.
    const size_t maxScalars = kChunkUnits / 2;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.size();
        // With maxScalars at 524288, the search for a cut walks back from that distance and stops
        // at 262144. A piece that is not the last is therefore always longer than half the limit,
        // and the loop moves forward even through a long run of combining marks.
        if (end - start > maxScalars) {
            end = start + maxScalars;
            // Cut before a scalar that never interacts with what precedes it.
            size_t cut = end;
            while (cut > start + maxScalars / 2 && !hasBoundaryBefore(normalizer, scalarOrReplacement(text[cut]))) --cut;
            if (cut > start + maxScalars / 2) end = cut;
        }
        scratch.source.clear();
        // Each scalar gives one or two units, so 524288 scalars fill at most 1048576 units, which
        // is kChunkUnits.
        for (size_t i = start; i < end; ++i) appendUtf16(scratch.source, text[i]);
        normalizeScratch(normalizer, scratch);
        appendScalars(out, scratch.result.data(), static_cast<int32_t>(scratch.result.size()));
        start = end;
    }
    return out;
}

// Decodes the UTF-8 scalar starting at byte i, or U+FFFD when it is ill-formed.
char32_t scalarAt(std::string_view text, size_t i) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + i);
    // Looks at no more than four bytes, the longest UTF-8 sequence, and never past the end of the
    // text. The caller must pass i below text.size().
    const auto length = static_cast<int32_t>(std::min<size_t>(4, text.size() - i));
    int32_t index = 0;
    UChar32 c;
    U8_NEXT(bytes, index, length, c);
    return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

// Bytes of the form 10xxxxxx never start a scalar, so loops that skip them land on the start of a
// sequence.
bool isUtf8Continuation(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; }

// UTF-8 counterpart of normalize. It converts each piece straight to UTF-16 and back, and replaces
// ill-formed bytes by U+FFFD, except that an ICU conversion failure returns the whole original
// text and drops the pieces already done.
std::string normalizeUtf8(const UNormalizer2* normalizer, std::string_view text) {
    if (normalizer == nullptr) return std::string(text);
    // Pure ASCII is the same in both normalization forms, so it is copied without conversion.
    if (std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<uint8_t>(byte) < 0x80; })) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    NormalizationScratch& scratch = normalizationScratch();
    // A UTF-8 piece of n bytes has at most n UTF-16 units.
    const size_t maxBytes = kChunkUnits;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.size();
        if (end - start > maxBytes) {
            end = start + maxBytes;
            // Cut before a scalar that never interacts with what precedes it; never
            // inside a sequence, so ill-formed bytes are replaced as in one piece.
            size_t cut = end;
            // The continuation test comes first so that scalarAt decodes only at the start of a
            // sequence. As in normalize, the search covers just the upper half of the piece.
            while (cut > start + maxBytes / 2 &&
                   (isUtf8Continuation(text[cut]) || !hasBoundaryBefore(normalizer, scalarAt(text, cut)))) {
                --cut;
            }
            if (cut > start + maxBytes / 2) {
                end = cut;
            } else {
                while (end > start + 1 && isUtf8Continuation(text[end])) --end;
            }
        }
        const std::string_view piece = text.substr(start, end - start);
        // One unit per byte is enough room: ASCII needs one unit for one byte, and a four-byte
        // sequence needs two units.
        scratch.source.resize(piece.size());
        int32_t unitCount = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(scratch.source.data(), static_cast<int32_t>(scratch.source.size()), &unitCount,
                             piece.data(), static_cast<int32_t>(piece.size()), kReplacement, nullptr, &status);
        if (U_FAILURE(status)) return std::string(text);
        scratch.source.resize(static_cast<size_t>(unitCount));
        normalizeScratch(normalizer, scratch);
        const size_t written = out.size();
        // Three bytes per unit cover the worst case: a unit outside a pair takes at most three
        // bytes, while a surrogate pair takes four for two units. The surplus is cut off once
        // byteCount is known.
        out.resize(written + scratch.result.size() * 3);
        int32_t byteCount = 0;
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data() + written, static_cast<int32_t>(out.size() - written), &byteCount,
                           scratch.result.data(), static_cast<int32_t>(scratch.result.size()), kReplacement, nullptr,
                           &status);
        if (U_FAILURE(status)) return std::string(text);
        out.resize(written + static_cast<size_t>(byteCount));
        start = end;
    }
    return out;
}

// ---- Grapheme clusters ----

// One break iterator of each kind per thread (root locale), opened on first use.
class BreakIterator {
public:
    // A failed open leaves the pointer null rather than throwing. Every user of get() has to check
    // it and choose its own fallback.
    explicit BreakIterator(UBreakIteratorType type) {
        UErrorCode status = U_ZERO_ERROR;
        iterator_ = ubrk_open(type, "", nullptr, 0, &status);
        if (U_FAILURE(status)) iterator_ = nullptr;
    }
    ~BreakIterator() {
        if (iterator_ != nullptr) ubrk_close(iterator_);
    }
    // The object owns the ICU handle and closes it in the destructor, so a copy would close the
    // same handle twice.
    BreakIterator(const BreakIterator&) = delete;
    BreakIterator& operator=(const BreakIterator&) = delete;

    // Null only when ICU's break data is missing.
    UBreakIterator* get() const { return iterator_; }

    // Filled by graphemeBoundaries with the UTF-16 form of its input and kept so that repeated
    // calls on a thread reuse the allocation.
    std::u16string units; // scratch for UTF-32 input

private:
    UBreakIterator* iterator_ = nullptr;
};

// Opening an iterator is costly compared with pointing it at new text, hence one that lives as
// long as the thread. It carries a current text and position, so two segmentations on one thread
// must not be interleaved.
BreakIterator& graphemeIterator() {
    thread_local BreakIterator iterator(UBRK_CHARACTER);
    return iterator;
}

BreakIterator& wordIterator() {
    thread_local BreakIterator iterator(UBRK_WORD);
    return iterator;
}

BreakIterator& lineIterator() {
    thread_local BreakIterator iterator(UBRK_LINE);
    return iterator;
}

// Reports the grapheme boundaries of units[0, length) that lie after 0, in
// order, through `report`. Without break data every unit boundary outside a
// surrogate pair counts.
template <typename Report>
void forEachBoundary(const char16_t* units, size_t length, Report&& report) {
    // `report` returns false to stop early. That answer is honoured on the ICU route; the fallback
    // visits every boundary regardless.
    UBreakIterator* iterator = graphemeIterator().get();
    if (iterator == nullptr) {
        for (size_t i = 1; i <= length; ++i) {
            if (i == length || !U16_IS_TRAIL(units[i]) || !U16_IS_LEAD(units[i - 1])) report(i);
        }
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, reinterpret_cast<const UChar*>(units), static_cast<int32_t>(length), &status);
    if (U_FAILURE(status)) return;
    // After setText the iterator stands at 0, so the first ubrk_next yields the first boundary
    // after it. The end of the text is always reported as the last boundary.
    for (int32_t boundary = ubrk_next(iterator); boundary != UBRK_DONE; boundary = ubrk_next(iterator)) {
        if (!report(static_cast<size_t>(boundary))) break;
    }
}

// Boundaries of UTF-16 text segmented in pieces. A piece ends at its last
// boundary before the piece limit: grapheme rules look only backwards from a
// boundary, and never across an earlier boundary, so each piece starts clean.
void utf16Boundaries(std::u16string_view text, std::vector<size_t>& out) {
    out.push_back(0);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + kChunkUnits);
        // A lead surrogate as the last unit would have its pair split by the cut, so the piece
        // gives that unit to the next one.
        if (end < text.size() && U16_IS_LEAD(text[end - 1])) --end;
        const bool last = end == text.size();
        size_t resume = start;
        forEachBoundary(text.data() + start, end - start, [&](size_t boundary) {
            // ICU reports the end of a piece as a boundary even when a cluster continues beyond
            // it, so that one is not trusted unless the text ends there. If a piece of 1048576
            // units reports 1048575 and then 1048576, only the first is recorded, and the next
            // piece starts at 1048575 to see the open cluster whole.
            if (!last && start + boundary == end) return false;
            resume = start + boundary;
            out.push_back(resume);
            return true;
        });
        if (last) break;
        // Without this step a piece with no boundary inside would leave start where it is and the
        // loop would never finish.
        if (resume == start) {
            // One cluster longer than a piece: cut it at the piece limit.
            resume = end;
            out.push_back(end);
        }
        start = resume;
    }
    // Keeps the promise that the end is included even if ICU reported nothing. For empty text the
    // 0 already stands for both ends and is not repeated.
    if (out.back() != text.size()) out.push_back(text.size());
}

// Byte window of UTF-8 text small enough for ICU's int32_t offsets, around offset.
std::string_view windowAround(std::string_view text, size_t& offset) {
    // Ordinary text is returned whole and offset stays as it is.
    if (text.size() <= static_cast<size_t>(INT32_MAX)) return text;
    // The window edges move outwards to the start of a sequence so no scalar is cut. For offset
    // 3000000 the window starts at 1951424, or a little earlier, and offset is rewritten relative
    // to that start, 1048576 in the plain case.
    size_t start = offset > kHugeTextContextBytes ? offset - kHugeTextContextBytes : 0;
    while (start > 0 && isUtf8Continuation(text[start])) --start;
    size_t end = std::min(text.size(), offset + kHugeTextContextBytes);
    while (end < text.size() && isUtf8Continuation(text[end])) ++end;
    offset -= start;
    return text.substr(start, end - start);
}

enum class Direction { forward, backward };

// Finds the nearest cluster boundary strictly after or strictly before offset. Going backward,
// offset must be above 0, and going forward, below text.size(); the two public callers handle the
// other cases first, and the fallback loops depend on it.
size_t utf8Boundary(std::string_view text, size_t offset, Direction direction) {
    UBreakIterator* iterator = graphemeIterator().get();
    const size_t fullOffset = offset;
    const std::string_view window = windowAround(text, offset);
    // windowAround has made offset relative to the window, so the difference to the saved value is
    // where the window begins. Every result is a window position and needs this added back.
    const size_t windowStart = fullOffset - offset;
    if (iterator == nullptr) {
        // Without break data every scalar is a cluster.
        size_t i = offset;
        if (direction == Direction::forward) {
            do ++i;
            while (i < window.size() && isUtf8Continuation(window[i]));
        } else {
            do --i;
            while (i > 0 && isUtf8Continuation(window[i]));
        }
        return windowStart + i;
    }
    UText utext = UTEXT_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&utext, window.data(), static_cast<int64_t>(window.size()), &status);
    // If opening the UText failed, ICU sees the failed status and skips this call, so one check
    // afterwards covers both.
    ubrk_setUText(iterator, &utext, &status);
    int32_t boundary = UBRK_DONE;
    if (U_SUCCESS(status)) {
        const auto target = static_cast<int32_t>(offset);
        if (direction == Direction::forward) {
            boundary = ubrk_following(iterator, target);
        } else {
            // ICU moves an offset inside a sequence back to its start first; a
            // boundary at that start still lies before the offset.
            boundary = ubrk_preceding(iterator, target);
            // Steps forward again from the found boundary and keeps the last one that is still
            // below the target.
            for (int32_t next = boundary == UBRK_DONE ? UBRK_DONE : ubrk_next(iterator);
                 next != UBRK_DONE && next < target; next = ubrk_next(iterator)) {
                boundary = next;
            }
        }
    }
    // Detach the iterator from the local UText before it goes away.
    UErrorCode detachStatus = U_ZERO_ERROR;
    ubrk_setText(iterator, nullptr, 0, &detachStatus);
    utext_close(&utext);
    // Having found no boundary, or after an ICU failure, the answer is the outer end of the whole
    // text, so a caller stepping through the text still moves on.
    if (boundary == UBRK_DONE) return direction == Direction::forward ? text.size() : 0;
    return windowStart + static_cast<size_t>(boundary);
}

} // namespace

// ---- Properties ----

GeneralCategory generalCategory(char32_t c) {
    // ICU answers with an index into kCategories; the range check guards the table access and
    // turns an unexpected index into Cn.
    const auto type = u_charType(static_cast<UChar32>(c));
    return type >= 0 && type < U_CHAR_CATEGORY_COUNT ? kCategories[type] : GeneralCategory::Cn;
}

bool isLetter(char32_t c) { return hasCategory(c, U_GC_L_MASK); }
bool isMark(char32_t c) { return hasCategory(c, U_GC_M_MASK); }
bool isNumber(char32_t c) { return hasCategory(c, U_GC_N_MASK); }
bool isPunctuation(char32_t c) { return hasCategory(c, U_GC_P_MASK); }
bool isSymbol(char32_t c) { return hasCategory(c, U_GC_S_MASK); }
bool isSeparator(char32_t c) { return hasCategory(c, U_GC_Z_MASK); }

bool isWhiteSpace(char32_t c) {
    // ASCII is decided without a lookup: the space and the controls U+0009 to U+000D.
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

NumericType numericType(char32_t c) {
    // ICU's constants are mapped by name so that the values of NumericType do not depend on ICU's
    // numbering.
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE)) {
    case U_NT_DECIMAL: return NumericType::decimal;
    case U_NT_DIGIT: return NumericType::digit;
    case U_NT_NUMERIC: return NumericType::numeric;
    default: return NumericType::none;
    }
}

uint8_t combiningClass(char32_t c) { return u_getCombiningClass(static_cast<UChar32>(c)); }

// ---- Case ----

std::u32string lowercase(char32_t c) {
    std::u32string out;
    if (c < 0x80) {
        out.push_back(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    } else if (!isScalar(c) || !mayChangeCase(c, CaseMapping::lower)) {
        out.push_back(c);
    } else {
        appendFullMapping(out, c, CaseMapping::lower);
    }
    return out;
}

char32_t simpleLowercase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    // Values that are no scalars bypass ICU and come back unchanged.
    return isScalar(c) ? static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))) : c;
}

// Takes the same routes as lowercase but appends to the caller's string, so folding a long text
// does not build a temporary string per scalar.
void appendCaseFold(std::u32string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    } else if (!isScalar(c) || !mayChangeCase(c, CaseMapping::fold)) {
        out.push_back(c);
    } else {
        appendFullMapping(out, c, CaseMapping::fold);
    }
}

char32_t simpleCaseFold(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    return isScalar(c) ? static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)) : c;
}

std::u32string caseFold(char32_t c) {
    std::u32string out;
    appendCaseFold(out, c);
    return out;
}

// ---- Normalization ----

std::u32string nfc(std::u32string_view text) { return normalize(nfcNormalizer(), text); }
std::u32string nfd(std::u32string_view text) { return normalize(nfdNormalizer(), text); }
std::string nfcUtf8(std::string_view text) { return normalizeUtf8(nfcNormalizer(), text); }
std::string nfdUtf8(std::string_view text) { return normalizeUtf8(nfdNormalizer(), text); }

// Scans once, applying the quick check and the order of combining marks. Definite failures return
// at once; a "maybe" is remembered and settled at the end by a real normalization.
bool isNfcUtf8(std::string_view text) {
    uint8_t lastClass = 0;
    bool maybe = false;
    for (size_t i = 0; i < text.size();) {
        if (static_cast<uint8_t>(text[i]) < 0x80) {
            // ASCII characters are starters, so the ordering of marks begins anew after each one.
            lastClass = 0;
            ++i;
            continue;
        }
        UChar32 c = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + i);
        const auto length = static_cast<int32_t>(std::min<size_t>(text.size() - i, 4));
        int32_t read = 0;
        U8_NEXT(bytes, read, length, c);
        if (c < 0) return false;
        i += static_cast<size_t>(read);
        const auto combining = static_cast<uint8_t>(u_getCombiningClass(c));
        // Marks after a starter must have non-decreasing classes. U+0301 (230) followed by U+0323
        // (220) is out of order, so normalization would swap them and the text is not NFC.
        if (combining != 0 && lastClass > combining) return false;
        lastClass = combining;
        switch (u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK)) {
        case UNORM_NO: return false;
        case UNORM_MAYBE: maybe = true; break;
        default: break;
        }
    }
    // A "maybe" depends on the neighbours: e followed by U+0301 composes to U+00E9 and gives
    // false, while x followed by U+0301 has no composed form and gives true.
    return !maybe || nfcUtf8(text) == text;
}

std::u32string canonicalDecomposition(char32_t c) {
    const UNormalizer2* normalizer = nfdNormalizer();
    // Nothing below U+00C0 has a canonical decomposition. Values that are no scalars are returned
    // as given, not replaced by U+FFFD as the string functions do.
    if (c < 0xC0 || !isScalar(c) || normalizer == nullptr) return std::u32string(1, c);
    UChar units[kSmallBufferUnits];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        unorm2_getDecomposition(normalizer, static_cast<UChar32>(c), units, kSmallBufferUnits, &status);
    // ICU returns a negative length when the scalar has no decomposition, which is the common case
    // and no error.
    if (U_FAILURE(status) || length < 0) return std::u32string(1, c);
    std::u32string out;
    appendScalars(out, units, length);
    return out;
}

bool canonicallyEquivalent(char32_t a, char32_t b) {
    // The decompositions decide when the values differ: U+212B and U+00C5 both give U+0041 U+030A
    // and are therefore equivalent.
    return a == b || canonicalDecomposition(a) == canonicalDecomposition(b);
}

bool canonicallyEquivalent(std::u32string_view character, char32_t scalar) {
    // Skips normalization for the frequent case of a single identical scalar.
    if (character.size() == 1 && character[0] == scalar) return true;
    return nfd(character) == canonicalDecomposition(scalar);
}

// ---- Grapheme clusters ----

std::vector<size_t> graphemeBoundaries(std::u32string_view text) {
    std::vector<size_t> out;
    out.reserve(text.size() + 1);
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; })) {
        // ASCII: every scalar is a cluster except the pair CR LF.
        for (size_t i = 0; i <= text.size(); ++i) {
            // For CR LF alone the result is 0 and 2, as index 1 lies inside the pair. Empty text
            // gives a single 0.
            if (i == 0 || i == text.size() || text[i - 1] != '\r' || text[i] != '\n') out.push_back(i);
        }
        return out;
    }
    BreakIterator& cache = graphemeIterator();
    std::u16string& units = cache.units;
    units.clear();
    units.reserve(text.size());
    for (char32_t c : text) appendUtf16(units, c);
    std::vector<size_t> unitBoundaries;
    unitBoundaries.reserve(text.size() + 1);
    utf16Boundaries(units, unitBoundaries);
    // Map unit indices back to scalar indices; both grow together.
    size_t scalar = 0;
    size_t unit = 0;
    // Walks text and units in step. For a, U+1F600, b the unit boundaries 0, 1, 3, 4 become the
    // scalar indices 0, 1, 2, 3. The width is taken after replacement because appendUtf16 wrote
    // one unit for a value beyond U+10FFFF.
    for (size_t boundary : unitBoundaries) {
        while (unit < boundary) {
            unit += scalarOrReplacement(text[scalar]) >= 0x10000 ? 2 : 1;
            ++scalar;
        }
        out.push_back(scalar);
    }
    // One huge text should not hold its memory for the life of the thread, so a buffer above
    // 4194304 units is released; smaller ones are kept for reuse.
    if (units.capacity() > 4 * kChunkUnits) std::u16string().swap(units);
    return out;
}

std::vector<size_t> graphemeBoundariesUtf16(std::u16string_view text) {
    std::vector<size_t> out;
    out.reserve(text.size() + 1);
    utf16Boundaries(text, out);
    return out;
}

std::vector<Utf16Range> wordRangesUtf16(std::u16string_view text) {
    std::vector<Utf16Range> words;
    UBreakIterator* iterator = wordIterator().get();
    if (iterator == nullptr || text.empty()) return words;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return words;
    int32_t start = ubrk_first(iterator);
    // The rule status belongs to the segment that ends at the boundary just reached, so it is read
    // before the iterator moves again. In "Hi, 42" the ranges kept are 0 with length 2 and 4 with
    // length 2; the comma and the space have no word status.
    for (int32_t end = ubrk_next(iterator); end != UBRK_DONE; start = end, end = ubrk_next(iterator)) {
        // Number, letter, kana and ideographic statuses; UBRK_WORD_NONE segments are no words.
        const int32_t ruleStatus = ubrk_getRuleStatus(iterator);
        if (ruleStatus >= UBRK_WORD_NONE_LIMIT && ruleStatus < UBRK_WORD_IDEO_LIMIT) {
            words.push_back({static_cast<size_t>(start), static_cast<size_t>(end - start)});
        }
    }
    UErrorCode detachStatus = U_ZERO_ERROR;
    // The iterator outlives this call but the text belongs to the caller, so the iterator is
    // pointed away from it before returning.
    ubrk_setText(iterator, nullptr, 0, &detachStatus);
    return words;
}

std::vector<size_t> lineBreakOpportunitiesUtf16(std::u16string_view text) {
    std::vector<size_t> breaks;
    if (text.empty()) return breaks;
    UBreakIterator* iterator = lineIterator().get();
    UErrorCode status = U_ZERO_ERROR;
    if (iterator != nullptr) {
        ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    }
    // Falls back to cluster boundaries, so that a line is at least never broken inside a
    // character. The leading 0 is erased because a result holds only indices after the start.
    if (iterator == nullptr || U_FAILURE(status)) {
        breaks = graphemeBoundariesUtf16(text);
        breaks.erase(breaks.begin());
        return breaks;
    }
    // The boundary at the end of the text is reported too, so non-empty text yields at least one
    // entry.
    for (int32_t boundary = ubrk_next(iterator); boundary != UBRK_DONE; boundary = ubrk_next(iterator)) {
        breaks.push_back(static_cast<size_t>(boundary));
    }
    UErrorCode detachStatus = U_ZERO_ERROR;
    ubrk_setText(iterator, nullptr, 0, &detachStatus);
    return breaks;
}

size_t nextGraphemeBoundary(std::string_view text, size_t offset) {
    if (offset >= text.size()) return text.size();
    // Between two ASCII characters the only non-boundary is inside CR LF.
    const auto byte = static_cast<uint8_t>(text[offset]);
    // The following byte must be ASCII as well, since a combining mark may extend an ASCII letter:
    // for e followed by U+0301 the next boundary after 0 is 3, which only the iterator can tell.
    if (byte < 0x80 && (offset + 1 == text.size() || static_cast<uint8_t>(text[offset + 1]) < 0x80)) {
        if (byte == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n') return offset + 2;
        return offset + 1;
    }
    return utf8Boundary(text, offset, Direction::forward);
}

size_t previousGraphemeBoundary(std::string_view text, size_t offset) {
    if (offset == 0) return 0;
    if (offset > text.size()) offset = text.size();
    const auto before = static_cast<uint8_t>(text[offset - 1]);
    // Mirror image of the forward shortcut: it looks at the two bytes before offset. With a, CR,
    // LF and offset 3 it returns 1, stepping over the pair as a whole.
    if (before < 0x80 && (offset == 1 || static_cast<uint8_t>(text[offset - 2]) < 0x80)) {
        if (before == '\n' && offset >= 2 && text[offset - 2] == '\r') return offset - 2;
        return offset - 1;
    }
    return utf8Boundary(text, offset, Direction::backward);
}

bool isEmojiPresentation(char32_t c) {
    return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
}

uint32_t scriptTag(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0x5A7A7A7A; // Zzzz
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &status);
    const char* name = U_SUCCESS(status) ? uscript_getShortName(code) : nullptr;
    // The packing below reads exactly four bytes, so a name of another length is treated as
    // unknown.
    if (name == nullptr || std::char_traits<char>::length(name) != 4) return 0x5A7A7A7A;
    // The first letter goes into the highest byte: Grek becomes 0x4772656B.
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint8_t>(name[3]);
}

// U+05D0 (class R) and U+0627 (class AL) both count. Digits and explicit direction controls have
// other classes and do not.
bool isStrongRightToLeft(char32_t c) {
    if (c > 0x10FFFF) return false;
    const auto direction = u_charDirection(static_cast<UChar32>(c));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

std::vector<uint8_t> bidiLevelsUtf16(std::u16string_view text) {
    // Starts with level 0 for every unit, which is also the answer when ICU fails or the text is
    // too long for its int32_t lengths.
    std::vector<uint8_t> levels(text.size(), 0);
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX)) return levels;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status);
    if (U_SUCCESS(status)) {
        // The base level passed is 0, left to right, whatever the text begins with. A Latin letter
        // followed by two Hebrew letters gets the levels 0, 1, 1.
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0,
                      nullptr, &status);
    }
    if (U_SUCCESS(status)) {
        const UBiDiLevel* computed = ubidi_getLevels(bidi, &status);
        // The levels belong to bidi, so they are copied out before it is closed.
        if (U_SUCCESS(status) && computed != nullptr) std::copy_n(computed, text.size(), levels.begin());
    }
    if (bidi != nullptr) ubidi_close(bidi);
    return levels;
}

} // namespace velto::Unicode

/*
 * Finds character, word and line boundaries in a UTF-8 source and answers in absolute byte
 * offsets. Character and word queries first decode a window around the offset, turn the offset
 * into a UTF-16 index, segment the window's string and turn the resulting index back into bytes.
 * The two tables built during decoding carry both conversions, so they must stay in step with the
 * string. Since a window is cut at a fixed reach, its edges act as the ends of the text for
 * whatever lies across them. Line queries skip decoding and search for line feed bytes.
 */
#include "desktop/canvas/VeltoMacTextBoundaries.hpp"

#include <algorithm>

#include "editor/editing/EditorLines.hpp"

namespace velto {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
// The step in which lineRange reads, so a short line costs one small read each way even under a
// large limit.
constexpr uint64_t kLineReadBytes = 4096;

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The allowed range of the second byte after a lead byte; the later bytes are
// plain continuation bytes.
struct LeadForm {
    size_t length = 0; // 0 for a byte that starts no sequence
    uint8_t secondLow = 0x80;
    uint8_t secondHigh = 0xBF;
};

// The narrowed second-byte ranges refuse overlong forms (E0 80, F0 80), encoded surrogates (ED A0)
// and values above U+10FFFF (F4 90). Continuation bytes, C0, C1 and F5 upwards start nothing and
// get length 0.
LeadForm leadForm(uint8_t lead) {
    if (lead < 0x80) return {1};
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Joins a surrogate pair into its scalar, for example D83C DDE6 into U+1F1E6. An index past the
// end gives 0, and a unit without its partner is returned as it is.
char32_t scalarAt(const std::u16string& text, size_t index) {
    if (index >= text.size()) return 0;
    const char16_t unit = text[index];
    if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size()) {
        const char16_t trail = text[index + 1];
        if (trail >= 0xDC00 && trail <= 0xDFFF) return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (trail - 0xDC00);
    }
    return unit;
}

// The start of the last UTF-8 scalar of well-formed text.
size_t lastScalarStart(const std::string& text) {
    // Steps back over the continuation bytes until the byte before `index` is the lead byte. For
    // "e" followed by CC 81 it goes from 3 to 2 and returns 1; empty text gives 0.
    size_t index = text.size();
    while (index > 0 && isContinuation(static_cast<uint8_t>(text[index - 1]))) --index;
    return index == 0 ? 0 : index - 1;
}

// Needs one complete sequence of one to four bytes and does not check it again. The mask strips
// the length bits of the lead byte: for E2 82 AC it is 0F, leaving 2, and the two later bytes
// bring the value to U+20AC.
char32_t decodeScalar(std::string_view bytes) {
    const auto lead = static_cast<uint8_t>(bytes[0]);
    if (bytes.size() == 1) return lead;
    char32_t scalar = lead & (0xFF >> (bytes.size() + 1));
    for (size_t i = 1; i < bytes.size(); ++i) scalar = (scalar << 6) | (static_cast<uint8_t>(bytes[i]) & 0x3F);
    return scalar;
}

} // namespace

// Both tables start with a 0 entry, and each round appends one entry per UTF-16 unit or per byte,
// so each table ends up one longer than what it indexes. "a" followed by a four-byte emoji gives
// byteAtUTF16 {0, 1, 1, 5} and utf16AtByte {0, 1, 1, 1, 1, 3}.
VeltoMacTextBoundaries::Window VeltoMacTextBoundaries::Window::decoding(uint64_t start, std::span<const uint8_t> bytes) {
    Window window;
    window.start = start;
    window.string.reserve(bytes.size());
    window.byteAtUTF16.reserve(bytes.size() + 1);
    window.utf16AtByte.reserve(bytes.size() + 1);
    size_t index = 0;
    while (index < bytes.size()) {
        const LeadForm form = leadForm(bytes[index]);
        // The length of the well-formed prefix: the whole scalar, or the
        // maximal subpart of an ill-formed sequence (at least one byte).
        size_t taken = 1;
        bool complete = form.length == 1;
        if (form.length > 1) {
            while (taken < form.length && index + taken < bytes.size()) {
                const uint8_t byte = bytes[index + taken];
                const bool fits = taken == 1 ? byte >= form.secondLow && byte <= form.secondHigh : isContinuation(byte);
                // The byte that does not fit is left for the next round, where it may start a
                // scalar of its own: E2 82 41 becomes one U+FFFD for two bytes, then "A".
                if (!fits) break;
                ++taken;
            }
            complete = taken == form.length;
        }
        const size_t unitStart = window.string.size();
        if (!complete) {
            window.string.push_back(kReplacement);
        } else {
            const char32_t scalar = decodeScalar(std::string_view(reinterpret_cast<const char*>(bytes.data() + index), taken));
            if (scalar >= 0x10000) {
                window.string.push_back(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
                window.string.push_back(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
                // This extra entry is for the low surrogate, so an index between the two halves
                // maps back to the start of the scalar, never into its bytes.
                window.byteAtUTF16.push_back(index);
            } else {
                window.string.push_back(static_cast<char16_t>(scalar));
            }
        }
        window.byteAtUTF16.push_back(index + taken);
        // Inner bytes point at the scalar's first unit; the entry after them belongs to the byte
        // where the next scalar starts.
        for (size_t i = 1; i < taken; ++i) window.utf16AtByte.push_back(unitStart);
        window.utf16AtByte.push_back(window.string.size());
        index += taken;
    }
    return window;
}

uint64_t VeltoMacTextBoundaries::Window::sourceOffset(size_t index) const {
    return start + byteAtUTF16[std::min(index, length())];
}

size_t VeltoMacTextBoundaries::Window::utf16Index(uint64_t ofByte) const {
    const uint64_t clamped = std::clamp(ofByte, start, end());
    return utf16AtByte[clamped - start];
}

Unicode::Utf16Range VeltoMacTextBoundaries::Window::composedCharacterRange(size_t index) const {
    if (index >= length()) return {length(), 0};
    const std::vector<size_t> boundaries = Unicode::graphemeBoundariesUtf16(string);
    // The first boundary past `index` ends the cluster and the one before it starts it. With
    // boundaries 0 and 2 in a text of length 3, index 1 gives 0 to 2 and index 2 gives 2 to 3.
    // There must be a boundary at or before `index`, normally 0, or the step back would leave the
    // vector.
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), index);
    const size_t lower = *(after - 1);
    const size_t upper = after == boundaries.end() ? length() : *after;
    return {lower, upper - lower};
}

Unicode::Utf16Range VeltoMacTextBoundaries::Window::wordOrCharacterRange(size_t index) const {
    for (const Unicode::Utf16Range& word : Unicode::wordRangesUtf16(string)) {
        if (word.location <= index && index < word.end()) return word;
    }
    Unicode::Utf16Range range = composedCharacterRange(index);
    // Only U+0020 is joined into a run; a tab, line feed or punctuation mark outside a word stays
    // a single character. In "a  b", index 1 gives both spaces.
    if (index < length() && string[index] == u' ') {
        size_t lower = range.location;
        size_t upper = range.end();
        while (lower > 0 && string[lower - 1] == u' ') --lower;
        while (upper < length() && string[upper] == u' ') ++upper;
        range = {lower, upper - lower};
    }
    return range;
}

size_t VeltoMacTextBoundaries::Window::nextWord(size_t index, bool forward) const {
    // The comparisons are strict so that repeated calls keep moving. In "one two", going forward
    // from 1 gives 3 and from 3 gives 7, while going backward from 5 gives 4 and from 4 gives 0.
    const std::vector<Unicode::Utf16Range> words = Unicode::wordRangesUtf16(string);
    if (forward) {
        for (const Unicode::Utf16Range& word : words) {
            if (word.end() > index) return word.end();
        }
        return length();
    }
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        if (word->location < index) return word->location;
    }
    return 0;
}

uint64_t VeltoMacTextBoundaries::scalarStart(uint64_t atOrBefore) const {
    const uint64_t count = source_.byteCount();
    uint64_t offset = std::min(atOrBefore, count);
    if (offset == 0 || offset == count) return offset;
    // A UTF-8 scalar has at most three bytes after its lead, so four bytes are enough to read. In
    // ill-formed data with a longer run of continuation bytes, the walk stops after three steps.
    const uint64_t lower = offset >= 3 ? offset - 3 : 0;
    const std::vector<uint8_t> bytes = source_.readBytes(ByteRange(lower, offset + 1));
    for (int steps = 0; steps < 3 && offset > 0 && isContinuation(bytes[offset - lower]); ++steps) --offset;
    return offset;
}

VeltoMacTextBoundaries::Window VeltoMacTextBoundaries::window(uint64_t around) const {
    const uint64_t count = source_.byteCount();
    const uint64_t c = std::min(around, count);
    // Both ends are moved to scalar starts; a cut through a scalar would decode as U+FFFD at the
    // window's edge. Comparing `count - c` with the reach also avoids overflow in the sum. For
    // ASCII text of 10,000 bytes, offset 5,000 gives 2,952 to 7,048.
    const uint64_t lower = scalarStart(c < windowReach ? 0 : c - windowReach);
    const uint64_t upper = count - c > windowReach ? scalarStart(c + windowReach) : count;
    const std::vector<uint8_t> bytes = source_.readBytes(ByteRange(lower, upper));
    return Window::decoding(lower, bytes);
}

uint64_t VeltoMacTextBoundaries::previousCharacterBoundary(uint64_t before) const {
    if (before == 0) return 0;
    const Window window = this->window(before);
    const size_t u = window.utf16Index(before);
    if (u == 0) return window.start;
    // The unit before the offset lies in the preceding cluster, so its start is the answer. From
    // inside a cluster, the result is that cluster's own start.
    return window.sourceOffset(window.composedCharacterRange(u - 1).location);
}

uint64_t VeltoMacTextBoundaries::nextCharacterBoundary(uint64_t after) const {
    if (after >= source_.byteCount()) return source_.byteCount();
    const Window window = this->window(after);
    return window.sourceOffset(window.composedCharacterRange(window.utf16Index(after)).end());
}

// Deletes only the last scalar of the decomposed character before the offset and composes the rest
// again. For a precomposed é at bytes 0 to 2, the decomposition is "e" plus an accent; the accent
// goes, the replacement is "e" and the caret lands at 1. A character that is a single scalar even
// when decomposed gets an empty replacement.
std::optional<VeltoMacTextBoundaries::DecomposingDeletion> VeltoMacTextBoundaries::decomposingDeletion(
    uint64_t before) const {
    if (before == 0) return std::nullopt;
    const Window window = this->window(before);
    const size_t u = window.utf16Index(before);
    if (u == 0) return std::nullopt;
    const Unicode::Utf16Range character = window.composedCharacterRange(u - 1);
    const ByteRange range(window.sourceOffset(character.location), window.sourceOffset(character.end()));
    const std::vector<uint8_t> bytes = source_.readBytes(range);
    std::string decomposed = Unicode::nfdUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const size_t dropped = lastScalarStart(decomposed);
    // Read before the resize below cuts this scalar off.
    const char32_t droppedScalar = decomposed.empty() ? 0 : decodeScalar(std::string_view(decomposed).substr(dropped));
    decomposed.resize(dropped);
    DecomposingDeletion deletion{range, Unicode::nfcUtf8(decomposed), 0};
    deletion.caret = range.lowerBound + deletion.replacement.size();
    // Removing one indicator of a flag that another indicator follows would
    // pair the remaining one with it: the caret stays before the character.
    if (isRegionalIndicator(droppedScalar) && character.end() < window.length() &&
        isRegionalIndicator(scalarAt(window.string, window.composedCharacterRange(character.end()).location))) {
        deletion.caret = range.lowerBound;
    }
    return deletion;
}

uint64_t VeltoMacTextBoundaries::previousWordStart(uint64_t before) const {
    if (before == 0) return 0;
    const Window window = this->window(before);
    // When no word starts earlier in the window, this is the window's start, which in a long
    // source need not be offset 0.
    return window.sourceOffset(window.nextWord(window.utf16Index(before), false));
}

uint64_t VeltoMacTextBoundaries::nextWordEnd(uint64_t after) const {
    if (after >= source_.byteCount()) return source_.byteCount();
    const Window window = this->window(after);
    return window.sourceOffset(window.nextWord(window.utf16Index(after), true));
}

uint64_t VeltoMacTextBoundaries::previousWordBoundary(uint64_t before) const { return previousWordStart(before); }

uint64_t VeltoMacTextBoundaries::nextWordBoundary(uint64_t after) const { return nextWordEnd(after); }

ByteRange VeltoMacTextBoundaries::doubleClickRange(uint64_t at) const {
    const Window window = this->window(at);
    if (window.length() == 0) {
        const uint64_t offset = std::min(at, source_.byteCount());
        return ByteRange(offset, offset);
    }
    // At the end of the source there is no unit under the offset, so the last one is used.
    const size_t u = std::min(window.utf16Index(at), window.length() - 1);
    const Unicode::Utf16Range range = window.wordOrCharacterRange(u);
    return ByteRange(window.sourceOffset(range.location), window.sourceOffset(range.end()));
}

// Grows a selection to whole words at both ends. A caret takes the word it touches on the left: in
// "foo bar", offset 3 gives 0 to 3. A selection of 1 to 5 there gives 0 to 7.
ByteRange VeltoMacTextBoundaries::wordRange(ByteRange expanding) const {
    const Window first = window(expanding.lowerBound);
    const size_t length = first.length();
    if (length == 0) return expanding;
    const size_t u = std::min(first.utf16Index(expanding.lowerBound), length);
    const bool caret = expanding.isEmpty();
    size_t i = u;
    // After a line feed the caret looks forward instead, so that it does not pick the break that
    // ends the previous line.
    if (caret && u > 0 && first.string[u - 1] != u'\n') i = u - 1;
    // At the end of the text nothing lies ahead, so the unit before the caret is taken after all,
    // even a line feed.
    if (u >= 1 && i >= length) i = u - 1;
    const Unicode::Utf16Range lowerWord = first.wordOrCharacterRange(i);
    uint64_t upper = first.sourceOffset(lowerWord.end());
    if (!caret) {
        if (expanding.upperBound <= first.end()) {
            // The upper bound is exclusive, so the last selected unit is the one before it.
            // Raising the index to at least 1 keeps the unsigned subtraction from wrapping.
            const size_t last = std::max(first.utf16Index(expanding.upperBound), size_t(1)) - 1;
            upper = std::max(upper, first.sourceOffset(first.wordOrCharacterRange(std::max(last, i)).end()));
        } else {
            // The selection ends beyond the first window, so its end is segmented in a window of
            // its own. Absolute offsets make the two results comparable.
            const Window second = window(expanding.upperBound);
            const size_t last = std::max(second.utf16Index(expanding.upperBound), size_t(1)) - 1;
            upper = std::max(upper, second.sourceOffset(second.wordOrCharacterRange(last).end()));
        }
    }
    return ByteRange(first.sourceOffset(lowerWord.location), upper);
}

uint64_t VeltoMacTextBoundaries::lineStart(uint64_t of) const { return EditorLines::lineStart(of, source_); }

uint64_t VeltoMacTextBoundaries::lineEnd(uint64_t of) const {
    return EditorLines::lineEnd(std::min(of, source_.byteCount()), source_);
}

bool VeltoMacTextBoundaries::isLineFeed(uint64_t at) const {
    if (at >= source_.byteCount()) return false;
    const std::vector<uint8_t> byte = source_.readBytes(ByteRange(at, at + 1));
    return !byte.empty() && byte[0] == '\n';
}

std::optional<ByteRange> VeltoMacTextBoundaries::lineRange(uint64_t containing, uint64_t limit) const {
    const uint64_t count = source_.byteCount();
    const uint64_t c = std::min(containing, count);
    std::optional<uint64_t> lower;
    const uint64_t backFloor = c > limit ? c - limit : 0;
    // Searches backwards chunk by chunk for the nearest line feed before the offset. The line
    // starts just after it: in "ab\ncd", offset 4 finds the feed at 2 and gets 3.
    for (uint64_t readEnd = c; readEnd > backFloor && !lower;) {
        const uint64_t readStart = std::max(backFloor, readEnd > kLineReadBytes ? readEnd - kLineReadBytes : 0);
        const std::vector<uint8_t> bytes = source_.readBytes(ByteRange(readStart, readEnd));
        for (size_t k = bytes.size(); k > 0; --k) {
            if (bytes[k - 1] == '\n') {
                lower = readStart + k;
                break;
            }
        }
        readEnd = readStart;
    }
    if (!lower) {
        // Without a feed, the search reached the start of the source only if the offset is within
        // the limit; then the line starts at 0.
        if (c > limit) return std::nullopt;
        lower = 0;
    }
    std::optional<uint64_t> upper;
    const uint64_t forwardCeiling = count - c > limit ? c + limit : count;
    for (uint64_t readStart = c; readStart < forwardCeiling && !upper;) {
        const uint64_t readEnd = std::min(forwardCeiling, readStart + kLineReadBytes);
        const std::vector<uint8_t> bytes = source_.readBytes(ByteRange(readStart, readEnd));
        // The search includes the offset itself, so an offset on a line feed gets the line which
        // that feed ends.
        const auto feed = std::find(bytes.begin(), bytes.end(), uint8_t('\n'));
        if (feed != bytes.end()) upper = readStart + static_cast<uint64_t>(feed - bytes.begin());
        readStart = readEnd;
    }
    if (!upper) {
        // A ceiling below the end means the search gave up; otherwise the last line simply has no
        // line feed and ends with the source.
        if (forwardCeiling < count) return std::nullopt;
        upper = count;
    }
    return ByteRange(*lower, *upper);
}

} // namespace velto

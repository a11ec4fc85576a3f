/*
 * Gives the clipboard conversions their text primitives, all of them free of shared state. UTF-8
 * is either decoded into scalars, which are then cut at grapheme boundaries, or scanned in place
 * by byte offset. Both trimming functions run through one template and differ only in the scalar
 * test they pass to it. Trimming repairs ill-formed input first, because its scan decodes from
 * offsets that must fall on scalar starts.
 */
#include "editor/clipboard/ClipboardText.hpp"

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::ClipboardText {
namespace {

std::u32string decodeScalars(std::string_view text) {
    const auto bytes = Utf8::bytesOf(text);
    std::u32string scalars;
    // No scalar takes less than one byte, so the byte count is enough room for all of them.
    scalars.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        scalars.push_back(decoded.scalar);
        offset += decoded.length;
    }
    return scalars;
}

// Whether every scalar of the well-formed bytes [from, to) satisfies `test`.
template <typename Test>
bool allScalars(std::string_view text, std::size_t from, std::size_t to, Test test) {
    // The view is cut at `to` but not at `from`, so offsets keep their meaning in the whole text
    // and decoding cannot run past the character's end.
    const auto bytes = Utf8::bytesOf(text.substr(0, to));
    for (std::size_t offset = from; offset < to;) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        if (!test(decoded.scalar)) {
            return false;
        }
        offset += decoded.length;
    }
    return true;
}

template <typename Test>
std::string trimmedCharacters(std::string_view input, Test test) {
    std::string wellFormed;
    if (!Utf8::isValid(input)) {
        // `input` is pointed at this local copy, which therefore has to live until the result is
        // built.
        wellFormed = repaired(input);
        input = wellFormed;
    }
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t next = Unicode::nextGraphemeBoundary(input, start);
        if (!allScalars(input, start, next, test)) {
            break;
        }
        start = next;
    }
    std::size_t end = input.size();
    // For blank-only text `start` has already reached the end, so this loop is skipped and the
    // result is empty.
    while (end > start) {
        const std::size_t previous = Unicode::previousGraphemeBoundary(input, end);
        if (previous < start || !allScalars(input, previous, end, test)) {
            break;
        }
        end = previous;
    }
    return std::string(input.substr(start, end - start));
}

} // namespace

std::string repaired(std::string_view text) {
    return Utf8::isValid(text) ? std::string(text) : Utf8::decodeReplacingInvalid(Utf8::bytesOf(text));
}

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto bytes = Utf8::bytesOf(text);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const uint8_t byte = bytes[offset];
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++offset;
            continue;
        }
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        // One scalar may map to several: U+0130 becomes `i` and U+0307, so the output can have
        // more scalars than the input.
        for (char32_t c : Unicode::lowercase(decoded.scalar)) {
            Utf8::append(out, c);
        }
        offset += decoded.length;
    }
    return out;
}

std::string replacingAll(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

bool isTrimmableScalar(char32_t c) {
    // Space is the only separator below U+0080, so ASCII is settled without a property lookup.
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x20 || (c >= 0x80 && Unicode::isSeparator(c));
}

Characters::Characters(std::string_view utf8) : scalars_(decodeScalars(utf8)) {
    boundaries_ = Unicode::graphemeBoundaries(scalars_);
    if (boundaries_.empty()) {
        // Keeps `count()` at 0 for empty text; with no boundary at all its subtraction would wrap
        // around.
        boundaries_.push_back(0);
    }
}

bool isWhitespace(std::u32string_view character) {
    // Without this check the loop would accept an empty character.
    if (character.empty()) {
        return false;
    }
    for (char32_t c : character) {
        if (!Unicode::isWhiteSpace(c)) {
            return false;
        }
    }
    return true;
}

bool sameCharacter(std::u32string_view a, std::u32string_view b) {
    if (a == b) {
        return true;
    }
    return Unicode::nfc(a) == Unicode::nfc(b);
}

bool endsWithLineBreak(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    // For "a\r\n" this steps back to offset 1, and the CR found there decides.
    const std::size_t previous = Unicode::previousGraphemeBoundary(text, text.size());
    const auto bytes = Utf8::bytesOf(text);
    return isNewlineScalar(Utf8::decode(bytes, previous).scalar);
}

std::string trimmedOfNewlines(std::string_view text) {
    return trimmedCharacters(text, [](char32_t c) { return isNewlineScalar(c); });
}

std::string trimmed(std::string_view text) {
    return trimmedCharacters(text, [](char32_t c) { return isTrimmableScalar(c); });
}

} // namespace velto::ClipboardText

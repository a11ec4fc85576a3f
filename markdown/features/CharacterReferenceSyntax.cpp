/*
 * Converts a complete reference, '&' through ';', into UTF-8 text: numeric ones are computed,
 * named ones are looked up. The shape is checked again here rather than taken from matchEnd, and
 * unlike matchEnd it sets no limit on the number of digits.
 */
#include "markdown/features/CharacterReferenceSyntax.hpp"

namespace velto::CharacterReferenceSyntax {

namespace {

constexpr uint32_t replacementCharacter = 0xFFFD;
constexpr uint32_t valueCeiling = 0x110000; // held here once the value passes U+10FFFF

// Does no range check, so the caller must first replace surrogates and values above U+10FFFF, as
// resolve does. U+00E9 takes the two-byte branch and gives 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

// Expects a byte already checked as a digit; whatever is not 0-9 or a-f is taken as A-F.
uint32_t digitValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    return byte - 'A' + 10;
}

} // namespace

std::optional<std::string> resolve(std::span<const uint8_t> bytes) {
    // Three bytes are '&', one byte of body and ';', so body[0] below can be read.
    if (bytes.size() < 3 || bytes.front() != ampersand || bytes.back() != ';') {
        return std::nullopt;
    }
    const std::span<const uint8_t> body = bytes.subspan(1, bytes.size() - 2);
    if (body[0] == '#') {
        std::span<const uint8_t> digits = body.subspan(1);
        bool hex = false;
        if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
            hex = true;
            digits = digits.subspan(1);
        }
        if (digits.empty()) {
            return std::nullopt;
        }
        uint32_t value = 0;
        for (uint8_t digit : digits) {
            if (hex ? !isHexDigit(digit) : !(digit >= '0' && digit <= '9')) {
                return std::nullopt;
            }
            // Once at the ceiling the value stays there, but the loop goes on checking digits.
            // Before that it is at most 0x10FFFF, and 0x10FFFF * 16 + 15 fits in 32 bits, so a
            // long run of digits cannot wrap round to a valid scalar.
            if (value < valueCeiling) {
                value = value * (hex ? 16 : 10) + digitValue(digit);
                if (value > 0x10FFFF) {
                    value = valueCeiling;
                }
            }
        }
        // "&#0;" and "&#xD800;" are still references; both give U+FFFD rather than none.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            value = replacementCharacter;
        }
        std::string text;
        appendUtf8(text, value);
        return text;
    }
    const auto found =
        CharacterReferenceTable::find(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!found) {
        return std::nullopt;
    }
    return std::string(*found);
}

} // namespace velto::CharacterReferenceSyntax

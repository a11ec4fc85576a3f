/*
 * Decodes the text of link destinations and titles, and filters destinations for export. The
 * public decoders share one byte scan and differ in whether backslash escapes count; ill-formed
 * UTF-8 is repaired before that scan. The URL filter decodes and trims first, so its tests see the
 * characters that references stand for. It then parses a percent-encoded copy, only to learn the
 * scheme and credentials, and returns the decoded text rather than that copy.
 */
#include "editor/html/HTMLLinkText.hpp"


#include "editor/clipboard/ClipboardText.hpp"
#include "editor/clipboard/URIReference.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/features/CharacterReferenceSyntax.hpp"

namespace velto {
namespace {

constexpr bool isAsciiPunctuation(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Decodes references (and, when asked, backslash escapes) of well-formed
// UTF-8 text; bytes between them are copied as they are.
std::string decode(std::string_view valid, bool backslashEscapes) {
    std::string out;
    out.reserve(valid.size());
    const auto byteAt = [&](uint64_t offset) { return static_cast<uint8_t>(valid[offset]); };
    std::size_t at = 0;
    while (at < valid.size()) {
        const char c = valid[at];
        // The escape is tried before "&", so "\&amp;" gives "&amp;" and not "&". A backslash
        // before any other character, or at the very end, is copied as it stands.
        if (backslashEscapes && c == '\\' && at + 1 < valid.size() &&
            isAsciiPunctuation(static_cast<unsigned char>(valid[at + 1]))) {
            out += valid[at + 1];
            at += 2;
            continue;
        }
        if (c == '&') {
            if (const std::optional<uint64_t> end = CharacterReferenceSyntax::matchEnd(at, valid.size(), byteAt)) {
                // Matching the form of a reference is not enough. When it does not resolve, only
                // the "&" is copied and the scan resumes at the next byte.
                if (std::optional<std::string> resolved = CharacterReferenceSyntax::resolve(
                        valid.substr(at, static_cast<std::size_t>(*end) - at))) {
                    out += *resolved;
                    at = static_cast<std::size_t>(*end);
                    continue;
                }
            }
        }
        out += c;
        ++at;
    }
    return out;
}

std::string decodeText(std::string_view text, bool backslashEscapes) {
    if (Utf8::isValid(text)) {
        return decode(text, backslashEscapes);
    }
    return decode(ClipboardText::repaired(text), backslashEscapes);
}

constexpr bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters that may stand in a URI as they are.
constexpr bool isURICharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    constexpr std::string_view others = "-._~:/?#[]@!$&'()*+,;=";
    return others.find(c) != std::string_view::npos;
}

// The text with every character a URI may not hold percent-encoded (a "%"
// only when it does not begin a complete escape); for the parse only.
std::string percentEncodedForParse(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The bound on i keeps both lookups inside the text. "a b%zz%41" becomes "a%20b%25zz%41":
        // the space and the stray "%" are encoded, the complete escape stays.
        const bool escape = c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
        if (isURICharacter(c) || escape) {
            out += c;
            continue;
        }
        constexpr std::string_view digits = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

bool isAllowedScheme(std::string_view lowered, bool forImage) {
    return lowered == "http" || lowered == "https" || (!forImage && lowered == "mailto");
}

// The scheme name before the first ":", when the text begins with one.
std::optional<std::string_view> leadingScheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(text.front())) {
        return std::nullopt;
    }
    // One character outside the scheme alphabet before the colon means there is no scheme: "a/b:c"
    // gives nothing, "tel:1" gives "tel".
    for (const char c : text.substr(0, colon)) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return text.substr(0, colon);
}

} // namespace

std::string decodeCharacterReferences(std::string_view text) {
    // Without "&" the text is returned byte for byte, so ill-formed UTF-8 is repaired only when
    // the scan runs.
    if (text.find('&') == std::string_view::npos) {
        return std::string(text);
    }
    return decodeText(text, false);
}

std::string decodeLinkText(std::string_view text) { return decodeText(text, true); }

std::optional<std::string> safeURL(std::string_view destination, bool forImage) {
    // Decoding must come before the tests below: "&#47;x" becomes "/x" and is refused. Backslash
    // escapes are not decoded here, so a leading "\" counts as that character.
    std::string text = ClipboardText::trimmed(decodeCharacterReferences(destination));
    if (text.empty() || text.front() == '/' || text.front() == '\\') {
        return std::nullopt;
    }
    for (const unsigned char byte : text) {
        // Every scalar below U+0020 and U+007F is a single byte in UTF-8.
        if (byte < 0x20 || byte == 0x7F) {
            return std::nullopt;
        }
    }
    if (text.front() == '#') {
        return forImage ? std::nullopt : std::optional<std::string>(text);
    }
    if (const std::optional<URIReference> reference = URIReference::parse(percentEncodedForParse(text))) {
        // With no scheme the text is a relative reference, such as "a/b.png", and passes for links
        // and images alike.
        if (!reference->scheme) {
            return text;
        }
        if (!isAllowedScheme(ClipboardText::lowercased(*reference->scheme), forImage) || reference->user() ||
            reference->password()) {
            return std::nullopt;
        }
        return text;
    }
    // The text did not parse even when encoded. Its scheme is then read from the raw characters,
    // so an unlisted one is still refused, while text without a scheme passes.
    if (const std::optional<std::string_view> scheme = leadingScheme(text);
        scheme && !isAllowedScheme(ClipboardText::lowercased(*scheme), forImage)) {
        return std::nullopt;
    }
    return text;
}

} // namespace velto

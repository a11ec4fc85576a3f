#include "editor/clipboard/ClipboardURLFilter.hpp"

#include <array>

#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "editor/clipboard/ClipboardText.hpp"
#include "editor/clipboard/URIReference.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

constexpr std::array<std::string_view, 4> refusedSchemes{"javascript:", "data:", "vbscript:", "file:"};
constexpr std::size_t longestRefusedScheme = 11;

// The lowercase form of the first scalars of `text`, at least `bytes` long
// when the text allows.
std::string lowercasePrefix(std::string_view text, std::size_t bytes) {
    std::string out;
    const auto input = Utf8::bytesOf(text);
    for (std::size_t offset = 0; offset < input.size() && out.size() < bytes;) {
        const Utf8::DecodedScalar decoded = Utf8::decode(input, offset);
        for (char32_t c : Unicode::lowercase(decoded.scalar)) {
            Utf8::append(out, c);
        }
        offset += decoded.length;
    }
    return out;
}

} // namespace

std::optional<std::string> safeClipboardURL(std::string_view destination) {
    std::string text = ClipboardText::trimmed(resolveCharacterReferences(destination));
    if (text.empty()) {
        return std::nullopt;
    }
    for (unsigned char byte : text) {
        // Every scalar up to U+001F and U+007F is a single byte in UTF-8.
        if (byte <= 0x1F || byte == 0x7F) {
            return std::nullopt;
        }
    }
    const std::string lowered = lowercasePrefix(text, longestRefusedScheme);
    for (std::string_view scheme : refusedSchemes) {
        if (lowered.starts_with(scheme)) {
            return std::nullopt;
        }
    }
    if (const std::optional<URIReference> reference = URIReference::parse(text)) {
        if (reference->user() || reference->password()) {
            return std::nullopt;
        }
    }
    return text;
}

} // namespace velto

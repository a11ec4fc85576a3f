/*
 * Decides whether a link destination may be used and returns its cleaned text. The steps depend on
 * their order: references are resolved before trimming, and every check sees the resulting text,
 * so `&#106;avascript:` is tested as `javascript:`.
 */
#include "editor/clipboard/ClipboardURLFilter.hpp"

#include <array>

#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "editor/clipboard/ClipboardText.hpp"
#include "editor/clipboard/URIReference.hpp"

namespace velto {
namespace {

constexpr std::array<std::string_view, 4> refusedSchemes{"javascript:", "data:", "vbscript:", "file:"};

} // namespace

std::optional<std::string> safeClipboardURL(std::string_view destination) {
    std::string text = ClipboardText::trimmed(resolveCharacterReferences(destination));
    if (text.empty()) {
        return std::nullopt;
    }
    // Tabs and newlines at the ends are gone by now, so only those inside the destination lead to
    // refusal.
    for (unsigned char byte : text) {
        // Every scalar up to U+001F and U+007F is a single byte in UTF-8.
        if (byte <= 0x1F || byte == 0x7F) {
            return std::nullopt;
        }
    }
    // The lowered copy serves the comparison alone; the returned text keeps its letter case.
    const std::string lowered = ClipboardText::lowercased(text);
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

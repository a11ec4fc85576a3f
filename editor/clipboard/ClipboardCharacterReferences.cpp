/*
 * Walks the text from one "&" to the next, repairing the runs between them and replacing each
 * reference that resolves. Resolved text goes straight to the output and is not scanned again, so
 * "&amp;lt;" ends as "&lt;".
 */
#include "editor/clipboard/ClipboardCharacterReferences.hpp"

#include <algorithm>
#include <optional>

#include "editor/clipboard/ClipboardText.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/features/CharacterReferenceSyntax.hpp"

namespace velto {
namespace {

// The longest reference looked at, from "&" through ";".
constexpr std::size_t maximumReferenceBytes = 128;

void appendRepaired(std::string& out, std::string_view run) {
    if (Utf8::isValid(run)) {
        out += run;
    } else {
        out += ClipboardText::repaired(run);
    }
}

} // namespace

std::string resolveCharacterReferences(std::string_view text) {
    if (text.find('&') == std::string_view::npos) {
        return ClipboardText::repaired(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t cursor = 0;
    while (cursor < text.size()) {
        const std::size_t ampersand = text.find('&', cursor);
        if (ampersand == std::string_view::npos) {
            appendRepaired(out, text.substr(cursor));
            break;
        }
        // Whole runs only, so a multibyte sequence is never cut at an "&".
        appendRepaired(out, text.substr(cursor, ampersand - cursor));
        // Bounds the search for ";" so that many lone ampersands in a long text stay cheap.
        const std::string_view window = text.substr(ampersand, maximumReferenceBytes);
        const std::size_t semicolon = window.find(';');
        if (semicolon != std::string_view::npos) {
            if (std::optional<std::string> resolved = CharacterReferenceSyntax::resolve(window.substr(0, semicolon + 1))) {
                out += *resolved;
                cursor = ampersand + semicolon + 1;
                continue;
            }
        }
        // Steps over the "&" alone, so a reference that begins later in the window is still found:
        // in "& &lt;" the first "&" stays and "&lt;" resolves.
        out += '&';
        cursor = ampersand + 1;
    }
    return out;
}

} // namespace velto

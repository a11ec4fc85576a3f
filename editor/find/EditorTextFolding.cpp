/*
 * Turns one scalar into the bytes that searching compares, settling the cheap cases first: ASCII,
 * then no folding at all, then a lone mark, so only the remaining scalars pay for string work.
 */
#include "editor/find/EditorTextFolding.hpp"

#include <string>

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::EditorTextFolding {

void appendFolded(char32_t scalar, bool caseSensitive, bool diacriticSensitive, std::vector<uint8_t>& out) {
    if (scalar < 0x80) {
        const bool lowers = !caseSensitive && scalar >= U'A' && scalar <= U'Z';
        out.push_back(static_cast<uint8_t>(lowers ? scalar + 32 : scalar));
        return;
    }
    if (caseSensitive && diacriticSensitive) {
        Utf8::append(out, scalar);
        return;
    }
    if (!diacriticSensitive && Unicode::isMark(scalar)) {
        return;
    }
    // Case folding comes before the marks are stripped because it can produce one: U+0130 folds to
    // i and U+0307, of which the loop below keeps only i.
    std::u32string text = caseSensitive ? std::u32string(1, scalar) : Unicode::caseFold(scalar);
    if (!diacriticSensitive) {
        std::u32string decomposed = Unicode::nfd(text);
        std::u32string starters;
        starters.reserve(decomposed.size());
        for (char32_t part : decomposed) {
            if (!Unicode::isMark(part)) {
                starters.push_back(part);
            }
        }
        // Decomposition also splits scalars that hold no mark, such as Hangul syllables; this
        // joins them again.
        text = Unicode::nfc(starters);
    }
    for (char32_t part : text) {
        Utf8::append(out, part);
    }
}

std::vector<uint8_t> folded(char32_t scalar, bool caseSensitive, bool diacriticSensitive) {
    std::vector<uint8_t> out;
    appendFolded(scalar, caseSensitive, diacriticSensitive, out);
    return out;
}

} // namespace velto::EditorTextFolding

/*
 * Chooses between Markdown and the plain text that came with it, depending on whether line breaks
 * survived. lineBreaksLost walks two texts in step, comparing visible characters and counting the
 * breaks between them; preservingLineStructure applies it to the Markdown itself and then to the
 * plain text derived from it. The plain text wins only when the visible characters agree and
 * breaks are missing.
 */
#include "editor/clipboard/ClipboardLineStructure.hpp"

#include "editor/clipboard/ClipboardText.hpp"
#include "editor/clipboard/EditorClipboard.hpp"

namespace velto {
namespace {

using ClipboardText::Characters;

// Whether a line break stands between two non-whitespace characters.
bool hasInnerLineBreak(std::string_view text) {
    const Characters characters(text);
    bool seenVisible = false;
    bool breakPending = false;
    for (std::size_t index = 0; index < characters.count(); ++index) {
        const std::u32string_view character = characters[index];
        if (!ClipboardText::isWhitespace(character)) {
            if (breakPending) {
                return true;
            }
            seenVisible = true;
        } else if (seenVisible && ClipboardText::isLineBreak(character)) {
            // Only remembered here: a break counts once a visible character follows, so "a" with a
            // trailing line feed answers false.
            breakPending = true;
        }
    }
    return false;
}

// Steps over white space from `index`, answering the line breaks passed
// (none are counted before the text's first visible character).
std::size_t skipWhitespace(const Characters& text, std::size_t& index, bool counting) {
    std::size_t breaks = 0;
    while (index < text.count() && ClipboardText::isWhitespace(text[index])) {
        if (counting && ClipboardText::isLineBreak(text[index])) {
            ++breaks;
        }
        ++index;
    }
    return breaks;
}

} // namespace

bool lineBreaksLost(std::string_view candidate, std::string_view reference) {
    const Characters c(candidate);
    const Characters r(reference);
    std::size_t i = 0;
    std::size_t j = 0;
    bool started = false;
    bool lost = false;
    for (;;) {
        const std::size_t breaksInCandidate = skipWhitespace(c, i, started);
        const std::size_t breaksInReference = skipWhitespace(r, j, started);
        const bool candidateDone = i == c.count();
        const bool referenceDone = j == r.count();
        if (candidateDone && referenceDone) {
            return lost;
        }
        // Any difference in visible characters answers false, even after a lost break, because the
        // texts are then not comparable.
        if (candidateDone || referenceDone || !ClipboardText::sameCharacter(c[i], r[j])) {
            return false;
        }
        // "a b" against "a", line feed, "b" gives 0 < 1, so a break is lost. Extra breaks in the
        // candidate are accepted, and trailing ones are never compared.
        lost = lost || breaksInCandidate < breaksInReference;
        started = true;
        ++i;
        ++j;
    }
}

std::string preservingLineStructure(std::string markdown, const std::optional<std::string>& plainText,
                                    const EditorClipboardLimits& limits) {
    if (!plainText || static_cast<int64_t>(plainText->size()) > limits.maximumInputBytes || markdown == *plainText ||
        !hasInnerLineBreak(*plainText)) {
        return markdown;
    }
    if (lineBreaksLost(markdown, *plainText)) {
        return *plainText;
    }
    // A negative maximum is raised to 0 before it serves as both of the first two limits.
    const int64_t output = limits.maximumOutputBytes < 0 ? 0 : limits.maximumOutputBytes;
    const EditorClipboardLimits derivedLimits(output, output, limits.maximumHTMLTags, limits.maximumHTMLDepth);
    const std::optional<std::string> derived = EditorClipboard::plainTextFromMarkdown(markdown, derivedLimits);
    // Markup can hide a loss from the first check, since its characters differ from the plain
    // text. If nothing could be derived, the Markdown stays.
    if (derived && lineBreaksLost(*derived, *plainText)) {
        return *plainText;
    }
    return markdown;
}

} // namespace velto

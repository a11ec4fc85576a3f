#pragma once

#include <span>

#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The editing behaviour of the character reference feature: it has no inline marker or line prefix.
struct CharacterReferenceEditing : EditorBehavior {
    // The range a deletion of `range` removes: one that starts right after an
    // escape marker takes the backslash with it. Empty ranges stay as they are.
    static ByteRange caretDeletionRange(ByteRange range, std::span<const SyntaxSpan> spans);
};

} // namespace velto

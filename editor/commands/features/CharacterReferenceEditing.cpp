/*
 * Extends a deletion's start back over an escape marker ending exactly there.
 */
#include "editor/commands/features/CharacterReferenceEditing.hpp"

namespace velto {

ByteRange CharacterReferenceEditing::caretDeletionRange(ByteRange range, std::span<const SyntaxSpan> spans) {
    // Without this, a bare caret after a marker would become a deletion.
    if (range.isEmpty()) return range;
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        if (span->role == MarkdownTokenRole::escapeMarker && span->range.upperBound == range.lowerBound) {
            return {span->range.lowerBound, range.upperBound};
        }
    }
    return range;
}

} // namespace velto

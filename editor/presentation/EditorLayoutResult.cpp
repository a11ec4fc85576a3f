/*
 * Copies a layout and adds one offset to the vertical positions held in its four lists; a negative
 * offset moves the content up, and zero returns the plain copy.
 */
#include "editor/presentation/EditorLayoutResult.hpp"

namespace velto {

EditorLayoutResult EditorLayoutResult::shifted(int64_t delta) const {
    EditorLayoutResult result = *this;
    if (delta == 0) return result;
    for (EditorDisplayLine& line : result.lines) line.y += delta;
    for (EditorTableFrame& table : result.tables) table.y += delta;
    for (EditorListMarker& marker : result.listMarkers) marker.y += delta;
    for (EditorHeadingRule& rule : result.headingRules) rule.lineBottom += delta;
    return result;
}

} // namespace velto

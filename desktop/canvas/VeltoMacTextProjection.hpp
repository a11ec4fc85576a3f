#pragma once

#include <memory>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoMacSourceProjection.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"

namespace velto {

// A display line as drawn: its attributed text, the shaped line and the map
// from rendered characters back to source bytes. Only made when the
// attributed text and the projection's string agree.
struct VeltoMacTextProjection {
    VeltoAttributedLine attributed;
    VeltoTextLine textLine;
    EditorInlineRunTable runTable;
    VeltoMacSourceProjection sourceMap;
};

} // namespace velto

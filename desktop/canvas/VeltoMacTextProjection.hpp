#pragma once

#include <functional>
#include <memory>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoMacSourceProjection.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"

namespace velto {

// A display line as drawn: its attributed text, the shaped line and the map
// from rendered characters back to source bytes. Only made when the
// attributed text and the projection's string agree. The run table it was
// built with is shared, not copied: it is the canvas's (or an empty one) and
// stays valid until the canvas lays out again.
struct VeltoMacTextProjection {
    VeltoAttributedLine attributed;
    VeltoTextLine textLine;
    std::reference_wrapper<const EditorInlineRunTable> runTable;
    VeltoMacSourceProjection sourceMap;
};

} // namespace velto

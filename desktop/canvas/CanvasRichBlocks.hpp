#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>

#include "desktop/rich/RichBlockFailure.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "editor/presentation/EditorDisplayLine.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

class VeltoMacCanvasView;

// Rich blocks on the canvas outside the source-code mode: a formula, diagram
// or picture stands for its whole source, so the caret goes to either end of
// it and never inside, and one that failed says why. Points are in view
// coordinates. The canvas is taken as changeable only because its measurer
// is made on first use.
namespace CanvasRichBlocks {

// A line's rich block as the layout rendered it: at the width the layout
// gave it, delivered as the measurer delivers, so drawing never loads or
// waits for what the layout left to arrive.
VeltoMacRichBlocks::Rendered render(VeltoMacCanvasView& canvas, const VeltoMacRichBlocks::Kind& kind,
                                    const EditorDisplayLine& line);
// The rendered block a line draws in place of its text; none in the
// source-code mode, without an edit path, or for a line of text.
std::optional<VeltoMacRichBlocks::Rendered> rendered(VeltoMacCanvasView& canvas, const EditorDisplayLine& line);
// The source a rich block's line stands for.
std::optional<ByteRange> range(VeltoMacCanvasView& canvas, const EditorDisplayLine& line);
// The caret at an end of a rich block: over the block's full height, at its
// left edge for the start and its right edge for the end.
std::optional<QRectF> caretRect(VeltoMacCanvasView& canvas, const EditorDisplayLine& line, uint64_t caret);
// Why the rich block laid out over a source offset shows its source.
std::optional<RichBlockFailure> failureAt(VeltoMacCanvasView& canvas, uint64_t offset);
// Shows the failure of the rich block under a point as a tool tip; false
// when no failed block is there.
bool showToolTip(VeltoMacCanvasView& canvas, QPointF point, QPoint globalPosition);

} // namespace CanvasRichBlocks

} // namespace velto

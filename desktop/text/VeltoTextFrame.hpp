#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/text/VeltoTextPainter.hpp"

namespace velto {

// A text broken into lines at a width, by its paragraph style, measured and
// drawn into rectangles. Lines end at LF, CR, CR LF, U+2028 and U+2029; a
// longer line breaks at line break opportunities (by word) or grapheme
// boundaries (by character), and a piece wider than the width on its own
// breaks at grapheme boundaries. White space at a break hangs past the
// width and is not counted. Tail truncation keeps one line: the longest
// grapheme prefix that fits together with "…" in the attributes of the last
// character kept. Immutable once built.
class VeltoTextFrame {
public:
    // Which lines a rectangle shows: those that fit whole in its height (the
    // first always), or every line clipped to it.
    enum class Fit : uint8_t { wholeLines = 0, clipped = 1 };

    struct Line {
        VeltoTextLine line;
        double width = 0;   // points, hanging white space left out
        double ascent = 0;  // points, baseline offsets and attachments counted
        double height = 0;  // ascent + descent, plus the leading when asked for
        std::size_t start = 0; // UTF-16 offset of the line's first unit in the text
    };

    // A width below 1 counts as 1. Each line's height adds its font leading
    // when `usesFontLeading` is set.
    VeltoTextFrame(const VeltoAttributedLine& text, double width, bool usesFontLeading = false);

    const std::vector<Line>& lines() const { return lines_; }
    // The widest line by the sum of the lines' heights.
    QSizeF size() const { return size_; }

    // The lines from the rectangle's top, each at its left edge or centred.
    void draw(VeltoTextPainter& painter, const QRectF& rect, Fit fit,
              std::optional<QColor> forcedColor = std::nullopt) const;

    // A one-line text whose line box has its top-left at `point`: the
    // baseline is the point's y + the line's ascent.
    static void drawAtPoint(const VeltoAttributedLine& text, VeltoTextPainter& painter, QPointF point,
                            std::optional<QColor> forcedColor = std::nullopt);

private:
    std::vector<Line> lines_;
    QSizeF size_;
    VeltoParagraphStyle style_;
};

} // namespace velto

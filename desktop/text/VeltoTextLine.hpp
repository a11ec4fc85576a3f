#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoShapingFaces.hpp"
#include "desktop/text/VeltoTextPainter.hpp"

class QPainter;

namespace velto {

// One shaped line of an attributed line. Lengths are layout units (65,536
// per point); x grows rightwards from the line's start, y downwards from its
// baseline. Fonts fall back per grapheme cluster, right-to-left text is
// placed in visual order, a tab advances to the next multiple of 28 points
// and other C0 controls take no space; none of them draws a glyph.
class VeltoTextLine {
public:
    static constexpr int64_t tabInterval = 28 * 65536;
    // Shorter lines shape quickly enough on their own and keep no shapings
    // for an edited line to reuse.
    static constexpr std::size_t reusableLength = 32;

    struct GlyphRun {
        uint32_t attributeRun = 0; // index into the line's attribute runs
        VeltoFont font;            // the face that shaped it, at the run's size and features
        const VeltoScaledFace* face = nullptr;
        bool rightToLeft = false;
        bool placeholder = false;
        uint32_t stringStart = 0;
        uint32_t stringEnd = 0;
        int64_t x = 0;
        int64_t width = 0;
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t leading = 0;
        int32_t baselineShift = 0; // y of the run's baseline: the baseline offset, downwards
        std::vector<uint32_t> glyphs;
        std::vector<int64_t> xs; // glyph origins
        std::vector<int32_t> ys;
        std::vector<int32_t> advances;
        std::vector<uint32_t> stringIndices;
        std::vector<uint8_t> drawn; // 0 for tabs, controls and placeholders
    };

    // What the shaper gave for one run, clusters indexing the line's text;
    // kept so that an edited text can take the glyphs its edit left alone.
    struct ShapedGlyph {
        uint32_t glyph = 0;
        uint32_t cluster = 0;
        uint32_t flags = 0;
        int32_t advance = 0;
        int32_t xOffset = 0;
        int32_t yOffset = 0;
    };

    VeltoTextLine() = default;
    // With `previous`, a line whose text differs from this one's by one
    // edited range, runs of the same font and direction take its glyphs
    // before and after the edit and shape only around it; the result equals
    // shaping the whole text.
    explicit VeltoTextLine(const VeltoAttributedLine& line, const VeltoTextLine* previous = nullptr);
    explicit VeltoTextLine(VeltoAttributedLine&& line, const VeltoTextLine* previous = nullptr);

    // Whether `line` shapes as this line's own text and runs did: the same
    // text and, run by run, the same bounds, font, kern, baseline offset,
    // placeholder and preferred fallback; colours and decorations aside.
    bool shapesLike(const VeltoAttributedLine& line) const;
    // This line with the attribute runs of `line`, which shapes like it: what
    // shaping `line` gives, without shaping it again.
    VeltoTextLine restyled(const VeltoAttributedLine& line) const;

    const std::u16string& text() const { return text_; }
    const std::vector<VeltoAttributedLine::Run>& attributeRuns() const { return attributes_; }
    // In visual order.
    const std::vector<GlyphRun>& runs() const { return shaped_->runs; }

    int64_t width() const { return width_; }
    int32_t ascent() const { return ascent_; }
    int32_t descent() const { return descent_; }
    int32_t leading() const { return leading_; }
    // Code units the shaper was given to build this line.
    std::size_t shapedUnitsForTesting() const { return shaped_->shapedUnits; }

    // The x of the leading edge of the grapheme holding `index`; the width
    // at or past the end.
    int64_t offsetForStringIndex(std::size_t index) const;
    // The grapheme boundary nearest to x.
    std::size_t stringIndexForPosition(int64_t x) const;

    // The natural size in points: the typographic width of the text as one
    // line (kerns and attachments included) by the largest ascent above the
    // baseline plus the largest descent below it over all runs, each moved
    // by its baseline offset (an attachment with its own ascent and descent),
    // leading left out. An empty text measures 0 by 0.
    QSizeF naturalSize() const;

    // Draws at `origin`, the start of the baseline, in points. Attachments
    // draw through their cells, in visual order. A forced colour replaces
    // every foreground and underline colour and is passed on to the cells.
    void draw(VeltoTextPainter& painter, QPointF origin, bool fontSmoothing = false,
              std::optional<QColor> forcedColor = std::nullopt) const;
    void draw(QPainter& painter, QPointF origin, bool fontSmoothing = false,
              std::optional<QColor> forcedColor = std::nullopt) const;

private:
    struct Cluster {
        uint32_t start = 0;
        uint32_t end = 0;
        int64_t x = 0;
        int64_t advance = 0;
        bool rightToLeft = false;
    };

    struct Shaping {
        uint32_t script = 0;
        std::vector<ShapedGlyph> glyphs;
    };
    // What shaping gives, shared by restyled copies.
    struct Shaped {
        std::vector<GlyphRun> runs;
        std::vector<Cluster> clusters;        // by start
        std::vector<std::size_t> graphemes;   // boundaries, 0 and the length included
        // Per run of `runs` in a reusable line without right-to-left text; empty else.
        std::vector<Shaping> shapings;
        std::size_t shapedUnits = 0;
    };

    std::u16string text_;
    std::vector<VeltoAttributedLine::Run> attributes_;
    std::shared_ptr<const Shaped> shaped_ = nothingShaped();
    int64_t width_ = 0;
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    int32_t leading_ = 0;

    static std::shared_ptr<const Shaped> nothingShaped();
    void build(const VeltoTextLine* previous);
    static void buildClusters(Shaped& shaped);
};

// How many units `a` and `b` share at their start, and then at their end.
std::pair<std::size_t, std::size_t> commonEnds(std::u16string_view a, std::u16string_view b);

// The natural size of a text laid out as one line (`VeltoTextLine::naturalSize`).
QSizeF naturalSize(const VeltoAttributedLine& text);

} // namespace velto

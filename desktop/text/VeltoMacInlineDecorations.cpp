/*
 * Paints the parts of an inline line that depend on attributes or on syntax colours: code chips,
 * images and recoloured glyphs. Each drawing function walks the shaped line's runs and converts
 * their 1/65536 point measures to points. Chips and images are found through attribute fields,
 * while source colours come from a plan in UTF-8 byte ranges that is first mapped to the line's
 * UTF-16 offsets. Chips have to be painted before the text, since their fill can be opaque.
 */
#include <QPainterPath>

#include <algorithm>

#include "desktop/text/VeltoDrawingFaces.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "markdown/base/Utf16.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::VeltoMacInlineText {
namespace {

constexpr double pointsPerUnit = 1.0 / 65536;
constexpr double chipCornerRadius = 5;
constexpr VeltoColor monochromeChipFill{0.92, 0.92, 0.92, 1.0};
constexpr VeltoColor monochromeChipStroke{0.45, 0.45, 0.45, 0.7};

// The chip being gathered: left and right include the drawing origin, while ascent and descent are
// distances from the baseline, all in points.
struct ChipGroup {
    uint64_t number = 0;
    double left = 0;
    double right = 0;
    double ascent = 0;
    double descent = 0;
};

void drawChipGroup(const ChipGroup& group, VeltoTextPainter& painter, const VeltoColor& fill,
                   const VeltoColor& stroke, double originY) {
    // One point of padding above and below: with the baseline at 20, ascent 10 and descent 3, the
    // chip runs from 9 to 24.
    const QRectF rect(group.left, originY - group.ascent - 1, group.right - group.left,
                      group.ascent + group.descent + 2);
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    QPainterPath path;
    path.addRoundedRect(rect, chipCornerRadius, chipCornerRadius);
    painter.fillPath(path, VeltoColors::qColor(fill));
    painter.strokePath(path, 1, VeltoColors::qColor(stroke));
}

// A colour over a half-open range of UTF-16 offsets.
struct ColorSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    VeltoColor color;
};

// Needs `string` to be the text of `sourceRange`, so that unit 0 stands at its lower bound, and
// the plan's runs to be in ascending order, because the walk never goes back. From byte 10, "é😀x"
// has x at byte 16 but at unit 3: é takes 2 bytes and 1 unit, the emoji 4 bytes and 2 units.
std::vector<ColorSpan> colorSpans(std::u16string_view string, ByteRange sourceRange,
                                  const SyntaxHighlightSourceColorPlan& plan, const VeltoThemeDefinition& theme) {
    std::vector<ColorSpan> spans;
    uint64_t byte = sourceRange.lowerBound;
    std::size_t unit = 0;
    const auto advanceWhileBelow = [&](uint64_t limit) {
        // Whole scalars are stepped over, so a limit inside one moves on to its end. The size
        // check stops the walk when the text is shorter than the range.
        while (byte < limit && unit < string.size()) {
            const bool pair = Utf16::isHighSurrogate(string[unit]) && unit + 1 < string.size() &&
                              Utf16::isLowSurrogate(string[unit + 1]);
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t scalar =
                pair ? 0x10000 + ((static_cast<char32_t>(string[unit]) - 0xD800) << 10) + (string[unit + 1] - 0xDC00)
                     : string[unit];
            uint8_t encoded[4];
            byte += Utf8::encode(scalar, encoded);
            unit += pair ? 2 : 1;
        }
    };
    for (const auto& run : plan.runs(sourceRange)) {
        advanceWhileBelow(std::max(run.range.lowerBound, sourceRange.lowerBound));
        const std::size_t start = unit;
        advanceWhileBelow(std::min(run.range.upperBound, sourceRange.upperBound));
        // Runs that cover no unit are dropped, which leaves non-empty spans in rising order for
        // the binary search in drawSourceColors.
        if (unit > start) spans.push_back({start, unit, run.role.colorToken(theme)});
    }
    return spans;
}

} // namespace

void drawCodeChipBackgrounds(const VeltoTextLine& line, VeltoTextPainter& painter, const VeltoThemeDefinition& theme,
                             bool monochrome, QPointF origin) {
    const VeltoColor fill =
        monochrome ? monochromeChipFill : VeltoColors::color(theme.blueAccent, theme.rhythm.inlineCodeChipAlpha);
    const VeltoColor stroke = monochrome ? monochromeChipStroke : theme.hairline;
    // Neighbouring runs of one group grow a single chip, which is painted once a different group,
    // a run without a chip or the end of the line closes it. Painting run by run would show
    // rounded ends inside one piece of code.
    std::optional<ChipGroup> open;
    for (const auto& run : line.runs()) {
        const auto& attributes = line.attributeRuns()[run.attributeRun].attributes;
        const auto& group = attributes.*inlineCodeGroupKey.field;
        if (!(attributes.*inlineCodeChipKey.field) || !group) {
            if (open) drawChipGroup(*open, painter, fill, stroke, origin.y());
            open.reset();
            continue;
        }
        // A run without width neither closes the open chip nor adds to it.
        if (run.width <= 0) continue;
        const double left = static_cast<double>(line.offsetForStringIndex(run.stringStart)) * pointsPerUnit + origin.x();
        const ChipGroup next{*group, left, left + static_cast<double>(run.width) * pointsPerUnit,
                             run.ascent * pointsPerUnit, run.descent * pointsPerUnit};
        if (open && open->number == *group) {
            // Runs spanning 10 to 40 and 40 to 55 give one chip from 10 to 55, as tall as the
            // largest ascent and descent among them.
            open->left = std::min(open->left, next.left);
            open->right = std::max(open->right, next.right);
            open->ascent = std::max(open->ascent, next.ascent);
            open->descent = std::max(open->descent, next.descent);
            continue;
        }
        if (open) drawChipGroup(*open, painter, fill, stroke, origin.y());
        open = next;
    }
    if (open) drawChipGroup(*open, painter, fill, stroke, origin.y());
}

void drawInlineImages(const VeltoTextLine& line, VeltoTextPainter& painter, QPointF origin) {
    for (const auto& run : line.runs()) {
        const auto& image = line.attributeRuns()[run.attributeRun].attributes.*inlineImageKey.field;
        // An image run needs a position, as the first entries of xs and ys are read below.
        if (!image || run.xs.empty()) continue;
        const double width = static_cast<double>(run.width) * pointsPerUnit;
        const double height = run.ascent * pointsPerUnit;
        if (!(width > 0) || !(height > 0) || image->size().isEmpty()) continue;
        const double x = static_cast<double>(run.xs.front()) * pointsPerUnit + origin.x();
        const double baseline = run.ys.front() * pointsPerUnit + origin.y();
        // The run's width and ascent set the size, and the image is scaled to fill it with its
        // bottom edge on the baseline.
        painter.drawImage(QRectF(x, baseline - height, width, height), *image);
    }
}

// Draws coloured glyphs at the line's own coordinates. No origin is added, so the painter's zero
// point must already be at the line's origin.
void drawSourceColors(const VeltoTextLine& line, std::u16string_view string, ByteRange sourceRange,
                      const SyntaxHighlightSourceColorPlan& plan, const VeltoThemeDefinition& theme,
                      VeltoTextPainter& painter, bool fontSmoothing) {
    const std::vector<ColorSpan> spans = colorSpans(string, sourceRange, plan, theme);
    if (spans.empty()) return;
    const auto spanOf = [&](std::size_t index) -> const ColorSpan* {
        // Finds the first span ending after the index, then checks that it has begun. With spans 0
        // to 4 and 6 to 9, index 5 finds the second, which starts too late, so the glyph has no
        // colour.
        const auto found = std::upper_bound(spans.begin(), spans.end(), index,
                                            [](std::size_t value, const ColorSpan& span) { return value < span.end; });
        if (found == spans.end() || found->start > index) return nullptr;
        return &*found;
    };
    std::vector<uint32_t> glyphs;
    std::vector<QPointF> positions;
    for (const auto& run : line.runs()) {
        if (run.placeholder || run.face == nullptr || run.glyphs.empty()) continue;
        const QRawFont& font = VeltoDrawingFaces::rawFont(*run.face->face, run.face->size, fontSmoothing);
        // Points into `spans`, which outlives the loop. Glyphs of one colour are gathered and
        // handed over in one call.
        const VeltoColor* gathered = nullptr;
        const auto flush = [&] {
            if (gathered != nullptr && !glyphs.empty()) {
                painter.drawGlyphs(font, glyphs, positions, VeltoColors::qColor(*gathered));
            }
            glyphs.clear();
            positions.clear();
            gathered = nullptr;
        };
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            // Hidden glyphs and those outside the spans are not painted here; they also end the
            // current batch.
            const ColorSpan* span = run.drawn[i] == 0 ? nullptr : spanOf(run.stringIndices[i]);
            if (span == nullptr) {
                flush();
                continue;
            }
            // Colours are compared by value, so touching spans of equal colour share a batch.
            if (gathered != nullptr && !(*gathered == span->color)) flush();
            gathered = &span->color;
            glyphs.push_back(run.glyphs[i]);
            positions.emplace_back(static_cast<double>(run.xs[i]) * pointsPerUnit, run.ys[i] * pointsPerUnit);
        }
        // The buffers are shared between runs but the font is not, so what is left must be drawn
        // before the next run.
        flush();
    }
}

} // namespace velto::VeltoMacInlineText

/*
 * Paints one laid-out line at a time onto the current PDF page. Each line gets a placement in
 * painter points; its block decorations are painted first, and the text follows only if they
 * answer true, since false means that the block has drawn its own content. The paint order is
 * therefore container bars, table grid, code surface, badges, then block content or text. Layout
 * values arrive in fixed-point units and are turned into points on the way. Table frames and
 * blocks are looked up by the line's block range.
 */
#include "desktop/export/VeltoMacPDFPaginator.hpp"

#include <QPainter>

#include <algorithm>
#include <variant>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "editor/commands/features/HtmlBlockPresentation.hpp"

namespace velto {

namespace {

constexpr double strokeWidth = 1.0;
constexpr double htmlPanelRadius = 4.0;
constexpr double htmlPanelOutset = 6.0;
constexpr double frontMatterRuleGap = 6.0;
constexpr double headingRuleGap = 4.0;
// Measures of a full-size checkbox; drawListBadges multiplies them by k when the box has to
// shrink.
constexpr double taskMarkInset = 4.0;
constexpr double taskCornerRadius = 3.5;
constexpr double taskLineWidth = 1.5;

using CanvasFixedPoint::points;
using CanvasFixedPoint::unitsPerPoint;

QColor deviceGrey(double white, double alpha) { return QColor::fromRgbF(white, white, white, alpha); }

// The same text with one foreground over its whole length.
VeltoAttributedLine withForeground(const VeltoAttributedLine& line, const QColor& color) {
    VeltoAttributedLine result;
    const std::u16string_view text = line.text();
    for (const auto& run : line.runs()) {
        VeltoTextAttributes attributes = run.attributes;
        attributes.foreground = color;
        if (run.placeholder)
            result.appendPlaceholder(*run.placeholder, attributes);
        else
            result.append(text.substr(run.start, run.length), std::move(attributes));
    }
    return result;
}

} // namespace

VeltoMacPDFPaginator::Palette VeltoMacPDFPaginator::palette() const {
    const VeltoThemeDefinition& definition = themeDefinition_;
    const VeltoRhythm& rhythm = definition.rhythm;
    const auto token = [](const VeltoThemeColorToken& value, std::optional<double> alpha = std::nullopt) {
        return VeltoColors::qColor(VeltoColors::color(value, alpha));
    };
    Palette colours;
    colours.quoteBar = token(definition.pdfQuoteAccent, rhythm.pdfQuoteBarAlpha);
    colours.htmlLabel = token(definition.mutedText);
    if (configuration_.source.colorMode == VeltoPDFColorMode::monochrome) {
        // Over white paper this grey shows as 0.35 times 0.65 plus 1 times 0.35, about 0.58 of
        // white.
        colours.hairline = deviceGrey(0.35, 0.65);
        colours.codeSurface = deviceGrey(0.94, 1.0);
        colours.codeBorder = deviceGrey(0.35, 0.65);
        colours.checkbox = Qt::black;
        colours.badge = Qt::black;
        return colours;
    }
    colours.hairline = token(definition.hairline);
    colours.codeSurface = token(definition.codeBackground);
    colours.codeBorder = token(definition.blueAccent, rhythm.codeSurfaceBorderAlpha);
    colours.checkbox = token(definition.blueAccent);
    colours.badge = VeltoColors::qColor(theme_.text);
    return colours;
}

VeltoColor VeltoMacPDFPaginator::baseTextColor(EditorTextStyle style) const {
    if (configuration_.source.colorMode == VeltoPDFColorMode::monochrome) return VeltoColor{0, 0, 0, 1};
    switch (style.kind()) {
    case EditorTextStyle::Case::heading: return theme_.headingColor(style.level());
    case EditorTextStyle::Case::code: return theme_.inlineCodeText;
    case EditorTextStyle::Case::tableHeader: return theme_.headingText;
    case EditorTextStyle::Case::body:
    case EditorTextStyle::Case::composing: break;
    }
    return theme_.text;
}

// Turns a laid-out line into painter points. contentRect measures y up from the page bottom, so
// the top margin is the page height less the rectangle's far edge: on a page 792 high with content
// from 54 to 738, top is 54 plus cursorY_. The result depends on cursorY_ as it stands, so the
// cursor must already be at this line.
VeltoMacPDFPaginator::Placement VeltoMacPDFPaginator::placement(const EditorDisplayLine& line) const {
    const QRectF& content = configuration_.contentRect;
    const double pageHeight = configuration_.source.pageSize().height();
    Placement place;
    // Painter coordinates: y down from the top of the configured page.
    place.top = pageHeight - (content.top() + content.height()) + cursorY_;
    place.height = points(line.height);
    place.bottom = place.top + place.height;
    place.contentLeft = content.left();
    place.contentRight = content.left() + content.width();
    place.textX = content.left() + themeDefinition_.rhythm.pdfIndentStep * line.indentDepth + points(line.x);
    return place;
}

// A scale below 1 shrinks the line towards its top left corner at the content edge: with 0.5, a
// point 100 to the right of contentLeft lands 50 to the right, and the top stays where the cursor
// put it.
void VeltoMacPDFPaginator::drawLine(const EditorDisplayLine& line, std::span<const ByteRange> hiddenRanges,
                                    double scale) {
    if (!pageIsEmitted_) return;
    QPainter& painter = target_.painter();
    const Placement place = placement(line);
    const bool scaled = scale < 0.999999;
    if (scaled) {
        painter.save();
        painter.translate(place.contentLeft, place.top);
        painter.scale(scale, scale);
        painter.translate(-place.contentLeft, -place.top);
    }
    // The decorations must run first: their fills would cover the text, and their answer says
    // whether there is text left to draw.
    if (drawBlockDecorations(line, hiddenRanges, place)) drawLineText(line, hiddenRanges, place);
    if (scaled) painter.restore();
}

// Draws the line's styled text on a baseline that leaves spare height above it, then the rule
// under a heading of level 1 or 2. An empty text returns early, so an empty heading gets no rule.
void VeltoMacPDFPaginator::drawLineText(const EditorDisplayLine& line, std::span<const ByteRange> hiddenRanges,
                                        const Placement& place) {
    const bool monochrome = configuration_.source.colorMode == VeltoPDFColorMode::monochrome;
    VeltoAttributedLine attributed = VeltoMacInlineText::attributedLine(
        {line, hiddenRanges, runTable_, source_, themeDefinition_, measurer_, baseTextColor(line.style), codeColors_});
    if (attributed.text().empty()) return;
    // The base colour is black already in monochrome, but inline styles can bring their own
    // colours, so the finished runs are recoloured as well.
    if (monochrome) attributed = withForeground(attributed, Qt::black);

    // contentScale is in fixed-point units, so a value equal to unitsPerPoint means full size. The
    // floor of one unit keeps the scale above zero. Lines outside a table keep 1.
    double tableScale = 1;
    if (const auto frame = windowTableFrames_.find(line.blockRange); frame != windowTableFrames_.end())
        tableScale = std::max(frame->second.contentScale / unitsPerPoint, 1 / unitsPerPoint);
    const VeltoFont& font = measurer_.font(line.style);
    const double textHeight = tableScale * points(measurer_.lineHeight(line.style));
    const double extra = place.height - textHeight;
    const double baseline = place.top + std::max(extra, 0.0) + tableScale * VeltoMacChrome::ascender(font);

    QPainter& painter = target_.painter();
    const VeltoTextLine textLine(attributed);
    painter.save();
    painter.translate(place.textX, baseline);
    if (tableScale < 0.999999) painter.scale(tableScale, tableScale);
    VeltoQPainterTextPainter textPainter(painter);
    VeltoMacInlineText::drawCodeChipBackgrounds(textLine, textPainter, themeDefinition_, monochrome, QPointF(0, 0));
    textLine.draw(textPainter, QPointF(0, 0));
    VeltoMacInlineText::drawInlineImages(textLine, textPainter, QPointF(0, 0));
    painter.restore();

    const bool ruled = line.style.kind() == EditorTextStyle::Case::heading && line.style.level() <= 2;
    // Only the last line of a wrapped heading is ruled. The 1 leaves room for a closing line break
    // inside the block: with a block of 0 to 10, a line ending at 9 qualifies and one ending at 5
    // does not.
    if (ruled && line.sourceRange.upperBound + 1 >= line.blockRange.upperBound) {
        // Subtracting the descender, which is negative below the baseline, takes the rule under
        // the glyphs. The painter is back in page coordinates here.
        const double y = baseline - VeltoMacChrome::descender(font) + headingRuleGap;
        VeltoMacChrome::strokeLine(painter, QPointF(place.textX, y), QPointF(place.contentRight, y), palette().hairline,
                                   strokeWidth);
    }
}

// Paints what belongs around the line's text or in its place. Returns true if the caller should
// still draw the text, false if the whole content has been drawn here. Bars, grid, code surface
// and badges come before the block kind is looked at, so they show in both cases.
bool VeltoMacPDFPaginator::drawBlockDecorations(const EditorDisplayLine& line, std::span<const ByteRange> hiddenRanges,
                                                const Placement& place) {
    QPainter& painter = target_.painter();
    const VeltoRhythm& rhythm = themeDefinition_.rhythm;
    const Palette colours = palette();

    for (const auto& [container, depth] : windowContainers_) {
        // A line that starts where the container ends (the blank line after
        // a quote) lies outside it.
        const bool encloses = container.range.lowerBound <= line.sourceRange.lowerBound &&
                              container.range.lowerBound <= line.blockRange.lowerBound &&
                              container.range.upperBound >= line.sourceRange.upperBound &&
                              line.sourceRange.lowerBound < container.range.upperBound;
        if (!encloses) continue;
        const auto callout = container.kind.calloutKind();
        const double x = place.contentLeft + rhythm.pdfIndentStep * depth + rhythm.quoteBarInset;
        const double width = callout ? rhythm.calloutBarWidth : rhythm.quoteBarWidth;
        const QColor colour = callout ? VeltoMacChrome::calloutColor(*callout, themeDefinition_) : colours.quoteBar;
        VeltoMacChrome::fillRect(painter, QRectF(x, place.top, width, place.height), colour, 0);
    }

    if (const auto found = windowTableFrames_.find(line.blockRange); found != windowTableFrames_.end()) {
        const EditorTableFrame& frame = found->second;
        // The half point of tolerance lets in a line that sits slightly above the frame's top, as
        // rounding can cause.
        const bool within = line.y >= frame.y - static_cast<int64_t>(unitsPerPoint / 2) && line.y < frame.y + frame.height;
        // The insert succeeds once for a block range while it stays in the set, so one line paints
        // the whole grid and later ones leave it alone. The range test comes first so that a line
        // outside the frame does not use up that one chance.
        if (within && tableGridsDrawn_.insert(frame.blockRange).second) drawTableGrid(line, frame, place);
    }

    const auto block = windowBlocks_.find(line.blockRange);
    const std::optional<MarkdownKindCategory> category =
        block == windowBlocks_.end() ? std::nullopt : std::optional(block->second.kind.category());
    if (category == MarkdownKindCategory::fencedCodeBlock || category == MarkdownKindCategory::indentedCodeBlock)
        drawCodeSurface(line, place);

    drawListBadges(line, place);

    if (!category) return true;
    const QRectF& content = configuration_.contentRect;
    const VeltoFont& font = measurer_.font(line.style);
    switch (*category) {
    case MarkdownKindCategory::callout: {
        if (line.style.kind() != EditorTextStyle::Case::tableHeader) return true;
        // The title reads as its line would: markup hidden, substitutions in place.
        const std::string title =
            line.sourceRange.isEmpty()
                ? std::string()
                : QString::fromStdU16String(VeltoMacInlineText::attributedLine({line, hiddenRanges, runTable_, source_,
                                                                                themeDefinition_, measurer_,
                                                                                baseTextColor(line.style), codeColors_})
                                                .text())
                      .toStdString();
        VeltoMacChrome::drawCalloutTitle(painter, title,
                                         block->second.kind.calloutKind().value_or(CalloutKind::note), font,
                                         VeltoMacChrome::calloutColor(block->second.kind.calloutKind().value_or(CalloutKind::note),
                                                                      themeDefinition_),
                                         place.textX, place.top, place.height, true);
        return false;
    }
    case MarkdownKindCategory::thematicBreak: {
        const double y = place.top + place.height / 2;
        VeltoMacChrome::strokeLine(painter, QPointF(content.left(), y), QPointF(place.contentRight, y),
                                   colours.hairline, strokeWidth);
        return false;
    }
    case MarkdownKindCategory::frontMatter:
        if (line.sourceRange.upperBound + 1 >= line.blockRange.upperBound) {
            const double y = place.bottom + frontMatterRuleGap;
            VeltoMacChrome::strokeDashedLine(painter, QPointF(content.left(), y), QPointF(place.contentRight, y),
                                             colours.hairline);
        }
        return true;
    case MarkdownKindCategory::htmlBlock: {
        const auto style = line.style.kind();
        if (style != EditorTextStyle::Case::code && style != EditorTextStyle::Case::tableHeader) return true;
        VeltoMacChrome::fillRect(painter,
                                 QRectF(place.textX - htmlPanelOutset, place.top,
                                        place.contentRight - place.textX + htmlPanelOutset, place.height),
                                 colours.codeSurface, htmlPanelRadius);
        // A line with source bytes shows them on the panel; a line without any stands for the
        // label, which is drawn here in place of text.
        if (!line.sourceRange.isEmpty()) return true;
        const VeltoFont& codeFont = measurer_.font(EditorTextStyle::code);
        VeltoMacChrome::drawString(painter, HtmlBlockPresentation::label, codeFont, colours.htmlLabel,
                                   QPointF(place.textX, place.top + VeltoMacChrome::ascender(codeFont)), false);
        return false;
    }
    case MarkdownKindCategory::mathBlock:
    case MarkdownKindCategory::fencedCodeBlock:
    case MarkdownKindCategory::paragraph: {
        // When no rich kind is detected, the block is ordinary text and goes back to the caller.
        // Otherwise the rendered block replaces it, and the false below keeps the source text from
        // being printed on top.
        const auto kind = richBlocks_->detectKind(block->second, windowSpans_, source_, configuration_.source.documentURL);
        if (!kind) return true;
        const auto rendered = richBlocks_->render(*kind, points(line.width), measurer_.materializedTheme(),
                                                  configuration_.source.remoteImageAuthorization,
                                                  RichContentRenderMode::pdf);
        VeltoMacRichBlocks::drawPDFBlock(rendered, themeDefinition_, measurer_,
                                         configuration_.source.colorMode == VeltoPDFColorMode::monochrome, painter,
                                         QRectF(place.textX, place.top, points(line.width), place.height));
        return false;
    }
    default: return true;
    }
}

void VeltoMacPDFPaginator::drawTableGrid(const EditorDisplayLine& line, const EditorTableFrame& frame,
                                         const Placement& place) {
    QPainter& painter = target_.painter();
    const QColor colour = palette().hairline;
    const double tableX = place.contentLeft + themeDefinition_.rhythm.pdfIndentStep * frame.indentDepth;
    const double tableTop = place.top - points(line.y - frame.y);
    const double width = points(frame.width);
    const double height = points(frame.height);
    const QRectF& content = configuration_.contentRect;
    const double pageHeight = configuration_.source.pageSize().height();
    // The clip cuts off the parts of the table that lie outside this page's content area and would
    // otherwise run into the margins; restore removes it again.
    painter.save();
    painter.setClipRect(QRectF(content.left(), pageHeight - (content.top() + content.height()), content.width(),
                               content.height()));
    VeltoMacChrome::strokeRect(painter, QRectF(tableX, tableTop, width, height), colour, strokeWidth);
    for (const int32_t rule : frame.columnRules) {
        const double x = tableX + points(rule);
        VeltoMacChrome::strokeLine(painter, QPointF(x, tableTop), QPointF(x, tableTop + height), colour, strokeWidth);
    }
    for (const int64_t rule : frame.rowRules) {
        const double y = tableTop + points(rule);
        VeltoMacChrome::strokeLine(painter, QPointF(tableX, y), QPointF(tableX + width, y), colour, strokeWidth);
    }
    painter.restore();
}

void VeltoMacPDFPaginator::drawCodeSurface(const EditorDisplayLine& line, const Placement& place) {
    QPainter& painter = target_.painter();
    const VeltoRhythm& rhythm = themeDefinition_.rhythm;
    const Palette colours = palette();
    const bool first = line.blockRange.lowerBound >= line.sourceRange.lowerBound;
    const bool last = line.sourceRange.upperBound >= line.blockRange.upperBound;
    const double padding = rhythm.codeSurfacePadding;
    const double left = place.contentLeft + rhythm.pdfIndentStep * line.indentDepth;
    const double top = place.top - (first ? padding : 0);
    const double height = place.height + (first ? padding : 0) + (last ? padding : 0);
    const QRectF surface(left, top, place.contentRight - left, height);
    VeltoMacChrome::fillRect(painter, surface, colours.codeSurface, first || last ? rhythm.codeSurfaceRadius : 0);
    const auto edge = [&](QPointF from, QPointF to) {
        VeltoMacChrome::strokeLine(painter, from, to, colours.codeBorder, strokeWidth);
    };
    edge(surface.topLeft(), surface.bottomLeft());
    edge(surface.topRight(), surface.bottomRight());
    if (first) edge(surface.topLeft(), surface.topRight());
    if (last) edge(surface.bottomLeft(), surface.bottomRight());
}

// Draws the badges whose y equals the line's, so the later lines of a wrapped item get none. x is
// the right-hand limit for boxes and text alike, a fixed gap to the left of the item's indent.
void VeltoMacPDFPaginator::drawListBadges(const EditorDisplayLine& line, const Placement& place) {
    QPainter& painter = target_.painter();
    const Palette colours = palette();
    const VeltoFont& font = measurer_.font(line.style);
    const double ascender = VeltoMacChrome::ascender(font);
    const double descender = VeltoMacChrome::descender(font);
    for (const auto& badge : windowBadges_) {
        if (badge.y != line.y) continue;
        const double x =
            place.contentLeft + themeDefinition_.rhythm.pdfIndentStep * badge.indentDepth - VeltoMacCanvasView::listBadgeGap;
        if (const auto* task = std::get_if<VeltoMacCanvasView::ListBadgeTask>(&badge.kind)) {
            const double glyphHeight = ascender - descender;
            const double side = std::min({VeltoMacCanvasView::taskCheckboxSide, glyphHeight, place.height});
            const double k = side / VeltoMacCanvasView::taskCheckboxSide;
            const double extra = place.height - points(measurer_.lineHeight(line.style));
            const double centre = place.top + std::max(extra, 0.0) + std::min(glyphHeight, place.height) / 2;
            // The radius loses half the line width. At k = 1 it is 3.5 - 0.75 = 2.75 with a line
            // of 1.5; at k = 0.5 it is 1.375, and the line would be 0.75 but is held at 1 so that
            // it stays visible.
            VeltoMacChrome::drawTaskCheckbox(painter, QRectF(x - side, centre - side / 2, side, side), task->checked,
                                             colours.checkbox, std::max(k * taskCornerRadius - k * taskLineWidth / 2, 1.0),
                                             std::max(k * taskLineWidth, 1.0), k * taskMarkInset);
            continue;
        }
        const auto& text = std::get<VeltoMacCanvasView::ListBadgeText>(badge.kind).text;
        const double baseline = place.top + ascender + (place.height - ascender) / 2;
        VeltoMacChrome::drawStringEndingAt(painter, text, QPointF(x, baseline), measurer_.bodyFont(), colours.badge,
                                           false);
    }
}

} // namespace velto

/*
 * Turns one display line into styled text, into a projection that maps its UTF-16 string back to
 * source bytes, or into both. walkLine goes through the unconcealed ranges and hands a sink text,
 * math or placeholders, then a unit call that ties what was just added to its source range. One
 * sink keeps the styling and drops the units, another keeps the units and drops the styling, and
 * the paired one forwards to both. The sinks' compile-time flags let the walk skip attribute or
 * link work that its sink has no use for.
 */
#include <algorithm>
#include <cassert>

#include "desktop/text/VeltoInlineMathPieces.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "editor/presentation/EditorConcealment.hpp"
#include "markdown/base/Utf16.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::VeltoMacInlineText {
namespace {

constexpr double pointsPerUnit = 1.0 / 65536;

// The one walk over a display line that both the attributed line and the
// projection are made from, so that their strings cannot differ. A sink
// takes text and placeholders, then closes each piece as a unit of source.
template <class Sink>
void walkLine(const LineArguments& arguments, Sink& sink) {
    using Inline = EditorInlineRunStyle;
    const EditorDisplayLine& line = arguments.line;
    const MarkdownSource& source = arguments.source;
    const EditorInlineRunTable& runTable = arguments.runTable;
    const VeltoMacTextMeasurer& measurer = arguments.measurer;
    const VeltoFont& lineFace = measurer.font(line.style);
    const bool codeColouring =
        line.style.kind() == EditorTextStyle::Case::code && !arguments.codeColors.tokens().empty();
    // Start offsets of the images already placed on this line. A concealed range inside an image
    // can split it into several uncovered ranges, and only the first of them may produce the
    // placeholder.
    std::vector<uint64_t> placedImages;
    // Shared by the whole walk but assigned afresh before each text call of an attributed sink,
    // because that call may move its contents away. A projection-only walk leaves it at its
    // defaults.
    VeltoTextAttributes attributes;

    for (const ByteRange& uncovered : uncoveredRanges(line.sourceRange, arguments.concealed)) {
        // Coloured code lines bypass the run table, so images, links, math and chips are not
        // looked for in them.
        if (codeColouring) {
            const VeltoFont& codeFace = measurer.font(EditorTextStyle::code);
            const auto piece = [&](ByteRange range, const VeltoThemeColorToken& color) {
                const std::string text = displayText(range, source);
                if (text.empty()) return;
                if constexpr (Sink::attributed) {
                    attributes = {};
                    attributes.font = codeFace;
                    attributes.foreground = VeltoColors::qColor(color);
                }
                sink.text(text, attributes);
            };
            // The cursor fills the gaps between tokens with the plain code colour: a range 10–30
            // with one token at 14–18 gives the pieces 10–14, 14–18 and 18–30.
            uint64_t cursor = uncovered.lowerBound;
            for (const auto& token : arguments.codeColors.tokens(uncovered)) {
                if (cursor < token.range.lowerBound) piece({cursor, token.range.lowerBound}, arguments.theme.inlineCodeText);
                piece(token.range, colorToken(token.kind, arguments.theme));
                cursor = std::max(cursor, token.range.upperBound);
            }
            if (cursor < uncovered.upperBound) piece({cursor, uncovered.upperBound}, arguments.theme.inlineCodeText);
            // Colour changes do not split the projection: all pieces of the range close as one
            // unit, so their joined text is what gets compared with the source bytes.
            sink.unit(uncovered, true, false, std::nullopt);
            continue;
        }

        const auto& images = runTable.imageRanges();
        // The image has to enclose the whole uncovered range; a range that reaches past either end
        // of it is handled as ordinary runs.
        const auto image = std::find_if(images.begin(), images.end(), [&](const EditorInlineRunTable::ImageRange& image) {
            return image.range.lowerBound <= uncovered.lowerBound && uncovered.upperBound <= image.range.upperBound;
        });
        if (image != images.end()) {
            if (std::find(placedImages.begin(), placedImages.end(), image->range.lowerBound) != placedImages.end()) {
                continue;
            }
            // A line width below 1 means no limit on the picture's width.
            const int32_t maximumWidth = line.width < 1 ? INT32_MAX : line.width;
            // Without an answer the image is not recorded as placed and control falls through to
            // the runs, so its source text is shown instead.
            if (auto answer = measurer.inlineImage(image->destination, line.style, maximumWidth, image->hint)) {
                placedImages.push_back(image->range.lowerBound);
                if constexpr (Sink::attributed) {
                    attributes = {};
                    attributes.font = lineFace;
                    attributes.*inlineImageKey.field = std::move(answer->image);
                }
                sink.placeholder({answer->height * pointsPerUnit, 0, answer->width * pointsPerUnit}, attributes);
                // The unit takes the image's full range, not just the uncovered part, so the
                // single placeholder character also stands for the concealed syntax around it.
                sink.unit(image->range, false, true,
                          Sink::projected ? runTable.renderedLink(image->range) : std::nullopt);
                continue;
            }
        }

        for (const EditorInlineRun& run : runTable.runs(uncovered, source)) {
            // A substitution replaces the text of the whole run. The unit call below then rules
            // out a direct mapping even if the bytes happen to match.
            const std::string text = run.substitution ? *run.substitution : displayText(run.range, source);
            if (text.empty()) continue;
            std::optional<ByteRange> link;
            if (Sink::projected && run.style.contains(Inline::link)) link = runTable.renderedLink(run.range);
            if constexpr (Sink::attributed) {
                attributes = runAttributes(run.style, line.style, arguments.theme, measurer, arguments.baseColor);
            }
            std::optional<EditorInlineCodePresentation> chip;
            EditorInlineRunTable::PaddingEdges edges;
            // A code run may have no presentation; it is then drawn with its code style but
            // without group or padding.
            if (run.style.contains(Inline::code)) {
                chip = runTable.inlineCodePresentation(run.range);
                edges = runTable.inlineCodePaddingEdges(run.range);
            }
            VeltoTextAttributes spacer;
            // Stays zero in a projection-only walk, where the sink ignores the metrics and records
            // just the placeholder character.
            double padding = 0;
            if (chip) {
                if constexpr (Sink::attributed) {
                    attributes.*inlineCodeGroupKey.field = chip->range.lowerBound;
                    padding = arguments.theme.rhythm.inlineCodeHorizontalPadding(attributes.font.size);
                    // The spacer takes the font and the chip keys but none of the run's other
                    // attributes, so a link's underline does not run on under the padding.
                    spacer.font = attributes.font;
                    spacer.*inlineCodeChipKey.field = true;
                    spacer.*inlineCodeGroupKey.field = chip->range.lowerBound;
                }
                // The padding stands for the opening marker, giving its bytes a place in the
                // rendered string. It must be closed as a unit before the run's text is added, or
                // both would fall into one unit.
                if (edges.leading) {
                    sink.placeholder({0, 0, padding}, spacer);
                    sink.unit(chip->openingMarker, false, false, link);
                    sink.widen(chip->openingMarker);
                }
            }
            // Stays false when the formula does not parse or cannot be laid out linearly; the run
            // then shows its own text like any other.
            bool rendered = false;
            if (run.style.contains(Inline::math)) {
                if (const auto root = measurer.inlineMathCache().parsed(text)) {
                    if (const auto pieces = inlineMathPieces(*root)) {
                        rendered = true;
                        sink.math(*pieces, attributes, lineFace);
                        // A formula may still be direct, if its pieces spell exactly its source
                        // bytes. A run x^2 drawn as x2 has two bytes against three and is not.
                        sink.unit(run.range, true, false, link);
                    }
                }
            }
            if (!rendered) {
                sink.text(text, attributes);
                sink.unit(run.range, !run.substitution, false, link);
            }
            if (chip && edges.trailing) {
                sink.placeholder({0, 0, padding}, spacer);
                sink.unit(chip->closingMarker, false, false, link);
                sink.widen(chip->closingMarker);
            }
        }
    }
}

class AttributedSink {
public:
    static constexpr bool attributed = true;
    static constexpr bool projected = false;
    VeltoAttributedLine result;

    void text(std::string_view utf8, VeltoTextAttributes& attributes) { result.append(utf8, std::move(attributes)); }
    void placeholder(VeltoPlaceholderMetrics metrics, const VeltoTextAttributes& attributes) {
        result.appendPlaceholder(metrics, attributes);
    }
    void math(const std::vector<VeltoInlineMathPiece>& pieces, const VeltoTextAttributes& attributes,
              const VeltoFont& font) {
        appendInlineMath(result, pieces, attributes, font);
    }
    // Units and widening concern source offsets, which the styled line does not hold; these exist
    // so that walkLine can call every sink alike.
    void unit(ByteRange, bool, bool, const std::optional<ByteRange>&) {}
    void widen(ByteRange) {}
};

// Keeps the text twice: as UTF-16 in the result, and as UTF-8 in pending_ since the last unit, to
// compare with the source. Text must be closed by a unit before the walk moves to other source,
// otherwise it would be counted towards the next unit.
class ProjectionSink {
public:
    static constexpr bool attributed = false;
    static constexpr bool projected = true;
    VeltoMacSourceProjection result;

    ProjectionSink(const MarkdownSource& source, std::span<const ByteRange> concealed, ByteRange lineRange)
        : source_(source), concealed_(concealed) {
        result.sourceRange = lineRange;
    }

    void text(std::string_view utf8, const VeltoTextAttributes&) {
        result.string += Utf16::fromUtf8(utf8);
        pending_ += utf8;
    }
    void math(const std::vector<VeltoInlineMathPiece>& pieces, const VeltoTextAttributes& attributes,
              const VeltoFont&) {
        for (const auto& piece : pieces) text(piece.text, attributes);
    }
    void placeholder(VeltoPlaceholderMetrics, const VeltoTextAttributes&) {
        result.string.push_back(VeltoAttributedLine::placeholderCharacter);
        // A placeholder matches no source bytes, so nothing gathered before it may count towards a
        // direct match.
        pending_.clear();
    }
    // Closes the text since the last unit as one; `mayBeDirect` pieces are
    // direct when they show their source bytes unchanged.
    void unit(ByteRange sourceRange, bool mayBeDirect, bool isImage, const std::optional<ByteRange>& link) {
        // Rendered offsets count UTF-16 code units, so a character outside the basic plane takes
        // two.
        const std::size_t end = result.string.size();
        // Nothing was added, so no unit is made. Rendered ranges are therefore never empty, and
        // each begins where the one before ended.
        if (end == start_) return;
        VeltoMacSourceProjection::Unit unit;
        unit.sourceRange = sourceRange;
        unit.renderedRange = {start_, end - start_};
        // The cheap length test comes first and spares reading the source. A CR LF drawn as one
        // space fails on length; a lone LF drawn as a space passes it but fails on the byte
        // comparison.
        unit.isDirect = mayBeDirect && pending_.size() == sourceRange.count() && [&] {
            const std::vector<uint8_t> bytes = source_.readBytes(sourceRange);
            return std::equal(bytes.begin(), bytes.end(), pending_.begin(), pending_.end(),
                              [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); });
        }();
        unit.isImage = isImage;
        unit.linkRange = link;
        // The edges are measured on the visible part of the link, not on its full range. With a
        // link 10–30 visible at 11–20, the unit 11–15 is the leading edge and 15–20 the trailing
        // one; a unit 11–20 would be both. A wholly concealed link sets neither.
        if (link) {
            if (const auto extent = visibleExtentOf(*link)) {
                unit.isLinkLeadingEdge =
                    sourceRange.lowerBound <= extent->lowerBound && extent->lowerBound < sourceRange.upperBound;
                unit.isLinkTrailingEdge =
                    sourceRange.lowerBound < extent->upperBound && extent->upperBound <= sourceRange.upperBound;
            }
        }
        result.units.push_back(unit);
        start_ = end;
        pending_.clear();
    }
    void widen(ByteRange marker) {
        // A chip's marker can lie outside the range so far, and its unit must still fall within
        // it: 10–20 with a marker at 9–10 becomes 9–20. The range only grows.
        result.sourceRange.lowerBound = std::min(result.sourceRange.lowerBound, marker.lowerBound);
        result.sourceRange.upperBound = std::max(result.sourceRange.upperBound, marker.upperBound);
    }

private:
    const MarkdownSource& source_;
    std::span<const ByteRange> concealed_;
    std::vector<std::pair<uint64_t, ByteRange>> extents_; // by link start, this build only
    std::size_t start_ = 0;
    std::string pending_;

    std::optional<ByteRange> visibleExtentOf(ByteRange link) {
        // Several units of one link ask for the same extent, so it is worked out once and found
        // again by the link's start. A link with no visible part is not stored and is worked out
        // each time.
        for (const auto& [lower, extent] : extents_) {
            if (lower == link.lowerBound) return extent;
        }
        // Only the concealed ranges that meet the link matter to its extent.
        std::vector<ByteRange> meeting;
        for (const ByteRange& range : concealed_) {
            if (range.upperBound > link.lowerBound && range.lowerBound < link.upperBound) meeting.push_back(range);
        }
        // visibleExtent needs sorted, merged ranges, while the concealed ranges arrive in any
        // order.
        const auto extent = visibleExtent(link, EditorConcealment::merged(std::move(meeting)));
        if (extent) extents_.emplace_back(link.lowerBound, *extent);
        return extent;
    }
};

// Both at once, from the one walk: whatever the measurer's caches answer
// (a picture may arrive while a line is walked), the two agree.
class PairedSink {
public:
    static constexpr bool attributed = true;
    static constexpr bool projected = true;
    AttributedSink line;
    ProjectionSink projection;

    PairedSink(const MarkdownSource& source, std::span<const ByteRange> concealed, ByteRange lineRange)
        : projection(source, concealed, lineRange) {}

    void text(std::string_view utf8, VeltoTextAttributes& attributes) {
        // The projection goes first because the styled line moves the attributes away.
        projection.text(utf8, attributes);
        line.text(utf8, attributes);
    }
    void placeholder(VeltoPlaceholderMetrics metrics, const VeltoTextAttributes& attributes) {
        line.placeholder(metrics, attributes);
        projection.placeholder(metrics, attributes);
    }
    void math(const std::vector<VeltoInlineMathPiece>& pieces, const VeltoTextAttributes& attributes,
              const VeltoFont& font) {
        line.math(pieces, attributes, font);
        projection.math(pieces, attributes, font);
    }
    void unit(ByteRange sourceRange, bool mayBeDirect, bool isImage, const std::optional<ByteRange>& link) {
        projection.unit(sourceRange, mayBeDirect, isImage, link);
    }
    void widen(ByteRange marker) { projection.widen(marker); }
};

} // namespace

// Debug builds make the projection as well, to check that both strings are equal; release builds
// walk once with the attributed sink alone.
VeltoAttributedLine attributedLine(const LineArguments& arguments) {
#ifndef NDEBUG
    ProjectedLine both = projectedLine(arguments);
    assert(both.line.text() == both.projection.string);
    return std::move(both.line);
#else
    AttributedSink sink;
    walkLine(arguments, sink);
    // The result is a member of a local, which a plain return would copy.
    return std::move(sink.result);
#endif
}

VeltoMacSourceProjection sourceProjection(const LineArguments& arguments) {
    // Starts from the line's whole source range, concealed parts included. A line with nothing
    // visible returns that range with an empty string and no units.
    ProjectionSink sink(arguments.source, arguments.concealed, arguments.line.sourceRange);
    walkLine(arguments, sink);
    return std::move(sink.result);
}

ProjectedLine projectedLine(const LineArguments& arguments) {
    PairedSink sink(arguments.source, arguments.concealed, arguments.line.sourceRange);
    walkLine(arguments, sink);
    return {std::move(sink.line.result), std::move(sink.projection.result)};
}

} // namespace velto::VeltoMacInlineText

#include <algorithm>

#include "editor/layout/EditorLayoutReuse.hpp"

namespace velto {
namespace {

using Unit = EditorLayoutReuse::Unit;
using Inputs = EditorLayoutReuse::Inputs;

bool touches(ByteRange range, ByteRange block) {
    return range.lowerBound <= block.upperBound && block.lowerBound <= range.upperBound;
}

// Hands `range` to add(inputs, base) of the block holding it whole; a block
// it runs into without lying inside spoils.
template <class Add>
void distribute(std::vector<Unit>& units, ByteRange range, Add add) {
    auto unit = std::upper_bound(units.begin(), units.end(), range.lowerBound,
                                 [](uint64_t at, const Unit& candidate) { return at < candidate.range.lowerBound; });
    if (unit != units.begin()) --unit;
    for (; unit != units.end() && unit->range.lowerBound <= range.upperBound; ++unit) {
        if (!unit->inputs) continue;
        const ByteRange block = unit->range;
        if (block.lowerBound <= range.lowerBound && range.upperBound <= block.upperBound) {
            add(*unit->inputs, block.lowerBound);
        } else if (range.lowerBound < block.upperBound && block.lowerBound < range.upperBound) {
            unit->inputs.reset();
        }
    }
}

template <class Ranges>
void distributeMarks(std::vector<Unit>& units, const Ranges& ranges, uint8_t set) {
    for (ByteRange range : ranges) {
        distribute(units, range, [&](Inputs& inputs, uint64_t base) {
            inputs.marks.emplace_back(set, EditorLayoutReuse::relative(range, base));
        });
    }
}

// The spans, depths and soft breaks of `unit`; false when it cannot be copied.
bool fillSpans(Unit& unit, std::span<const SyntaxSpan> spans, std::span<const uint16_t> depths,
               std::span<const uint64_t> softBreaks) {
    const ByteRange block = unit.range;
    if (unit.last < spans.size() && spans[unit.last].range.lowerBound < block.upperBound) return false;
    Inputs& inputs = *unit.inputs;
    inputs.spans.reserve(unit.last - unit.first);
    for (std::size_t at = unit.first; at < unit.last; ++at) {
        SyntaxSpan span = spans[at];
        if (span.range.lowerBound < block.lowerBound || block.upperBound < span.range.upperBound) return false;
        if (!span.role && span.kind.category() == MarkdownKindCategory::table) return false;
        span.range = EditorLayoutReuse::relative(span.range, block.lowerBound);
        inputs.spans.push_back(span);
        inputs.depths.push_back(at < depths.size() ? depths[at] : spans[at].depth);
    }
    auto soft = std::lower_bound(softBreaks.begin(), softBreaks.end(), block.lowerBound);
    for (; soft != softBreaks.end() && *soft <= block.upperBound; ++soft) inputs.softBreaks.push_back(*soft - block.lowerBound);
    return true;
}

} // namespace

std::vector<Unit> EditorLayoutReuse::plan(std::span<const SyntaxSpan> spans, std::span<const uint16_t> depths,
                                          const EditorInlineRunTable& runs, std::span<const uint64_t> softBreaks,
                                          std::optional<ByteRange> inputting,
                                          const std::optional<EditorEmptyListPlaceholder>& placeholder) {
    std::vector<Unit> units;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        if (span.role || span.depth != 0) continue;
        if (!units.empty()) units.back().last = index;
        units.push_back({index, spans.size(), span.range, Inputs{}});
    }
    for (Unit& unit : units) {
        const bool typed = (inputting && touches(*inputting, unit.range)) ||
                           (placeholder && (touches(placeholder->rewrittenBlockRange, unit.range) ||
                                            touches(ByteRange::empty(placeholder->contentOffset), unit.range)));
        if (typed || !fillSpans(unit, spans, depths, softBreaks)) unit.inputs.reset();
    }
    for (const EditorInlineRunTable::Attribute& attribute : runs.attributes()) {
        distribute(units, attribute.range, [&](Inputs& inputs, uint64_t base) {
            inputs.attributes.push_back(attribute);
            inputs.attributes.back().range = relative(attribute.range, base);
        });
    }
    for (const EditorInlineRunTable::ImageRange& image : runs.imageRanges()) {
        distribute(units, image.range, [&](Inputs& inputs, uint64_t base) {
            inputs.images.push_back(image);
            inputs.images.back().range = relative(image.range, base);
        });
    }
    for (const EditorInlineCodePresentation& code : runs.inlineCodePresentations()) {
        distribute(units, code.range, [&](Inputs& inputs, uint64_t base) {
            inputs.codes.emplace_back(relative(code.range, base), relative(code.openingMarker, base),
                                      relative(code.content, base), relative(code.visibleContent, base),
                                      relative(code.closingMarker, base));
        });
    }
    distributeMarks(units, runs.unresolvedLinkRanges(), 0);
    distributeMarks(units, runs.renderedLinkRanges(), 1);
    distributeMarks(units, runs.unresolvedFootnoteRanges(), 2);
    distributeMarks(units, runs.renderedFootnoteDefinitions(), 3);
    distributeMarks(units, runs.visibleReferenceLabelRanges(), 4);
    for (Unit& unit : units) {
        if (unit.inputs) std::sort(unit.inputs->marks.begin(), unit.inputs->marks.end(), [](const auto& a, const auto& b) {
            return std::tuple(a.first, a.second.lowerBound, a.second.upperBound) <
                   std::tuple(b.first, b.second.lowerBound, b.second.upperBound);
        });
    }
    return units;
}

} // namespace velto

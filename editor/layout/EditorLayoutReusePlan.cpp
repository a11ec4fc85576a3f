/*
 * Splits a span list into top-level blocks, marks the blocks whose layout depends on nothing
 * outside their own byte range, and extracts such a block's layout inputs with offsets counted
 * from the block's start. `plan` runs first: it builds the units, clears `usable` where a block is
 * being typed in, is not self-contained or is cut by an inline range, and sorts the inline ranges
 * into one entry list. `inputsOf` then reads that list, the spans and the run table for one unit
 * at a time. Because the extracted offsets are relative, a block that merely moved in the document
 * can give the same inputs as before.
 */
#include <algorithm>
#include <tuple>

#include "editor/layout/EditorLayoutReuse.hpp"

namespace velto {
namespace {

using Unit = EditorLayoutReuse::Unit;
using Entry = EditorLayoutReuse::Entry;

// Both ends are inclusive, so an empty range at 10 touches {4, 10} as well as {10, 15}. A caret
// between two adjacent blocks therefore counts for both.
bool touches(ByteRange range, ByteRange block) {
    return range.lowerBound <= block.upperBound && block.lowerBound <= range.upperBound;
}

// Marks the blocks `range` runs into without lying inside them.
void spoilStraddled(std::vector<Unit>& units, ByteRange range) {
    // The search needs units ordered by lower bound and not overlapping, since it steps back just
    // one unit. With units {0, 10} and {10, 20}, the range {8, 12} lands on the second, steps back
    // to the first, and the loop then marks both unusable. A range of {2, 6} lies inside the first
    // and marks nothing.
    auto unit = std::upper_bound(units.begin(), units.end(), range.lowerBound,
                                 [](uint64_t at, const Unit& candidate) { return at < candidate.range.lowerBound; });
    if (unit != units.begin()) --unit;
    for (; unit != units.end() && unit->range.lowerBound < range.upperBound; ++unit) {
        const ByteRange block = unit->range;
        const bool inside = block.lowerBound <= range.lowerBound && range.upperBound <= block.upperBound;
        if (!inside && range.lowerBound < block.upperBound && block.lowerBound < range.upperBound) unit->usable = false;
    }
}

// Whether the spans of `unit` stay inside it and hold no table.
bool selfContained(const Unit& unit, std::span<const SyntaxSpan> spans) {
    const ByteRange block = unit.range;
    // `unit.last` is the index of the next top-level block's span. If that block starts before
    // this one ends, the two overlap and neither the span slice nor the byte range describes this
    // block alone.
    if (unit.last < spans.size() && spans[unit.last].range.lowerBound < block.upperBound) return false;
    for (std::size_t at = unit.first; at < unit.last; ++at) {
        const SyntaxSpan& span = spans[at];
        if (span.range.lowerBound < block.lowerBound || block.upperBound < span.range.upperBound) return false;
        // The loop starts at the block's own span, so a top-level table is rejected here just like
        // one nested in a list or quote.
        if (!span.role && span.kind.category() == MarkdownKindCategory::table) return false;
    }
    return true;
}

} // namespace

EditorLayoutReuse::Plan EditorLayoutReuse::plan(std::span<const SyntaxSpan> spans, std::span<const uint16_t> depths,
                                                const EditorInlineRunTable& runs, std::span<const uint64_t> softBreaks,
                                                std::optional<ByteRange> inputting,
                                                const std::optional<EditorEmptyListPlaceholder>& placeholder,
                                                ByteRange covered) {
    // The plan keeps a pointer to `runs` and entries hold indices into its lists, so the run table
    // must outlive the plan and stay unchanged while `inputsOf` is used.
    Plan plan{{}, {}, spans, depths, softBreaks, &runs};
    std::vector<Unit>& units = plan.units;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        if (span.role || span.depth != 0) continue;
        if (!units.empty()) units.back().last = index;
        // `last` is provisional: the next top-level block overwrites it, and the final block keeps
        // the end of the span list. A block that begins before `covered` starts out unusable.
        units.push_back({index, spans.size(), span.range, covered.lowerBound <= span.range.lowerBound});
    }
    for (Unit& unit : units) {
        if (!unit.usable) continue;
        const bool typed = (inputting && touches(*inputting, unit.range)) ||
                           (placeholder && (touches(placeholder->rewrittenBlockRange, unit.range) ||
                                            touches(ByteRange::empty(placeholder->contentOffset), unit.range)));
        unit.usable = !typed && selfContained(unit, spans);
    }

    std::vector<Entry>& entries = plan.entries;
    const auto add = [&](ByteRange range, uint8_t set, std::size_t index) {
        spoilStraddled(units, range);
        entries.push_back({range, set, static_cast<uint32_t>(index)});
    };
    for (std::size_t at = 0; at < runs.attributes().size(); ++at) add(runs.attributes()[at].range, 0, at);
    for (std::size_t at = 0; at < runs.imageRanges().size(); ++at) add(runs.imageRanges()[at].range, 1, at);
    for (std::size_t at = 0; at < runs.inlineCodePresentations().size(); ++at)
        add(runs.inlineCodePresentations()[at].range, 2, at);
    // From set 3 on, an entry's range and set number are the whole information, so the index is 0
    // and is not read back.
    for (ByteRange range : runs.unresolvedLinkRanges()) add(range, 3, 0);
    for (ByteRange range : runs.renderedLinkRanges()) add(range, 4, 0);
    for (ByteRange range : runs.unresolvedFootnoteRanges()) add(range, 5, 0);
    for (ByteRange range : runs.renderedFootnoteDefinitions()) add(range, 6, 0);
    for (ByteRange range : runs.visibleReferenceLabelRanges()) add(range, 7, 0);
    // Ordering by lower bound is what lets `inputsOf` binary-search the entries. The remaining
    // keys give ranges with the same start a fixed order, so equal blocks list their marks
    // equally.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tuple(a.range.lowerBound, a.set, a.range.upperBound, a.index) <
               std::tuple(b.range.lowerBound, b.set, b.range.upperBound, b.index);
    });
    return plan;
}

void EditorLayoutReuse::Plan::inputsOf(const Unit& unit, Inputs& inputs) const {
    const ByteRange block = unit.range;
    const uint64_t base = block.lowerBound;
    inputs.spans.clear();
    inputs.depths.clear();
    for (std::size_t at = unit.first; at < unit.last; ++at) {
        SyntaxSpan span = spans[at];
        span.range = relative(span.range, base);
        inputs.spans.push_back(span);
        inputs.depths.push_back(at < depths.size() ? depths[at] : spans[at].depth);
    }
    inputs.softBreaks.clear();
    // Needs `softBreaks` in ascending order. A break exactly at the block's upper bound is
    // included; in a block starting at 100, a break at 112 becomes 12.
    for (auto soft = std::lower_bound(softBreaks.begin(), softBreaks.end(), base);
         soft != softBreaks.end() && *soft <= block.upperBound; ++soft)
        inputs.softBreaks.push_back(*soft - base);

    inputs.attributes.clear();
    inputs.images.clear();
    inputs.codes.clear();
    inputs.marks.clear();
    // Entries that start before the block are skipped by the search. For a usable unit none of
    // them can reach into the block, because `spoilStraddled` would have cleared the flag.
    auto entry = std::lower_bound(entries.begin(), entries.end(), base,
                                  [](const Entry& candidate, uint64_t at) { return candidate.range.lowerBound < at; });
    for (; entry != entries.end() && entry->range.lowerBound <= block.upperBound; ++entry) {
        if (block.upperBound < entry->range.upperBound) continue; // reaches past: spoiled, or beyond the block
        switch (entry->set) {
        case 0:
            inputs.attributes.push_back(runs->attributes()[entry->index]);
            inputs.attributes.back().range = relative(entry->range, base);
            break;
        case 1:
            inputs.images.push_back(runs->imageRanges()[entry->index]);
            inputs.images.back().range = relative(entry->range, base);
            break;
        case 2: {
            const EditorInlineCodePresentation& code = runs->inlineCodePresentations()[entry->index];
            inputs.codes.emplace_back(relative(code.range, base), relative(code.openingMarker, base),
                                      relative(code.content, base), relative(code.visibleContent, base),
                                      relative(code.closingMarker, base));
            break;
        }
        default: inputs.marks.emplace_back(entry->set, relative(entry->range, base)); break;
        }
    }
}

} // namespace velto

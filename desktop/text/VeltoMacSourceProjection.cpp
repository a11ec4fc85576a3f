/*
 * Converts caret positions between source bytes and the UTF-16 offsets of a drawn line. Both
 * directions walk the units in order and settle on the first one that reaches the offset, so they
 * depend on the units ascending. Units that show their source unchanged are measured through their
 * text, while the others snap to one of their two ends.
 */
#include "desktop/text/VeltoMacSourceProjection.hpp"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf16.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

// The end of a unit's source as mapped: an image placed whole can be followed
// by its own markup left visible (the destination being typed), and those
// bytes map to the later unit.
uint64_t mappedUpperBound(std::span<const VeltoMacSourceProjection::Unit> units, std::size_t index) {
    const uint64_t upper = units[index].sourceRange.upperBound;
    if (units[index].isImage && index + 1 < units.size()) {
        // An image from 10 to 40 whose next unit starts at 25 is mapped as 10 to 25. The outer max
        // keeps the range from ending before its own start.
        return std::max(units[index].sourceRange.lowerBound, std::min(upper, units[index + 1].sourceRange.lowerBound));
    }
    return upper;
}

} // namespace

std::size_t VeltoMacSourceProjection::renderedOffset(uint64_t sourceOffset, const MarkdownSource& source) const {
    const uint64_t offset = std::clamp(sourceOffset, sourceRange.lowerBound, sourceRange.upperBound);
    if (units.empty()) return 0;
    for (std::size_t index = 0; index < units.size(); ++index) {
        const Unit& unit = units[index];
        const ByteRange range{unit.sourceRange.lowerBound, mappedUpperBound(units, index)};
        // Source that no unit shows, such as a gap before this unit, lands on the unit's start.
        if (offset <= range.lowerBound) return unit.renderedRange.location;
        if (offset > range.upperBound) continue;
        if (unit.isDirect) {
            return unit.renderedRange.location + Utf8::utf16Length(source.readBytes({range.lowerBound, offset}));
        }
        // The nearer end wins: in a unit of 10 bytes, distance 4 gives the start and 5 the end.
        return (offset - range.lowerBound) * 2 < range.count() ? unit.renderedRange.location : unit.renderedRange.end();
    }
    return units.back().renderedRange.end();
}

uint64_t VeltoMacSourceProjection::sourceOffset(std::ptrdiff_t renderedOffset, const MarkdownSource& source) const {
    const std::size_t offset = renderedOffset < 0 ? 0 : static_cast<std::size_t>(renderedOffset);
    if (units.empty()) return sourceRange.lowerBound;
    for (std::size_t index = 0; index < units.size(); ++index) {
        const Unit& unit = units[index];
        if (offset < unit.renderedRange.location) return unit.sourceRange.lowerBound;
        if (offset > unit.renderedRange.end()) continue;
        if (unit.linkRange) {
            // Has to precede the direct mapping, which would stop at the visible text. With
            // `[ab](u)` as the link range 0 to 7, rendered offset 0 gives byte 0, not 1, and
            // offset 2 gives byte 7, not 3.
            if (offset == unit.renderedRange.location && unit.isLinkLeadingEdge) return unit.linkRange->lowerBound;
            if (offset == unit.renderedRange.end() && unit.isLinkTrailingEdge) return unit.linkRange->upperBound;
        }
        const std::size_t distance = offset - unit.renderedRange.location;
        if (!unit.isDirect) {
            return distance * 2 < unit.renderedRange.length ? unit.sourceRange.lowerBound : mappedUpperBound(units, index);
        }
        // The grapheme boundary nearest to the distance, the earlier on a tie.
        const std::vector<uint8_t> bytes = source.readBytes(unit.sourceRange);
        const std::u16string text = Utf16::fromUtf8(bytes);
        std::size_t best = 0;
        for (std::size_t boundary : Unicode::graphemeBoundariesUtf16(text)) {
            const auto gap = [&](std::size_t at) { return at > distance ? at - distance : distance - at; };
            if (gap(boundary) < gap(best)) best = boundary;
        }
        // If the boundary has no byte offset, the unit's end is taken.
        return unit.sourceRange.lowerBound + Utf16::byteOffset(bytes, best).value_or(bytes.size());
    }
    return units.back().sourceRange.upperBound;
}

std::vector<ByteRange> VeltoMacSourceProjection::imageSourceRanges() const {
    std::vector<ByteRange> ranges;
    for (const Unit& unit : units) {
        if (unit.isImage) ranges.push_back(unit.sourceRange);
    }
    return ranges;
}

} // namespace velto

/*
 * Gathers the prose near the visible area into one UTF-16 string for checking and maps positions
 * between that string and the source. Building narrows the text in stages: lines near the view,
 * prose spans on them, runs without code, math or images, and the pieces left around links. The
 * pieces are sorted and merged, then decoded into units that each tie a source range to a range of
 * the string. The mapping functions search the units by halving, so they need them in the
 * ascending order in which building leaves them. Going over a limit yields an empty projection
 * with a flag instead of a partial one.
 */
#include "desktop/canvas/VeltoMacTextCheckingProjection.hpp"

#include <algorithm>

#include "editor/presentation/EditorConcealment.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"
#include "markdown/features/AutolinkSyntax.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

namespace {

// Marks the index between the two halves of a surrogate pair, which matches no byte offset.
constexpr uint32_t noBoundary = 0xFFFFFFFF;

struct Decoded {
    std::u16string text;
    // Absent for pure ASCII, where UTF-16 indexes and byte offsets are equal.
    std::optional<std::vector<uint32_t>> table;
};

// UTF-8 to UTF-16 with the byte table; an invalid byte reads as U+FFFD.
Decoded decode(const std::string& bytes) {
    Decoded decoded;
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if (ascii) {
        decoded.text.assign(bytes.begin(), bytes.end());
        return decoded;
    }
    // Holds the byte offset at each UTF-16 index, plus one entry for the end. An é followed by "!"
    // gives {0, 2, 3}; a lone four-byte emoji gives {0, noBoundary, 4}.
    std::vector<uint32_t> table{0};
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
        const uint8_t lead = byte(at);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        char32_t scalar = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // The length is checked before the loop so that a sequence cut off at the end is never
        // read past the buffer.
        bool valid = length > 0 && at + length <= bytes.size();
        for (std::size_t i = 1; valid && i < length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80) valid = false;
            scalar = (scalar << 6) | (byte(at + i) & 0x3F);
        }
        if (!valid) {
            // Moves on by a single byte, so the bytes after a bad lead are judged afresh: E2 82 41
            // reads as two U+FFFD and then "A".
            length = 1;
            scalar = 0xFFFD;
        }
        if (scalar >= 0x10000) {
            decoded.text.push_back(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
            decoded.text.push_back(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
            table.push_back(noBoundary);
        } else {
            decoded.text.push_back(static_cast<char16_t>(scalar));
        }
        at += length;
        table.push_back(static_cast<uint32_t>(at));
    }
    decoded.table = std::move(table);
    return decoded;
}

bool isExcludedCategory(MarkdownKindCategory category) {
    using C = MarkdownKindCategory;
    switch (category) {
    case C::fencedCodeBlock: case C::indentedCodeBlock: case C::inlineCode: case C::htmlBlock: case C::htmlComment:
    case C::mathInline: case C::mathBlock: case C::image: case C::frontMatter: case C::linkDefinition: return true;
    default: return false;
    }
}

// The run's text cut around the web and mail addresses the document's own
// extended-autolink rules find; none when there are too many.
std::optional<std::vector<ByteRange>> cutLinks(ByteRange run, const std::string& text) {
    // Positions in `text` are relative to the run, so the text must be exactly the run's bytes. A
    // link at 4 to 14 in a run of 100 to 120 leaves 100 to 104 and 114 to 120.
    std::vector<ByteRange> pieces;
    const auto byte = [&](uint64_t at) { return static_cast<uint8_t>(text[at]); };
    LinkSyntax::ExtendedAutolinkMemo memo;
    uint64_t cursor = 0;
    int64_t links = 0;
    for (uint64_t at = 0; at < text.size(); ++at) {
        const std::optional<uint8_t> previous = at == 0 ? std::nullopt : std::optional<uint8_t>(byte(at - 1));
        if (previous && !LinkSyntax::isExtendedAutolinkBoundary(*previous)) continue;
        const bool emailPossible = !previous || !LinkSyntax::isEmailLocalByte(*previous);
        const auto link = LinkSyntax::matchExtendedAutolink(at, text.size(), previous, emailPossible, byte, memo);
        if (!link || link->end <= at) continue;
        if (++links > VeltoMacTextCheckingProjection::maximumUnits) return std::nullopt;
        if (at > cursor) pieces.push_back({run.lowerBound + cursor, run.lowerBound + at});
        // Leaves room for the tail piece that may follow the last link.
        if (static_cast<int64_t>(pieces.size()) > VeltoMacTextCheckingProjection::maximumUnits - 1) return std::nullopt;
        cursor = link->end;
        // The loop's increment then resumes exactly at the link's end.
        at = link->end - 1;
    }
    if (cursor < text.size()) pieces.push_back({run.lowerBound + cursor, run.upperBound});
    return pieces;
}

} // namespace

std::optional<uint64_t> VeltoMacTextCheckingProjection::Unit::sourceOffset(int64_t checkedOffset) const {
    // The end offset itself is allowed, because the exclusive end of a range is converted here
    // too.
    if (checkedOffset < 0 || checkedOffset > checkedRange.length) return std::nullopt;
    if (!byteBoundaryByUTF16) return sourceRange.lowerBound + static_cast<uint64_t>(checkedOffset);
    const uint32_t entry = (*byteBoundaryByUTF16)[static_cast<std::size_t>(checkedOffset)];
    if (entry == noBoundary) return std::nullopt;
    return sourceRange.lowerBound + entry;
}

std::optional<ByteRange> VeltoMacTextCheckingProjection::sourceRange(int64_t checkedLocation, int64_t length,
                                                                    std::span<const Unit> units) {
    if (checkedLocation == NSNotFound || checkedLocation < 0 || length < 0) return std::nullopt;
    // Tested before adding, since signed overflow would be undefined.
    if (checkedLocation > std::numeric_limits<int64_t>::max() - length) return std::nullopt;
    const int64_t end = checkedLocation + length;
    const auto unit = std::partition_point(units.begin(), units.end(),
                                           [&](const Unit& u) { return u.checkedRange.end() <= checkedLocation; });
    // The whole range must lie in one unit. With units at 0 to 5 and 6 to 11, location 3 with
    // length 4 crosses the separator at 5 and has no source range.
    if (unit == units.end() || unit->checkedRange.location > checkedLocation || unit->checkedRange.end() < end)
        return std::nullopt;
    const auto lower = unit->sourceOffset(checkedLocation - unit->checkedRange.location);
    const auto upper = unit->sourceOffset(end - unit->checkedRange.location);
    if (!lower || !upper) return std::nullopt;
    return ByteRange{*lower, *upper};
}

std::optional<int64_t> VeltoMacTextCheckingProjection::checkedOffset(uint64_t sourceOffset,
                                                                     std::span<const Unit> units) {
    // An offset at a unit's upper end still belongs to it, unlike in the search above. This is
    // unambiguous because building merges ranges that touch.
    const auto unit = std::partition_point(units.begin(), units.end(),
                                           [&](const Unit& u) { return u.sourceRange.upperBound < sourceOffset; });
    if (unit == units.end() || sourceOffset < unit->sourceRange.lowerBound) return std::nullopt;
    const uint64_t bytes = sourceOffset - unit->sourceRange.lowerBound;
    if (!unit->byteBoundaryByUTF16) return unit->checkedRange.location + static_cast<int64_t>(bytes);
    const auto& table = *unit->byteBoundaryByUTF16;
    const auto found = std::find(table.begin(), table.end(), static_cast<uint32_t>(bytes));
    // An offset inside a multi-byte scalar is missing from the table and has no checked position.
    if (found == table.end()) return std::nullopt;
    return unit->checkedRange.location + (found - table.begin());
}

VeltoMacTextCheckingProjection VeltoMacTextCheckingProjection::build(const Input& input) {
    VeltoMacTextCheckingProjection projection;
    projection.sourceGeneration = input.source.generation();
    // Starts from a fresh projection so that units already collected are not handed out; only the
    // generation is kept.
    auto exceeded = [&] {
        VeltoMacTextCheckingProjection limited;
        limited.sourceGeneration = projection.sourceGeneration;
        limited.exceededLimit = true;
        return limited;
    };

    const QRectF visible = input.visibleRect;
    // Extends the view by its own height above and below, and by at least 160, so text just
    // outside it is included. An empty rectangle skips this filter and keeps lines at any height.
    const double grow = std::max(visible.height(), 160.0);
    const QRectF band = visible.adjusted(0, -grow, 0, grow);
    std::vector<const EditorDisplayLine*> lines;
    for (const auto& line : input.lines) {
        if (line.style == EditorTextStyle::code) continue;
        if (!visible.isEmpty()) {
            // Line positions are stored in units of 1/65536: a `y` of 131072 is 2.0 before the
            // margin is added.
            const double top = line.y / 65536.0 + input.topMargin;
            const double bottom = top + line.height / 65536.0;
            if (bottom < band.top() || top > band.bottom()) continue;
        }
        lines.push_back(&line);
    }

    std::vector<ByteRange> prose;
    std::vector<ByteRange> excluded;
    for (const auto& span : input.spans) {
        if (span.role) continue;
        const auto category = span.kind.category();
        if (category == MarkdownKindCategory::text) prose.push_back(span.range);
        else if (isExcludedCategory(category)) excluded.push_back(span.range);
    }
    // Ascending order is what lets both cursors below move only forward.
    std::sort(prose.begin(), prose.end(), [](ByteRange a, ByteRange b) {
        return a.lowerBound != b.lowerBound ? a.lowerBound < b.lowerBound : a.upperBound < b.upperBound;
    });
    excluded = EditorConcealment::merged(std::move(excluded));

    std::vector<ByteRange> pieces;
    std::size_t lineCursor = 0;
    std::size_t excludedCursor = 0;
    for (const ByteRange span : prose) {
        // Later spans start no earlier than this one, so an excluded range that ends before it
        // cannot touch them either.
        while (excludedCursor < excluded.size() && excluded[excludedCursor].upperBound <= span.lowerBound)
            ++excludedCursor;
        // Any overlap drops the whole prose span, not just the covered part.
        if (excludedCursor < excluded.size() && excluded[excludedCursor].lowerBound < span.upperBound) continue;
        while (lineCursor < lines.size() && lines[lineCursor]->sourceRange.upperBound <= span.lowerBound) ++lineCursor;
        // Uses its own index because the next span may begin on a line this one also touches.
        for (std::size_t l = lineCursor; l < lines.size() && lines[l]->sourceRange.lowerBound < span.upperBound; ++l) {
            const ByteRange overlap{std::max(lines[l]->sourceRange.lowerBound, span.lowerBound),
                                    std::min(lines[l]->sourceRange.upperBound, span.upperBound)};
            if (overlap.lowerBound >= overlap.upperBound) continue;
            for (const auto& run : input.runTable.runs(overlap, input.source)) {
                if (run.substitution || !run.style.isDisjoint(EditorInlineRunStyle::code) ||
                    !run.style.isDisjoint(EditorInlineRunStyle::math) || !run.style.isDisjoint(EditorInlineRunStyle::image))
                    continue;
                // Checked before the text is read, so an oversized run costs no read.
                if (run.range.upperBound - run.range.lowerBound > maximumSourceBytes) return exceeded();
                const auto cut = cutLinks(run.range, input.source.readText(run.range));
                if (!cut) return exceeded();
                pieces.insert(pieces.end(), cut->begin(), cut->end());
                if (static_cast<int64_t>(pieces.size()) > maximumUnits) return exceeded();
            }
        }
    }

    std::sort(pieces.begin(), pieces.end(), [](ByteRange a, ByteRange b) {
        return a.lowerBound != b.lowerBound ? a.lowerBound < b.lowerBound : a.upperBound < b.upperBound;
    });
    std::vector<ByteRange> ranges;
    for (const ByteRange piece : pieces) {
        if (piece.lowerBound >= piece.upperBound) continue;
        // Touching pieces join, so a word split between two styled runs is checked whole: 10 to 14
        // and 14 to 20 become 10 to 20. Only a real gap starts a new range.
        if (ranges.empty() || piece.lowerBound > ranges.back().upperBound) ranges.push_back(piece);
        else ranges.back().upperBound = std::max(ranges.back().upperBound, piece.upperBound);
    }

    uint64_t total = 0;
    for (const ByteRange range : ranges) {
        const uint64_t length = range.upperBound - range.lowerBound;
        // The subtraction cannot wrap, because `total` is kept within the limit after each unit.
        if (static_cast<int64_t>(projection.units.size()) > maximumUnits - 1 || length > maximumSourceBytes - total)
            return exceeded();
        std::string text = input.source.readText(range);
        if (text.empty()) continue;
        std::u16string separator;
        if (!projection.units.empty()) {
            const uint64_t previous = projection.units.back().sourceRange.upperBound;
            const uint64_t gap = range.lowerBound - previous;
            // Keeps the words on both sides of left-out text apart. A gap over 64 bytes counts as
            // a line break without being read; a shorter one gives a line break only if it
            // contains one, otherwise a space.
            if (gap > 64) separator = u"\n";
            else if (gap > 0)
                separator = input.source.readText({previous, range.lowerBound}).find('\n') != std::string::npos ? u"\n" : u" ";
        }
        Decoded decoded = decode(text);
        if (static_cast<int64_t>(projection.string.size() + separator.size() + decoded.text.size()) > maximumUTF16)
            return exceeded();
        total += length;
        if (total > maximumSourceBytes) return exceeded();
        projection.string += separator;
        // Taken after the separator is appended, so separators belong to no unit and cannot be
        // mapped back to the source.
        const NSRange checked{static_cast<int64_t>(projection.string.size()), static_cast<int64_t>(decoded.text.size())};
        projection.string += decoded.text;
        projection.units.push_back({range, checked, std::move(text), std::move(decoded.table)});
    }
    return projection;
}

} // namespace velto

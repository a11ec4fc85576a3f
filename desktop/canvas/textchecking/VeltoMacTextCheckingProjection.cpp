/*
 * Builds the UTF-16 text to be checked from the prose on and near the visible lines, with units
 * that tie each stretch of it back to source bytes. The build picks lines, gathers text spans
 * clear of excluded constructs, cuts them at hidden runs and addresses, then merges the pieces and
 * decodes each into a unit. Two lookups translate positions between source and checked text by
 * binary search, which works because units ascend in both. Exceeding a limit gives up the whole
 * result and leaves only the generation and a flag.
 */
#include "desktop/canvas/textchecking/VeltoMacTextCheckingProjection.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "editor/presentation/EditorConcealment.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/features/AutolinkSyntax.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

namespace {

// Table entry for a UTF-16 offset between the two halves of a surrogate pair, where no source byte
// boundary exists. Lookups answer none there, so a range can't split a character.
constexpr uint32_t noBoundary = 0xFFFFFFFF;

bool precedes(ByteRange a, ByteRange b) {
    return a.lowerBound != b.lowerBound ? a.lowerBound < b.lowerBound : a.upperBound < b.upperBound;
}

void sortByBounds(std::vector<ByteRange>& ranges) {
    // Spans and runs come in order almost always.
    if (!std::is_sorted(ranges.begin(), ranges.end(), precedes)) std::sort(ranges.begin(), ranges.end(), precedes);
}

// Appends the UTF-16 of UTF-8 `bytes` (an invalid byte reads as U+FFFD);
// answers the byte table, none for `ascii` text.
std::optional<std::vector<uint32_t>> appendDecoded(std::string_view bytes, bool ascii, std::u16string& into) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // One ASCII byte is one UTF-16 unit, so byte and UTF-16 offsets agree and no table is needed.
    if (ascii) {
        into.append(data, data + bytes.size());
        return std::nullopt;
    }
    // Entry i is the byte offset of UTF-16 offset i, with one entry more than there are units so
    // that the end maps too. For one-, two- and four-byte characters in a row the table is 0, 1,
    // 3, noBoundary, 7.
    std::vector<uint32_t> table{0};
    table.reserve(bytes.size() + 1);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t lead = data[at];
        // A length of 0 marks a byte that can't lead a sequence, such as a stray continuation
        // byte.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        char32_t scalar = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && at + length <= bytes.size();
        for (std::size_t i = 1; valid && i < length; ++i) {
            if ((data[at + i] & 0xC0) != 0x80) valid = false;
            scalar = (scalar << 6) | (data[at + i] & 0x3F);
        }
        // Only the lead byte is consumed, so the bytes after it are tried afresh. E2 82 41 reads
        // as U+FFFD, U+FFFD and "A".
        if (!valid) {
            length = 1;
            scalar = 0xFFFD;
        }
        // A scalar past U+FFFF takes two units: U+1F600 becomes D83D DE00. The extra table entry
        // keeps the table in step with the string.
        if (scalar >= 0x10000) {
            into.push_back(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
            into.push_back(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
            table.push_back(noBoundary);
        } else {
            into.push_back(static_cast<char16_t>(scalar));
        }
        at += length;
        table.push_back(static_cast<uint32_t>(at));
    }
    return table;
}

// Constructs whose content is not prose. A text span that meets one of them is dropped whole by
// the build.
bool isExcludedCategory(MarkdownKindCategory category) {
    using C = MarkdownKindCategory;
    switch (category) {
    case C::fencedCodeBlock: case C::indentedCodeBlock: case C::inlineCode: case C::htmlBlock: case C::htmlComment:
    case C::mathInline: case C::mathBlock: case C::image: case C::frontMatter: case C::linkDefinition: return true;
    default: return false;
    }
}

struct Scratch {
    std::vector<const EditorDisplayLine*> lines;
    std::vector<ByteRange> prose;
    std::vector<ByteRange> excluded;
    std::vector<ByteRange> pieces;
    std::vector<ByteRange> ranges;
    std::vector<std::size_t> candidates;
    std::vector<uint64_t> bounds;

    // Keeps the lists' capacity. The candidates and bounds are left alone because visitProseRuns
    // resets them itself before reading them.
    void clear() {
        lines.clear();
        prose.clear();
        excluded.clear();
        pieces.clear();
        ranges.clear();
    }
};

// The source bytes under the considered lines, read once. A range inside
// them reads as `MarkdownSource::readText` would: the bytes themselves when
// they are well-formed UTF-8, the source's decoding otherwise.
class LineBytes {
public:
    LineBytes(const MarkdownSource& source, ByteRange range)
        : source_(source), lowerBound_(range.lowerBound), bytes_(source.readBytes(range)),
          ascii_(isASCII(bytes_)) {}

    // `ascii` tells whether the text is ASCII.
    std::string_view text(ByteRange range, std::string& spare, bool& ascii) const {
        // The order of the tests matters: the first two ensure that the subtraction in the third
        // can't wrap below zero. The returned view points into bytes_ or into spare, so it lasts
        // only until spare is next changed and no longer than this object.
        if (range.lowerBound >= lowerBound_ && range.lowerBound <= range.upperBound &&
            range.upperBound - lowerBound_ <= bytes_.size()) {
            const std::span<const uint8_t> bytes(bytes_.data() + (range.lowerBound - lowerBound_), range.count());
            // If all the bytes are ASCII, so is each part; otherwise the part is tested by itself,
            // since it may still take the cheaper path.
            ascii = ascii_ || isASCII(bytes);
            if (ascii || Utf8::isValid(bytes)) return Utf8::textOf(bytes);
            spare = Utf8::decodeReplacingInvalid(bytes);
        } else {
            spare = source_.readText(range);
            ascii = isASCII(Utf8::bytesOf(spare));
        }
        return spare;
    }

private:
    static bool isASCII(std::span<const uint8_t> bytes) {
        std::size_t at = 0;
        // Tests eight bytes at a time by their top bits, using memcpy because the data may not be
        // aligned for a 64-bit read. The last seven bytes or fewer are tested singly below.
        for (uint64_t word = 0; at + 8 <= bytes.size(); at += 8) {
            std::memcpy(&word, bytes.data() + at, 8);
            if (word & 0x8080808080808080ull) return false;
        }
        return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                           [](uint8_t byte) { return byte < 0x80; });
    }

    const MarkdownSource& source_;
    uint64_t lowerBound_;
    // Must stay declared before ascii_, which is computed from it: members are initialised in
    // declaration order.
    std::vector<uint8_t> bytes_;
    bool ascii_;
};

// Whether a web or mail address may start in `text`: each needs an '@', a
// ':' or "www.".
bool mayHoldLink(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '@' || c == ':') return true;
        // Or-ing with 0x20 folds "W" to "w", and the test for at least three earlier bytes keeps
        // the look back inside the text.
        if (c == '.' && at >= 3 && (text[at - 1] | 0x20) == 'w' && (text[at - 2] | 0x20) == 'w' &&
            (text[at - 3] | 0x20) == 'w')
            return true;
    }
    return false;
}

// Appends the run's text cut around the web and mail addresses the
// document's own extended-autolink rules find; false when there are too many.
bool cutLinks(ByteRange run, std::string_view text, std::vector<ByteRange>& pieces) {
    // The quick scan spares most text the attempt at every position below.
    if (!mayHoldLink(text)) {
        if (!text.empty()) pieces.push_back(run);
        return true;
    }
    const auto byte = [&](uint64_t at) { return static_cast<uint8_t>(text[at]); };
    LinkSyntax::ExtendedAutolinkMemo memo;
    const std::size_t first = pieces.size();
    // End of the last address found, and so the start of text not yet kept. A 23-byte run at 100
    // with an address at bytes 4 to 19 gives the pieces {100, 104} and {119, 123}.
    uint64_t cursor = 0;
    int64_t links = 0;
    for (uint64_t at = 0; at < text.size(); ++at) {
        const std::optional<uint8_t> previous = at == 0 ? std::nullopt : std::optional<uint8_t>(byte(at - 1));
        // The first byte of the run has no previous byte and is always tried.
        if (previous && !LinkSyntax::isExtendedAutolinkBoundary(*previous)) continue;
        const bool emailPossible = !previous || !LinkSyntax::isEmailLocalByte(*previous);
        const auto link = LinkSyntax::matchExtendedAutolink(at, text.size(), previous, emailPossible, byte, memo);
        // An empty match must be passed over: resuming from its end would move the loop backwards
        // or hold it in place.
        if (!link || link->end <= at) continue;
        // Addresses are counted apart from pieces, because one that starts at the cursor adds no
        // piece.
        if (++links > VeltoMacTextCheckingProjection::maximumUnits) return false;
        if (at > cursor) pieces.push_back({run.lowerBound + cursor, run.lowerBound + at});
        // Leaves room for the one piece that may follow the last address.
        if (static_cast<int64_t>(pieces.size() - first) > VeltoMacTextCheckingProjection::maximumUnits - 1) return false;
        cursor = link->end;
        // The loop's own increment then resumes exactly at the end of the address.
        at = link->end - 1;
    }
    if (cursor < text.size()) pieces.push_back({run.lowerBound + cursor, run.upperBound});
    return true;
}

// Calls `visit` with each run of `range`, split as `EditorInlineRunTable::runs`
// splits it, that shows its own bytes: no substitution, no code, math or
// image; stops at the first false. `candidates` and `bounds` are scratch;
// `below` is the first attribute starting at or after the previous range's
// end, walked forward while ranges come in order.
template <typename Visit>
bool visitProseRuns(const EditorInlineRunTable& table, ByteRange range, const MarkdownSource& source,
                    std::vector<std::size_t>& candidates, std::vector<uint64_t>& bounds, std::size_t& below,
                    Visit&& visit) {
    if (range.isEmpty()) return true;
    const auto& starts = table.starts();
    const auto& maxUpper = table.maxUpper();
    const auto& attributes = table.attributes();
    candidates.clear();
    // Falls back to a binary search when the hint is out of bounds, as on the first call, or has
    // gone too far because this range lies before the previous one. The walk below can only move
    // forward.
    if (below > starts.size() || (below > 0 && starts[below - 1] >= range.upperBound))
        below = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), range.upperBound) -
                                         starts.begin());
    while (below < starts.size() && starts[below] < range.upperBound) ++below;
    for (auto index = static_cast<std::ptrdiff_t>(below) - 1; index >= 0; --index) {
        const auto at = static_cast<std::size_t>(index);
        // Relies on maxUpper holding the greatest end among this attribute and those before it.
        // Once that doesn't pass the range's start, no earlier attribute can overlap. The
        // attribute's own end is still tested, since a long earlier one may have kept the walk
        // going.
        if (maxUpper[at] <= range.lowerBound) break;
        if (attributes[at].range.upperBound > range.lowerBound) candidates.push_back(at);
    }
    if (candidates.empty()) return visit(range);
    // Cutting at each attribute edge inside the range leaves segments that lie wholly inside or
    // wholly outside each candidate. Range {10, 30} with attributes {5, 15} and {15, 20} gives
    // {10, 15}, {15, 20} and {20, 30}.
    bounds.assign({range.lowerBound, range.upperBound});
    for (const std::size_t index : candidates)
        for (const uint64_t bound : {attributes[index].range.lowerBound, attributes[index].range.upperBound})
            if (bound > range.lowerBound && bound < range.upperBound) bounds.push_back(bound);
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    const EditorInlineRunStyle hidden{EditorInlineRunStyle::code, EditorInlineRunStyle::math,
                                      EditorInlineRunStyle::image};
    using Kind = EditorInlineRunTable::Substitution::Kind;
    for (std::size_t at = 0; at + 1 < bounds.size(); ++at) {
        const ByteRange segment{bounds[at], bounds[at + 1]};
        bool shown = true;
        const EditorInlineRunTable::Substitution* substitution = nullptr;
        for (const std::size_t index : candidates) {
            const auto& attribute = attributes[index];
            if (segment.lowerBound < attribute.range.lowerBound || segment.upperBound > attribute.range.upperBound)
                continue;
            // A single code, math or image attribute hides the segment, whatever else covers it. A
            // substitution counts only when its attribute spans exactly this segment.
            shown = shown && attribute.flags.isDisjoint(hidden);
            if (attribute.range == segment && attribute.substitution) substitution = &*attribute.substitution;
        }
        // A character reference or shortcode that resolves to nothing keeps its bytes.
        if (shown && substitution)
            shown = substitution->kind != Kind::literal && substitution->kind != Kind::lineBreak &&
                    !table.runs(segment, source).front().substitution;
        // Hidden segments are skipped without ending the walk; only a refusal by visit ends it.
        if (shown && !visit(segment)) return false;
    }
    return true;
}

} // namespace

std::optional<uint64_t> VeltoMacTextCheckingProjection::Unit::sourceOffset(int64_t checkedOffset) const {
    // An offset equal to the length is allowed, as it is the end of the unit.
    if (checkedOffset < 0 || checkedOffset > checkedRange.length) return std::nullopt;
    if (!byteBoundaryByUTF16) return sourceRange.lowerBound + static_cast<uint64_t>(checkedOffset);
    const uint32_t entry = (*byteBoundaryByUTF16)[static_cast<std::size_t>(checkedOffset)];
    if (entry == noBoundary) return std::nullopt;
    return sourceRange.lowerBound + entry;
}

std::optional<ByteRange> VeltoMacTextCheckingProjection::sourceRange(int64_t checkedLocation, int64_t length,
                                                                    std::span<const Unit> units) {
    if (checkedLocation == NSNotFound || checkedLocation < 0 || length < 0) return std::nullopt;
    // Tested before the addition, which could otherwise overflow.
    if (checkedLocation > std::numeric_limits<int64_t>::max() - length) return std::nullopt;
    const int64_t end = checkedLocation + length;
    // Finds the first unit ending after the location, so a location at a unit's end doesn't belong
    // to that unit. With units at {0, 5} and {6, 4}, location 5 is the separator and gives none,
    // and so does location 3 with length 4, which would cross it.
    const auto unit = std::partition_point(units.begin(), units.end(),
                                           [&](const Unit& u) { return u.checkedRange.end() <= checkedLocation; });
    if (unit == units.end() || unit->checkedRange.location > checkedLocation || unit->checkedRange.end() < end)
        return std::nullopt;
    const auto lower = unit->sourceOffset(checkedLocation - unit->checkedRange.location);
    const auto upper = unit->sourceOffset(end - unit->checkedRange.location);
    if (!lower || !upper) return std::nullopt;
    return ByteRange{*lower, *upper};
}

std::optional<int64_t> VeltoMacTextCheckingProjection::checkedOffset(uint64_t sourceOffset,
                                                                     std::span<const Unit> units) {
    // Here an offset at a unit's end does belong to it. This is never ambiguous in a built
    // projection, because touching ranges are merged and at least one byte lies between units.
    const auto unit = std::partition_point(units.begin(), units.end(),
                                           [&](const Unit& u) { return u.sourceRange.upperBound < sourceOffset; });
    if (unit == units.end() || sourceOffset < unit->sourceRange.lowerBound) return std::nullopt;
    const uint64_t bytes = sourceOffset - unit->sourceRange.lowerBound;
    if (!unit->byteBoundaryByUTF16) return unit->checkedRange.location + static_cast<int64_t>(bytes);
    const auto& table = *unit->byteBoundaryByUTF16;
    // The noBoundary entries break the ascending order, so the search is linear. A byte inside a
    // multi-byte character has no entry and gives none: with the table 0, 2, byte 1 is refused.
    const auto found = std::find(table.begin(), table.end(), static_cast<uint32_t>(bytes));
    if (found == table.end()) return std::nullopt;
    return unit->checkedRange.location + (found - table.begin());
}

VeltoMacTextCheckingProjection VeltoMacTextCheckingProjection::build(const Input& input) {
    VeltoMacTextCheckingProjection projection;
    projection.sourceGeneration = input.source.generation();
    // Discards whatever text and units were gathered, so a caller never gets a partly built
    // projection.
    auto exceeded = [&] {
        VeltoMacTextCheckingProjection limited;
        limited.sourceGeneration = projection.sourceGeneration;
        limited.exceededLimit = true;
        return limited;
    };

    const QRectF visible = input.visibleRect;
    // Each side grows by the visible height, but by at least 160. A view 600 high starting at 1000
    // takes in 400 to 2200, and one 100 high grows by 160 each way.
    const double grow = std::max(visible.height(), 160.0);
    const QRectF band = visible.adjusted(0, -grow, 0, grow);
    // Working lists kept from one build to the next, so that a build
    // allocates little beyond its own result.
    thread_local Scratch scratch;
    // The previous build left pointers to its own input lines here, which may no longer exist.
    scratch.clear();
    auto& lines = scratch.lines;
    // Starts inverted so that the first line taken sets both bounds.
    ByteRange covered{std::numeric_limits<uint64_t>::max(), 0};
    for (const auto& line : input.lines) {
        if (line.style == EditorTextStyle::code) continue;
        // With an empty visible rectangle no line is ruled out by its position.
        if (!visible.isEmpty()) {
            // Line positions and heights count in 65536ths: a y of 131072 is 2.0 before the margin
            // is added.
            const double top = line.y / 65536.0 + input.topMargin;
            const double bottom = top + line.height / 65536.0;
            if (bottom < band.top() || top > band.bottom()) continue;
        }
        lines.push_back(&line);
        covered.lowerBound = std::min(covered.lowerBound, line.sourceRange.lowerBound);
        covered.upperBound = std::max(covered.upperBound, line.sourceRange.upperBound);
    }
    // Must come before covered is used, since it is still inverted when no line was taken.
    if (lines.empty()) return projection;

    auto& prose = scratch.prose;
    auto& excluded = scratch.excluded;
    // Prose away from the lines gives nothing; what is never checked matters
    // only where it meets prose that does.
    ByteRange proseHull = covered;
    for (const auto& span : input.spans) {
        if (span.role) continue;
        const auto category = span.kind.category();
        if (category == MarkdownKindCategory::text) {
            if (span.range.upperBound <= covered.lowerBound || span.range.lowerBound >= covered.upperBound) continue;
            prose.push_back(span.range);
            // A span can reach beyond the lines, and an exclusion touching that outer part must
            // still be seen, so the hull grows to the full span.
            proseHull.lowerBound = std::min(proseHull.lowerBound, span.range.lowerBound);
            proseHull.upperBound = std::max(proseHull.upperBound, span.range.upperBound);
        } else if (isExcludedCategory(category)) {
            excluded.push_back(span.range);
        }
    }
    // Waits until all spans are read, because only then is the hull final.
    std::erase_if(excluded, [&](ByteRange range) {
        return range.upperBound <= proseHull.lowerBound || range.lowerBound >= proseHull.upperBound;
    });
    // The cursors below only move forward, so prose has to ascend.
    sortByBounds(prose);
    const std::vector<ByteRange> merged = EditorConcealment::merged(excluded);

    // A band's worth at most; a range past it is read from the source.
    const LineBytes bytes(input.source,
                          {covered.lowerBound, std::min(covered.upperBound, covered.lowerBound + 4 * maximumSourceBytes)});
    std::string spare;
    auto& pieces = scratch.pieces;
    bool ascii = true;
    // A run over the byte limit is refused before its text is read. A false answer here stops
    // visitProseRuns and ends the build as exceeded.
    const auto addRun = [&](ByteRange run) {
        return run.upperBound - run.lowerBound <= maximumSourceBytes &&
               cutLinks(run, bytes.text(run, spare, ascii), pieces) && static_cast<int64_t>(pieces.size()) <= maximumUnits;
    };
    std::size_t lineCursor = 0;
    std::size_t excludedCursor = 0;
    // An index past the end makes the first call find its place by binary search.
    std::size_t below = std::numeric_limits<std::size_t>::max();
    for (const ByteRange span : prose) {
        while (excludedCursor < merged.size() && merged[excludedCursor].upperBound <= span.lowerBound) ++excludedCursor;
        // Any overlap drops the whole span, not just the part that overlaps.
        if (excludedCursor < merged.size() && merged[excludedCursor].lowerBound < span.upperBound) continue;
        while (lineCursor < lines.size() && lines[lineCursor]->sourceRange.upperBound <= span.lowerBound) ++lineCursor;
        // Walks on with its own index because the next span may begin on the same line, so
        // lineCursor must not pass it.
        for (std::size_t l = lineCursor; l < lines.size() && lines[l]->sourceRange.lowerBound < span.upperBound; ++l) {
            const ByteRange overlap{std::max(lines[l]->sourceRange.lowerBound, span.lowerBound),
                                    std::min(lines[l]->sourceRange.upperBound, span.upperBound)};
            if (overlap.lowerBound >= overlap.upperBound) continue;
            if (!visitProseRuns(input.runTable, overlap, input.source, scratch.candidates, scratch.bounds, below, addRun))
                return exceeded();
        }
    }

    sortByBounds(pieces);
    auto& ranges = scratch.ranges;
    for (const ByteRange piece : pieces) {
        if (piece.lowerBound >= piece.upperBound) continue;
        // Pieces that touch or overlap become one, which rejoins words cut by a line wrap or a
        // style change: {0, 5}, {5, 9} and {10, 12} give {0, 9} and {10, 12}.
        if (ranges.empty() || piece.lowerBound > ranges.back().upperBound) ranges.push_back(piece);
        else ranges.back().upperBound = std::max(ranges.back().upperBound, piece.upperBound);
    }

    projection.units.reserve(ranges.size());
    projection.string.reserve(static_cast<std::size_t>(std::min<uint64_t>(covered.count(), maximumUTF16)));
    uint64_t total = 0;
    for (const ByteRange range : ranges) {
        const uint64_t length = range.upperBound - range.lowerBound;
        // Comparing with the remaining allowance avoids overflow in a sum. The subtraction can't
        // wrap, as total is kept within the limit.
        if (static_cast<int64_t>(projection.units.size()) > maximumUnits - 1 || length > maximumSourceBytes - total)
            return exceeded();
        const std::string_view text = bytes.text(range, spare, ascii);
        if (text.empty()) continue;
        // A separator keeps the words of two units from running together: a space for a short gap
        // such as inline code, a line break for one over 64 bytes or holding a newline. It belongs
        // to no unit, so no range that includes it maps back to the source.
        if (!projection.units.empty()) {
            const uint64_t previous = projection.units.back().sourceRange.upperBound;
            const uint64_t gap = range.lowerBound - previous;
            // The gap needs its own buffer because text may still point into spare.
            std::string gapSpare;
            bool gapASCII = true;
            if (gap > 64 ||
                (gap > 0 && bytes.text({previous, range.lowerBound}, gapSpare, gapASCII).find('\n') != std::string::npos))
                projection.string += u'\n';
            else if (gap > 0)
                projection.string += u' ';
        }
        // Taken after the separator, so the unit begins at its own first character.
        const int64_t location = static_cast<int64_t>(projection.string.size());
        auto table = appendDecoded(text, ascii, projection.string);
        if (static_cast<int64_t>(projection.string.size()) > maximumUTF16) return exceeded();
        total += length;
        if (total > maximumSourceBytes) return exceeded();
        const NSRange checked{location, static_cast<int64_t>(projection.string.size()) - location};
        // The text is copied because the view's buffers don't outlast this build.
        projection.units.push_back({range, checked, std::string(text), std::move(table)});
    }
    return projection;
}

} // namespace velto

/*
 * Decides how an inline marker applies to a byte range and pairs parsed constructs with their
 * delimiters. styledRuns turns the flat span list into runs, and decide consults those runs first,
 * then the raw bytes when there are no spans, then the reasons to refuse, and last chooses between
 * wrapping and extending. The coverage test and the range widening read spans alone, without the
 * source. The functions keep no state between calls, so a caller may build the runs once and pass
 * them in, provided they come from the same spans.
 */
#include "editor/commands/EditorInlineDelimiters.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "editor/editing/EditorLines.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::EditorInlineDelimiters {

namespace {

using Category = MarkdownKindCategory;

// The largest uint16_t. Delimiters are looked up one level below their construct, and adding one
// here would wrap to 0, so styledRuns skips constructs this deep.
constexpr uint16_t deepestConstruct = 65535;

struct MarkerCategory {
    std::string_view marker;
    Category category;
};

// Lookup compares whole markers, so "**" and "*" cannot be confused whatever their order. Markers
// that share a category are interchangeable: toggling "__" inside a "**" run finds that run.
constexpr std::array<MarkerCategory, 9> markerCategories{{
    {"**", Category::strong},
    {"__", Category::strong},
    {"*", Category::emphasis},
    {"_", Category::emphasis},
    {"~~", Category::strikethrough},
    {"~", Category::strikethrough},
    {"==", Category::highlight},
    {"`", Category::inlineCode},
    {"$", Category::mathInline},
}};

// Ranges overlap when each starts before the other ends; for an empty range
// at p, a span starting before p and ending after it.
bool overlaps(ByteRange left, ByteRange right) {
    return left.lowerBound < right.upperBound && right.lowerBound < left.upperBound;
}

// A UTF-8 continuation byte has 10 as its top bits. In "é", stored as C3 A9, the offset between
// the two bytes sees A9, and A9 & C0 is 80, so it is no boundary. Both ends of the text count as
// boundaries, and so does a byte that cannot be read.
bool onScalarBoundary(uint64_t offset, const MarkdownSource& source) {
    if (offset == 0 || offset >= source.byteCount()) return true;
    const std::vector<uint8_t> byte = EditorLines::boundedBytes({offset, offset + 1}, source);
    return byte.size() != 1 || (byte[0] & 0xC0) != 0x80;
}

// The number of backslashes directly before `offset`.
uint64_t backslashesBefore(uint64_t offset, const MarkdownSource& source) {
    // Reading backwards in pieces of 64 bytes usually settles the count in one read, yet still
    // handles a longer row of backslashes.
    constexpr uint64_t chunk = 64;
    uint64_t count = 0;
    uint64_t end = std::min(offset, source.byteCount());
    while (end > 0) {
        const uint64_t start = end > chunk ? end - chunk : 0;
        const std::vector<uint8_t> bytes = EditorLines::boundedBytes({start, end}, source);
        if (bytes.size() != end - start) break;
        for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
            if (*byte != '\\') return count;
            ++count;
        }
        end = start;
    }
    return count;
}

// The sizes are compared first, so a short read gives false and std::equal never runs past the
// marker.
bool bytesEqual(ByteRange range, std::span<const uint8_t> marker, const MarkdownSource& source) {
    const std::vector<uint8_t> bytes = EditorLines::boundedBytes(range, source);
    return bytes.size() == marker.size() && std::equal(bytes.begin(), bytes.end(), marker.begin());
}

std::optional<uint8_t> byteAt(uint64_t offset, const MarkdownSource& source) {
    const std::vector<uint8_t> bytes = EditorLines::boundedBytes({offset, offset + 1}, source);
    if (bytes.size() != 1) return std::nullopt;
    return bytes[0];
}

} // namespace

std::string_view rawValue(Refusal refusal) {
    switch (refusal) {
    case Refusal::insideCodeSpan: return "insideCodeSpan";
    case Refusal::acrossLinkBoundary: return "acrossLinkBoundary";
    case Refusal::insideDelimiterRun: return "insideDelimiterRun";
    case Refusal::afterEscape: return "afterEscape";
    case Refusal::notOnScalarBoundary: return "notOnScalarBoundary";
    }
    return "insideCodeSpan";
}

// Goes through rawValue so the names are spelled in one place. The list is written by hand: a new
// enumerator has to be added both here and to that switch, or its name will not be recognised.
std::optional<Refusal> refusalFromRawValue(std::string_view raw) {
    for (Refusal refusal : {Refusal::insideCodeSpan, Refusal::acrossLinkBoundary, Refusal::insideDelimiterRun,
                            Refusal::afterEscape, Refusal::notOnScalarBoundary}) {
        if (rawValue(refusal) == raw) return refusal;
    }
    return std::nullopt;
}

std::optional<MarkdownKindCategory> category(std::string_view marker) {
    for (const MarkerCategory& entry : markerCategories) {
        if (entry.marker == marker) return entry.category;
    }
    return std::nullopt;
}

// styledRuns drops tokens and constructs of other categories, so a style left out here can never
// form a run, even if it has a marker in markerCategories.
bool isInlineStyle(MarkdownKindCategory category) {
    switch (category) {
    case Category::emphasis:
    case Category::strong:
    case Category::strikethrough:
    case Category::inlineCode:
    case Category::highlight:
    case Category::mathInline: return true;
    default: return false;
    }
}

// The first pass indexes delimiter tokens by their start and by their end; the second looks up,
// for each construct, the token at either edge one level deeper. For "**ab**" at 0 to 6 it finds 0
// to 2 and 4 to 6. A construct that lacks either token yields no run.
std::vector<StyledRun> styledRuns(std::span<const SyntaxSpan> spans) {
    std::unordered_map<BoundaryKey, ByteRange> openings;
    std::unordered_map<BoundaryKey, ByteRange> closings;
    for (const SyntaxSpan& span : spans) {
        const Category spanCategory = span.kind.category();
        if (!span.role || !isInlineStyle(spanCategory)) continue;
        // A token enters both maps because nothing here tells whether it opens or closes; the
        // edges of the construct settle that later.
        openings[BoundaryKey{spanCategory, span.depth, span.range.lowerBound}] = span.range;
        closings[BoundaryKey{spanCategory, span.depth, span.range.upperBound}] = span.range;
    }
    std::vector<StyledRun> runs;
    if (openings.empty()) return runs;
    for (const SyntaxSpan& span : spans) {
        const Category spanCategory = span.kind.category();
        if (span.role || !isInlineStyle(spanCategory) || span.depth >= deepestConstruct) continue;
        const auto depth = static_cast<uint16_t>(span.depth + 1);
        auto opening = openings.find(BoundaryKey{spanCategory, depth, span.range.lowerBound});
        auto closing = closings.find(BoundaryKey{spanCategory, depth, span.range.upperBound});
        if (opening == openings.end() || closing == closings.end()) continue;
        // A construct covering a single token would find it at both edges: with a token at 0 to 2,
        // the opening ends at 2 but the closing starts at 0.
        if (opening->second.upperBound > closing->second.lowerBound) continue;
        runs.push_back(StyledRun{spanCategory, span.range, opening->second, closing->second});
    }
    return runs;
}

std::vector<StyledRun> styledRuns(std::string_view marker, std::span<const SyntaxSpan> spans) {
    auto wanted = category(marker);
    if (!wanted) return {};
    std::vector<StyledRun> runs = styledRuns(spans);
    std::erase_if(runs, [&](const StyledRun& run) { return run.category != *wanted; });
    return runs;
}

Decision decide(std::string_view marker, ByteRange range, const MarkdownSource& source,
                std::span<const SyntaxSpan> spans) {
    return decide(marker, range, source, spans, styledRuns(spans));
}

// The order of the checks matters. Undoing a style comes before the refusals, so a range in an
// existing run can be unwrapped even where new markers would be refused.
Decision decide(std::string_view marker, ByteRange range, const MarkdownSource& source,
                std::span<const SyntaxSpan> spans, std::span<const StyledRun> runs) {
    // Also guards the read of the first marker byte further down.
    if (marker.empty()) return Decision::refuse(Refusal::notOnScalarBoundary);
    const std::span<const uint8_t> markerBytes = Utf8::bytesOf(marker);
    const uint64_t length = markerBytes.size();
    const uint64_t lower = range.lowerBound;
    const uint64_t upper = range.upperBound;
    const uint64_t count = source.byteCount();
    const std::optional<Category> style = category(marker);

    for (const StyledRun& run : runs) {
        // The range may include the delimiters or lie between them: in "**ab**", 0 to 6, 2 to 4
        // and a caret at 3 all unwrap the run. If several runs qualify, the first in the list is
        // taken.
        if (style && run.category == *style && run.range.lowerBound <= lower && run.range.upperBound >= upper) {
            return Decision::unwrapRun(run);
        }
    }

    if (spans.empty()) {
        // With no spans the bytes must speak for themselves: markers just inside the range, or
        // just outside it in the next test. Requiring twice the marker length stops the two from
        // sharing bytes, so "***" does not pass for a pair of "**". The comparisons ahead of each
        // subtraction keep the unsigned values from wrapping.
        if (upper >= lower && upper - lower >= 2 * length && bytesEqual({lower, lower + length}, markerBytes, source) &&
            bytesEqual({upper - length, upper}, markerBytes, source)) {
            return Decision::unwrap(std::string(marker));
        }
        if (lower >= length && upper + length <= count &&
            bytesEqual({lower - length, lower}, markerBytes, source) &&
            bytesEqual({upper, upper + length}, markerBytes, source)) {
            return Decision::unwrap(std::string(marker));
        }
    }

    if (!onScalarBoundary(lower, source) || !onScalarBoundary(upper, source)) {
        return Decision::refuse(Refusal::notOnScalarBoundary);
    }
    // Pairs of backslashes escape each other, so only an odd number leaves one to escape the first
    // character of an inserted marker.
    if (backslashesBefore(lower, source) % 2 == 1) return Decision::refuse(Refusal::afterEscape);

    const uint8_t first = markerBytes[0];
    // A marker placed beside the same character would merge into a longer row. That is accepted
    // only where the character ends the opening of a run whose content holds the range: "*" on 2
    // to 4 of "**ab**" may become "***ab***". The check at the upper edge mirrors this.
    if (lower > 0 && byteAt(lower - 1, source) == first) {
        const bool opensHere = std::any_of(runs.begin(), runs.end(), [&](const StyledRun& run) {
            return run.opening.upperBound == lower && run.closing.lowerBound >= upper;
        });
        if (!opensHere) return Decision::refuse(Refusal::insideDelimiterRun);
    }
    if (upper < count && byteAt(upper, source) == first) {
        const bool closesHere = std::any_of(runs.begin(), runs.end(), [&](const StyledRun& run) {
            return run.closing.lowerBound == upper && run.opening.upperBound <= lower;
        });
        if (!closesHere) return Decision::refuse(Refusal::insideDelimiterRun);
    }

    if (spans.empty()) return Decision::wrap(std::string(marker));

    bool stylePresent = false;
    for (const SyntaxSpan& span : spans) {
        if (span.role) continue;
        const Category spanCategory = span.kind.category();
        const ByteRange spanRange = span.range;
        switch (spanCategory) {
        case Category::fencedCodeBlock:
        case Category::indentedCodeBlock:
        case Category::mathBlock:
            // Any overlap is enough here, even when the block lies wholly inside the range.
            if (overlaps(spanRange, range)) return Decision::refuse(Refusal::insideCodeSpan);
            break;
        case Category::link:
        case Category::image: {
            // For a range of 5 to 10, a link at 3 to 7 crosses the start and one at 8 to 14
            // crosses the end. Links at 3 to 14 or 6 to 9 are not cut, so they pass.
            const bool crossesStart = spanRange.lowerBound < lower && spanRange.upperBound > lower &&
                                      spanRange.upperBound <= upper;
            const bool crossesEnd = spanRange.lowerBound >= lower && spanRange.lowerBound < upper &&
                                    spanRange.upperBound > upper;
            if (crossesStart || crossesEnd) return Decision::refuse(Refusal::acrossLinkBoundary);
            break;
        }
        case Category::inlineCode:
        case Category::mathInline:
            if (!overlaps(spanRange, range)) break;
            if (style && spanCategory == *style) {
                // Remembered rather than returned, because a later span can still refuse the
                // range.
                stylePresent = true;
            } else if (spanRange.lowerBound < lower || spanRange.upperBound > upper) {
                return Decision::refuse(Refusal::insideCodeSpan);
            }
            break;
        case Category::emphasis:
        case Category::strong:
        case Category::strikethrough:
        case Category::highlight:
            if (style && spanCategory == *style && overlaps(spanRange, range)) stylePresent = true;
            break;
        default: break;
        }
    }
    return stylePresent ? Decision::extend(std::string(marker)) : Decision::wrap(std::string(marker));
}

// Clips the qualifying spans to the range, sorts them and sweeps a cursor across; the first gap
// ends it. In "**ab** **cd**", 2 to 6 is covered, while 2 to 11 fails at the space at 6.
bool selectionIsFullyStyled(std::string_view marker, ByteRange range, std::span<const SyntaxSpan> spans) {
    if (range.isEmpty()) return false;
    const std::optional<Category> style = category(marker);
    std::vector<ByteRange> styled;
    for (const SyntaxSpan& span : spans) {
        if (!overlaps(span.range, range)) continue;
        const Category spanCategory = span.kind.category();
        const bool construct = !span.role && style && spanCategory == *style;
        // Delimiters of other styles count too, so the outer "*" tokens around a bold run do not
        // break its coverage.
        const bool delimiter = span.role && isInlineStyle(spanCategory);
        if (construct || delimiter) styled.push_back(span.range.clamped(range));
    }
    std::sort(styled.begin(), styled.end(), [](ByteRange left, ByteRange right) {
        return std::pair(left.lowerBound, left.upperBound) < std::pair(right.lowerBound, right.upperBound);
    });
    uint64_t cursor = range.lowerBound;
    for (ByteRange piece : styled) {
        if (piece.lowerBound > cursor) return false;
        // A nested piece can end before the one that encloses it, so the cursor must not move
        // back.
        cursor = std::max(cursor, piece.upperBound);
        if (cursor >= range.upperBound) return true;
    }
    return false;
}

ByteRange rangeIncludingBoundaryStyleMarkers(ByteRange range, std::span<const SyntaxSpan> spans) {
    if (range.isEmpty()) return range;
    const std::vector<StyledRun> runs = styledRuns(spans);
    uint64_t lower = range.lowerBound;
    uint64_t upper = range.upperBound;
    // Widening can bring an edge up against another delimiter, hence the repetition. In "***a** b*
    // c", 3 to 11 first takes in the "**" and starts at 1, then the "*" and starts at 0. The edges
    // only move outwards, so the loop ends.
    while (true) {
        uint64_t newLower = lower;
        for (const StyledRun& run : runs) {
            // The strict comparison leaves a selection of exactly a run's content alone. In "***a*
            // b**", 3 to 7 becomes 2 to 7: the inner "*" is taken in, while the outer "**" pair
            // stays outside.
            if (run.opening.upperBound == lower && run.closing.lowerBound < upper) {
                newLower = std::min(newLower, run.opening.lowerBound);
            }
        }
        uint64_t newUpper = upper;
        for (const StyledRun& run : runs) {
            if (run.closing.lowerBound == upper && run.opening.upperBound > newLower) {
                newUpper = std::max(newUpper, run.closing.upperBound);
            }
        }
        if (newLower == lower && newUpper == upper) return {lower, upper};
        lower = newLower;
        upper = newUpper;
    }
}

} // namespace velto::EditorInlineDelimiters

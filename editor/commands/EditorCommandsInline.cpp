/*
 * Plans the inline toggles from the source bytes and the parsed runs. toggleInline widens the
 * selection over boundary markers, gets a decision from EditorInlineDelimiters and hands it to the
 * planner for that case; extending first merges the runs of the same marker and then uses one of
 * the two wrapping planners. Code spans have a planner of their own because other formatting
 * cannot nest inside them. Both wrapping planners collect their edits in EditTables at offsets of
 * the unedited source, and finishedPlan orders them and maps the selection.
 */
#include <algorithm>
#include <map>
#include <utility>

#include "editor/commands/EditorCommandEdits.hpp"
#include "editor/commands/EditorCommands.hpp"
#include "editor/commands/EditorInlineDelimiters.hpp"
#include "editor/commands/features/EmphasisEditing.hpp"
#include "editor/editing/EditorLines.hpp"

namespace velto::EditorCommands {

namespace {

using EditorCommandEdits::bytesOf;
using EditorCommandEdits::mapSelection;
using EditorCommandEdits::normalizeEditOrder;
using EditorCommandEdits::structuralPlan;
using EditorInlineDelimiters::Decision;
using EditorInlineDelimiters::StyledRun;
using Bytes = std::vector<uint8_t>;
using Category = MarkdownKindCategory;

constexpr uint8_t backtick = '`';

bool isBlank(uint8_t byte) { return byte == ' ' || byte == '\t'; }

bool overlaps(ByteRange left, ByteRange right) {
    // Ranges are half-open, so [2, 4) and [4, 6) touch without overlapping.
    return left.lowerBound < right.upperBound && right.lowerBound < left.upperBound;
}

bool within(ByteRange inner, ByteRange outer) {
    return outer.lowerBound <= inner.lowerBound && inner.upperBound <= outer.upperBound;
}

bool isCodeOrMath(const StyledRun& run) {
    return run.category == Category::inlineCode || run.category == Category::mathInline;
}

// The edits a plan collects: replacements keyed by range (a later entry for
// a range replaces the earlier one) and insertions keyed by offset (each new
// piece goes behind what the offset already holds).
class EditTables {
public:
    void replace(ByteRange range, Bytes bytes) {
        replacements_[{range.lowerBound, range.upperBound}] = std::move(bytes);
    }
    void insert(uint64_t offset, std::span<const uint8_t> bytes) {
        Bytes& held = insertions_[offset];
        held.insert(held.end(), bytes.begin(), bytes.end());
    }

    // The replacements that change the text, then the insertions, in plan
    // order; nothing when they are empty or overlap.
    std::optional<std::vector<ByteEdit>> edits(const MarkdownSource& source) const {
        std::vector<ByteEdit> result;
        for (const auto& [key, bytes] : replacements_) {
            const ByteRange range{key.first, key.second};
            // A delimiter replaced by its own bytes is left out, so rewriting an edge that already
            // has the right marker costs no edit. If nothing else remains, the list is empty and
            // there is no plan.
            if (EditorLines::boundedBytes(range, source) != bytes) result.push_back(ByteEdit{range, bytes});
        }
        for (const auto& [offset, bytes] : insertions_) result.push_back(ByteEdit{ByteRange::empty(offset), bytes});
        if (!normalizeEditOrder(result)) return std::nullopt;
        return result;
    }

private:
    std::map<std::pair<uint64_t, uint64_t>, Bytes> replacements_;
    std::map<uint64_t, Bytes> insertions_;
};

std::optional<EditPlan> finishedPlan(const EditTables& tables, EditorSelection selection,
                                     const MarkdownSource& source) {
    auto edits = tables.edits(source);
    if (!edits) return std::nullopt;
    // Must come before the edits are moved into the plan, since the mapping still reads them.
    const EditorSelection after = mapSelection(selection, *edits);
    return structuralPlan(std::move(*edits), after);
}

std::optional<uint8_t> byteAt(uint64_t offset, const MarkdownSource& source) {
    const Bytes bytes = EditorLines::boundedBytes({offset, offset + 1}, source);
    if (bytes.size() != 1) return std::nullopt;
    return bytes[0];
}

// Wraps [lo, hi) in `marker`, merging the runs `merged` into the new pair and
// closing and reopening runs that cross its edges so the result nests.
std::optional<EditPlan> delimiterWrapPlan(const Bytes& marker, ByteRange range, EditorSelection selection,
                                          const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                          const std::vector<StyledRun>& merged) {
    // The code below reads marker[0], so an empty marker has to stop here.
    if (marker.empty()) return std::nullopt;
    const uint64_t lo = range.lowerBound;
    const uint64_t hi = range.upperBound;
    // With nothing selected the pair goes in empty and the caret lands between its halves: "**" at
    // 10 inserts "****" and puts the caret at 12.
    if (lo == hi) {
        Bytes pair = marker;
        pair.insert(pair.end(), marker.begin(), marker.end());
        return structuralPlan({ByteEdit{ByteRange::empty(lo), std::move(pair)}},
                              EditorSelection::caret(lo + marker.size()));
    }

    // Among the merged runs, finds the longest one starting exactly at lo and the longest one
    // ending exactly at hi. Their outer delimiters are rewritten in place as the new pair's edges;
    // an edge without such a run gets an inserted marker instead.
    const StyledRun* openingRun = nullptr;
    const StyledRun* closingRun = nullptr;
    for (const StyledRun& run : merged) {
        if (run.opening.lowerBound == lo && (!openingRun || run.range.upperBound > openingRun->range.upperBound)) {
            openingRun = &run;
        }
        if (run.closing.upperBound == hi && (!closingRun || run.range.lowerBound < closingRun->range.lowerBound)) {
            closingRun = &run;
        }
    }

    EditTables tables;
    for (const StyledRun& run : merged) {
        for (ByteRange delimiter : {run.opening, run.closing}) {
            // Delimiters that do not become an edge are deleted. Merging "**" runs at [0, 6) and
            // [8, 14) keeps the delimiters at 0 and 12 and removes those at 4 and 8, which leaves
            // one pair around everything.
            const bool outermost = (openingRun && delimiter == openingRun->opening) ||
                                   (closingRun && delimiter == closingRun->closing);
            tables.replace(delimiter, outermost ? marker : Bytes{});
        }
    }

    std::vector<StyledRun> startCrossing;
    std::vector<StyledRun> endCrossing;
    for (const StyledRun& run : EditorInlineDelimiters::styledRuns(spans)) {
        // Code and math contents are literal, so such a run cannot be closed and reopened around a
        // marker. Merged runs already have their edits.
        if (isCodeOrMath(run) || std::find(merged.begin(), merged.end(), run) != merged.end()) continue;
        const ByteRange content = run.content();
        // Only runs whose content straddles one edge need splitting. For the range [5, 12),
        // content [2, 8) crosses the start and content [8, 15) crosses the end; runs wholly inside
        // the range or wholly around it nest as they are.
        if (content.lowerBound < lo && lo < content.upperBound && content.upperBound < hi) {
            startCrossing.push_back(run);
        } else if (lo < content.lowerBound && content.lowerBound < hi && content.upperBound > hi) {
            endCrossing.push_back(run);
        }
    }

    // A "*" or "_" marker rewrites the crossing emphasis delimiters made of the
    // same character to the other one, so the new pair does not merge with them.
    const bool uniform = std::all_of(marker.begin(), marker.end(), [&](uint8_t byte) { return byte == marker[0]; });
    const bool swaps = uniform && (marker[0] == '*' || marker[0] == '_');
    const uint8_t swapped = marker[0] == '*' ? '_' : '*';
    // Gives the text a delimiter will have after the swap. The copies inserted at the edges and
    // the originals left in the source both take it from here, so the two halves of a split run
    // still match.
    auto delimiterText = [&](const StyledRun& run, ByteRange delimiter) {
        Bytes bytes = EditorLines::boundedBytes(delimiter, source);
        const bool emphasis = run.category == Category::emphasis || run.category == Category::strong;
        if (swaps && emphasis && !bytes.empty() &&
            std::all_of(bytes.begin(), bytes.end(), [&](uint8_t byte) { return byte == marker[0]; })) {
            std::fill(bytes.begin(), bytes.end(), swapped);
        }
        return bytes;
    };
    // The outer delimiters of a split run stay in the source and must change along with the
    // inserted copies, because "_" cannot close what "*" opened.
    for (const auto* crossing : {&startCrossing, &endCrossing}) {
        for (const StyledRun& run : *crossing) {
            for (ByteRange delimiter : {run.opening, run.closing}) {
                Bytes text = delimiterText(run, delimiter);
                if (text != EditorLines::boundedBytes(delimiter, source)) tables.replace(delimiter, std::move(text));
            }
        }
    }

    // Sorts outer runs before inner ones. Reopening follows this order and closing goes through it
    // backwards, so the innermost run closes first and opens last.
    auto outerFirst = [](const StyledRun& left, const StyledRun& right) {
        if (left.range.lowerBound != right.range.lowerBound) return left.range.lowerBound < right.range.lowerBound;
        return left.range.upperBound > right.range.upperBound;
    };
    std::stable_sort(startCrossing.begin(), startCrossing.end(), outerFirst);
    std::stable_sort(endCrossing.begin(), endCrossing.end(), outerFirst);

    // Closes the runs crossing the start, then the new marker opens, then the runs reopen inside
    // it. Pieces at one offset keep the order of the insert calls, so these steps cannot be
    // swapped. Wrapping "cd* ef" of "*ab cd* ef" in "~~" gives "*ab* ~~*cd* ef~~".
    for (auto run = startCrossing.rbegin(); run != startCrossing.rend(); ++run) {
        uint64_t at = lo;
        // A closing emphasis delimiter after a blank does not close in Markdown, so it moves back
        // over spaces and tabs, but never before the start of the run's content.
        while (at > run->content().lowerBound) {
            auto before = byteAt(at - 1, source);
            if (!before || !isBlank(*before)) break;
            --at;
        }
        tables.insert(at, delimiterText(*run, run->closing));
    }
    uint64_t reopening = lo;
    // The reused opening delimiter already stands for the marker, so the reopened runs go right
    // behind it.
    if (openingRun) {
        reopening = openingRun->opening.upperBound;
    } else {
        tables.insert(lo, marker);
    }
    for (const StyledRun& run : startCrossing) tables.insert(reopening, delimiterText(run, run.opening));

    // Mirrors the start: runs crossing the end close before the new closing marker, whether that
    // is inserted or reused, and reopen after it.
    const uint64_t closing = closingRun ? closingRun->closing.lowerBound : hi;
    for (auto run = endCrossing.rbegin(); run != endCrossing.rend(); ++run) {
        tables.insert(closing, delimiterText(*run, run->closing));
    }
    if (!closingRun) tables.insert(hi, marker);
    for (const StyledRun& run : endCrossing) {
        // An opening delimiter followed by a blank does not open emphasis, so the reopening one
        // skips spaces and tabs up to the end of the run's content.
        uint64_t at = hi;
        while (at < run.content().upperBound) {
            auto next = byteAt(at, source);
            if (!next || !isBlank(*next)) break;
            ++at;
        }
        tables.insert(at, delimiterText(run, run.opening));
    }
    return finishedPlan(tables, selection, source);
}

// Code spans over [lo, hi): one per stretch between other formatting
// delimiters, never across them, each fenced longer than any backtick run in
// it. `merged` are old code spans whose delimiters give way to the new ones.
std::optional<EditPlan> codeSpanPlan(ByteRange range, EditorSelection selection, const MarkdownSource& source,
                                     std::span<const SyntaxSpan> spans, const std::vector<StyledRun>& merged) {
    const uint64_t lo = range.lowerBound;
    const uint64_t hi = range.upperBound;
    // There is no text to fence; toggleInline sends a caret to delimiterWrapPlan instead.
    if (lo == hi) return std::nullopt;

    std::vector<ByteRange> formatting;
    for (const StyledRun& run : EditorInlineDelimiters::styledRuns(spans)) {
        if (run.category == Category::mathInline) {
            // Backticks inside math would be part of the formula, so any overlap with a math run
            // refuses the whole plan.
            if (overlaps(run.range, range)) return std::nullopt;
            continue;
        }
        // Code spans that are to be replaced come in through `merged`, so their delimiters do not
        // split the range.
        if (run.category == Category::inlineCode) continue;
        for (ByteRange delimiter : {run.opening, run.closing}) {
            if (!overlaps(delimiter, range)) continue;
            // A delimiter only partly inside the range would be cut in two by the fence.
            if (!within(delimiter, range)) return std::nullopt;
            formatting.push_back(delimiter);
        }
    }
    std::sort(formatting.begin(), formatting.end(),
              [](ByteRange left, ByteRange right) { return left.lowerBound < right.lowerBound; });
    std::vector<ByteRange> segments;
    // Collects the stretches between delimiters: for the range [0, 12) with delimiters at [4, 6)
    // and [8, 10) they are [0, 4), [6, 8) and [10, 12). Adjacent delimiters leave no empty
    // stretch, and overlapping ones refuse the plan.
    uint64_t walk = lo;
    for (ByteRange delimiter : formatting) {
        if (delimiter.lowerBound < walk) return std::nullopt;
        if (delimiter.lowerBound > walk) segments.push_back({walk, delimiter.lowerBound});
        walk = delimiter.upperBound;
    }
    if (walk < hi) segments.push_back({walk, hi});

    struct OldDelimiter {
        ByteRange range;
        bool opening;
    };
    EditTables tables;
    std::vector<OldDelimiter> old;
    for (const StyledRun& run : merged) {
        if (!within(run.opening, range) || !within(run.closing, range)) return std::nullopt;
        // Old delimiters start out as deletions. If one is reused for a new fence below, the later
        // entry under the same range takes the place of this one.
        tables.replace(run.opening, {});
        tables.replace(run.closing, {});
        old.push_back({run.opening, true});
        old.push_back({run.closing, false});
    }
    std::sort(old.begin(), old.end(), [](const OldDelimiter& left, const OldDelimiter& right) {
        return left.range.lowerBound < right.range.lowerBound;
    });

    for (ByteRange segment : segments) {
        std::vector<OldDelimiter> inside;
        for (const OldDelimiter& delimiter : old) {
            if (within(delimiter.range, segment)) inside.push_back(delimiter);
        }
        // The pieces are the segment's text without the old delimiters, that is, what the new span
        // will contain.
        std::vector<ByteRange> pieces;
        uint64_t cursor = segment.lowerBound;
        for (const OldDelimiter& delimiter : inside) {
            if (delimiter.range.lowerBound > cursor) pieces.push_back({cursor, delimiter.range.lowerBound});
            cursor = std::max(cursor, delimiter.range.upperBound);
        }
        if (cursor < segment.upperBound) pieces.push_back({cursor, segment.upperBound});
        // A segment made up only of old delimiters gets no fence, since it would enclose nothing.
        if (pieces.empty()) continue;

        // Both counters live outside the loop over the pieces, because backticks on either side of
        // a deleted delimiter end up next to each other and count as one run. A longest run of 2
        // gives a fence of 3.
        uint64_t longestRun = 0;
        uint64_t currentRun = 0;
        std::optional<uint8_t> firstByte;
        uint8_t lastByte = 0;
        bool allSpaces = true;
        for (ByteRange piece : pieces) {
            const Bytes bytes = EditorLines::boundedBytes(piece, source);
            // A short read means the range does not match the source, so the fence length could
            // not be relied on.
            if (bytes.size() != piece.count()) return std::nullopt;
            for (uint8_t byte : bytes) {
                if (!firstByte) firstByte = byte;
                lastByte = byte;
                allSpaces = allSpaces && byte == ' ';
                currentRun = byte == backtick ? currentRun + 1 : 0;
                longestRun = std::max(longestRun, currentRun);
            }
        }
        const Bytes fence(static_cast<std::size_t>(longestRun + 1), backtick);
        // Markdown strips one space from each end of a code span when both ends have one and the
        // content is not all spaces. The extra pair is what gets stripped, so the user's own
        // spaces survive.
        const bool padded = firstByte == ' ' && lastByte == ' ' && !allSpaces;
        Bytes opening = fence;
        Bytes closingText;
        if (padded) {
            opening.push_back(' ');
            closingText.push_back(' ');
        }
        closingText.insert(closingText.end(), fence.begin(), fence.end());

        const uint64_t contentStart = pieces.front().lowerBound;
        const uint64_t contentEnd = pieces.back().upperBound;
        // An old opening delimiter that ends right where the content begins is rewritten into the
        // new fence; otherwise the fence is inserted there. The closing side does the same with
        // the last old closing delimiter.
        auto reusedOpening = std::find_if(inside.begin(), inside.end(), [&](const OldDelimiter& delimiter) {
            return delimiter.opening && delimiter.range.upperBound == contentStart;
        });
        if (reusedOpening != inside.end()) {
            tables.replace(reusedOpening->range, std::move(opening));
        } else {
            tables.insert(contentStart, opening);
        }
        auto lastClosing = std::find_if(inside.rbegin(), inside.rend(),
                                        [](const OldDelimiter& delimiter) { return !delimiter.opening; });
        if (lastClosing != inside.rend() && lastClosing->range.lowerBound == contentEnd) {
            tables.replace(lastClosing->range, std::move(closingText));
        } else {
            tables.insert(contentEnd, closingText);
        }
    }
    return finishedPlan(tables, selection, source);
}

// Deletes a marker pair just inside the range, or else just outside it.
std::optional<EditPlan> unwrapPlan(const Bytes& marker, ByteRange range, EditorSelection selection,
                                   const MarkdownSource& source) {
    const uint64_t a = range.lowerBound;
    const uint64_t b = range.upperBound;
    const uint64_t n = marker.size();
    auto holdsMarker = [&](ByteRange at) { return EditorLines::boundedBytes(at, source) == marker; };
    std::vector<ByteEdit> edits;
    // The length check keeps the two markers from sharing bytes: with "**" the range must span at
    // least 4 bytes, so "***" does not count as a pair.
    if (b - a >= 2 * n && holdsMarker({a, a + n}) && holdsMarker({b - n, b})) {
        edits = {ByteEdit{{b - n, b}, {}}, ByteEdit{{a, a + n}, {}}};
    } else if (a >= n && b + n <= source.byteCount() && holdsMarker({a - n, a}) && holdsMarker({b, b + n})) {
        edits = {ByteEdit{{b, b + n}, {}}, ByteEdit{{a - n, a}, {}}};
    } else {
        return std::nullopt;
    }
    const EditorSelection after = mapSelection(selection, edits);
    return structuralPlan(std::move(edits), after);
}

// Grows the range to the union of itself and the runs of this marker that overlap it, then wraps
// that in one pair. Range [5, 12) with runs [2, 7) and [10, 16) becomes [2, 16). Runs that merely
// touch the range are left alone, and without an overlapping run there is no plan.
std::optional<EditPlan> extendPlan(std::string_view marker, const Bytes& markerBytes, ByteRange range,
                                   EditorSelection selection, const MarkdownSource& source,
                                   std::span<const SyntaxSpan> spans) {
    std::vector<StyledRun> runs = EditorInlineDelimiters::styledRuns(marker, spans);
    std::erase_if(runs, [&](const StyledRun& run) {
        return !(run.range.lowerBound < range.upperBound && range.lowerBound < run.range.upperBound);
    });
    if (runs.empty()) return std::nullopt;
    ByteRange mergedRange = range;
    for (const StyledRun& run : runs) {
        mergedRange.lowerBound = std::min(mergedRange.lowerBound, run.range.lowerBound);
        mergedRange.upperBound = std::max(mergedRange.upperBound, run.range.upperBound);
    }
    if (marker == "`") return codeSpanPlan(mergedRange, selection, source, spans, runs);
    return delimiterWrapPlan(markerBytes, mergedRange, selection, source, spans, runs);
}

} // namespace

std::optional<std::string> inlineMarker(EditorCommand command) {
    switch (command) {
    // EmphasisEditing may supply its own marker for strong; "**" is the fallback.
    case EditorCommand::strong: return EmphasisEditing().inlineToggleMarker.value_or("**");
    case EditorCommand::emphasis: return "*";
    case EditorCommand::strikethrough: return "~~";
    case EditorCommand::inlineCode: return "`";
    case EditorCommand::inlineMath: return "$";
    default: return std::nullopt;
    }
}

std::optional<EditPlan> toggleInline(std::string_view marker, EditorSelection selection,
                                     const MarkdownSource& source, std::span<const SyntaxSpan> spans) {
    const Bytes markerBytes = bytesOf(marker);
    if (markerBytes.empty()) return std::nullopt;
    const ByteRange selected = selection.range();
    // A caret is not widened, so it stays exactly where the user placed it.
    const ByteRange working =
        selected.isEmpty() ? selected : EditorInlineDelimiters::rangeIncludingBoundaryStyleMarkers(selected, spans);
    const Decision decision = EditorInlineDelimiters::decide(marker, working, source, spans);
    switch (decision.kind()) {
    case Decision::Case::wrap:
        // Code takes the selection as it stands, not the widened range, because codeSpanPlan
        // splits around formatting delimiters itself. A caret goes on to the general wrap, which
        // inserts an empty pair.
        if (marker == "`" && !selected.isEmpty()) return codeSpanPlan(selected, selection, source, spans, {});
        return delimiterWrapPlan(markerBytes, working, selection, source, spans, {});
    case Decision::Case::unwrap: return unwrapPlan(markerBytes, working, selection, source);
    case Decision::Case::unwrapRun: {
        // Deletes the delimiters the decision's run names, wherever they lie, instead of looking
        // for marker bytes at the edges of the range. The closing one comes first to keep the list
        // in descending order.
        std::vector<ByteEdit> edits{ByteEdit{decision.run().closing, {}}, ByteEdit{decision.run().opening, {}}};
        const EditorSelection after = mapSelection(selection, edits);
        return structuralPlan(std::move(edits), after);
    }
    case Decision::Case::extend: return extendPlan(marker, markerBytes, working, selection, source, spans);
    case Decision::Case::refuse: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace velto::EditorCommands

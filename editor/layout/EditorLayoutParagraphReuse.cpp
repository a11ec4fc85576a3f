/*
 * Lays out an edited long paragraph again by breaking only the lines around the edit.
 * reflowParagraph gathers in a Changes where pieces and run-table entries differ from the kept
 * ones, copies the lines before that part, breaks new ones, and copies the rest once a new line
 * matches a kept one. keepParagraph then stores the result as the basis for the next edit. Kept
 * lines and entries are relative to the paragraph's first byte, while pieces stay absolute at the
 * base they were built on. The kept delta must be in Changes before anything is compared.
 */
#include <algorithm>
#include <limits>

#include "editor/layout/EditorLayout.hpp"
#include "editor/layout/EditorLayoutMeasure.hpp"
#include "editor/layout/EditorLayoutPass.hpp"
#include "editor/layout/EditorLineBreaking.hpp"

namespace velto {
namespace {

using Paragraph = EditorLayoutReuse::Paragraph;
using Inputs = EditorLayoutReuse::Inputs;

// Goes through signed arithmetic so that a negative distance moves the range back; the caller
// keeps the result at or above zero.
ByteRange movedBy(ByteRange range, int64_t bytes) {
    return {static_cast<uint64_t>(static_cast<int64_t>(range.lowerBound) + bytes),
            static_cast<uint64_t>(static_cast<int64_t>(range.upperBound) + bytes)};
}

// The part of a paragraph where what its lines read may differ from what the
// kept lines read, relative to its first byte in today's offsets: before
// `firstChange` everything is as it was, from `agreedFrom` on everything is
// as it was `delta` bytes earlier.
struct Changes {
    // These starting values mean that nothing differs: every line ends before firstChange, and
    // every line starts at or past agreedFrom.
    uint64_t firstChange = std::numeric_limits<uint64_t>::max();
    uint64_t agreedFrom = 0;
    int64_t delta = 0;

    // A piece or entry that differs from the front, and one from the back.
    void differsFrom(ByteRange range) { firstChange = std::min(firstChange, range.lowerBound); }
    // One past the end, so a line that starts right where a differing range stops is not yet taken
    // as unchanged: a range 10..14 gives 15.
    void differsUntil(ByteRange now) { agreedFrom = std::max(agreedFrom, now.upperBound + 1); }

    // Widens the part over the entries of `before` and `now` (relative, in
    // order of lower bound) that differ, reading from both ends.
    template <typename Entry, typename Range, typename Move>
    void compare(const std::vector<Entry>& before, const std::vector<Entry>& now, Range range, Move move) {
        // With delta 3, take before 2..4 and 10..12, now 2..4 and 13..15. The front matches one
        // entry, so firstChange becomes min(10, 13) = 10. The back matches 10..12 moved to 13..15;
        // the entry left over, 2..4 moved to 5..7, gives agreedFrom 8.
        const std::size_t common = std::min(before.size(), now.size());
        std::size_t front = 0;
        while (front < common && before[front] == now[front]) ++front;
        // An entry present on one side only still counts: an added or removed entry has no
        // partner, and its own start bounds the change.
        if (front < before.size()) firstChange = std::min(firstChange, range(before[front]).lowerBound);
        if (front < now.size()) firstChange = std::min(firstChange, range(now[front]).lowerBound);
        std::size_t back = 0;
        while (back < common && move(before[before.size() - 1 - back], delta) == now[now.size() - 1 - back]) ++back;
        // Entries may nest: every entry not matched from the back bounds the part.
        for (std::size_t at = 0; at + back < before.size(); ++at)
            agreedFrom = std::max(agreedFrom, movedBy(range(before[at]), delta).upperBound + 1);
        for (std::size_t at = 0; at + back < now.size(); ++at)
            agreedFrom = std::max(agreedFrom, range(now[at]).upperBound + 1);
    }
};

template <typename Entry>
Entry movedEntry(Entry entry, int64_t bytes) {
    // Only the position changes; the other fields stay, so the equality test in compare still sees
    // a changed flag or destination.
    entry.range = movedBy(entry.range, bytes);
    return entry;
}

// All five ranges are offsets, and one left unmoved would make an unchanged code span compare as
// different.
EditorInlineCodePresentation movedCode(const EditorInlineCodePresentation& code, int64_t bytes) {
    return {movedBy(code.range, bytes), movedBy(code.openingMarker, bytes), movedBy(code.content, bytes),
            movedBy(code.visibleContent, bytes), movedBy(code.closingMarker, bytes)};
}

// The run-table entries of the paragraph compared.
void compareEntries(const Inputs& before, const Inputs& now, Changes& changes) {
    // One pair of lambdas serves attributes and images, which hold a single range; codes and marks
    // need their own way of moving.
    const auto range = [](const auto& entry) { return entry.range; };
    const auto move = [](const auto& entry, int64_t bytes) { return movedEntry(entry, bytes); };
    changes.compare(before.attributes, now.attributes, range, move);
    changes.compare(before.images, now.images, range, move);
    changes.compare(before.codes, now.codes, range, movedCode);
    changes.compare(
        before.marks, now.marks, [](const auto& mark) { return mark.second; },
        [](std::pair<uint8_t, ByteRange> mark, int64_t bytes) { return std::pair(mark.first, movedBy(mark.second, bytes)); });
}

// The pieces compared, `before` built at `beforeBase` and `now` at `base`;
// false when a piece has no range to place it by.
bool comparePieces(std::span<const EditorLayoutPiece> before, uint64_t beforeBase, std::span<const EditorLayoutPiece> now,
                   uint64_t base, Changes& changes) {
    const auto placed = [](const EditorLayoutPiece& piece) { return piece.range.has_value(); };
    // Checked before any piece is dereferenced below, and before `changes` is touched.
    if (!std::all_of(before.begin(), before.end(), placed) || !std::all_of(now.begin(), now.end(), placed)) return false;
    // Both lists hold absolute offsets. If the paragraph moved from 100 to 140 and an edit inside
    // it added 3 bytes, pieces before the edit agree at a shift of 40 and those after it at 43.
    const int64_t rebase = static_cast<int64_t>(base) - static_cast<int64_t>(beforeBase);
    const auto agrees = [](const EditorLayoutPiece& old, const EditorLayoutPiece& piece, int64_t bytes) {
        return old.kind == piece.kind && movedBy(*old.range, bytes) == *piece.range;
    };
    const auto relative = [&](const EditorLayoutPiece& piece) { return movedBy(*piece.range, -static_cast<int64_t>(base)); };
    const auto relativeBefore = [&](const EditorLayoutPiece& piece) {
        return movedBy(*piece.range, -static_cast<int64_t>(beforeBase));
    };
    const std::size_t common = std::min(before.size(), now.size());
    std::size_t front = 0;
    while (front < common && agrees(before[front], now[front], rebase)) ++front;
    // Differences go into `changes` relative to the paragraph, each list less its own base, to fit
    // the offsets of the kept lines.
    if (front < before.size()) changes.differsFrom(relativeBefore(before[front]));
    if (front < now.size()) changes.differsFrom(relative(now[front]));
    // Pieces stand in byte order without overlapping: the last that differs
    // from the back bounds the part.
    std::size_t back = 0;
    while (back < common && agrees(before[before.size() - 1 - back], now[now.size() - 1 - back], rebase + changes.delta))
        ++back;
    if (back < before.size())
        changes.differsUntil(movedBy(relativeBefore(before[before.size() - 1 - back]), changes.delta));
    if (back < now.size()) changes.differsUntil(relative(now[now.size() - 1 - back]));
    return true;
}

} // namespace

// Answers false before any line is appended or pass.y moved, so the caller can still lay the
// paragraph out whole. On true, pass.lines and pass.y stand as after a full layout of it.
// pass.pieces must already hold the paragraph's pieces.
bool EditorLayout::reflowParagraph(Pass& pass, std::size_t index, const EditorLayoutReuse::Inputs& inputs,
                                   EditorTextStyle style, uint16_t depth, int32_t available, bool centred) const {
    if (!pass.reflowing || !pass.reuse->keepsParagraphs) return false;
    const ByteRange block = pass.spans[index].range;
    const Paragraph* kept = pass.reuse->paragraph(block);
    // Kept breaks hold only for the same style, depth, width and centring, since each of these
    // enters into how lines are measured or placed.
    if (!kept || kept->lines.empty() || kept->style != style || kept->depth != depth || kept->available != available ||
        kept->centred != centred) {
        return false;
    }
    const std::vector<EditorDisplayLine>& before = kept->lines;
    const uint64_t base = block.lowerBound;
    Changes changes;
    changes.delta = kept->delta;
    // Seeded from the edits themselves, because a replacement of equal length changes letters and
    // widths while all piece ranges still compare equal.
    if (kept->changed) {
        changes.firstChange = kept->changed->lowerBound;
        changes.agreedFrom = kept->changed->upperBound;
    }
    if (!comparePieces(kept->pieces, kept->piecesBase, pass.pieces, base, changes)) return false;
    compareEntries(kept->inputs, inputs, changes);

    // The line before the first one the change reaches may take up a word
    // the change shortened: breaking starts there.
    const auto reached = std::partition_point(before.begin(), before.end(), [&](const EditorDisplayLine& line) {
        return line.sourceRange.upperBound < changes.firstChange;
    });
    const std::size_t restart = reached == before.begin() ? 0 : static_cast<std::size_t>(reached - before.begin()) - 1;
    std::size_t firstPiece = 0;
    if (restart > 0) {
        // The restart line begins before the change, so its kept offset needs the base but no
        // delta.
        const uint64_t start = base + before[restart].sourceRange.lowerBound;
        const auto piece = std::partition_point(pass.pieces.begin(), pass.pieces.end(), [&](const EditorLayoutPiece& p) {
            return p.range->lowerBound < start;
        });
        // Breaking can resume only where a word piece begins. A line that starts anywhere else has
        // no piece to start from, and the paragraph is left to a full layout.
        if (piece == pass.pieces.end() || piece->kind != EditorLayoutPiece::Kind::word ||
            piece->range->lowerBound != start) {
            return false;
        }
        firstPiece = static_cast<std::size_t>(piece - pass.pieces.begin());
    }

    const int64_t startY = pass.y;
    for (std::size_t at = 0; at < restart; ++at) {
        // Kept lines hold y from the paragraph's start, so adding startY places them in this pass.
        EditorDisplayLine line = EditorLayoutReuse::moved(before[at], static_cast<int64_t>(base), startY);
        // The kept block range ends where the paragraph ended before the edit, so today's range
        // replaces it.
        line.blockRange = block;
        pass.lines.push_back(line);
    }
    // New lines continue at the height where the restart line stood.
    if (restart > 0) pass.y = advancedY(startY, before[restart].y);

    // Lines are broken until one starts where a kept line started, shifted
    // by the edit, and ends as it did: from there the rest are the same.
    std::optional<std::size_t> agreeing;
    // Called for each line as it is broken. Returning false stops the breaking, and the line just
    // offered is left unemitted because its kept copy follows below.
    const auto emit = [&](EditorLayoutSegment line) {
        const ByteRange relative = movedBy(line.range, -static_cast<int64_t>(base));
        const int64_t lowerBefore = static_cast<int64_t>(relative.lowerBound) - changes.delta;
        // Before agreedFrom the text or its styling may differ, so a line there is not compared
        // even if its range would fit. The second test keeps a negative offset out of the search.
        if (relative.lowerBound >= changes.agreedFrom && lowerBefore >= 0) {
            const auto same = std::partition_point(before.begin() + static_cast<std::ptrdiff_t>(restart), before.end(),
                                                   [&](const EditorDisplayLine& old) {
                                                       return static_cast<int64_t>(old.sourceRange.lowerBound) <
                                                              lowerBefore;
                                                   });
            if (same != before.end() && movedBy(same->sourceRange, changes.delta) == relative &&
                same->width == line.width) {
                agreeing = static_cast<std::size_t>(same - before.begin());
                return false;
            }
        }
        emitParagraphLine(pass, line, block, style, depth, available, centred);
        return true;
    };
    const EditorLayoutMeasure measure{*this, style, pass.source, pass.runs, available};
    using NoSplit = std::vector<EditorLayoutSegment> (*)(ByteRange, int32_t);
    // The null pointer stands for no splitter; the cast gives it a callable type for the template.
    EditorLineBreaking::breakLinesInto(
        std::span<const EditorLayoutPiece>(pass.pieces).subspan(firstPiece), available,
        [&](std::optional<ByteRange> range) { return measure.opportunityWidth(range); },
        [&](ByteRange range) { return measure.wordWidth(range); }, static_cast<const NoSplit*>(nullptr), emit);

    if (agreeing) {
        // Chosen so that the agreeing line lands on pass.y: kept at 240 with pass.y at 1260, the
        // offset is 1020. The later lines keep their distances to it.
        const int64_t y = advancedY(pass.y, -before[*agreeing].y);
        for (std::size_t at = *agreeing; at < before.size(); ++at) {
            // Past the change the bytes stand delta further on, so these lines move by base plus
            // delta, unlike the ones copied at the front.
            EditorDisplayLine line = EditorLayoutReuse::moved(before[at], static_cast<int64_t>(base) + changes.delta, y);
            line.blockRange = block;
            pass.lines.push_back(line);
        }
        pass.y = advancedY(pass.lines.back().y, pass.lines.back().height);
    }
    // No line carries this block's range, so the paragraph gave none. It gets one empty line at
    // its first byte, of the style's height.
    if (pass.lines.empty() || pass.lines.back().blockRange != block) {
        const int32_t lineHeight = measurer->lineHeight(style);
        append(pass, {ByteRange::empty(block.lowerBound), block, 0, atLeastZero(lineHeight), 0, depth, style, 0});
    }
    return true;
}

// Must follow the line breaking, since it takes pass.pieces away and overwrites the kept lines
// that reflowParagraph reads. `firstLine` and `startY` are the line count and y from before the
// paragraph, and its lines must be the last in pass.lines.
void EditorLayout::keepParagraph(Pass& pass, std::size_t index, EditorLayoutReuse::Inputs inputs, std::size_t firstLine,
                                 int64_t startY, EditorTextStyle style, uint16_t depth, int32_t available,
                                 bool centred) const {
    const ByteRange block = pass.spans[index].range;
    // An entry already kept for a paragraph now too short is not marked as seen here, so finish
    // drops it unless sawParagraph marks it.
    if (pass.lines.size() - firstLine < EditorLayoutReuse::keptParagraphLines) return;
    Paragraph* kept = pass.reuse->paragraph(block);
    Paragraph fresh;
    // Writes into the kept entry in place when there is one, so its vectors' storage is used
    // again.
    Paragraph& paragraph = kept ? *kept : fresh;
    // The pass's scratch pieces trade places with the kept ones.
    std::swap(paragraph.pieces, pass.pieces);
    paragraph.range = block;
    paragraph.piecesBase = block.lowerBound;
    paragraph.inputs = std::move(inputs);
    // compareEntries reads neither spans nor depths, so they need not be held.
    paragraph.inputs.spans.clear();
    paragraph.inputs.depths.clear();
    paragraph.lines.clear();
    for (std::size_t at = firstLine; at < pass.lines.size(); ++at)
        paragraph.lines.push_back(
            EditorLayoutReuse::moved(pass.lines[at], -static_cast<int64_t>(block.lowerBound), -startY));
    paragraph.style = style;
    paragraph.depth = depth;
    paragraph.available = available;
    paragraph.centred = centred;
    // Pieces and lines now match today's bytes, so the record of earlier edits starts afresh. A
    // leftover delta would shift the next comparison wrongly.
    paragraph.changed.reset();
    paragraph.delta = 0;
    paragraph.seen = true;
    if (!kept) pass.reuse->keepParagraph(std::move(fresh));
}

} // namespace velto

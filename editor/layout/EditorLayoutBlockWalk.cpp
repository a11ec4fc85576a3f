/*
 * Turns a parsed document's spans into display lines with vertical positions. The walk goes over
 * the spans once in source order, keeps a stack of enclosing blocks, adds the space between
 * blocks, and hands each block it keeps to layoutBlock, which dispatches on category. The methods
 * share one Pass: its y moves down as lines are added, quotes holds the ends of open block quotes,
 * regions the open HTML regions, and consumedEnd how far an HTML block has already been laid out.
 * With a reuse store, each usable top-level block is bracketed by an open and a close call, so it
 * can be copied or recorded relative to its own start.
 */
#include <algorithm>

#include "editor/commands/features/HeadingPresentation.hpp"
#include "editor/commands/features/ListPresentation.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "editor/layout/EditorLayoutPass.hpp"
#include "editor/layout/EditorLineBreaking.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto {
namespace {

using Category = MarkdownKindCategory;

// List items, front matter and HTML comments answer false. The walk therefore adds no blank lines
// or gap before them and does not count them as a parent's last child, though layoutBlock still
// lays them out.
bool isBlockCategory(Category category) {
    switch (category) {
    case Category::paragraph:
    case Category::heading:
    case Category::blockQuote:
    case Category::callout:
    case Category::orderedList:
    case Category::unorderedList:
    case Category::table:
    case Category::fencedCodeBlock:
    case Category::indentedCodeBlock:
    case Category::thematicBreak:
    case Category::footnoteDefinition:
    case Category::mathBlock:
    case Category::htmlBlock: return true;
    default: return false;
    }
}

bool isList(Category category) { return category == Category::orderedList || category == Category::unorderedList; }

// Copies the top-level blocks a reuse store kept and records those laid out.
struct BlockReuse {
    using Unit = EditorLayoutReuse::Unit;
    using Block = EditorLayoutReuse::Block;

    BlockReuse(EditorLayout::Pass& pass, EditorLayoutReuse* reuse) : pass(pass), reuse(reuse) {}

    EditorLayout::Pass& pass;
    // Null when the caller keeps no store. Then open() answers none before it records anything,
    // and close() has nothing to do.
    EditorLayoutReuse* reuse;
    // False means stored blocks may not be copied in this pass; blocks are still recorded for the
    // next one.
    bool copying = false;
    EditorLayoutReuse::Plan plan;
    EditorLayoutReuse::Inputs inputs; // of the block being opened, storage reused
    // Copied and newly recorded blocks in document order, handed to the store once the walk is
    // over.
    std::vector<Block> kept;
    std::size_t next = 0; // the first unit not yet passed

    // The block being laid out and recorded.
    struct Open {
        ByteRange range;
        EditorLayoutReuse::Inputs inputs;
        // The three values below are the pass as it stood on entry. close() compares them with the
        // pass as it then stands to find what this block added.
        std::size_t firstLine = 0;
        int64_t y = 0;
        uint64_t consumedEnd = 0;
    };
    std::optional<Open> recording;

    // Starts the block whose span is at `index`: copies it and answers the
    // index past its spans, or starts recording it and answers none.
    std::optional<std::size_t> open(std::size_t index, ByteRange covered) {
        if (!reuse) return std::nullopt;
        const std::vector<Unit>& units = plan.units;
        while (next < units.size() && units[next].first < index) ++next;
        if (next == units.size() || units[next].first != index || !units[next].usable) return std::nullopt;
        const Unit& unit = units[next];
        const uint64_t base = unit.range.lowerBound;
        // A block is stored relative to its own start, so it must begin on neutral ground: no
        // quote still open, nothing consumed past its start, its start not cut off by the covered
        // range, and no earlier line from a block starting at or after it. Otherwise it is laid
        // out without being copied or recorded.
        const bool clearEntry = pass.quotes.empty() && pass.consumedEnd <= base && covered.lowerBound <= base &&
                                (pass.lines.empty() || pass.lines.back().blockRange.lowerBound < base);
        if (!clearEntry) return std::nullopt;
        plan.inputsOf(unit, inputs);
        // An HTML region opened by an earlier block can centre this one, so the open regions count
        // among the inputs a stored block is matched on.
        inputs.regions = pass.regions;
        if (copying) {
            if (Block* block = reuse->take(unit.range, inputs)) {
                reuse->copied(*block, pass.y);
                reuse->sawParagraph(unit.range);
                // Stored lines count bytes and y from the block's start. A line recorded at byte
                // 110 and y 420 in a block starting at 100 and 400 is kept as 10 and 20; copied to
                // a block at 130 and 500 it lands at 140 and 520.
                for (const EditorDisplayLine& line : block->lines)
                    pass.lines.push_back(EditorLayoutReuse::moved(line, static_cast<int64_t>(base), pass.y));
                // The advance can exceed the height of the lines, since it also holds quote
                // padding and the space reserved under a level 1 heading.
                pass.y = advancedY(pass.y, block->advance);
                pass.quotes.clear();
                // A block quote is still open when its block is closed, so its end is put back
                // here. The next top-level span then pops it and adds the bottom padding, just as
                // after a fresh layout.
                for (uint64_t end : block->quotes) pass.quotes.push_back(base + end);
                pass.regions = block->regions;
                // Set only when the block changed consumedEnd while it was recorded; otherwise the
                // pass keeps its value.
                if (block->consumedEnd) pass.consumedEnd = base + *block->consumedEnd;
                kept.push_back(std::move(*block));
                return unit.last;
            }
        }
        // Nothing could be copied, so the entry state is noted and the caller lays the block out
        // as usual. Moving the inputs out is fine because inputsOf fills them again for the next
        // unit.
        recording = Open{unit.range, std::move(inputs), pass.lines.size(), pass.y, pass.consumedEnd};
        return std::nullopt;
    }

    // Records the block being laid out, if any.
    void close() {
        // Does nothing when the last block was copied, was not usable or had no clear entry, so
        // the walk can call it before every top-level span.
        if (!recording) return;
        const uint64_t base = recording->range.lowerBound;
        // The advance is the distance from the entry y to the present y: entering at 400 and
        // leaving at 460 stores 60.
        Block block{recording->range, std::move(recording->inputs), {}, advancedY(pass.y, -recording->y), {},
                    pass.regions, {}, recording->y};
        block.lines.reserve(pass.lines.size() - recording->firstLine);
        for (std::size_t at = recording->firstLine; at < pass.lines.size(); ++at)
            block.lines.push_back(EditorLayoutReuse::moved(pass.lines[at], -static_cast<int64_t>(base), -recording->y));
        // Quote ends are stored relative to the block's start, and open() adds the new start back.
        for (uint64_t end : pass.quotes) block.quotes.push_back(end - base);
        if (pass.consumedEnd != recording->consumedEnd) block.consumedEnd = pass.consumedEnd - base;
        kept.push_back(std::move(block));
        recording.reset();
    }
};

// One entry of the container stack: a block and the end of its last laid-out child block.
struct Container {
    std::size_t index = 0;
    // Empty until a block child has been reached, which tells the walk that there is no sibling
    // above to measure blank lines from.
    std::optional<uint64_t> lastChildEnd;
};

} // namespace

// Lays out the covered bytes and places them within the whole document. Everything above is
// represented by an estimated start y and everything below by an estimated tail, so only the
// covered part is measured.
EditorLayoutResult EditorLayout::layout(const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                        ByteRange covered, const EditorInlineRunTable* runs,
                                        std::optional<ByteRange> inputting,
                                        std::optional<EditorEmptyListPlaceholder> emptyListPlaceholder,
                                        std::span<const uint64_t> authoredSoftBreakOffsets,
                                        EditorLayoutReuse* reuse) const {
    std::optional<EditorInlineRunTable> built;
    // The table built here lives in a variable declared outside the branch, because the pass goes
    // on using it through the runs pointer for the rest of the call.
    if (!runs) runs = &built.emplace(spans, &source, nullptr, nullptr);
    Pass pass(source, spans, *runs, inputting, authoredSoftBreakOffsets);
    pass.depths = ListPresentation::visualIndentDepths(spans, inputting);
    pass.placeholder = emptyListPlaceholder;
    // About one display line per 32 bytes of prose, so the lines are rarely moved.
    pass.lines.reserve(static_cast<std::size_t>(std::min<uint64_t>(covered.count() / 32 + 16, 1u << 16)));
    const int32_t bodyLine = measurer->lineHeight(EditorTextStyle::body);
    const int64_t startY = heights->estimatedHeight(covered.lowerBound, bodyLine);
    pass.y = startY;
    pass.blockGap = rhythm.blockGap.scale(bodyLine);
    pass.quotePadding = quotePadding(metrics, rhythm);
    pass.headingRuleReserve = headingRuleReserve(rhythm);
    // Clamped to at least 1, so an authored blank line keeps some height even if the scaled rhythm
    // rounds down to 0.
    pass.blankLineHeight = static_cast<int32_t>(
        std::clamp<int64_t>(rhythm.authoredBlankLineHeight.scale(bodyLine), 1, std::numeric_limits<int32_t>::max()));

    BlockReuse blocks(pass, reuse);
    if (reuse) {
        blocks.copying = reuse->begin({measurer, width, indentWidth, metrics, rhythm, overflowPolicy},
                                      source.generation());
        blocks.plan = EditorLayoutReuse::plan(spans, pass.depths, *runs, authoredSoftBreakOffsets, inputting,
                                              emptyListPlaceholder, covered);
        blocks.kept.reserve(blocks.plan.units.size());
        // These let layoutInline find the unit of a top-level paragraph and try to reflow it when
        // the block as a whole could not be copied.
        pass.reuse = reuse;
        pass.plan = &blocks.plan;
        pass.reflowing = blocks.copying;
    }

    std::vector<Container> containers;
    containers.reserve(16);
    // Starting at the covered range's lower bound makes blank lines above the first block count
    // too.
    uint64_t topLevelEnd = covered.lowerBound;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        // Spans with a role are tokens such as list or quote markers. The layout methods read them
        // through their block, so the walk itself passes over them.
        if (span.role) continue;
        // Must come before the quote padding and block gap below, which belong to the space after
        // the block and would otherwise be recorded as part of its advance.
        if (span.depth == 0) blocks.close();
        while (!containers.empty()) {
            const SyntaxSpan& top = spans[containers.back().index];
            // Pops every entry that is not an ancestor: one at the same or a greater depth, or one
            // whose range does not enclose this span.
            if (span.depth <= top.depth || span.range.lowerBound < top.range.lowerBound ||
                top.range.upperBound < span.range.upperBound) {
                containers.pop_back();
            } else {
                break;
            }
        }
        const bool hasParent = !containers.empty();
        const bool parentHasChild = hasParent && containers.back().lastChildEnd.has_value();
        // Copied out before the push below, which may move the stack's storage.
        const uint64_t parentLastChildEnd = parentHasChild ? *containers.back().lastChildEnd : 0;
        // Pushed even if the span is skipped further down, so that its descendants still find
        // their parent.
        containers.push_back({index, std::nullopt});
        // Skips nested spans that an HTML block has already laid out. If that block ended at 80, a
        // paragraph inside it at 20 to 60 is passed over. Top-level spans go on regardless.
        if (!(pass.consumedEnd < span.range.upperBound || span.depth == 0)) continue;
        // The innermost quote is at the back. Each quote ending at or before this span is popped
        // and gets its bottom padding, so two nested quotes ending together add the padding twice.
        while (!pass.quotes.empty() && pass.quotes.back() <= span.range.lowerBound) {
            pass.quotes.pop_back();
            pass.y = advancedY(pass.y, pass.quotePadding);
        }
        if (span.range.upperBound <= covered.lowerBound) continue;

        const Category category = span.kind.category();
        if (isBlockCategory(category)) {
            if (span.depth == 0) {
                // Authored blank lines replace the standard gap rather than adding to it: three of
                // them give three blank display lines, none gives one block gap.
                const auto blanks = blankLines({topLevelEnd, span.range.lowerBound}, source, false);
                if (blanks.empty()) {
                    // The first block gets no gap above it.
                    if (!pass.lines.empty()) pass.y = advancedY(pass.y, pass.blockGap);
                } else {
                    for (ByteRange blank : blanks) {
                        append(pass, {blank, blank, 0, pass.blankLineHeight, 0, 0, EditorTextStyle::body, 0});
                    }
                }
            } else if (parentHasChild) {
                // Nested blocks show authored blank lines between siblings but get no gap when
                // there are none.
                const auto blanks = blankLines({parentLastChildEnd, span.range.lowerBound}, source, false);
                for (ByteRange blank : blanks) {
                    append(pass, {blank, blank, 0, pass.blankLineHeight, 0, 0, EditorTextStyle::body, 0});
                }
            }
            if (hasParent) {
                // The entry at the back is this span itself, so its parent is the one before it.
                Container& entry = containers[containers.size() - 2];
                entry.lastChildEnd = std::max(span.range.upperBound, entry.lastChildEnd.value_or(0));
            }
        }
        if (span.depth == 0) {
            topLevelEnd = std::max(span.range.upperBound, topLevelEnd);
            if (const std::optional<std::size_t> last = blocks.open(index, covered)) {
                // The loop's own increment then lands on the first span past the copied block.
                index = *last - 1;
                continue;
            }
        }
        layoutBlock(pass, index);
    }
    // No further top-level span will close the last block, so it is closed here, before the
    // trailing padding and before the kept blocks are moved away.
    blocks.close();
    if (reuse) reuse->finish(std::move(blocks.kept));

    // Quotes that reach the end of the walk were not popped by a later span, so their bottom
    // padding is added now, ahead of the trailing blank lines.
    for (std::size_t open = pass.quotes.size(); open > 0; --open) pass.y = advancedY(pass.y, pass.quotePadding);
    for (ByteRange blank : blankLines({topLevelEnd, covered.upperBound}, source, true)) {
        append(pass, {blank, blank, 0, pass.blankLineHeight, 0, 0, EditorTextStyle::body, 0});
    }
    // A range holding nothing but an HTML comment would otherwise have no line at all, since
    // comments are laid out only while being typed.
    if (pass.lines.empty() && !covered.isEmpty()) {
        const bool hiddenComment = std::any_of(spans.begin(), spans.end(), [&](const SyntaxSpan& span) {
            return !span.role && span.kind.category() == Category::htmlComment &&
                   span.range.lowerBound < covered.upperBound && covered.lowerBound < span.range.upperBound;
        });
        if (hiddenComment) append(pass, {covered, covered, 0, pass.blankLineHeight, 0, 0, EditorTextStyle::body, 0});
    }

    // Measured from the bottom of the last line, not from the pass's y. Without lines the end
    // equals the start, and a height of 0 is observed.
    const int64_t endY = pass.lines.empty() ? startY : advancedY(pass.lines.back().y, pass.lines.back().height);
    const uint64_t byteCount = source.byteCount();
    const uint64_t after = byteCount > covered.upperBound ? byteCount - covered.upperBound : 0;
    // Stands for the bytes below the covered range: with 10000 bytes in all and coverage ending at
    // 4000, it is the estimate for 6000. It is read before the new measurement is passed on, as
    // the start y was.
    const int64_t tail = heights->estimatedHeight(after, bodyLine);
    heights->observe(covered.count(), advancedY(endY, -startY));

    EditorLayoutResult result{{}, {}, {}, {}, covered, advancedY(endY, tail), metrics};
    // Needs the finished lines, so it has to run before they are moved into the result.
    result.listMarkers = ListPresentation::markers(spans, pass.lines, source, pass.depths, inputting,
                                                   emptyListPlaceholder);
    for (std::size_t at = 0; at < pass.lines.size(); ++at) {
        const EditorDisplayLine& line = pass.lines[at];
        if (line.style != EditorTextStyle::heading(1)) continue;
        // A wrapped heading shares one block range over all its lines, so the rule is placed only
        // below the last of them.
        if (at + 1 < pass.lines.size() && pass.lines[at + 1].blockRange == line.blockRange) continue;
        result.headingRules.push_back({line.blockRange, advancedY(line.y, line.height), line.indentDepth});
    }
    result.lines = std::move(pass.lines);
    result.tables = std::move(pass.tables);
    return result;
}

// Lists have no case here and produce nothing themselves; their items arrive as later spans of the
// walk. Block quotes and callouts likewise add only their own padding or title and leave their
// blocks to the walk.
void EditorLayout::layoutBlock(Pass& pass, std::size_t index) const {
    const SyntaxSpan& span = pass.spans[index];
    const uint16_t depth = pass.visualDepth(index);
    const int32_t bodyLine = atLeastZero(measurer->lineHeight(EditorTextStyle::body));
    switch (span.kind.category()) {
    case Category::paragraph:
    case Category::heading: layoutInline(pass, index); break;
    case Category::blockQuote: {
        pass.y = advancedY(pass.y, pass.quotePadding);
        // Pushed after the top padding. The walk adds the matching bottom padding once it meets a
        // span starting at or after this end, or when it finishes.
        pass.quotes.push_back(span.range.upperBound);
        const std::size_t end = pass.descendantsEnd(index);
        const bool nested = std::any_of(pass.spans.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                        pass.spans.begin() + static_cast<std::ptrdiff_t>(end),
                                        [&](const SyntaxSpan& inner) {
                                            return !inner.role && inner.depth > span.depth &&
                                                   isBlockCategory(inner.kind.category());
                                        });
        // With no block inside, no later span would give the quote a line, so it gets one body
        // line of its own.
        if (!nested) append(pass, {span.range, span.range, 0, bodyLine, 0, depth, EditorTextStyle::body, 0});
        break;
    }
    case Category::callout: layoutCallout(pass, index); break;
    case Category::listItem: layoutListItem(pass, index); break;
    case Category::table: layoutTable(pass, index, depth); break;
    case Category::fencedCodeBlock:
    case Category::indentedCodeBlock:
    case Category::mathBlock: {
        const int32_t available = availableWidth(depth);
        // When the measurer answers a height, the whole block becomes a single line of that
        // height; otherwise it is laid out as lines of code.
        if (auto height = measurer->richBlockHeight(span, pass.spans, pass.source, available)) {
            append(pass, {span.range, span.range, 0, *height, available, depth, EditorTextStyle::code, 0});
        } else {
            codeBlockLines(pass, index, depth);
        }
        break;
    }
    case Category::thematicBreak:
        // A break being typed is measured as text in the composing style, so its source has a real
        // width; otherwise it is one line of body height with no width.
        if (pass.inputtingStartsAt(span.range.lowerBound)) {
            append(pass, {span.range, span.range, 0, atLeastZero(measurer->lineHeight(EditorTextStyle::composing)),
                          measurer->width(span.range, pass.source, EditorTextStyle::composing), depth,
                          EditorTextStyle::composing, 0});
        } else {
            append(pass, {span.range, span.range, 0, bodyLine, 0, depth, EditorTextStyle::body, 0});
        }
        break;
    case Category::frontMatter: layoutFrontMatter(pass, index); break;
    case Category::htmlComment:
        if (pass.inputtingStartsAt(span.range.lowerBound)) plainBodyLines(pass, span.range, depth);
        break;
    case Category::footnoteDefinition:
        if (pass.runs.rendersFootnoteDefinition(span.range)) {
            layoutFootnote(pass, index);
        } else {
            plainBodyLines(pass, span.range, depth);
        }
        break;
    case Category::htmlBlock: layoutHtmlBlock(pass, index); break;
    default: break;
    }
}

// Lays out a paragraph or heading. A list placeholder wins over a setext marker being typed, and
// either one keeps the text in body style and skips the level 1 reserve.
void EditorLayout::layoutInline(Pass& pass, std::size_t index) const {
    const SyntaxSpan& span = pass.spans[index];
    const uint16_t depth = pass.visualDepth(index);
    const bool placeholderApplies = pass.placeholder && pass.placeholder->rewrittenBlockRange == span.range;
    const std::optional<ByteRange> setextMarker =
        HeadingPresentation::inputtingSetextMarker(span, pass.spans, index, pass.inputting);
    const std::optional<int> level = span.kind.headingLevel();

    EditorTextStyle style = EditorTextStyle::body;
    std::optional<ByteRange> headingMarker;
    if (!placeholderApplies && !setextMarker && level) {
        if (pass.inputtingStartsAt(span.range.lowerBound)) {
            style = EditorTextStyle::composing;
            // The marker runs up to the first text span, or to the block's end if there is no
            // text, with trailing blanks trimmed. For "## Title" at byte 40 the text starts at 43,
            // and trimming the space leaves 40 to 42.
            uint64_t markerEnd = span.range.upperBound;
            const std::size_t end = pass.descendantsEnd(index);
            for (std::size_t at = index + 1; at < end; ++at) {
                const SyntaxSpan& inner = pass.spans[at];
                if (!inner.role && inner.kind.category() == Category::text) {
                    markerEnd = inner.range.lowerBound;
                    break;
                }
            }
            const std::vector<uint8_t> bytes = pass.source.readBytes({span.range.lowerBound, markerEnd});
            std::size_t kept = bytes.size();
            while (kept > 0 && (ByteScanner::isSpaceOrTab(bytes[kept - 1]) || bytes[kept - 1] == '\n' ||
                                bytes[kept - 1] == '\r')) {
                --kept;
            }
            if (kept > 0) headingMarker = ByteRange{span.range.lowerBound, span.range.lowerBound + kept};
        } else {
            style = EditorTextStyle::heading(*level);
        }
    }
    // One centred region anywhere in the stack is enough, even with a plain region opened inside
    // it.
    const bool centred = std::find(pass.regions.begin(), pass.regions.end(), true) != pass.regions.end();
    const int32_t available = availableWidth(depth);

    std::optional<EditorLayoutBox> box;
    if (span.kind.category() == Category::paragraph) {
        box = measurer->richBlockBox(span, pass.spans, pass.source, available);
    }
    if (box) {
        append(pass, {span.range, span.range, 0, box->height, box->width, depth, EditorTextStyle::body,
                      centred ? centredX(available, box->width) : 0});
    } else {
        // The buffer is shared by all paragraphs of the pass, so it must be cleared before each
        // use and its pieces broken into lines before the next one.
        std::vector<Piece>& pieces = pass.pieces;
        pieces.clear();
        if (headingMarker) {
            pieces.push_back(Piece::word(*headingMarker));
            pieces.push_back(Piece::opportunity(std::nullopt));
        }
        appendBlockPieces(pass, index, span.depth, style, available, std::nullopt, pieces);
        // A long paragraph being typed into keeps the lines the edit left.
        const EditorLayoutReuse::Unit* unit = nullptr;
        if (pass.plan && span.depth == 0 && span.kind.category() == Category::paragraph && !placeholderApplies &&
            !setextMarker) {
            const auto& units = pass.plan->units;
            // Relies on the units being sorted by first span. A paragraph that is not itself a
            // unit finds a later entry or none, and is then laid out without reuse.
            const auto at = std::partition_point(units.begin(), units.end(),
                                                 [&](const EditorLayoutReuse::Unit& entry) { return entry.first < index; });
            if (at != units.end() && at->first == index) unit = &*at;
        }
        EditorLayoutReuse::Inputs inputs;
        if (unit) pass.plan->inputsOf(*unit, inputs);
        // Taken before any line is added, so that keepParagraph can tell which lines and what
        // height belong to this paragraph.
        const std::size_t firstLine = pass.lines.size();
        const int64_t startY = pass.y;
        // Without a unit, or when reflowing answers false, the paragraph is broken afresh from its
        // pieces.
        if (!(unit && reflowParagraph(pass, index, inputs, style, depth, available, centred))) {
            emitParagraphLines(pass, breakParagraph(pass, pieces, style, available), span.range, style, depth,
                               available, centred);
        }
        if (unit) keepParagraph(pass, index, std::move(inputs), firstLine, startY, style, depth, available, centred);
    }

    if (placeholderApplies) {
        // The placeholder's line holds no text: its range is empty at the content offset, while
        // its block range stays that of the rewritten block.
        const ByteRange empty = ByteRange::empty(pass.placeholder->contentOffset);
        append(pass, {empty, span.range, 0, measurer->lineHeight(EditorTextStyle::body), 0,
                      pass.placeholder->indentDepth, EditorTextStyle::body, 0});
    } else if (setextMarker) {
        // The marker gets its own line below the text and shares the heading's block range.
        append(pass, {*setextMarker, span.range, 0, atLeastZero(measurer->lineHeight(EditorTextStyle::composing)),
                      measurer->width(*setextMarker, pass.source, EditorTextStyle::composing), depth,
                      EditorTextStyle::composing, 0});
    } else if (level == 1) {
        // Leaves room for the rule that layout() places under the last line. A level 1 heading
        // being typed keeps this room too, though its composing style gets no rule.
        pass.y = advancedY(pass.y, pass.headingRuleReserve);
    }
}

void EditorLayout::layoutCallout(Pass& pass, std::size_t index) const {
    const SyntaxSpan& span = pass.spans[index];
    const uint16_t depth = pass.visualDepth(index);
    // The title is everything the marker's line holds after the marker: its
    // text, the tokens and inline constructs written with it; the line ends
    // where the next line's quote marker, a line break or a block begins, or
    // a prefix of an enclosing container (a list item's indentation).
    ByteRange title = ByteRange::empty(span.range.lowerBound);
    bool titled = false;
    bool afterMarker = false;
    const std::size_t end = pass.descendantsEnd(index);
    for (std::size_t at = index + 1; at < end; ++at) {
        const SyntaxSpan& inner = pass.spans[at];
        const Category category = inner.kind.category();
        if (inner.role == MarkdownTokenRole::calloutMarker) {
            afterMarker = true;
            continue;
        }
        if (!afterMarker) continue;
        if (inner.depth <= span.depth || inner.role == MarkdownTokenRole::blockQuoteMarker ||
            category == Category::lineBreak || (!inner.role && isBlockCategory(category))) {
            break;
        }
        // Grows to cover each further span: text at 14 to 20 followed by a construct at 21 to 30
        // gives 14 to 30. Taking the larger end keeps a nested span that ends earlier from
        // shrinking it.
        title = titled ? ByteRange{title.lowerBound, std::max(title.upperBound, inner.range.upperBound)} : inner.range;
        titled = true;
    }
    const uint16_t titleDepth = static_cast<uint16_t>(depth + 1);
    append(pass, {title, span.range, 0, measurer->lineHeight(EditorTextStyle::body), availableWidth(titleDepth),
                  titleDepth, EditorTextStyle::tableHeader, 0});
}

// Adds a line only for an item without block content of its own, such as an empty item or one
// whose nested list starts on a later line. Otherwise the blocks inside supply the lines.
void EditorLayout::layoutListItem(Pass& pass, std::size_t index) const {
    const SyntaxSpan& item = pass.spans[index];
    const std::size_t end = pass.descendantsEnd(index);
    bool blockContent = false;
    std::optional<uint64_t> nestedList;
    std::optional<uint64_t> markerEnd;
    std::optional<uint64_t> taskEnd;
    for (std::size_t at = index + 1; at < end; ++at) {
        const SyntaxSpan& child = pass.spans[at];
        // Only direct children count; deeper blocks belong to a nested list or another child.
        if (child.depth != item.depth + 1) continue;
        const Category category = child.kind.category();
        if (child.role == MarkdownTokenRole::listMarker) markerEnd = child.range.upperBound;
        if (child.role == MarkdownTokenRole::taskMarker) taskEnd = child.range.upperBound;
        if (child.role) continue;
        if (isList(category)) {
            nestedList = std::min(child.range.lowerBound, nestedList.value_or(child.range.lowerBound));
        } else if (isBlockCategory(category)) {
            blockContent = true;
        }
    }
    ByteRange line = ByteRange::empty(item.range.lowerBound);
    if (markerEnd || taskEnd) {
        uint64_t contentStart = std::max(markerEnd.value_or(0), taskEnd.value_or(0));
        // A window may end before the item does, so the skipping goes on window by window until a
        // byte that is no space or tab, or the item's end.
        while (contentStart < item.range.upperBound) {
            const ByteWindow window = pass.source.bytes({contentStart, item.range.upperBound});
            if (window.isEmpty()) break;
            const uint64_t windowEnd = window.range.upperBound;
            while (contentStart < windowEnd && ByteScanner::isSpaceOrTab(window.byte(contentStart))) ++contentStart;
            if (contentStart < windowEnd) break;
        }
        // In "- - a" the content starts at byte 2, where the nested list begins, so the outer item
        // shares that line and adds none. If the line breaks right after the first marker, the
        // content start stays at byte 1, the list lies beyond it, and the outer item gets its own
        // line.
        if (nestedList && *nestedList <= contentStart) blockContent = true;
        line = {item.range.lowerBound, contentStart};
    }
    if (blockContent) return;
    append(pass, {line, item.range, 0, atLeastZero(measurer->lineHeight(EditorTextStyle::body)), 0,
                  pass.visualDepth(index), EditorTextStyle::body, 0});
}

} // namespace velto

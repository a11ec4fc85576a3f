#include "editor/commands/features/ListPresentation.hpp"

#include <algorithm>
#include <limits>

#include "editor/editing/EditorTypingCommands.hpp"
#include "markdown/features/ListSyntax.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"

namespace velto {

namespace {

using Category = MarkdownKindCategory;
using Role = MarkdownTokenRole;

constexpr uint16_t maximumDepth = std::numeric_limits<uint16_t>::max();

bool isConstruct(const SyntaxSpan& span, Category category) {
    return !span.role && span.kind.category() == category;
}

bool isList(const SyntaxSpan& span) {
    return !span.role && (span.kind.category() == Category::orderedList ||
                          span.kind.category() == Category::unorderedList);
}

bool hasRole(const SyntaxSpan& span, Role role) { return span.role == role; }

// `outer` one level shallower than `inner` and containing it.
bool owns(const SyntaxSpan& outer, const SyntaxSpan& inner) {
    // Containment alone would also accept grandparents, and depth alone would accept a neighbour's
    // children, so both are required.
    return outer.depth + 1 == inner.depth && outer.range.contains(inner.range);
}

// The list item of a marker token at `index`: the nearest item before it that owns it.
std::optional<std::size_t> owningItem(std::span<const SyntaxSpan> spans, std::size_t index) {
    // Starts just before `index` and walks back, as a parent precedes its children.
    for (std::size_t candidate = index; candidate-- > 0;) {
        if (isConstruct(spans[candidate], Category::listItem) && owns(spans[candidate], spans[index])) {
            return candidate;
        }
    }
    return std::nullopt;
}

// What the marker tokens of one list item say; `item` is the item's index among the spans.
struct ItemFacts {
    std::size_t item = 0;
    std::optional<uint64_t> startNumber;
    std::optional<ByteRange> markerRange;
    std::optional<ByteRange> taskRange;
    bool checked = false;
};

// The facts of every list item, in span order: one record per item, not per
// span, so a window of many spans and few items allocates little.
std::vector<ItemFacts> itemFacts(std::span<const SyntaxSpan> spans, const MarkdownSource& source) {
    std::vector<ItemFacts> facts;
    // The items still open at the current span, innermost last. Places are kept rather than
    // references because `facts` may reallocate as it grows.
    std::vector<std::size_t> open; // places in `facts`
    const auto itemSpan = [&](std::size_t place) -> const SyntaxSpan& { return spans[facts[place].item]; };
    for (std::size_t index = 0; index < spans.size(); ++index) {
        // Items that end at or before this span's start are closed first. This relies on spans
        // sorted by start; an item [0, 10) is closed by a span starting at 10.
        const SyntaxSpan& span = spans[index];
        while (!open.empty() && itemSpan(open.back()).range.upperBound <= span.range.lowerBound) open.pop_back();
        if (isConstruct(span, Category::listItem)) {
            open.push_back(facts.size());
            facts.emplace_back().item = index;
            continue;
        }
        const bool task = hasRole(span, Role::taskMarker);
        if ((!task && !hasRole(span, Role::listMarker)) || open.empty()) continue;
        // A token reaching outside the innermost open item is dropped before the search for its
        // parent.
        if (!itemSpan(open.back()).range.contains(span.range)) continue;
        // Searches from the innermost item outwards for the one exactly one level above the token,
        // so a nested item's marker is not credited to the outer item.
        auto owner = std::find_if(open.rbegin(), open.rend(),
                                  [&](std::size_t place) { return owns(itemSpan(place), span); });
        if (owner == open.rend()) continue;
        ItemFacts& item = facts[*owner];
        const std::vector<uint8_t> bytes = source.readBytes(span.range);
        if (task) {
            item.taskRange = span.range;
            // The state is the byte after the opening bracket: "[x]" and "[X]" are checked, "[ ]"
            // is not.
            item.checked = bytes.size() > 1 && (bytes[1] == 'x' || bytes[1] == 'X');
        } else {
            item.startNumber = ListSyntax::startNumber(bytes);
            item.markerRange = span.range;
        }
    }
    return facts;
}

} // namespace

std::optional<ListEditStyle> ListPresentation::activeStyle(uint64_t offset, std::span<const SyntaxSpan> spans) {
    std::optional<std::size_t> item;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        if (!isConstruct(span, Category::listItem)) continue;
        // The end is inclusive here, so a caret right behind an item's last byte still belongs to
        // it.
        if (span.range.lowerBound > offset || span.range.upperBound < offset) continue;
        // The deepest item wins. Since ends are inclusive, siblings [0, 4) and [4, 8) both match
        // offset 4, and the one that starts later is chosen.
        if (!item || span.depth > spans[*item].depth ||
            (span.depth == spans[*item].depth && span.range.lowerBound > spans[*item].range.lowerBound)) {
            item = index;
        }
    }
    if (!item) return std::nullopt;
    const SyntaxSpan& found = spans[*item];
    // Task is decided before the list kind, because a task item also sits in an ordered or
    // unordered list.
    for (const SyntaxSpan& span : spans) {
        if (hasRole(span, Role::taskMarker) && owns(found, span)) return ListEditStyle::task;
    }
    for (std::size_t index = spans.size(); index-- > 0;) {
        const SyntaxSpan& span = spans[index];
        // The item's parent is the construct one level above that contains it; if that is not a
        // list, there is no style to report.
        if (span.role || span.depth + 1 != found.depth || !span.range.contains(found.range)) continue;
        if (span.kind.category() == Category::orderedList) return ListEditStyle::ordered;
        if (span.kind.category() == Category::unorderedList) return ListEditStyle::unordered;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<uint16_t> ListPresentation::visualIndentDepths(std::span<const SyntaxSpan> spans,
                                                           std::optional<ByteRange> inputting) {
    std::optional<std::size_t> typedItem;
    // An empty typed range overlaps nothing worth adjusting, so every item keeps its full depth.
    if (inputting && !inputting->isEmpty()) {
        for (std::size_t index = 0; index < spans.size(); ++index) {
            if (hasRole(spans[index], Role::listMarker) && spans[index].range.overlaps(*inputting)) {
                typedItem = owningItem(spans, index);
                break;
            }
        }
    }
    std::vector<uint16_t> depths;
    depths.reserve(spans.size());
    // Entry d holds how many list items lie on the path down to and including the construct at
    // depth d.
    std::vector<uint16_t> stack;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        // Trims the stack to this span's ancestors. If levels are missing, the gap is filled with
        // the nearest ancestor's count, so the lookup at depth - 1 is always valid.
        const uint16_t depth = span.depth;
        while (stack.size() > depth) stack.pop_back();
        while (stack.size() < depth) stack.push_back(stack.empty() ? 0 : stack.back());
        const uint16_t top = depth == 0 ? 0 : stack[depth - 1];
        // Each enclosing item takes one level off, so a list and its item indent once, not twice.
        // For a list at depth 0 the item at 1 gets 1, a nested list at 2 gets 2 - 1 = 1 and its
        // item at 3 gets 3 - 1 = 2.
        uint16_t visual = top > depth ? 0 : static_cast<uint16_t>(depth - top);
        // The item whose marker is being typed is drawn one level further out; the test keeps the
        // unsigned value from wrapping.
        if (typedItem == index && depth > top) --visual;
        depths.push_back(visual);
        // Tokens leave no entry, as only constructs can be ancestors.
        if (!span.role) {
            const bool item = span.kind.category() == Category::listItem && top < maximumDepth;
            stack.push_back(item ? static_cast<uint16_t>(top + 1) : top);
        }
    }
    return depths;
}

std::vector<EditorListMarker> ListPresentation::markers(std::span<const SyntaxSpan> spans,
                                                        std::span<const EditorDisplayLine> lines,
                                                        const MarkdownSource& source,
                                                        std::optional<std::vector<uint16_t>> visualDepths,
                                                        std::optional<ByteRange> inputting,
                                                        std::optional<EditorEmptyListPlaceholder> emptyPlaceholder) {
    // Depths computed here ignore the typed range; a caller wanting the typed item adjusted passes
    // its own.
    const std::vector<uint16_t> depths = visualDepths ? std::move(*visualDepths) : visualIndentDepths(spans, {});
    const std::vector<ItemFacts> facts = itemFacts(spans, source);

    std::vector<EditorListMarker> markers;
    // The lists open around the current span, outermost first, each carrying its running ordinal.
    std::vector<ActiveList> lists;
    std::size_t cursor = 0;
    std::size_t nextFacts = 0;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        while (!lists.empty() && lists.back().range.upperBound <= span.range.lowerBound) lists.pop_back();
        if (span.role) continue;
        if (isList(span)) {
            while (!lists.empty() && lists.back().depth >= span.depth) lists.pop_back();
            // After the pops only enclosing lists remain, so an outermost list has level 0 and a
            // list nested in it has level 1.
            const auto level = static_cast<uint16_t>(std::min<std::size_t>(lists.size(), maximumDepth));
            lists.push_back({span.range, span.depth, span.kind.category() == Category::orderedList, level, 0, false});
            continue;
        }
        if (span.kind.category() != Category::listItem) continue;
        // The list must be the item's direct parent, or a nested item would advance the outer
        // list's count.
        auto list = std::find_if(lists.rbegin(), lists.rend(), [&](const ActiveList& open) {
            return open.depth + 1 == span.depth && open.range.contains(span.range);
        });
        if (list == lists.rend()) continue;
        while (facts[nextFacts].item < index) ++nextFacts; // every item has its record
        // Records and items share the same order, so one forward index finds each record without a
        // search.
        const ItemFacts& item = facts[nextFacts];
        // No marker is drawn over one whose source text is being typed.
        if (inputting && item.markerRange && item.markerRange->overlaps(*inputting)) continue;
        uint64_t number = 0;
        if (list->ordered) {
            // Only the first item's own number counts, with 1 if it has none; later items count on
            // from it, so "3." followed by "7." shows 3 and 4. At the largest value the count
            // stays put instead of wrapping to 0.
            if (!list->hasOrdinal) {
                number = item.startNumber.value_or(1);
            } else {
                number = list->ordinal == std::numeric_limits<uint64_t>::max() ? list->ordinal : list->ordinal + 1;
            }
            // Stored before the line lookup, so an item without a display line still takes its
            // number.
            list->ordinal = number;
            list->hasOrdinal = true;
        }
        while (cursor < lines.size() && lines[cursor].sourceRange.lowerBound < span.range.lowerBound) ++cursor;
        // The cursor rests on the first line starting at or after the item's start and never moves
        // back. If that line starts beyond the item, nothing is drawn for it.
        if (cursor == lines.size() || lines[cursor].sourceRange.lowerBound >= span.range.upperBound) continue;
        // A checkbox takes precedence over a number or bullet, though in an ordered list the item
        // has already advanced the count.
        const EditorListMarkerKind kind = item.taskRange ? EditorListMarkerKind::task(item.checked)
                                          : list->ordered ? EditorListMarkerKind::ordered(number)
                                                          : EditorListMarkerKind::unordered(list->level);
        // Depths passed in may be fewer than the spans; the raw depth then stands in.
        markers.push_back({span.range, item.taskRange, lines[cursor].y, lines[cursor].height,
                           index < depths.size() ? depths[index] : span.depth, kind});
    }

    if (emptyPlaceholder) {
        const uint64_t start = emptyPlaceholder->concealedPrefix.lowerBound;
        // Skips the placeholder if a parsed item starting at the same offset already has its
        // marker.
        const bool drawn = std::any_of(markers.begin(), markers.end(), [&](const EditorListMarker& marker) {
            return marker.itemRange.lowerBound == start;
        });
        const uint64_t content = emptyPlaceholder->contentOffset;
        auto line = std::find_if(lines.begin(), lines.end(), [&](const EditorDisplayLine& candidate) {
            // Both ends are inclusive because the caret of an empty item sits at the end of its
            // line.
            return candidate.sourceRange.lowerBound <= content && content <= candidate.sourceRange.upperBound;
        });
        if (!drawn && line != lines.end()) {
            markers.push_back({emptyPlaceholder->concealedPrefix, std::nullopt, line->y, line->height,
                               emptyPlaceholder->indentDepth, emptyPlaceholder->kind});
        }
    }
    return markers;
}

std::optional<EditorEmptyListPlaceholder> ListPresentation::emptyPlaceholder(EditorSelection selection,
                                                                             std::span<const SyntaxSpan> spans,
                                                                             const MarkdownSource& source,
                                                                             std::optional<ByteRange> inputting) {
    if (!selection.isCaret() || spans.empty()) return std::nullopt;
    const uint64_t caret = std::min(selection.focus, source.byteCount());
    const EditorTypingCommands::LinePrefix line = EditorTypingCommands::prefix(caret, source);
    // The caret must stand directly behind the list prefix.
    if (!line.listMarker || line.contentStart != caret) return std::nullopt;
    const std::vector<uint8_t> after = source.readBytes({caret, caret + 1});
    // Any text after the caret means the item is not empty; the end of the source counts as empty.
    if (!after.empty() && after[0] != '\n' && after[0] != '\r') return std::nullopt;
    const ByteRange marker = *line.listMarker;
    for (const SyntaxSpan& span : spans) {
        // The parser already sees a list item here, so markers() handles it.
        if (hasRole(span, Role::listMarker) && span.range.lowerBound == marker.lowerBound) return std::nullopt;
    }

    std::optional<ByteRange> block;
    uint16_t depth = 0;
    uint16_t level = 0;
    // An unindented "- " under a line of text can parse as that heading's setext underline. It is
    // treated as a new list item only while the marker lies in the typed range.
    if (line.indent.isEmpty()) {
        if (!inputting || !inputting->contains(marker)) return std::nullopt;
        for (std::size_t index = 0; index < spans.size() && !block; ++index) {
            const SyntaxSpan& heading = spans[index];
            if (heading.depth != 0 || !isConstruct(heading, Category::heading)) continue;
            if (heading.range.lowerBound > marker.lowerBound || marker.lowerBound >= heading.range.upperBound) {
                continue;
            }
            for (std::size_t inner = index + 1; inner < spans.size(); ++inner) {
                const SyntaxSpan& token = spans[inner];
                if (token.range.lowerBound >= heading.range.upperBound) break;
                // Confirms that the heading's own marker token begins exactly at the bullet; a
                // heading that merely covers the offset is not enough.
                if (hasRole(token, Role::headingMarker) && token.depth == 1 &&
                    token.range.lowerBound == marker.lowerBound && token.range.upperBound <= heading.range.upperBound) {
                    block = heading.range;
                    break;
                }
            }
        }
        if (!block) return std::nullopt;
        // Matches the depth visualIndentDepths gives an item of a top-level list.
        depth = 1;
        level = 1;
    } else {
        // An indented marker may have been parsed as text continuing an outer item. The last
        // continuation token between the line start and the marker leads to that item.
        std::optional<std::size_t> continuation;
        for (std::size_t index = spans.size(); index-- > 0;) {
            const SyntaxSpan& span = spans[index];
            if (hasRole(span, Role::listContinuation) && span.range.lowerBound >= line.lineStart &&
                span.range.upperBound <= marker.lowerBound) {
                continuation = index;
                break;
            }
        }
        if (!continuation) return std::nullopt;
        const std::optional<std::size_t> item = owningItem(spans, *continuation);
        if (!item) return std::nullopt;
        for (std::size_t index = spans.size(); index-- > 0;) {
            const SyntaxSpan& span = spans[index];
            if (span.role || !spans[*item].range.contains(span.range)) continue;
            const Category category = span.kind.category();
            if (category != Category::paragraph && category != Category::heading) continue;
            // The marker must lie inside a paragraph or heading of the owning item, which shows it
            // was read as that block's text. Searching from the end meets later spans first.
            if (span.range.lowerBound <= marker.lowerBound && marker.lowerBound < span.range.upperBound) {
                block = span.range;
                break;
            }
        }
        if (!block) return std::nullopt;
        const std::vector<uint16_t> depths = visualIndentDepths(spans, {});
        const uint16_t itemDepth = *item < depths.size() ? depths[*item] : spans[*item].depth;
        // The new item belongs one level below the item it continues, capped so the sum cannot
        // wrap.
        depth = itemDepth == maximumDepth ? maximumDepth : static_cast<uint16_t>(itemDepth + 1);
        // The lists around the continuation are those that would enclose the new nested list, so
        // one gives level 1, the same count markers() uses.
        std::size_t lists = 0;
        for (const SyntaxSpan& span : spans) {
            if (isList(span) && span.range.contains(spans[*continuation].range)) ++lists;
        }
        level = static_cast<uint16_t>(std::min<std::size_t>(lists, maximumDepth));
    }

    EditorListMarkerKind kind = EditorListMarkerKind::unordered(level);
    if (line.ordinalValue) {
        // A negative ordinal is raised to 0 before the cast, which would otherwise turn it into a
        // huge number.
        kind = EditorListMarkerKind::ordered(static_cast<uint64_t>(std::max<int64_t>(0, *line.ordinalValue)));
    } else {
        const std::vector<uint8_t> first = source.readBytes({marker.lowerBound, marker.lowerBound + 1});
        if (first.empty() || !ListSyntax::isBullet(first[0])) return std::nullopt;
    }
    // The concealed prefix runs from the line start to the caret, so it takes in the indent and
    // quote markers along with the list marker.
    return EditorEmptyListPlaceholder{*block, {line.lineStart, caret}, caret, depth, kind};
}

} // namespace velto

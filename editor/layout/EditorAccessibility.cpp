/*
 * Turns a laid-out document into a flat list of accessibility elements, each with a role, a frame
 * and the index of its parent. Given syntax spans, `elements` first pairs task markers with their
 * list items, then collects visible candidates, and last gives each one a frame and a parent;
 * without candidates the display lines serve as elements. The spans must come in document order
 * with outer spans before inner ones, because the table counters and the parent search look only
 * backwards. `element` answers a vertical position from the same kinds of element.
 */
#include "editor/layout/EditorAccessibility.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace velto::EditorAccessibility {
namespace {

using Role = EditorAccessibilityElement::Role;
using Category = MarkdownKindCategory;

// Whether `range` counts as inside the query: an empty range by its offset,
// an empty query by the offset it names, otherwise by overlap.
bool visible(ByteRange range, ByteRange query) {
    // Bounds are half-open: for the query 10 to 20, an empty range at 10 counts and one at 20 does
    // not. Two empty ranges never match.
    if (range.isEmpty()) return query.lowerBound <= range.lowerBound && range.lowerBound < query.upperBound;
    if (query.isEmpty()) return range.lowerBound <= query.lowerBound && query.lowerBound < range.upperBound;
    return range.lowerBound < query.upperBound && range.upperBound > query.lowerBound;
}

// The element for a display line when no syntax is used: it has no parent, and styles other than
// heading and code read as text.
EditorAccessibilityElement lineElement(const EditorDisplayLine& line) {
    Role role = Role::Case::text;
    if (line.style.kind() == EditorTextStyle::Case::heading) role = Role::heading(line.style.level());
    if (line.style.kind() == EditorTextStyle::Case::code) role = Role::Case::code;
    return {role, line.sourceRange, std::nullopt, line.x, line.y, line.width, line.height, line.indentDepth};
}

// Says which role may be the direct parent of another; containment of the ranges is tested by the
// caller. List items and tasks hang only from a list, rows only from a table and cells only from a
// row, while roles that fall to the default, such as links and code, take no children.
bool admits(Role parent, Role child) {
    const Role::Case kind = child.kind();
    switch (parent.kind()) {
    case Role::Case::heading:
    case Role::Case::text:
    case Role::Case::tableCell: return kind == Role::Case::link || kind == Role::Case::image || kind == Role::Case::math;
    case Role::Case::list: return kind == Role::Case::listItem || kind == Role::Case::task || kind == Role::Case::list;
    case Role::Case::table: return kind == Role::Case::tableRow;
    case Role::Case::tableRow: return kind == Role::Case::tableCell;
    case Role::Case::task:
    case Role::Case::callout:
    case Role::Case::listItem:
    case Role::Case::quote:
        return kind != Role::Case::listItem && kind != Role::Case::task && kind != Role::Case::tableRow &&
               kind != Role::Case::tableCell;
    default: return false;
    }
}

// A visible span whose role is already settled, so the table counters are not needed again when
// frames and parents are worked out.
struct Candidate {
    SyntaxSpan span;
    Role role;
};

// Kept in 64 bits while it is computed; x and width are narrowed to int32_t only when the element
// is built.
struct Frame {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// The smallest box around the lines that belong to the range. The right and bottom edges are
// tracked apart from the frame, since its origin may still move: lines at x 10 with width 50 and x
// 0 with width 30 give x 0 and width 60.
std::optional<Frame> lineUnion(const EditorLayoutResult& layout, ByteRange range) {
    std::optional<Frame> frame;
    int64_t right = 0;
    int64_t bottom = 0;
    for (const EditorDisplayLine& line : layout.lines) {
        // A line belongs if its block is the range itself, if its source overlaps the range, or if
        // its whole block lies inside the range.
        if (!(line.blockRange == range || visible(line.sourceRange, range) || range.contains(line.blockRange))) {
            continue;
        }
        const int64_t lineRight = int64_t{line.x} + line.width;
        const int64_t lineBottom = line.y + line.height;
        if (!frame) {
            frame = Frame{line.x, line.y, 0, 0};
            right = lineRight;
            bottom = lineBottom;
            continue;
        }
        frame->x = std::min<int64_t>(frame->x, line.x);
        frame->y = std::min(frame->y, line.y);
        right = std::max(right, lineRight);
        bottom = std::max(bottom, lineBottom);
    }
    if (!frame) return std::nullopt;
    // At least 1, so that even an empty line yields a box with an extent, and at most what the
    // later cast to int32_t can hold.
    frame->width = std::clamp<int64_t>(right - frame->x, 1, std::numeric_limits<int32_t>::max());
    frame->height = std::max<int64_t>(bottom - frame->y, 1);
    return frame;
}

// Offsets from the table's top: rules at 20 and 45 with height 70 give 0, 20, 45, 70, so row 1
// runs from 20 to 45.
std::vector<int64_t> rowBoundaries(const EditorTableFrame& table) {
    std::vector<int64_t> boundaries{0};
    boundaries.insert(boundaries.end(), table.rowRules.begin(), table.rowRules.end());
    boundaries.push_back(table.height);
    return boundaries;
}

// The pointer refers into `layout` and is valid only while its tables are unchanged.
const EditorTableFrame* frameContaining(const EditorLayoutResult& layout, ByteRange range) {
    for (const EditorTableFrame& table : layout.tables) {
        if (table.blockRange.contains(range)) return &table;
    }
    return nullptr;
}

// The frame of a candidate; none when its table geometry is out of range or no line covers it.
std::optional<Frame> frameOf(const EditorLayoutResult& layout, const Candidate& candidate) {
    const ByteRange range = candidate.span.range;
    switch (candidate.role.kind()) {
    case Role::Case::tableRow:
        if (const EditorTableFrame* table = frameContaining(layout, range)) {
            const std::vector<int64_t> rows = rowBoundaries(*table);
            const int64_t index = candidate.role.index();
            // A row with no matching boundaries gets no frame at all, whereas a row outside all
            // laid-out tables falls through to the union of its lines.
            if (index < 0 || index + 1 >= static_cast<int64_t>(rows.size())) return std::nullopt;
            const auto at = static_cast<std::size_t>(index);
            return Frame{0, table->y + rows[at], table->width, rows[at + 1] - rows[at]};
        }
        break;
    case Role::Case::tableCell:
        if (const EditorTableFrame* table = frameContaining(layout, range)) {
            const std::vector<int64_t> rows = rowBoundaries(*table);
            // Columns work like rows: one rule at 40 in a table of width 100 gives 0, 40, 100, so
            // column 1 has x 40 and width 60.
            std::vector<int64_t> columns{0};
            columns.insert(columns.end(), table->columnRules.begin(), table->columnRules.end());
            columns.push_back(table->width);
            const int64_t row = candidate.role.row();
            const int64_t column = candidate.role.column();
            if (row < 0 || column < 0 || row + 1 >= static_cast<int64_t>(rows.size()) ||
                column + 1 >= static_cast<int64_t>(columns.size())) {
                return std::nullopt;
            }
            const auto r = static_cast<std::size_t>(row);
            const auto c = static_cast<std::size_t>(column);
            return Frame{columns[c], table->y + rows[r], columns[c + 1] - columns[c], rows[r + 1] - rows[r]};
        }
        break;
    case Role::Case::table:
        for (const EditorTableFrame& table : layout.tables) {
            // A table must match its block exactly; rows and cells need only lie inside one.
            if (table.blockRange == range) return Frame{0, table.y, table.width, table.height};
        }
        break;
    default: break;
    }
    return lineUnion(layout, range);
}

} // namespace

Result elements(const EditorLayoutResult& layout, ByteRange range) {
    Result result;
    for (const EditorDisplayLine& line : layout.lines) {
        if (!visible(line.sourceRange, range)) continue;
        // Tested only once another visible line turns up, so a list that exactly reaches the limit
        // is not marked as truncated.
        if (static_cast<int64_t>(result.elements.size()) >= maximumElements) {
            result.truncated = true;
            result.continuationOffset = line.sourceRange.lowerBound;
            return result;
        }
        result.elements.push_back(lineElement(line));
    }
    return result;
}

Result elements(const EditorLayoutResult& layout, std::span<const SyntaxSpan> spans, const MarkdownSource& source,
                ByteRange range) {
    // Task markers by the lower bound of the item they mark.
    std::unordered_map<uint64_t, ByteRange> taskMarkers;
    // The items that enclose the current position, outermost first.
    std::vector<SyntaxSpan> openItems;
    for (const SyntaxSpan& span : spans) {
        // Items that end at or before this span are dropped; this relies on the spans being sorted
        // by their start.
        std::erase_if(openItems, [&](const SyntaxSpan& item) { return item.range.upperBound <= span.range.lowerBound; });
        if (!span.role && span.kind.category() == Category::listItem) {
            openItems.push_back(span);
        } else if (span.role == MarkdownTokenRole::taskMarker) {
            for (auto item = openItems.rbegin(); item != openItems.rend(); ++item) {
                // Starting from the innermost item, the marker must lie inside it and exactly one
                // level deeper, so a marker deeper in the tree is not credited to an outer item.
                if (static_cast<uint16_t>(item->depth + 1) == span.depth && item->range.contains(span.range)) {
                    taskMarkers[item->range.lowerBound] = span.range;
                    break;
                }
            }
        }
    }

    std::vector<Candidate> candidates;
    candidates.reserve(std::min<std::size_t>(spans.size(), static_cast<std::size_t>(maximumElements) + 1));
    bool inTable = false;
    uint64_t tableEnd = 0;
    // Starts at -1 because each row adds one before it is used: a header and two body rows become
    // 0, 1 and 2.
    int64_t row = -1;
    int64_t column = 0;
    bool header = false;
    for (const SyntaxSpan& span : spans) {
        // Leaving a table resets the counters before the span itself is looked at, so a cell's
        // position does not carry over to what follows.
        if (inTable && span.range.lowerBound >= tableEnd) {
            inTable = false;
            header = false;
            column = 0;
            row = -1;
            tableEnd = 0;
        }
        // Spans with a token role do not become elements; the first pass has already taken what it
        // needs from the task markers.
        if (span.role) continue;
        std::optional<Role> role;
        switch (span.kind.category()) {
        case Category::heading: role = Role::heading(span.kind.headingLevel().value_or(0)); break;
        case Category::callout: role = Role::callout(span.kind.calloutKind().value_or(CalloutKind::note)); break;
        case Category::paragraph: role = Role::Case::text; break;
        case Category::blockQuote: role = Role::Case::quote; break;
        case Category::orderedList: role = Role::list(true); break;
        case Category::unorderedList: role = Role::list(false); break;
        case Category::listItem:
            if (auto marker = taskMarkers.find(span.range.lowerBound); marker != taskMarkers.end()) {
                // The state comes from the marker's source bytes: "[x]" and "[X]" are done, "[ ]"
                // is not.
                const std::vector<uint8_t> bytes = source.readBytes(marker->second);
                role = Role::task(std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) {
                    return byte == 'x' || byte == 'X';
                }));
            } else {
                role = Role::Case::listItem;
            }
            break;
        case Category::table:
            role = Role::Case::table;
            inTable = true;
            tableEnd = span.range.upperBound;
            row = -1;
            column = 0;
            header = false;
            break;
        case Category::tableHeader:
        case Category::tableRow:
            row += 1;
            header = span.kind.category() == Category::tableHeader;
            column = 0;
            role = Role::tableRow(row, header);
            break;
        case Category::tableCell:
            // A cell met before any row would carry -1, so the row is raised to 0.
            role = Role::tableCell(std::max<int64_t>(row, 0), column, header);
            column += 1;
            break;
        case Category::fencedCodeBlock:
        case Category::indentedCodeBlock: role = Role::Case::code; break;
        case Category::link:
        case Category::footnoteReference: role = Role::Case::link; break;
        case Category::image: role = Role::Case::image; break;
        case Category::thematicBreak: role = Role::Case::rule; break;
        case Category::mathInline:
        case Category::mathBlock: role = Role::Case::math; break;
        default: break;
        }
        // Visibility is tested after the counters have moved, so rows outside the query still
        // count. If only the third row is visible, it keeps index 2.
        if (role && visible(span.range, range)) candidates.push_back({span, *role});
    }
    // With no recognised syntax in the range, the lines themselves are offered so that the text
    // can still be reached.
    if (candidates.empty()) return elements(layout, range);

    Result result;
    result.elements.reserve(std::min<std::size_t>(candidates.size(), static_cast<std::size_t>(maximumElements)));
    for (const Candidate& candidate : candidates) {
        if (static_cast<int64_t>(result.elements.size()) >= maximumElements) {
            result.truncated = true;
            // The start of the first candidate left out, from which a further request can go on.
            result.continuationOffset = candidate.span.range.lowerBound;
            return result;
        }
        const std::optional<Frame> frame = frameOf(layout, candidate);
        // A candidate without a frame is skipped, and its children then look for a parent further
        // out, since only emitted elements are searched.
        if (!frame) continue;
        std::optional<int64_t> parent;
        // Searching backwards meets the nearest enclosing element first and goes outwards until
        // one admits the role. An image inside a link in a paragraph passes over the link and
        // becomes a child of the paragraph's text element. A parent's index is thus always lower
        // than its child's.
        for (std::size_t at = result.elements.size(); at > 0; --at) {
            const EditorAccessibilityElement& element = result.elements[at - 1];
            if (element.sourceRange.contains(candidate.span.range) && admits(element.role, candidate.role)) {
                parent = static_cast<int64_t>(at - 1);
                break;
            }
        }
        result.elements.push_back({candidate.role, candidate.span.range, parent, static_cast<int32_t>(frame->x),
                                   frame->y, static_cast<int32_t>(frame->width), frame->height,
                                   candidate.span.depth});
    }
    return result;
}

std::optional<EditorAccessibilityElement> element(int64_t y, const EditorLayoutResult& layout,
                                                  std::span<const SyntaxSpan> spans, const MarkdownSource& source) {
    const Result result = elements(layout, spans, source, layout.coveredRange);
    // Inner elements follow their containers, so the reverse order finds the most deeply nested
    // match first. Only y is compared, so within a table row the last matching cell is the one
    // returned.
    for (auto element = result.elements.rbegin(); element != result.elements.rend(); ++element) {
        if (element->y <= y && y < element->y + element->height) return *element;
    }
    return std::nullopt;
}

// Without syntax the lines are tried from the front, and the first one that covers y is the
// answer.
std::optional<EditorAccessibilityElement> element(int64_t y, const EditorLayoutResult& layout) {
    for (const EditorDisplayLine& line : layout.lines) {
        if (line.y <= y && y < line.y + line.height) return lineElement(line);
    }
    return std::nullopt;
}

ByteRange boundedTextRange(ByteRange range) {
    // Here the addition below would wrap around. The range needs no cut in that case, as fewer
    // than `maximumTextRequestBytes` bytes remain above its start.
    if (range.lowerBound > std::numeric_limits<uint64_t>::max() - maximumTextRequestBytes) return range;
    return {range.lowerBound, std::min(range.upperBound, range.lowerBound + maximumTextRequestBytes)};
}

} // namespace velto::EditorAccessibility

/*
 * Turns one layout pass into a tree of accessibility elements and answers role, frame and rotor
 * questions from it. accessibilityCache() is the way in: when layoutCount_ has moved on, it takes
 * records from the layout, configures each and hands both lists to a new cache. Records and
 * elements share one index, so the rotor search matches on records and reads the label from the
 * element at the same position. Frames are computed in view coordinates and then mapped to the
 * screen.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QLocale>

#include <algorithm>
#include <limits>

#include "desktop/canvas/CanvasRichBlocks.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityCache.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityColumn.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityElement.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityRuns.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "editor/layout/EditorAccessibility.hpp"

namespace velto {

// Accessibility elements: the tree of one layout pass, its configuration,
// frames and the rotor search.

namespace {

using Case = EditorAccessibilityElement::Role::Case;
using Configuration = VeltoMacAccessibilityConfiguration;

int64_t signedOffset(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

// Decides which elements have their source text read. Containers such as lists, rows and quotes
// are left out, since their content is not used in their configuration.
bool showsText(Case kind) {
    switch (kind) {
    case Case::heading:
    case Case::task:
    case Case::tableCell:
    case Case::text:
    case Case::code:
    case Case::link:
    case Case::image:
    case Case::math: return true;
    default: return false;
    }
}

std::string roleText(const EditorAccessibilityElement::Role& role) {
    switch (role.kind()) {
    case Case::heading: return "heading " + std::to_string(role.level());
    case Case::list: return role.ordered() ? "ordered list" : "unordered list";
    case Case::task: return role.checked() ? "checked task" : "unchecked task";
    case Case::callout: return "callout";
    // Stored indexes start at 0 and spoken ones at 1: row 0 reads "table row 1", and the cell in
    // row 0, column 2 reads "table cell 1.3".
    case Case::tableRow: return role.header() ? "table header row" : "table row " + std::to_string(role.index() + 1);
    case Case::tableCell:
        if (role.header()) return "table header " + std::to_string(role.column() + 1);
        return "table cell " + std::to_string(role.row() + 1) + "." + std::to_string(role.column() + 1);
    case Case::text: return "text";
    case Case::code: return "code";
    case Case::link: return "link";
    case Case::listItem: return "list item";
    case Case::quote: return "quote";
    case Case::image: return "image";
    case Case::math: return "math";
    case Case::table: return "table";
    case Case::rule: return "rule";
    }
    return "text";
}

bool fitsRotor(VeltoMacCanvasView::AccessibilityRotor rotor, Case kind) {
    using Rotor = VeltoMacCanvasView::AccessibilityRotor;
    switch (rotor) {
    case Rotor::heading: return kind == Case::heading;
    case Rotor::link: return kind == Case::link;
    case Rotor::list: return kind == Case::list;
    case Rotor::table: return kind == Case::table;
    case Rotor::image: return kind == Case::image;
    }
    return false;
}

} // namespace

// The tree is valid for one value of layoutCount_. References taken from it, such as the roots,
// must not be held across a layout, because the next call replaces the cache.
VeltoMacAccessibilityCache& VeltoMacCanvasView::accessibilityCache() {
    if (semanticAccessibilityCache_ && semanticAccessibilityCache_->generation() == layoutCount_)
        return *semanticAccessibilityCache_;
    semanticAccessibilityCache_.reset(); // the old tree's interfaces go before the new ones come
    if (!layoutResult_ || !editPath_) {
        // The empty cache carries the generation too, so further calls in the same pass return it
        // without building again.
        semanticAccessibilityCache_ = std::make_shared<VeltoMacAccessibilityCache>(layoutCount_);
        return *semanticAccessibilityCache_;
    }
    const ByteRange covered = layoutResult_->coveredRange;
    // Source mode builds its elements from the layout alone, without the markdown spans.
    EditorAccessibility::Result result =
        mode_ == Mode::sourceCode ? EditorAccessibility::elements(*layoutResult_, covered)
                                  : EditorAccessibility::elements(*layoutResult_, spans_, *editPath_->source(), covered);
    // Sorted once here and shared by all records, instead of once for each element.
    const std::vector<ByteRange> concealed = VeltoMacAccessibilityRuns::sortedConcealed(concealedRanges());
    std::vector<Configuration> configurations;
    configurations.reserve(result.elements.size());
    // Configurations are added in record order, which keeps the indexes of the two lists equal.
    // The loop must finish before result is moved into the cache below.
    for (const EditorAccessibilityElement& record : result.elements)
        configurations.push_back(configureAccessibilityElement(record, concealed));
    semanticAccessibilityCache_ =
        std::make_shared<VeltoMacAccessibilityCache>(layoutCount_, std::move(result), this, std::move(configurations));
    return *semanticAccessibilityCache_;
}

// For a single record outside a rebuild; it sorts the concealed ranges on each call, so loops
// should use the overload below.
Configuration VeltoMacCanvasView::configureAccessibilityElement(const EditorAccessibilityElement& record) const {
    return configureAccessibilityElement(record, VeltoMacAccessibilityRuns::sortedConcealed(concealedRanges()));
}

Configuration VeltoMacCanvasView::configureAccessibilityElement(const EditorAccessibilityElement& record,
                                                                std::span<const ByteRange> sortedConcealed) const {
    const auto& role = record.role;
    std::string text;
    if (editPath_ && showsText(role.kind())) {
        // The record's range is cut to the source's current length before reading.
        const uint64_t count = editPath_->source()->byteCount();
        const ByteRange clamped{std::min(record.sourceRange.lowerBound, count),
                                std::min(record.sourceRange.upperBound, count)};
        // Trimming removes line breaks and spaces at the ends, which would otherwise become part
        // of the label or value.
        text = QString::fromStdString(visibleText(EditorAccessibility::boundedTextRange(clamped), sortedConcealed))
                   .trimmed()
                   .toStdString();
    }
    Configuration c;
    // Text goes into value where it is the content itself, as in headings, cells and code, and
    // into label where it names a control or picture, as in tasks, links and images. It is moved,
    // so text must not be read after the switch.
    switch (role.kind()) {
    case Case::heading:
        c.role = Configuration::Role::heading;
        c.subrole = "AXHeadingLevel" + std::to_string(role.level());
        c.roleDescription = "heading level " + std::to_string(role.level());
        c.value = std::move(text);
        break;
    case Case::list:
        c.role = Configuration::Role::list;
        c.label = role.ordered() ? "Ordered list" : "Unordered list";
        break;
    case Case::task:
        c.role = Configuration::Role::checkBox;
        c.label = std::move(text);
        // The value holds the checked state, which is why the task's text goes into the label.
        c.value = role.checked();
        break;
    case Case::callout:
        c.role = Configuration::Role::group;
        c.roleDescription = "callout";
        c.label = std::string(VeltoMacChrome::calloutTitle(role.calloutKind())) + " callout";
        break;
    case Case::tableRow:
        c.role = Configuration::Role::row;
        c.label = role.header() ? std::string("Header row") : "Row " + std::to_string(role.index() + 1);
        break;
    case Case::tableCell:
        c.role = Configuration::Role::cell;
        if (role.header()) c.roleDescription = "column header";
        c.value = std::move(text);
        // These ranges keep the stored numbering from 0 and span one cell each, while row labels
        // count from 1.
        c.rowIndexRange = Configuration::IndexRange{role.row(), 1};
        c.columnIndexRange = Configuration::IndexRange{role.column(), 1};
        break;
    case Case::text:
        c.role = Configuration::Role::staticText;
        c.value = std::move(text);
        break;
    case Case::code:
        c.role = Configuration::Role::staticText;
        c.roleDescription = "code block";
        c.value = std::move(text);
        break;
    case Case::link:
        c.role = Configuration::Role::link;
        c.label = std::move(text);
        // The destination is looked up by the link's first source byte and offered as help, apart
        // from the visible link text.
        c.help = linkDestination(record.sourceRange.lowerBound);
        break;
    case Case::listItem:
        c.role = Configuration::Role::group;
        c.roleDescription = "list item";
        break;
    case Case::quote:
        c.role = Configuration::Role::group;
        c.roleDescription = "quotation";
        c.label = "Quotation";
        break;
    case Case::image:
        c.role = Configuration::Role::image;
        c.label = std::move(text);
        break;
    case Case::math:
        c.role = Configuration::Role::staticText;
        c.roleDescription = "mathematical expression";
        c.value = std::move(text);
        break;
    case Case::table:
        c.role = Configuration::Role::table;
        c.label = "Markdown table";
        break;
    case Case::rule:
        c.role = Configuration::Role::splitter;
        c.roleDescription = "separator";
        // A rule only separates content, so it is marked as not enabled.
        c.enabled = false;
        break;
    }
    // A formula or diagram shown as its source says why.
    if (role.kind() == Case::code || role.kind() == Case::math)
        if (const auto failed =
                CanvasRichBlocks::failureAt(const_cast<VeltoMacCanvasView&>(*this), record.sourceRange.lowerBound))
            c.help = failed->accessibilityDescription;
    return c;
}

QRectF VeltoMacCanvasView::accessibilityScreenFrame(const EditorAccessibilityElement& record) const {
    constexpr double unit = 65536.0;
    // The default left edge is the column's inset plus the record's indent. A record lying wholly
    // inside a table's block uses that table's origin instead, so cells line up with the table.
    double originX = columnLeadingInset() + indentX(record.indentDepth);
    if (layoutResult_) {
        const auto& tables = layoutResult_->tables;
        const auto table = std::find_if(tables.begin(), tables.end(), [&](const EditorTableFrame& frame) {
            return frame.blockRange.lowerBound <= record.sourceRange.lowerBound &&
                   record.sourceRange.upperBound <= frame.blockRange.upperBound;
        });
        if (table != tables.end()) originX = tableOriginX(*table);
    }
    // A rule spans the column, whose width needs no conversion; other widths are divided by the
    // unit, so 131072 becomes 2. Width and height are at least 1, which keeps the frame from being
    // empty.
    const double width =
        std::max(record.role.kind() == Case::rule ? columnWidth_ : static_cast<double>(record.width) / unit, 1.0);
    const double height = std::max(static_cast<double>(record.height) / unit, 1.0);
    const QRectF frame(originX + record.x / unit, topMargin() + static_cast<double>(record.y) / unit, width, height);
    return accessibilityScreenRect(frame);
}

const std::vector<VeltoMacAccessibilityElement*>& VeltoMacCanvasView::accessibilityChildren() {
    VeltoMacAccessibilityCache& cache = accessibilityCache();
    // Column frames are refreshed on each request because the cached tree can outlive a change of
    // position, such as a scroll, that brings no new layout.
    for (VeltoMacAccessibilityColumn* column : cache.supplementary()) column->refreshFrame();
    return cache.roots();
}

std::vector<VeltoMacCanvasView::AccessibilityRotor> VeltoMacCanvasView::accessibilityCustomRotors() const {
    return {AccessibilityRotor::heading, AccessibilityRotor::link, AccessibilityRotor::list, AccessibilityRotor::table,
            AccessibilityRotor::image};
}

std::optional<VeltoMacCanvasView::AccessibilityRotorResult>
VeltoMacCanvasView::rotor(AccessibilityRotor rotor, const AccessibilityRotorSearch& search) {
    const VeltoMacAccessibilityCache& cache = accessibilityCache();
    const auto& records = cache.result().elements;
    // Holds indexes into the records, in record order, not copies.
    std::vector<std::size_t> matches;
    for (std::size_t index = 0; index < records.size(); ++index)
        if (fitsRotor(rotor, records[index].role.kind())) matches.push_back(index);
    if (matches.empty()) return std::nullopt;

    const bool previous = search.direction == AccessibilitySearchDirection::previous;
    auto first = matches.begin();
    auto last = matches.end();
    if (search.currentLocation) {
        // The current item is matched by its exact start. With matches at 10, 40 and 90 and a
        // current location of 40, next leaves 90 and previous leaves 10. If no match starts there,
        // the whole list stays in play.
        const auto current = std::find_if(matches.begin(), matches.end(), [&](std::size_t index) {
            return signedOffset(records[index].sourceRange.lowerBound) == *search.currentLocation;
        });
        if (current != matches.end()) {
            if (previous) last = current;
            else first = std::next(current);
        }
    }
    std::vector<std::size_t> candidates(first, last);
    // Reversed so that the search below meets the nearest earlier match first.
    if (previous) std::reverse(candidates.begin(), candidates.end());

    const QLocale locale = QLocale::system();
    // Filter and label are lowered with the same locale, so the comparison ignores case. A filter
    // of blanks is trimmed to nothing and accepts the first candidate.
    const QString filter = locale.toLower(QString::fromStdString(search.filter).trimmed());
    const auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t index) {
        if (filter.isEmpty()) return true;
        const auto text = cache.elements()[index]->configuration().labelOrTextValue();
        // An element without a label or text value is compared as an empty string and cannot match
        // a filter that has text.
        return locale.toLower(QString::fromStdString(text.value_or(""))).contains(filter);
    });
    if (chosen == candidates.end()) return std::nullopt;
    const EditorAccessibilityElement& record = records[*chosen];
    return AccessibilityRotorResult{
        {signedOffset(record.sourceRange.lowerBound),
         static_cast<int64_t>(record.sourceRange.upperBound - record.sourceRange.lowerBound)},
        cache.elements()[*chosen]->configuration().labelOrTextValue()};
}

// Lists the roles in record order as a flat list, without the nesting of the tree.
std::vector<std::string> VeltoMacCanvasView::accessibilityElementRoles() {
    std::vector<std::string> roles;
    for (const EditorAccessibilityElement& record : accessibilityCache().result().elements)
        roles.push_back(roleText(record.role));
    return roles;
}

} // namespace velto

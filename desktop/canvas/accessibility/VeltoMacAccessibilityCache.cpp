/*
 * Turns a flat list of accessibility records into a tree of Qt accessible interfaces for one
 * generation. Elements are created in record order, then linked to their parents, then tables get
 * their rows and made-up column objects, and finally everything is registered with QAccessible.
 * `elements_` and `result_.elements` share their indexes, and the later steps rely on that to get
 * from a record to its element. The destructor removes the interfaces through the ids that
 * registration returned.
 */
#include "desktop/canvas/accessibility/VeltoMacAccessibilityCache.hpp"

#include <algorithm>
#include <string>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityColumn.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityElement.hpp"

namespace velto {

using Case = EditorAccessibilityElement::Role::Case;

// Makes an empty cache: no elements, no roots and nothing registered.
VeltoMacAccessibilityCache::VeltoMacAccessibilityCache(int64_t generation) : generation_(generation) {}

VeltoMacAccessibilityCache::VeltoMacAccessibilityCache(int64_t generation, EditorAccessibility::Result result,
                                                       VeltoMacCanvasView* canvas,
                                                       std::vector<VeltoMacAccessibilityConfiguration> configurations)
    : generation_(generation), result_(std::move(result)) {
    // Reads `result_`, since the parameter has already been moved from. `configurations` needs an
    // entry for each record at the same index; `at` throws if it is shorter.
    elements_.reserve(result_.elements.size());
    for (std::size_t index = 0; index < result_.elements.size(); ++index)
        elements_.push_back(new VeltoMacAccessibilityElement(canvas, result_.elements[index],
                                                             std::move(configurations.at(index))));
    linkParents();
    buildTables();
    // Must come last: it registers the columns that `buildTables` creates as well as the elements.
    registerAll();
}

VeltoMacAccessibilityCache::~VeltoMacAccessibilityCache() {
    // Registration gave QAccessible ownership of the interfaces, so they are deleted by id and not
    // with `delete`.
    for (const QAccessible::Id id : registered_) QAccessible::deleteAccessibleInterface(id);
}

void VeltoMacAccessibilityCache::linkParents() {
    const auto count = static_cast<int64_t>(elements_.size());
    for (VeltoMacAccessibilityElement* element : elements_) {
        const auto parent = element->record().parentIndex;
        // A missing or out-of-range parent makes the element a root: with 3 elements, indexes 0 to
        // 2 are accepted and 3 or -1 is not.
        if (parent && *parent >= 0 && *parent < count) {
            VeltoMacAccessibilityElement* owner = elements_[static_cast<std::size_t>(*parent)];
            element->setParentElement(owner);
            // Children are appended in record order, so siblings keep the order of the list.
            owner->appendChild(element);
        } else {
            roots_.push_back(element);
        }
    }
}

void VeltoMacAccessibilityCache::buildTables() {
    const auto& records = result_.elements;
    for (std::size_t table = 0; table < records.size(); ++table) {
        if (records[table].role.kind() != Case::table) continue;
        std::vector<VeltoMacAccessibilityElement*> rows;
        std::vector<int64_t> rowIndexes;
        for (std::size_t index = 0; index < records.size(); ++index) {
            // Only rows directly under this table count, which keeps the rows of other tables out.
            if (records[index].role.kind() == Case::tableRow &&
                records[index].parentIndex == static_cast<int64_t>(table)) {
                rows.push_back(elements_[index]);
                rowIndexes.push_back(static_cast<int64_t>(index));
            }
        }
        std::vector<VeltoMacAccessibilityElement*> cells;
        int64_t columnCount = 0;
        for (std::size_t index = 0; index < records.size(); ++index) {
            const auto& record = records[index];
            // A cell belongs to the table when its parent is one of the rows just collected, so
            // cells are matched through their row and not directly to the table.
            if (record.role.kind() != Case::tableCell || !record.parentIndex ||
                std::find(rowIndexes.begin(), rowIndexes.end(), *record.parentIndex) == rowIndexes.end())
                continue;
            cells.push_back(elements_[index]);
            // The count is the highest column index plus one, not the number of cells in a row:
            // cells in columns 0 and 2 give 3 columns, the middle one without members.
            columnCount = std::max(columnCount, record.role.column() + 1);
        }
        std::vector<VeltoMacAccessibilityColumn*> columns;
        for (int64_t column = 0; column < columnCount; ++column) {
            std::vector<VeltoMacAccessibilityElement*> members;
            for (VeltoMacAccessibilityElement* cell : cells)
                if (cell->record().role.column() == column) members.push_back(cell);
            // Titles count from one while indexes count from zero, so column 0 is "Column 1".
            auto* made = new VeltoMacAccessibilityColumn(elements_[table], "Column " + std::to_string(column + 1),
                                                         std::move(members));
            made->refreshFrame();
            columns.push_back(made);
            supplementary_.push_back(made);
        }
        // A table without rows still gets this call, with both lists empty.
        elements_[table]->setTable(std::move(rows), std::move(columns));
    }
}

void VeltoMacAccessibilityCache::registerAll() {
    registered_.reserve(elements_.size() + supplementary_.size());
    for (VeltoMacAccessibilityElement* element : elements_)
        registered_.push_back(QAccessible::registerAccessibleInterface(element));
    for (VeltoMacAccessibilityColumn* column : supplementary_)
        registered_.push_back(QAccessible::registerAccessibleInterface(column));
}

} // namespace velto

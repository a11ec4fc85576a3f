#pragma once

#include <QAccessible>

#include <cstdint>
#include <vector>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityConfiguration.hpp"
#include "editor/layout/EditorAccessibility.hpp"

namespace velto {

class VeltoMacAccessibilityColumn;
class VeltoMacAccessibilityElement;
class VeltoMacCanvasView;

// The accessibility element tree of one layout pass: one element per record,
// nested by the records' parent indexes, tables with rows and synthesized
// columns. Every element and column is registered with Qt when the tree is
// built and released when the cache goes, so a replaced tree leaves nothing
// behind. Replaced, never updated.
class VeltoMacAccessibilityCache {
public:
    // An empty tree.
    explicit VeltoMacAccessibilityCache(int64_t generation);
    // `configurations` holds one entry per record of `result`, in order.
    VeltoMacAccessibilityCache(int64_t generation, EditorAccessibility::Result result, VeltoMacCanvasView* canvas,
                               std::vector<VeltoMacAccessibilityConfiguration> configurations);
    ~VeltoMacAccessibilityCache();
    VeltoMacAccessibilityCache(const VeltoMacAccessibilityCache&) = delete;
    VeltoMacAccessibilityCache& operator=(const VeltoMacAccessibilityCache&) = delete;

    int64_t generation() const { return generation_; }
    const EditorAccessibility::Result& result() const { return result_; }
    // Same order and index as the result's records.
    const std::vector<VeltoMacAccessibilityElement*>& elements() const { return elements_; }
    // The elements without a valid parent: the canvas's children.
    const std::vector<VeltoMacAccessibilityElement*>& roots() const { return roots_; }
    // The column elements of the tables, in creation order.
    const std::vector<VeltoMacAccessibilityColumn*>& supplementary() const { return supplementary_; }

private:
    void linkParents();
    void buildTables();
    void registerAll();

    int64_t generation_;
    EditorAccessibility::Result result_;
    std::vector<VeltoMacAccessibilityElement*> elements_;
    std::vector<VeltoMacAccessibilityElement*> roots_;
    std::vector<VeltoMacAccessibilityColumn*> supplementary_;
    std::vector<QAccessible::Id> registered_;
};

} // namespace velto

/*
 * Looks up a feature's companion row by name and hands out its editing behaviour, its presentation
 * or the token roles it hides. The three public functions share one linear search, in which the
 * first row with an equal name wins. A name without a row gives nothing, or is skipped when roles
 * are collected.
 */
#include "editor/presentation/EditorFeatureBindings.hpp"

#include "editor/commands/features/FeatureCompanions.hpp"

namespace velto::EditorFeatureBindings {

namespace {

const FeatureCompanions* binding(std::string_view name) {
    for (const FeatureCompanions& row : allFeatureCompanions()) {
        if (row.featureName == name) return &row;
    }
    return nullptr;
}

} // namespace

std::optional<EditorBehavior> editing(std::string_view featureName) {
    const FeatureCompanions* row = binding(featureName);
    if (!row) return std::nullopt;
    return row->editing;
}

std::optional<PresentationProvider> presentation(std::string_view featureName) {
    const FeatureCompanions* row = binding(featureName);
    if (!row) return std::nullopt;
    return row->presentation;
}

EditorConcealmentRoleTable concealedRoles(std::span<const MarkdownFeature> features) {
    EditorConcealmentRoleTable table;
    for (const MarkdownFeature& feature : features) {
        const FeatureCompanions* row = binding(feature.name);
        // Skipping empty role sets keeps their categories out of the table, since indexing it
        // below creates an entry.
        if (!row || row->presentation.concealedRoles.empty()) continue;
        for (MarkdownKindCategory category : feature.kinds.members()) {
            table[category].insert(row->presentation.concealedRoles.begin(), row->presentation.concealedRoles.end());
        }
    }
    return table;
}

} // namespace velto::EditorFeatureBindings

#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// For spans of a kind category, the token roles the rendered canvas hides.
using EditorConcealmentRoleTable =
    std::unordered_map<MarkdownKindCategory, std::unordered_set<MarkdownTokenRole>>;

// Ties each registered feature, by its exact name, to its editing behaviour
// and presentation provider.
namespace EditorFeatureBindings {

std::optional<EditorBehavior> editing(std::string_view featureName);
std::optional<PresentationProvider> presentation(std::string_view featureName);

// The roles the features' providers hide, per kind category of the features;
// features sharing a category add up.
EditorConcealmentRoleTable concealedRoles(std::span<const MarkdownFeature> features);

} // namespace EditorFeatureBindings

} // namespace velto

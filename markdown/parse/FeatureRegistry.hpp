#pragma once

#include <vector>

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::FeatureRegistry {

// The registered features in registry order: the order in which the container
// engine tries block starts, and in which later features replace earlier ones
// in its per-category hook tables. Built once, on first use; read-only after.
const std::vector<MarkdownFeature>& registeredFeatures();

} // namespace velto::FeatureRegistry

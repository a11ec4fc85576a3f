#pragma once

#include <span>
#include <string_view>

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour and presentation provider of one registered feature.
struct FeatureCompanions {
    std::string_view featureName;
    EditorBehavior editing;
    PresentationProvider presentation;
};

// The 24 pairs, one per registered feature, in the order names are matched.
std::span<const FeatureCompanions> allFeatureCompanions();

} // namespace velto

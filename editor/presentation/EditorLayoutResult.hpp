#pragma once

#include <cstdint>
#include <vector>

#include "editor/presentation/EditorDisplayLine.hpp"
#include "editor/presentation/EditorHeadingRule.hpp"
#include "editor/presentation/EditorListMarker.hpp"
#include "editor/presentation/EditorTableFrame.hpp"
#include "editor/theme/StyleMetricsID.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// What one layout pass produced, with the metrics it was measured with.
struct EditorLayoutResult {
    std::vector<EditorDisplayLine> lines;
    std::vector<EditorTableFrame> tables;
    std::vector<EditorHeadingRule> headingRules;
    std::vector<EditorListMarker> listMarkers;
    ByteRange coveredRange;
    int64_t totalHeightEstimate = 0; // laid-out bottom plus the estimated height after the covered range
    StyleMetricsID styleMetrics;

    // A copy moved down by `delta`: the y of every line, table and marker and
    // the bottom of every heading rule; everything else kept. Positions stay
    // far inside 64 bits for any real document.
    EditorLayoutResult shifted(int64_t delta) const;

    friend bool operator==(const EditorLayoutResult&, const EditorLayoutResult&) = default;
};

} // namespace velto

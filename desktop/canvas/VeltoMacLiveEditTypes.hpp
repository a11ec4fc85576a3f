#pragma once

#include <QRectF>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// The user's choice for an unresolved live-edit conflict.
enum class VeltoMacLiveEditConflictAction : uint8_t { keepMine, useDisk, editMerge };

// A plain description of the last live-edit feedback a canvas showed.
struct VeltoMacLiveEditFeedbackSnapshot {
    enum class Kind : uint8_t { changedRegion, updatedOffscreen, localConflict, pausedConflict };

    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);

    Kind kind = Kind::changedRegion;
    std::optional<ByteRange> changedRange;
    int64_t visibleRectCount = 0;
    int64_t changedLineCount = 0;
    double colorAlpha = 0;
    double duration = 0;
    double holdDuration = 0;

    friend bool operator==(const VeltoMacLiveEditFeedbackSnapshot&, const VeltoMacLiveEditFeedbackSnapshot&) = default;
};

// Where a byte range lies on the canvas: its wash rectangles, in canvas
// (document) coordinates, and the number of laid-out lines it touches.
struct VeltoMacLiveEditWashGeometry {
    std::vector<QRectF> rects;
    int64_t changedLineCount = 0;

    friend bool operator==(const VeltoMacLiveEditWashGeometry&, const VeltoMacLiveEditWashGeometry&) = default;
};

} // namespace velto

#pragma once

#include <QTransform>

#include <chrono>
#include <functional>
#include <vector>

#include "desktop/rich/MermaidRenderLimits.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "markdown/rich/RichContentWorkGuard.hpp"

namespace velto::testing {

// A guard with an hour to go on a clock that stands still.
inline RichContentWorkGuard mermaidGuard(std::function<bool()> cancellation = {}, int64_t scratchLimit = 1 << 30) {
    return RichContentWorkGuard(0, scratchLimit, std::chrono::hours(1), std::move(cancellation),
                                [] { return uint64_t{0}; });
}

// The screen budget with the two fields the layouts read.
inline MermaidRenderLimits mermaidLimits(double maximumOutputDimension, double minimumLegibleScale) {
    auto limits = MermaidRenderLimits::screen();
    limits.maximumOutputDimension = maximumOutputDimension;
    limits.minimumLegibleScale = minimumLegibleScale;
    return limits;
}

// What a diagram drawing left: its shapes, its text, its answer and the
// painter's transform afterwards.
struct DrawnDiagram {
    std::vector<RecordingPaintDevice::Element> shapes;
    RecordingPainter text;
    bool answer = false;
    QTransform transformAfter;
};

} // namespace velto::testing

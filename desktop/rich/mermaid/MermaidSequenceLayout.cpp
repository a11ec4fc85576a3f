/*
 * Turns a sequence diagram's participants and messages into coordinates for the painter, or into
 * nothing when a limit is passed. It first reserves scratch, then walks the messages once to stack
 * rows downwards, and the final y gives the raw height. The raw size is checked against the output
 * limit before the scale is worked out. Positions and rows stay unscaled; only `size` has the
 * scale applied.
 */
#include "desktop/rich/mermaid/MermaidSequenceLayout.hpp"

#include <algorithm>
#include <limits>

#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto::MermaidRenderer {

namespace {

int64_t countOf(std::size_t size) {
    return static_cast<int64_t>(std::min<std::size_t>(size, std::numeric_limits<int64_t>::max()));
}

} // namespace

double sequenceRowHeight(const MermaidSequenceEvent& event) {
    if (event.as<MermaidSequenceEvent::Message>()) return 54;
    if (event.as<MermaidSequenceEvent::Note>()) return 64;
    if (event.as<MermaidSequenceEvent::Activation>()) return 18;
    if (const auto* control = event.as<MermaidSequenceEvent::Control>()) {
        return control->boundary == MermaidSequenceControlBoundary::alternate ? 30 : 22;
    }
    return 0;
}

std::optional<SequenceLayout> sequenceLayout(const std::vector<MermaidParticipant>& participants,
                                             const std::vector<MermaidMessage>& messages,
                                             const MermaidRenderLimits& renderLimits, RichContentWorkGuard& work,
                                             double maximumWidth) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    // A sum that saturates ends up equal to `largest` and is refused before the guard is asked.
    int64_t scratch = saturatingAdd(saturatingMultiply(countOf(participants.size()), sequenceScratchPerParticipant),
                                    saturatingMultiply(countOf(messages.size()), sequenceScratchPerMessage));
    if (scratch == largest || !work.reserveScratch(scratch)) return std::nullopt;

    SequenceLayout layout;
    layout.eventY.reserve(messages.size());
    double y = sequenceFirstRow;
    for (const auto& message : messages) {
        if (work.shouldStop()) return std::nullopt;
        // Each message records its row's top before y advances, so a zero-height autonumber shares
        // its y with the next event.
        layout.eventY.push_back(y);
        y += sequenceRowHeight(message.event);
    }
    // Three participants give 3 * 170 + 2 * 16 = 542.
    double width = std::max(static_cast<double>(participants.size()) * sequenceColumn + 2 * sequenceSideMargin,
                            sequenceMinimumWidth);
    double height = std::max(y + sequenceBottomMargin, sequenceMinimumHeight);
    double limit = renderLimits.maximumOutputDimension;
    // The negated comparisons also reject a NaN size.
    if (!(width <= limit) || !(height <= limit)) return std::nullopt;
    double available = maximumWidth >= 1 ? maximumWidth : 1; // NaN counts as less than 1
    // With 271 available for a width of 542 the scale is 0.5; the cap of 1 prevents enlarging.
    double scale = std::min(available / width, 1.0);
    if (!(renderLimits.minimumLegibleScale <= scale)) return std::nullopt;

    layout.positions.reserve(participants.size());
    for (std::size_t i = 0; i < participants.size(); ++i) {
        // Column centres: 101 for the first, 271 for the second. A repeated id keeps its first
        // position, yet still takes up a column.
        layout.positions.emplace(participants[i].id,
                                 (static_cast<double>(i) + 0.5) * sequenceColumn + sequenceSideMargin);
    }
    layout.scale = scale;
    layout.rawSize = QSizeF(width, height);
    layout.size = QSizeF(width * scale, height * scale);
    return layout;
}

} // namespace velto::MermaidRenderer

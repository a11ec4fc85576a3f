#pragma once

#include <QSizeF>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/rich/MermaidRenderLimits.hpp"
#include "markdown/mermaid/MermaidDiagram.hpp"
#include "markdown/rich/RichContentWorkGuard.hpp"

namespace velto::MermaidRenderer {

// A laid-out sequence diagram, in unscaled points unless said otherwise.
struct SequenceLayout {
    QSizeF size;      // the image: `rawSize` times `scale`
    double scale = 1; // in (0, 1]
    std::unordered_map<std::string, double> positions; // lifeline x by participant id
    std::vector<double> eventY;                        // row y by message index
    QSizeF rawSize;

    friend bool operator==(const SequenceLayout&, const SequenceLayout&) = default;
};

inline constexpr double sequenceColumn = 170;
inline constexpr double sequenceSideMargin = 16;
inline constexpr double sequenceMinimumWidth = 360;
inline constexpr double sequenceMinimumHeight = 132;
inline constexpr double sequenceFirstRow = 70;
inline constexpr double sequenceBottomMargin = 28;
inline constexpr int64_t sequenceScratchPerParticipant = 192;
inline constexpr int64_t sequenceScratchPerMessage = 256;

// The height of an event's row: 54 for a message, 64 for a note, 18 for an
// activation, 22 for a block's start or end, 30 for an alternative and 0
// for autonumber.
double sequenceRowHeight(const MermaidSequenceEvent& event);

// Participants in even columns, events in rows from y 70, shrunk to
// `maximumWidth` and never enlarged. None when the scratch reservation
// (kept by the guard) is refused, the guard says stop (asked before every
// row), a side is past the output limit or the scale is below the legible
// minimum.
std::optional<SequenceLayout> sequenceLayout(const std::vector<MermaidParticipant>& participants,
                                             const std::vector<MermaidMessage>& messages,
                                             const MermaidRenderLimits& renderLimits, RichContentWorkGuard& work,
                                             double maximumWidth);

} // namespace velto::MermaidRenderer

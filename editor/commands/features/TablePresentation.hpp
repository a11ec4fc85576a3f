#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "editor/theme/StyleMetricsID.hpp"
#include "editor/theme/VeltoRhythm.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the table feature: the markup roles the rendered canvas
// hides, and the geometry of rendered tables (cell paddings, column widths,
// sideways scrolling). Widths are 16.16 fixed point.
struct TablePresentation : PresentationProvider {
    TablePresentation() {
        concealedRoles = {
            MarkdownTokenRole::tablePipe,
            MarkdownTokenRole::tableDelimiter,
        };
    }

    struct ColumnLayout {
        std::vector<int32_t> widths;
        bool overflows = false; // even the floor widths do not fit: the table scrolls sideways

        friend bool operator==(const ColumnLayout&, const ColumnLayout&) = default;
    };

    static int32_t horizontalPadding(const StyleMetricsID& metrics, const VeltoRhythm& rhythm);
    static int32_t verticalPadding(const StyleMetricsID& metrics, const VeltoRhythm& rhythm);
    static int32_t minimumContentWidth(const StyleMetricsID& metrics, const VeltoRhythm& rhythm);

    // The available width shared out over the columns: the preferred widths
    // when they fit, else between minimum and preferred, else the floors.
    // The widths add up to the available width unless the layout overflows.
    static ColumnLayout columns(std::span<const int32_t> preferred, std::span<const int32_t> minimum,
                                int32_t available, int32_t floor);

    // A table's scroll offset moved by `delta` and kept within its content.
    static int32_t horizontalOffset(int32_t current, int32_t delta, int32_t contentWidth, int32_t viewportWidth);
};

} // namespace velto

#pragma once

#include <algorithm>
#include <cstdint>

#include "editor/theme/VeltoThemeDefinition.hpp"

namespace velto {

// The theme and zoom of one HTML export. The zoom scales font sizes and the
// gap between blocks; it is kept within 50...300 percent.
struct EditorHTMLExportStyle {
    static constexpr int64_t minimumZoomPercent = 50;
    static constexpr int64_t maximumZoomPercent = 300;

    VeltoThemeDefinition theme;
    int64_t zoomPercent = 100;

    EditorHTMLExportStyle(VeltoThemeDefinition theme, int64_t zoomPercent)
        : theme(std::move(theme)), zoomPercent(std::clamp(zoomPercent, minimumZoomPercent, maximumZoomPercent)) {}

    friend bool operator==(const EditorHTMLExportStyle&, const EditorHTMLExportStyle&) = default;
};

} // namespace velto

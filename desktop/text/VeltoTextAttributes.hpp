#pragma once

#include <QColor>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/graphics/VeltoImage.hpp"

namespace velto {

class VeltoTextAttachmentCell;

enum class VeltoUnderlineStyle : uint8_t { none = 0, single = 1, thick = 2, dashed = 3 };

// The attributes of one run of an attributed line. Colours without a value
// draw nothing (a missing foreground draws black).
struct VeltoTextAttributes {
    VeltoFont font;
    std::optional<QColor> foreground;
    std::optional<QColor> background;
    VeltoUnderlineStyle underline = VeltoUnderlineStyle::none;
    std::optional<QColor> underlineColor; // the foreground when absent
    bool strikethrough = false;
    double baselineOffset = 0; // points, positive raises
    // The line keys of inline images and code chips.
    std::shared_ptr<const VeltoImage> inlineImage;
    bool inlineCodeChip = false;
    std::optional<uint64_t> inlineCodeGroup;
    double kern = 0; // points added to the advance of every cluster, the last one included
    std::string toolTip;
    // Tried for a cluster the font's face cannot draw, before the fallback
    // cascade.
    std::optional<VeltoFontFace> preferredFallback;
    // Set on the placeholder of an attachment, which draws through it.
    std::shared_ptr<const VeltoTextAttachmentCell> attachment;

    friend bool operator==(const VeltoTextAttributes&, const VeltoTextAttributes&) = default;
};

// The metrics of a placeholder character, in points.
struct VeltoPlaceholderMetrics {
    double ascent = 0;
    double descent = 0;
    double width = 0;

    friend bool operator==(const VeltoPlaceholderMetrics&, const VeltoPlaceholderMetrics&) = default;
};

} // namespace velto

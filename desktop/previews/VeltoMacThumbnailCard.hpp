#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/previews/VeltoMacThumbnailCardContent.hpp"

class QPainter;

namespace velto {

class ContainerEngine;
class MarkdownSource;
struct VeltoTheme;

// A Markdown file as a card, for tiles too small for a legible page: its
// title in large bold type, a short excerpt under it and an accent bar near
// the top, in the user's theme. Any thread.
//
// Card geometry is in points with the origin at the card's bottom-left
// corner and y up; drawing turns it over for the painter.
namespace VeltoMacThumbnailCard {

// The most UTF-8 bytes a title and an excerpt take from the document.
inline constexpr int64_t maximumTitleBytes = 160;
inline constexpr int64_t maximumExcerptBytes = 240;
// The excerpt of a document without a paragraph.
inline constexpr std::string_view fallbackExcerpt = "Markdown document";

struct Layout {
    QRectF title;
    QRectF excerpt;
    QRectF accent;

    friend bool operator==(const Layout&, const Layout&) = default;
};

// The text of the first heading and of the first paragraph, found by
// streaming the source from its start until both are found or the parse
// passes `maximumInspectionBytes`. Markers are skipped; a cut never leaves
// part of a character. Never fails.
VeltoMacThumbnailCardContent content(const MarkdownSource& source, const ContainerEngine& engine,
                                     std::string_view fallbackTitle, uint64_t maximumInspectionBytes);

// Each side clamped to 64...2048 points.
QSizeF boundedSize(QSizeF size);

Layout layout(QSizeF size);

// The largest size from max(0.095 w, 18) down in steps of 0.5 at which the
// title's widest word fits `width` in the bold display face; below 12 the
// search ends at its first value not above 12.
double titlePointSize(std::string_view title, double width, double tileWidth, const VeltoTheme& theme);

// Draws the card of `size` points with the painter's origin at its top-left
// corner, y down; answers true.
bool draw(const VeltoMacThumbnailCardContent& content, QSizeF size, const VeltoTheme& theme, QPainter& painter);

} // namespace VeltoMacThumbnailCard

} // namespace velto

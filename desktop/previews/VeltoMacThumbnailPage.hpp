#pragma once

#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "desktop/previews/VeltoMacThumbnailFailure.hpp"
#include "editor/theme/VeltoThemeName.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"

namespace velto {

class VeltoMappedDocument;

// A Markdown file as its first page, for tiles large enough to show body
// text legibly: the beginning of the document laid out exactly as a default
// document window 760 points wide shows it, scaled down to the tile.
namespace VeltoMacThumbnailPage {

inline constexpr double pageWidth = 760;
// How much of the file the page parses, lays out and draws.
inline constexpr uint64_t inspectedPrefixBytes = 32'768;

// The thumbnail minimum body size of the default built-in theme, or of a given one.
double minimumBodyPointsOnTile();
double minimumBodyPointsOnTile(VeltoThemeName theme);
double minimumBodyPointsOnTile(const VeltoThemeSnapshot& theme);

// tile width / 760.
double zoom(QSizeF tile);
// Whether body text drawn on the tile is at least the theme's minimum high.
bool suits(QSizeF tile, VeltoThemeName theme);
bool suits(QSizeF tile, const VeltoThemeSnapshot& theme);
// 760 by ⌈h / zoom⌉ points: the tile's aspect ratio at page width.
QSizeF pageSize(QSizeF tile);

// The page of the file at a path drawn into a bitmap of the tile's size in
// pixels (ARGB32 premultiplied, sRGB). Main thread only: elsewhere it stops
// the process.
std::expected<QImage, VeltoMacThumbnailFailure> image(const std::string& fileSystemPath, QSizeF tile, double scale,
                                                          VeltoThemeName theme);
std::expected<QImage, VeltoMacThumbnailFailure> image(const std::string& fileSystemPath, QSizeF tile, double scale,
                                                          const VeltoThemeSnapshot& theme);
// The same over a mapping the caller made of the file at the path.
std::expected<QImage, VeltoMacThumbnailFailure> image(std::shared_ptr<const VeltoMappedDocument> mapping,
                                                          const std::string& fileSystemPath, QSizeF tile,
                                                          double scale, const VeltoThemeSnapshot& theme);

} // namespace VeltoMacThumbnailPage

} // namespace velto

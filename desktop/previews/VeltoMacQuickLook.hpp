#pragma once

#include <QRect>
#include <QSizeF>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/previews/VeltoMacPreviewImage.hpp"
#include "desktop/previews/VeltoMacPreviewScrollView.hpp"
#include "desktop/previews/VeltoMacQuickLookError.hpp"
#include "editor/theme/VeltoThemeName.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// Read-only renderings of the beginning of a Markdown file, scaled so a
// narrow host still shows legible body text: a canvas in a scroll view with
// the token-estimate badge over it, or the same drawn into an image. Also
// the limits and zoom rules the live preview and the page thumbnail share.
// The file is mapped read-only and never written. Main thread only.
namespace VeltoMacQuickLook {

// How much of a file a preview canvas parses, lays out and draws.
inline constexpr uint64_t maximumInspectedPrefixBytes = 131'072;
// How much of a file the live preview copies per capture.
inline constexpr uint64_t maximumLiveCapturedPrefixBytes = 262'144;
// The width of a default document window's content, which hosts are measured against.
inline constexpr double referencePageWidth = 760;

// The preview minimum body size of the default built-in theme, or of a given one.
double minimumPreviewBodyPoints();
double minimumPreviewBodyPoints(VeltoThemeName theme);
double minimumPreviewBodyPoints(const VeltoThemeSnapshot& theme);

// width / 760, unclamped.
double hostZoom(double width);
// min(1, max(w / 760, minimum / body)): in proportion to a narrow host, but
// never so small that body text drops below the theme's preview minimum.
double previewZoom(double hostWidth, double bodyPointSize, VeltoThemeName theme);
double previewZoom(double hostWidth, double bodyPointSize, const VeltoThemeSnapshot& theme);

// A read-only canvas of `width` × `height` over a mapped file, showing its
// first min(prefixBytes, length) bytes in `theme` at `zoom` (by the zoom
// rule for a host of `width` when none). With a page height, the canvas is
// drawn as that page alone and lays out only what reaches into it. Fails
// when the piece table over the mapping cannot be created.
std::expected<std::unique_ptr<VeltoMacCanvasView>, VeltoMacQuickLookError>
previewCanvas(std::shared_ptr<const VeltoMappedDocument> mapping, const std::string& fileSystemPath,
              const VeltoThemeSnapshot& theme, uint64_t prefixBytes, std::optional<double> zoom, double width,
              double height, double bodyPointSize, CanvasEnvironment environment = CanvasEnvironment::standard(),
              std::optional<double> pageHeight = std::nullopt);
// The same after mapping the file at a path without a size cap; the mapping
// error is passed on.
std::expected<std::unique_ptr<VeltoMacCanvasView>, VeltoMacQuickLookError>
previewCanvasForFile(const std::string& fileSystemPath, const VeltoThemeSnapshot& theme, uint64_t prefixBytes,
                     std::optional<double> zoom, double width, double height, double bodyPointSize,
                     CanvasEnvironment environment = CanvasEnvironment::standard());

// Resizes a preview canvas to `width` by max(its height, `height`) and lays it out.
void resizeAndLayOut(VeltoMacCanvasView& canvas, double width, double height);

// Wraps a preview canvas in a preview scroll view of `frame`: the badge over
// the viewport's corner, following the canvas's estimate; the theme's
// background behind the page; scrolled to the top.
std::unique_ptr<VeltoMacPreviewScrollView> previewScrollView(std::unique_ptr<VeltoMacCanvasView> canvas,
                                                             const VeltoThemeSnapshot& theme, const QRect& frame);

// The first 128 KiB of the file at a path, in a scroll view of `frame`.
std::expected<std::unique_ptr<VeltoMacPreviewScrollView>, VeltoMacQuickLookError>
previewScrollView(const std::string& fileSystemPath, const QRect& frame, VeltoThemeName theme);
std::expected<std::unique_ptr<VeltoMacPreviewScrollView>, VeltoMacQuickLookError>
previewScrollView(const std::string& fileSystemPath, const QRect& frame, const VeltoThemeSnapshot& theme);

// The first 128 KiB of the file at a path as an image of `size`, drawn
// afresh on every paint; below the document the theme's background.
std::expected<VeltoMacPreviewImage, VeltoMacQuickLookError> previewImage(const std::string& fileSystemPath,
                                                                         QSizeF size, VeltoThemeName theme);
std::expected<VeltoMacPreviewImage, VeltoMacQuickLookError>
previewImage(const std::string& fileSystemPath, QSizeF size, const VeltoThemeSnapshot& theme);

} // namespace VeltoMacQuickLook

} // namespace velto

/*
 * Builds read-only previews of a document file, either as a live scroll view or as an image
 * painted on demand. Both map the file, wrap it in a piece table and an edit path, and hand that
 * to a canvas set up for preview; they part only once the canvas exists. A failure to open the
 * file or build the table is returned as an error before any canvas is made. The overloads taking
 * a theme name look up the built-in snapshot and forward to those taking a snapshot.
 */
#include "desktop/previews/VeltoMacQuickLook.hpp"

#include <QPalette>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/canvas/chrome/VeltoMacTokenEstimateOverlay.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto::VeltoMacQuickLook {

namespace {

// The largest height a widget may take.
constexpr double maximumWidgetExtent = 16'777'215;

// Rounds up so that a fractional last point is not cut off, then clamps to what a widget accepts:
// 612.2 gives 613, and -5 gives 0.
int widgetExtent(double points) {
    return static_cast<int>(std::clamp(std::ceil(points), 0.0, maximumWidgetExtent));
}

VeltoTheme drawingTheme(const VeltoThemeSnapshot& theme) { return VeltoTheme::fromSnapshot(theme, 1.0, false); }

double bodySize(const VeltoThemeSnapshot& theme) { return theme.definition.typography.canvasBodySize; }

} // namespace

double minimumPreviewBodyPoints() { return minimumPreviewBodyPoints(defaultVeltoThemeName); }

double minimumPreviewBodyPoints(VeltoThemeName theme) {
    return minimumPreviewBodyPoints(VeltoThemeSnapshot::builtIn(theme));
}

double minimumPreviewBodyPoints(const VeltoThemeSnapshot& theme) {
    return theme.definition.rhythm.previewMinimumBodyPoints;
}

double hostZoom(double width) { return width / referencePageWidth; }

double previewZoom(double hostWidth, double bodyPointSize, VeltoThemeName theme) {
    return previewZoom(hostWidth, bodyPointSize, VeltoThemeSnapshot::builtIn(theme));
}

// Scales the page to the host's width, but not so far that body text falls below the theme's
// minimum, and never above 1. At half the reference width the host zoom is 0.5; with a minimum of
// 9 and a body size of 12 the floor is 0.75, so 0.75 wins. A minimum above the body size would
// give more than 1 and is capped.
double previewZoom(double hostWidth, double bodyPointSize, const VeltoThemeSnapshot& theme) {
    return std::min(1.0, std::max(hostZoom(hostWidth), minimumPreviewBodyPoints(theme) / bodyPointSize));
}

std::expected<std::unique_ptr<VeltoMacCanvasView>, VeltoMacQuickLookError>
previewCanvas(std::shared_ptr<const VeltoMappedDocument> mapping, const std::string& fileSystemPath,
              const VeltoThemeSnapshot& theme, uint64_t prefixBytes, std::optional<double> zoom, double width,
              double height, double bodyPointSize, CanvasEnvironment environment,
              std::optional<double> pageHeight) {
    auto table = VeltoPieceTable::create(std::move(mapping), VeltoPieceTableLimits{});
    if (!table) return std::unexpected(VeltoMacQuickLookError{table.error()});
    auto source = std::make_shared<PieceTableMarkdownSource>(*table);
    // Each preview gets its own shift registry and a caret at 0, so it shares no editing state
    // with an open editor.
    auto editPath = std::make_shared<EditorEditPath>(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(0));

    auto canvas = std::make_unique<VeltoMacCanvasView>(nullptr, std::move(environment));
    canvas->resize(widgetExtent(width), widgetExtent(height));
    canvas->setDocumentURL(fileSystemPath);
    // A zoom given by the caller is used as it is, without the floor and the cap of previewZoom.
    const double z = zoom ? *zoom : previewZoom(width, bodyPointSize, theme);
    canvas->applyPreview(theme, bodyPointSize, prefixBytes, z);
    canvas->setPreviewPageHeight(pageHeight);
    // Comes last so that the size, path, theme, zoom and page height are set before the canvas
    // receives its document.
    canvas->configure(std::move(editPath));
    return canvas;
}

std::expected<std::unique_ptr<VeltoMacCanvasView>, VeltoMacQuickLookError>
previewCanvasForFile(const std::string& fileSystemPath, const VeltoThemeSnapshot& theme, uint64_t prefixBytes,
                     std::optional<double> zoom, double width, double height, double bodyPointSize,
                     CanvasEnvironment environment) {
    // The largest int64_t as the limit means that file size alone does not refuse a preview;
    // prefixBytes is handed to the canvas separately.
    auto mapping = VeltoMappedDocument::open(fileSystemPath, std::numeric_limits<int64_t>::max());
    if (!mapping) return std::unexpected(VeltoMacQuickLookError{mapping.error()});
    return previewCanvas(std::move(*mapping), fileSystemPath, theme, prefixBytes, zoom, width, height, bodyPointSize,
                         std::move(environment));
}

// Takes the larger of the canvas's present height and the requested one: a canvas 300 high in a
// preview of 800 becomes 800, while one of 2000 stays 2000. The layout runs again afterwards, for
// the new size.
void resizeAndLayOut(VeltoMacCanvasView& canvas, double width, double height) {
    canvas.resize(widgetExtent(width), widgetExtent(std::max(canvas.frameHeight(), height)));
    canvas.reparseAndLayout();
}

std::unique_ptr<VeltoMacPreviewScrollView> previewScrollView(std::unique_ptr<VeltoMacCanvasView> canvas,
                                                             const VeltoThemeSnapshot& theme, const QRect& frame) {
    auto scrollView = std::make_unique<VeltoMacPreviewScrollView>();
    scrollView->setGeometry(frame);
    const VeltoTheme drawing = drawingTheme(theme);

    // The callback is stored in the canvas, so it holds the view weakly and does nothing once the
    // view is gone. The theme is captured by value because the reference passed in need not
    // outlive this call.
    canvas->onTokenEstimateChange = [view = QPointer<VeltoMacPreviewScrollView>(scrollView.get()),
                                     drawing](const std::string& text) {
        if (!view) return;
        view->tokenEstimateOverlay().update(text, drawing);
        view->tokenEstimateOverlay().show();
        view->placeTokenEstimateOverlay();
    };
    // Called once by hand, because an estimate made before the callback was set would not have
    // reached the badge.
    canvas->onTokenEstimateChange(canvas->tokenEstimateTextForTesting());

    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = scrollView->viewport()->palette();
    palette.setColor(QPalette::Window, VeltoColors::qColor(VeltoColors::color(theme.definition.background, 1.0)));
    scrollView->viewport()->setPalette(palette);
    // Without this Qt would not fill the viewport with the palette's Window colour set above.
    scrollView->viewport()->setAutoFillBackground(true);

    // After the release the unique_ptr is null, so the steps below must go through this pointer.
    VeltoMacCanvasView* installed = canvas.release();
    scrollView->setCanvas(installed);
    // Layout comes before the refresh, so that the visible rectangle is taken from the installed
    // canvas at its final place; the view then starts at the top.
    scrollView->layoutSubtreeIfNeeded();
    installed->refreshForVisibleRect();
    scrollView->scrollClipTo(QPointF(0, 0));
    return scrollView;
}

std::expected<std::unique_ptr<VeltoMacPreviewScrollView>, VeltoMacQuickLookError>
previewScrollView(const std::string& fileSystemPath, const QRect& frame, VeltoThemeName theme) {
    return previewScrollView(fileSystemPath, frame, VeltoThemeSnapshot::builtIn(theme));
}

std::expected<std::unique_ptr<VeltoMacPreviewScrollView>, VeltoMacQuickLookError>
previewScrollView(const std::string& fileSystemPath, const QRect& frame, const VeltoThemeSnapshot& theme) {
    // No zoom is given, so previewZoom picks one from the frame's width.
    auto canvas = previewCanvasForFile(fileSystemPath, theme, maximumInspectedPrefixBytes, std::nullopt, frame.width(),
                                       frame.height(), bodySize(theme));
    if (!canvas) return std::unexpected(canvas.error());
    return previewScrollView(std::move(*canvas), theme, frame);
}

std::expected<VeltoMacPreviewImage, VeltoMacQuickLookError> previewImage(const std::string& fileSystemPath,
                                                                         QSizeF size, VeltoThemeName theme) {
    return previewImage(fileSystemPath, size, VeltoThemeSnapshot::builtIn(theme));
}

std::expected<VeltoMacPreviewImage, VeltoMacQuickLookError>
previewImage(const std::string& fileSystemPath, QSizeF size, const VeltoThemeSnapshot& theme) {
    auto canvas = previewCanvasForFile(fileSystemPath, theme, maximumInspectedPrefixBytes, std::nullopt, size.width(),
                                       size.height(), bodySize(theme));
    if (!canvas) return std::unexpected(canvas.error());
    // Refers to the canvas object, not to the pointer, so it stays valid when ownership moves.
    VeltoMacCanvasView& laidOut = **canvas;
    // The canvas is laid out at its final size before the estimate text is read for the badge.
    resizeAndLayOut(laidOut, size.width(), size.height());

    const VeltoTheme drawing = drawingTheme(theme);
    auto badge = std::make_unique<VeltoMacTokenEstimateOverlay>();
    badge->setGeometry(QRect());
    badge->update(laidOut.tokenEstimateTextForTesting(), drawing);
    // This badge has no parent, so it is placed against the image's own rectangle; painting later
    // reads its position from this geometry.
    badge->place(QRect(0, 0, widgetExtent(size.width()), widgetExtent(size.height())), true);
    return VeltoMacPreviewImage(std::move(*canvas), std::move(badge), theme, size);
}

} // namespace velto::VeltoMacQuickLook

/*
 * Draws the built-in SVG icons as tinted images. A name is looked up in the symbol table, its
 * drawing is rendered in black on a transparent square, and the tint then replaces the black while
 * the shape's transparency stays. The toolbar variant runs the same path at a fixed size and wraps
 * the result in an icon. An unknown name gives nothing in either case.
 */
#include "desktop/canvas/VeltoMacChrome.hpp"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <utility>

namespace velto::VeltoMacChrome {

namespace {

// Our own icons on a 24-unit grid, drawn in black and tinted when used.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> symbols{{
    {"info.circle",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="10" fill="none" stroke="#000" stroke-width="2"/><circle cx="12" cy="7.5" r="1.5"/><rect x="10.8" y="10.5" width="2.4" height="7.5" rx="1"/></svg>)"},
    {"lightbulb",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M12 2a7 7 0 0 0-4 12.7V17h8v-2.3A7 7 0 0 0 12 2z" fill="none" stroke="#000" stroke-width="2" stroke-linejoin="round"/><rect x="8.5" y="19" width="7" height="2" rx="1"/></svg>)"},
    {"exclamationmark.bubble",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 3h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H10l-5 4v-4H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z" fill="none" stroke="#000" stroke-width="2" stroke-linejoin="round"/><rect x="10.8" y="5.5" width="2.4" height="6" rx="1"/><circle cx="12" cy="14" r="1.4"/></svg>)"},
    {"exclamationmark.triangle",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M12 2.5 22.5 21h-21z" fill="none" stroke="#000" stroke-width="2" stroke-linejoin="round"/><rect x="10.8" y="8.5" width="2.4" height="6.5" rx="1"/><circle cx="12" cy="17.8" r="1.4"/></svg>)"},
    {"exclamationmark.octagon",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M8 2h8l6 6v8l-6 6H8l-6-6V8z" fill="none" stroke="#000" stroke-width="2" stroke-linejoin="round"/><rect x="10.8" y="6.5" width="2.4" height="7" rx="1"/><circle cx="12" cy="16.5" r="1.4"/></svg>)"},
    {"pencil",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 20l1-5L16 4l4 4L9 19z" fill="none" stroke="#000" stroke-width="2" stroke-linejoin="round"/></svg>)"},
    {"checkmark",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 12.5l5 5L20 6" fill="none" stroke="#000" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
}};

} // namespace

std::optional<QImage> symbolImage(std::string_view name, const QColor& tint, double side, double pixelRatio) {
    const auto found = std::find_if(symbols.begin(), symbols.end(), [&](const auto& entry) { return entry.first == name; });
    // Written as a negated comparison so that NaN is refused along with zero and negative sides;
    // the division by `side` at the end relies on it.
    if (found == symbols.end() || !(side > 0)) return std::nullopt;
    QSvgRenderer renderer(QByteArray(found->second.data(), static_cast<qsizetype>(found->second.size())));
    if (!renderer.isValid()) return std::nullopt;
    // Rounds up so that no part of the icon is lost: side 15 at ratio 1.5 is 22.5, hence 23
    // pixels. Ratios below 1 count as 1.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * std::max(1.0, pixelRatio))));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // SourceIn keeps the alpha already drawn and takes the colour from the fill, so antialiased
    // edges stay soft. With the default mode the fill would cover the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    // The painter must let go of the image before it is changed and returned.
    painter.end();
    // Uses the rounded pixel count, not the requested ratio, so that the logical size is exactly
    // `side`: 23 pixels at 23/15 measure 15.
    image.setDevicePixelRatio(static_cast<double>(pixels) / side);
    return image;
}

std::optional<QIcon> tintedSymbolImage(std::string_view name, const QColor& color) {
    constexpr double toolbarSymbolSide = 18;
    constexpr double toolbarPixelRatio = 2; // sharp on high-density screens too
    const std::optional<QImage> image = symbolImage(name, color, toolbarSymbolSide, toolbarPixelRatio);
    if (!image) return std::nullopt;
    // The pixmap keeps the image's pixel ratio, so its 36 pixels show as 18 logical units.
    return QIcon(QPixmap::fromImage(*image));
}

} // namespace velto::VeltoMacChrome

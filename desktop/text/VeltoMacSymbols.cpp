/*
 * Turns a table of named SVG icons into tinted images. symbolImage does the work: it looks up the
 * drawing, paints it into a square bitmap and recolours what was painted. tintedSymbolImage wraps
 * the result as a toolbar icon, with a side that toolbarSymbolSide derives from the application
 * font. No image is cached here, so each successful call parses and paints its SVG again.
 */
#include "desktop/text/VeltoMacChrome.hpp"

#include <QByteArray>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <utility>

namespace velto::VeltoMacChrome {

namespace {

// Our own icons on a 24-unit grid, drawn in black and tinted when used.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> symbols{{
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
    {"folder",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" fill="none" stroke="#000" stroke-width="2" stroke-linejoin="round"/></svg>)"},
    {"magnifyingglass",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="10" cy="10" r="6.5" fill="none" stroke="#000" stroke-width="2"/><path d="M15 15l6 6" stroke="#000" stroke-width="2.4" stroke-linecap="round"/></svg>)"},
    {"list.bullet.indent",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="4" cy="6" r="1.6"/><circle cx="9" cy="12" r="1.6"/><circle cx="9" cy="18" r="1.6"/><path d="M8 6h13M13 12h8M13 18h8" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"z.circle",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="10" fill="none" stroke="#000" stroke-width="2"/><path d="M8.5 8h7l-7 8h7" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"z.circle.fill",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill-rule="evenodd" d="M12 1a11 11 0 1 1 0 22a11 11 0 1 1 0-22zM8.5 7a1 1 0 0 0 0 2h4.8l-5.6 6.3A1 1 0 0 0 8.5 17h7a1 1 0 0 0 0-2h-4.8l5.6-6.3A1 1 0 0 0 15.5 7z"/></svg>)"},
    {"square.and.arrow.up",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M8 10H6a1 1 0 0 0-1 1v9a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-9a1 1 0 0 0-1-1h-2M12 15V3M8 7l4-4 4 4" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"arrow.up.doc",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M6 2h8l5 5v14a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1zM12 18v-8M9 13l3-3 3 3" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"chevron.left.forwardslash.chevron.right",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M7 7l-5 5 5 5M17 7l5 5-5 5M14 4l-4 16" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"checkmark",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 12.5l5 5L20 6" fill="none" stroke="#000" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"text.quote",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 11h5v6H4zM4 11c0-3 1-5 4-6M14 11h5v6h-5zM14 11c0-3 1-5 4-6" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"list.number",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 4h2v5M3 9h4M3 14h3.5l-3.5 5h4M10 7h11M10 17h11" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"list.bullet",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="4" cy="6" r="1.6"/><circle cx="4" cy="12" r="1.6"/><circle cx="4" cy="18" r="1.6"/><path d="M9 6h12M9 12h12M9 18h12" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"checklist",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M2.5 6l2 2 3.5-4M2.5 16l2 2 3.5-4M11 6h10M11 16h10" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"bold",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M7 4h6a4 4 0 0 1 0 8H7zM7 12h7a4 4 0 0 1 0 8H7z" fill="none" stroke="#000" stroke-width="2.6" stroke-linejoin="round"/></svg>)"},
    {"italic",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M10 4h8M6 20h8M14 4l-4 16" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"link",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M10 14a4 4 0 0 0 5.7 0l3.5-3.5a4 4 0 0 0-5.7-5.7l-1.2 1.2M14 10a4 4 0 0 0-5.7 0l-3.5 3.5a4 4 0 0 0 5.7 5.7l1.2-1.2" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"photo",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="3" y="4" width="18" height="16" rx="2" fill="none" stroke="#000" stroke-width="2"/><circle cx="8.5" cy="9.5" r="1.8"/><path d="M4 18l5-5 4 4 3-3 4 4" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"ellipsis",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="5" cy="12" r="2"/><circle cx="12" cy="12" r="2"/><circle cx="19" cy="12" r="2"/></svg>)"},
    {"doc.on.doc",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="8" y="7" width="12" height="15" rx="2" fill="none" stroke="#000" stroke-width="2"/><path d="M5 17V4a2 2 0 0 1 2-2h9" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"clipboard",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M8 4H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V6a2 2 0 0 0-2-2h-2" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/><rect x="8" y="2" width="8" height="4" rx="1" fill="none" stroke="#000" stroke-width="2"/></svg>)"},
    {"trash",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 6h18M9 6V3h6v3M5 6l1 15h12l1-15M10 10v7M14 10v7" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"text.alignleft",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 5h18M3 10h12M3 15h18M3 20h12" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"text.aligncenter",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 5h18M6 10h12M3 15h18M6 20h12" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"text.alignright",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 5h18M9 10h12M3 15h18M9 20h12" stroke="#000" stroke-width="2" stroke-linecap="round"/></svg>)"},
}};

} // namespace

// Scans the table for an exact match, so "bold" is found and "Bold" is not. It says only that an
// entry exists; symbolImage can still come back empty for a listed name when the side is not above
// 0.
bool hasSymbol(std::string_view name) {
    return std::any_of(symbols.begin(), symbols.end(), [&](const auto& entry) { return entry.first == name; });
}

// `side` is the edge of the square in device-independent units, and `pixelRatio` decides how many
// pixels stand behind it. The result is empty for an unknown name, a side that is not above 0, or
// a drawing that the SVG renderer does not accept.
std::optional<QImage> symbolImage(std::string_view name, const QColor& tint, double side, double pixelRatio) {
    const auto found = std::find_if(symbols.begin(), symbols.end(), [&](const auto& entry) { return entry.first == name; });
    // The negated test also turns away a NaN side. The side must be above 0 because the pixel
    // ratio at the end is a division by it.
    if (found == symbols.end() || !(side > 0)) return std::nullopt;
    // The length is passed along because a string_view does not promise a terminating zero.
    QSvgRenderer renderer(QByteArray(found->second.data(), static_cast<qsizetype>(found->second.size())));
    if (!renderer.isValid()) return std::nullopt;
    // Rounded up so that the bitmap is never coarser than asked: side 15 at ratio 2 gives 30
    // pixels, and side 13.5 at ratio 1.25 is 16.875 and gives 17. A ratio below 1 counts as 1.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * std::max(1.0, pixelRatio))));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels. They have to be transparent before drawing,
    // because the tint below follows whatever alpha it finds.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The drawing is stretched to the whole target. Every icon in the table has a square 24 by 24
    // view box, so a square target keeps its proportions; an icon with another view box would be
    // distorted.
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // SourceIn keeps the alpha already in the image and replaces its colour. A fully covered pixel
    // takes the tint as it is, an edge pixel with half coverage takes it at half strength, and an
    // empty pixel stays empty. The icon's own colour therefore has no effect, only its coverage,
    // and the mode must be set after the icon is drawn.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    // Painting ends before the image is changed further and returned, since a painter must not
    // outlive work on its device.
    painter.end();
    // Derived from the real pixel count rather than from `pixelRatio`, because the count was
    // rounded up. With 17 pixels for a side of 13.5 the ratio is about 1.26, so the image still
    // measures exactly 13.5.
    image.setDevicePixelRatio(static_cast<double>(pixels) / side);
    return image;
}

// The font is taken by value, so the change of weight stays local. The side follows the height of
// the capitals, which keeps an icon in step with the text when the application font changes.
double toolbarSymbolSide(QFont font) {
    font.setWeight(QFont::DemiBold);
    // A cap height of 9.2 gives 10.7 and so a side of 11.
    return std::ceil(QFontMetricsF(font).capHeight() + 1.5);
}

// Goes through QPixmap and the application font, so it needs a running QGuiApplication, and as
// usual for pixmaps it belongs on the GUI thread. symbolImage works on a QImage and does not have
// that need.
std::optional<QIcon> tintedSymbolImage(std::string_view name, const QColor& color) {
    // Fixed rather than read from a screen: a side of 11 is painted with 22 pixels wherever the
    // icon is shown.
    constexpr double toolbarPixelRatio = 2; // sharp on high-density screens too
    const std::optional<QImage> image =
        symbolImage(name, color, toolbarSymbolSide(QGuiApplication::font()), toolbarPixelRatio);
    // An unknown name is passed on as an empty result, not as a blank icon, so the caller can tell
    // the two apart.
    if (!image) return std::nullopt;
    return QIcon(QPixmap::fromImage(*image));
}

} // namespace velto::VeltoMacChrome

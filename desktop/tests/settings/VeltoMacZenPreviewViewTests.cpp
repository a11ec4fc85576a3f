/*
 * Checks the Zen Mode preview in two ways: by the name and value the widget reports to
 * accessibility tools, and by the shapes it paints. The painting test calls the static
 * paintPreview with a painter on a recording device, once with the surfaces on and once with them
 * off, then counts matching elements in each recording. Small helpers compare rectangles and
 * colours within a tolerance, since the recorded values are floating point. Both tests need the
 * application object first, because Qt widgets and text depend on it.
 */
#include "desktop/settings/VeltoMacZenPreviewView.hpp"

#include <QAccessible>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/tests/settings/SettingsTestSupport.hpp"
#include "desktop/text/VeltoMacChrome.hpp"

namespace velto {
namespace {

VeltoMacChromeVisibility allShown() { return {true, true, true, true, true, true}; }
// The first flag stays true here, yet the first test expects the "No optional Velto controls
// visible" value, so that flag does not count as an optional surface.
VeltoMacChromeVisibility noneShown() { return {true, false, false, false, false, false}; }

TEST(VeltoMacZenPreviewViewTest, TheValueNamesTheVisibleSurfaces) {
    testing::ensureApplication();
    VeltoMacZenPreviewView view;
    view.apply(noneShown());
    // The interface is fetched once and asked again after the second apply, so its value has to
    // follow the view's current state and not a text kept from the first call.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Graphic);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Zen Mode preview"));
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("No optional Velto controls visible"));
    VeltoMacChromeVisibility some = noneShown();
    some.documentToolbar = true;
    some.tokenEstimate = true;
    view.apply(some);
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("Visible: document toolbar, token estimate"));
    EXPECT_EQ(view.sizeHint().height(), 116);
}

// One expected capsule: its place in device coordinates and its full-strength colour, from which
// the fill is derived. The name only labels failures.
struct Chip {
    const char* name;
    QRectF rect;
    QColor color;
};

bool near(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 &&
           std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
}

// Compares channel by channel with a tolerance because QColor rounds its components when it stores
// them, so an alpha set to 0.14 need not read back as exactly 0.14.
bool sameColor(QColor a, QColor b) {
    return std::abs(a.redF() - b.redF()) < 0.01 && std::abs(a.greenF() - b.greenF()) < 0.01 &&
           std::abs(a.blueF() - b.blueF()) < 0.01 && std::abs(a.alphaF() - b.alphaF()) < 0.01;
}

// Replaces the alpha and does not multiply it: the token estimate's colour already has 0.5, and
// its capsule fill is still expected at 0.14, not 0.07.
QColor alpha(QColor color, double value) {
    color.setAlphaF(static_cast<float>(value));
    return color;
}

// The places follow from the page's edges. The page ends at x = 14.5 + 391 = 405.5, so the token
// estimate, ending at 338.5 + 58 = 396.5, sits 9 inside it. The selection bar's centre is 146 + 64
// = 210, the middle of the 420 wide view.
TEST(VeltoMacZenPreviewViewTest, ChipsShowForTheShownSurfacesAtTheirPlaces) {
    testing::ensureApplication();
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::WindowText, QColor(240, 240, 240));
    // A 420 by 116 view: the page is (14.5, 37.5) 391 by 68.
    const Chip chips[] = {
        {"toolbar", QRectF(54.5, 5.5, 18, 17), palette.color(QPalette::Highlight)},
        {"construct controls", QRectF(44.5, 92.5, 82, 14), VeltoMacChrome::systemBlue},
        {"selection bar", QRectF(146, 85.5, 128, 15), palette.color(QPalette::Highlight)},
        {"token estimate", QRectF(338.5, 85.5, 58, 15), alpha(palette.color(QPalette::WindowText), 0.5)},
        {"update notices", QRectF(343.5, 44.5, 52, 16), VeltoMacChrome::systemGreen},
    };
    const auto record = [&](const VeltoMacChromeVisibility& visibility) {
        testing::RecordingPaintDevice device(QSize(420, 116));
        QPainter painter(&device);
        VeltoMacZenPreviewView::paintPreview(painter, QSizeF(420, 116), visibility, palette);
        // Painting has to end before the elements are read and the device goes out of scope.
        painter.end();
        return device.elements;
    };
    using Kind = testing::RecordingPaintDevice::Element::Kind;
    const auto shown = record(allShown());
    const auto hidden = record(noneShown());
    const auto capsules = [](const auto& elements, const Chip& chip) {
        return std::count_if(elements.begin(), elements.end(), [&](const auto& element) {
            return element.kind == Kind::path && element.filled() && near(element.deviceRect(), chip.rect) &&
                   sameColor(element.brush.color(), alpha(chip.color, 0.14));
        });
    };
    const auto texts = [](const auto& elements, const QColor& color) {
        return std::count_if(elements.begin(), elements.end(), [&](const auto& element) {
            return element.kind == Kind::text && sameColor(element.pen.color(), color);
        });
    };
    for (const Chip& chip : chips) {
        SCOPED_TRACE(chip.name);
        EXPECT_EQ(capsules(shown, chip), 1);
        EXPECT_EQ(capsules(hidden, chip), 0);
    }
    // Each chip's text in its colour: two in the accent, the token count
    // beside the title in the secondary label colour.
    EXPECT_EQ(texts(shown, chips[0].color) - texts(hidden, chips[0].color), 2);
    // Taking the hidden count away leaves only the texts the chips add, whatever else is drawn in
    // the same colour.
    EXPECT_EQ(texts(shown, VeltoMacChrome::systemBlue) - texts(hidden, VeltoMacChrome::systemBlue), 1);
    EXPECT_EQ(texts(shown, VeltoMacChrome::systemGreen) - texts(hidden, VeltoMacChrome::systemGreen), 1);
    EXPECT_EQ(texts(shown, chips[3].color) - texts(hidden, chips[3].color), 1);
    EXPECT_EQ(texts(hidden, chips[3].color), 1) << "the title";
    // The window buttons are always drawn.
    for (const auto* elements : {&shown, &hidden})
        EXPECT_EQ(std::count_if(elements->begin(), elements->end(),
                                [](const auto& element) {
                                    // Only the red button is looked for, as an 8 by 8 shape, and
                                    // it must be there exactly once in both recordings.
                                    return element.filled() && near(element.deviceRect(), QRectF(10.5, 9.5, 8, 8)) &&
                                           sameColor(element.brush.color(), alpha(VeltoMacChrome::systemRed, 0.82));
                                }),
                  1);
}

} // namespace
} // namespace velto

/*
 * Checks the still previews of a file, both as a scrolling view and as an image, and the zoom
 * rules they share. Test files are written to a folder, turned into a view or image, and then
 * judged by layout ranges, widget geometry and drawn pixels. Pixel checks compare with the theme's
 * own background colour, so ink means a pixel that differs from it. Both routes are also held to
 * the same error when the file cannot be opened.
 */
#include <cerrno>
#include <string>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "desktop/canvas/chrome/VeltoMacTokenEstimateOverlay.hpp"
#include "desktop/previews/VeltoMacQuickLook.hpp"
#include "desktop/tests/previews/PreviewTestSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/theme/VeltoTheme.hpp"

namespace velto {
namespace {

namespace QuickLook = VeltoMacQuickLook;

// Paragraphs of about 60 bytes until the text is at least `bytes` long.
std::string paragraphs(std::size_t bytes) {
    // The running number makes the paragraphs differ, so two bands of the document do not draw the
    // same picture. The text ends with a whole paragraph and may therefore pass `bytes` a little.
    std::string text;
    for (int index = 0; text.size() < bytes; ++index)
        text += "Paragraph " + std::to_string(index) + " says something plain enough to wrap.\n\n";
    return text;
}

// Taken at full opacity, since it is compared with the colours of finished pixels.
QColor background(VeltoThemeName name) {
    return VeltoColors::qColor(VeltoColors::color(VeltoThemeSnapshot::builtIn(name).definition.background, 1.0));
}

using QuickLookTest = testing::PreviewFileTest;

TEST(QuickLookZoomTest, NarrowHostsScaleDownToTheThemesMinimumAndWideOnesStayAtOne) {
    VeltoThemeSnapshot theme = VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoLight);
    // Fixed here so that the expected zooms below do not hang on the built-in theme's value.
    theme.definition.rhythm.previewMinimumBodyPoints = 12;
    struct Case {
        const char* label;
        double width;
        double zoom;
    };
    // The page is 760 wide and the body 16 points. A width of 380 gives 380 / 760 = 0.5, or 8
    // points, so the minimum wins with 12 / 16 = 0.75. A width of 684 gives 0.9, or 14.4 points,
    // which is above the minimum and stands. At 1000 the ratio passes 1 and is held there.
    for (const Case& row : {Case{"half width, minimum wins", 380, 0.75}, Case{"wider than the page", 1000, 1},
                            Case{"the page width", 760, 1}, Case{"a narrow host's own ratio", 684, 0.9}}) {
        EXPECT_DOUBLE_EQ(QuickLook::previewZoom(row.width, 16, theme), row.zoom) << row.label;
    }
    // The host's ratio has no such minimum: 380 stays at 0.5 here, where previewZoom() gives 0.75.
    EXPECT_EQ(QuickLook::hostZoom(760), 1.0);
    EXPECT_DOUBLE_EQ(QuickLook::hostZoom(380), 0.5);
    EXPECT_EQ(QuickLook::minimumPreviewBodyPoints(), QuickLook::minimumPreviewBodyPoints(defaultVeltoThemeName));
    EXPECT_EQ(QuickLook::minimumPreviewBodyPoints(theme), 12);
}

TEST_F(QuickLookTest, OnlyTheFirst128KiBAreLaidOut) {
    // More than twice the 128 KiB limit, so the end of the layout is set by the limit and not by
    // the end of the file.
    const std::string path = file(paragraphs(300 * 1024));
    auto view = QuickLook::previewScrollView(path, QRect(0, 0, 760, 600), VeltoThemeName::veltoLight);
    ASSERT_TRUE(view.has_value()) << view.error().message();
    const auto& layout = (*view)->canvas()->layoutResult();
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->coveredRange, (ByteRange{0, QuickLook::maximumInspectedPrefixBytes}));
    ASSERT_FALSE(layout->lines.empty());
    EXPECT_LE(layout->lines.back().sourceRange.upperBound, QuickLook::maximumInspectedPrefixBytes);
    // A paragraph here takes fewer than 100 bytes, so the last line laid out must belong to the
    // end of the prefix. Together with the check above, this pins the cut from both sides.
    EXPECT_GT(layout->lines.back().sourceRange.upperBound, QuickLook::maximumInspectedPrefixBytes - 100);
    EXPECT_TRUE((*view)->canvas()->isPreview());
    EXPECT_EQ((*view)->clipOriginY(), 0);
    EXPECT_EQ((*view)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ((*view)->viewport()->palette().color(QPalette::Window), background(VeltoThemeName::veltoLight));
}

TEST_F(QuickLookTest, AMissingFileGivesTheMappingErrorFromBothFunctions) {
    const std::string path = folder / "missing.md";
    const auto view = QuickLook::previewScrollView(path, QRect(0, 0, 400, 400), VeltoThemeName::veltoDark);
    const auto image = QuickLook::previewImage(path, QSizeF(400, 400), VeltoThemeName::veltoDark);
    ASSERT_FALSE(view.has_value());
    ASSERT_FALSE(image.has_value());
    // The system's "no such file" code has to come through unchanged from both functions.
    const VeltoMacQuickLookError expected{VeltoMappedDocumentError::openFailed(ENOENT)};
    EXPECT_EQ(view.error(), expected);
    EXPECT_EQ(image.error(), expected);
}

TEST_F(QuickLookTest, ScrollingRedrawsTheNewBandAndResizingPutsTheBadgeBackInTheCorner) {
    const std::string path = file(paragraphs(20 * 1024));
    auto made = QuickLook::previewScrollView(path, QRect(0, 0, 760, 400), VeltoThemeName::veltoLight);
    ASSERT_TRUE(made.has_value());
    VeltoMacPreviewScrollView& view = **made;
    view.show();
    const QImage top = view.viewport()->grab().toImage();
    view.scrollClipTo(QPointF(0, 3000));
    // Reaching exactly 3000 shows that the document is tall enough for the scroll not to be cut
    // short, which the picture comparison relies on.
    ASSERT_EQ(view.clipOriginY(), 3000);
    EXPECT_EQ(view.canvas()->visibleRect().top(), 3000);
    const QImage scrolled = view.viewport()->grab().toImage();
    EXPECT_NE(top, scrolled);

    VeltoMacTokenEstimateOverlay& badge = view.tokenEstimateOverlayForTesting();
    EXPECT_FALSE(badge.isHidden());
    EXPECT_EQ(badge.parentWidget(), &view);
    // Works from the viewport as it is at the time of the call, so the same check gives the new
    // corner after the resize.
    const auto expectedFrame = [&] {
        return VeltoMacTokenEstimateOverlay::placedFrame(badge.preferredSize(), QRectF(view.viewport()->geometry()), true,
                                                         badge.theme().rhythm)
            .toRect();
    };
    EXPECT_EQ(badge.geometry(), expectedFrame());
    view.resize(500, 300);
    EXPECT_EQ(badge.geometry(), expectedFrame());
    // These bounds do not use the placement function: within a view of 500 by 300, the badge must
    // end in the lowest 50 points.
    EXPECT_LT(badge.geometry().right(), 500);
    EXPECT_LT(badge.geometry().bottom(), 300);
    EXPECT_GT(badge.geometry().bottom(), 250);
}

TEST_F(QuickLookTest, AnImageTallerThanTheDocumentHasTheRequestedSizeWithTheBackgroundBelow) {
    const std::string path = file("# Title\n\nOne short paragraph.\n");
    auto image = QuickLook::previewImage(path, QSizeF(400, 900), VeltoThemeName::veltoDark);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_EQ(image->size(), QSizeF(400, 900));
    // At scale 1 a point is a pixel, so sizes and positions given in points serve as pixel
    // coordinates below.
    const QImage drawn = image->toImage(1);
    ASSERT_EQ(drawn.size(), QSize(400, 900));
    // Both samples lie well below the two short blocks, and away from the badge's corner.
    EXPECT_EQ(drawn.pixelColor(10, 880), background(VeltoThemeName::veltoDark));
    EXPECT_EQ(drawn.pixelColor(200, 600), background(VeltoThemeName::veltoDark));
    // The text draws something other than the background near the top.
    bool inked = false;
    for (int y = 0; y < 200 && !inked; ++y)
        for (int x = 0; x < 400 && !inked; ++x) inked = drawn.pixelColor(x, y) != background(VeltoThemeName::veltoDark);
    EXPECT_TRUE(inked);
    // So does the badge at the bottom trailing corner.
    const QRect badge = image->badge().geometry();
    ASSERT_FALSE(badge.isEmpty());
    EXPECT_NE(drawn.pixelColor(badge.center()), background(VeltoThemeName::veltoDark));
    // Scale 2 doubles the pixels of the same 400 by 900 image.
    EXPECT_EQ(image->toImage(2).size(), QSize(800, 1800));
}

} // namespace
} // namespace velto

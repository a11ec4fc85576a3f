/*
 * Tests the token estimate badge: its size, corner, repainting, click handling and accessibility.
 * Its update method takes a text and a theme, from which the preferred size follows, and place
 * then sets the frame, so the tests call them in that order. The text is drawn by a child plane
 * that covers the badge, which is why paint events are counted there.
 */
#include "desktop/canvas/chrome/VeltoMacTokenEstimateOverlay.hpp"

#include <QAccessible>
#include <QPushButton>
#include <QTest>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

namespace velto {
namespace {

class TokenEstimateOverlayTest : public testing::CanvasTest {};

TEST_F(TokenEstimateOverlayTest, ANewBadgeReadsZeroTokensInTheDefaultTheme) {
    VeltoMacTokenEstimateOverlay badge;
    EXPECT_EQ(badge.text(), "~0 tokens");
    EXPECT_EQ(badge.theme(), VeltoTheme::named(defaultVeltoThemeName, 1, false));
    EXPECT_EQ(badge.contentViews(), std::vector<QWidget*>{badge.textPlane()});
    EXPECT_EQ(badge.materialView(), &badge);
    EXPECT_EQ(badge.collapseAnchor(), VeltoMacZenCollapseAnchor::trailing);
}

TEST_F(TokenEstimateOverlayTest, SizeIsTheRoundedTextSizePlusPadding) {
    const VeltoRhythm rhythm;
    // Both sides come out whole, 47.3 by 14.2 giving 64 by 23, so converting the preferred size to
    // integers for sizeHint loses nothing.
    EXPECT_EQ(VeltoMacTokenEstimateOverlay::preferredSize(QSizeF(47.3, 14.2), rhythm), QSizeF(64, 23));
    VeltoMacTokenEstimateOverlay badge;
    const QSizeF text = VeltoMacTokenEstimateOverlay::measuredSize(
        VeltoMacTokenEstimateTextPlane::line(badge.text(), badge.theme()));
    EXPECT_GT(text.width(), 0);
    EXPECT_EQ(badge.preferredSize(), VeltoMacTokenEstimateOverlay::preferredSize(text, badge.theme().rhythm));
    EXPECT_EQ(badge.sizeHint(), badge.preferredSize().toSize());
}

TEST_F(TokenEstimateOverlayTest, PlacedAtTheVisualBottomTrailingCornerGrowingLeftwards) {
    const VeltoRhythm rhythm;
    const QRectF in(10, 20, 400, 300);
    // The area's right edge is 410 and its bottom 320. With a margin of 12, x is 410 - 12 - 64 =
    // 334 and y is 320 - 12 - 23 = 285.
    EXPECT_EQ(VeltoMacTokenEstimateOverlay::placedFrame(QSizeF(64, 23), in, true, rhythm), QRectF(334, 285, 64, 23));
    // When y grows upwards the visual bottom is the lower value, so y is 20 + 12 = 32.
    EXPECT_EQ(VeltoMacTokenEstimateOverlay::placedFrame(QSizeF(64, 23), in, false, rhythm), QRectF(334, 32, 64, 23));

    QWidget host;
    host.resize(400, 300);
    auto* badge = new VeltoMacTokenEstimateOverlay(&host);
    host.show();
    const QRect rect(0, 0, 400, 300);
    badge->place(rect, true);
    const QRect short_ = badge->geometry();
    badge->update("~1.2K tokens", badge->theme());
    // Placing again after the longer text widens the badge to the left, as its right edge stays 12
    // from the host's.
    badge->place(rect, true);
    EXPECT_GT(badge->width(), short_.width());
    // QRect::right() is left + width - 1, so one is added to get the true edge; the same holds for
    // bottom().
    EXPECT_EQ(badge->geometry().right() + 1, 400 - 12);
    EXPECT_EQ(badge->geometry().bottom() + 1, 300 - 12);
    EXPECT_EQ(badge->textPlane()->geometry(), badge->rect());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so counting does not stop it from painting.
        return false;
    }
};

TEST_F(TokenEstimateOverlayTest, TheSameTextInTheSameThemeRedrawsNothing) {
    QWidget host;
    host.resize(400, 300);
    auto* badge = new VeltoMacTokenEstimateOverlay(&host);
    host.show();
    badge->update("~15M tokens", badge->theme());
    badge->place(host.rect(), true);
    // Paints still pending from the set-up are delivered before the counter is installed, or they
    // would be counted as redraws.
    QCoreApplication::processEvents();
    PaintCounter counter;
    badge->textPlane()->installEventFilter(&counter);

    const QRect before = badge->geometry();
    badge->update("~15M tokens", badge->theme());
    badge->place(host.rect(), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(badge->geometry(), before);

    VeltoTheme larger = badge->theme();
    larger.typography.canvasLabelSize *= 2;
    const struct {
        const char* name;
        std::string text;
        VeltoTheme theme;
    } changes[] = {{"a new text", "~16M tokens", badge->theme()}, {"a new theme", "~16M tokens", larger}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        counter.paints = 0;
        badge->update(change.text, change.theme);
        badge->place(host.rect(), true);
        QCoreApplication::processEvents();
        EXPECT_GT(counter.paints, 0);
        const QSizeF measured = VeltoMacTokenEstimateOverlay::measuredSize(
            VeltoMacTokenEstimateTextPlane::line(change.text, change.theme));
        EXPECT_EQ(badge->preferredSize(), VeltoMacTokenEstimateOverlay::preferredSize(measured, change.theme.rhythm));
    }
}

TEST_F(TokenEstimateOverlayTest, ClicksPassThroughToTheViewBeneath) {
    QWidget host;
    host.resize(300, 200);
    auto* beneath = new QPushButton(QStringLiteral("Beneath"), &host);
    // The button fills the host, so it lies beneath the badge wherever that is placed.
    beneath->setGeometry(host.rect());
    auto* badge = new VeltoMacTokenEstimateOverlay(&host);
    badge->update("~4 tokens", badge->theme());
    badge->place(host.rect(), true);
    // The badge must be on top, or the click would reach the button without passing through
    // anything.
    badge->raise();
    host.show();
    int clicks = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&] { ++clicks; });
    // The click goes to the window and not to a widget, so Qt's own search for the widget under
    // the point is tested. The host is the top-level widget, so the badge's geometry is already in
    // window coordinates.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, badge->geometry().center());
    EXPECT_EQ(clicks, 1);
}

TEST_F(TokenEstimateOverlayTest, AccessibilityReadsTheNameAndEstimateButNeverThePlane) {
    VeltoMacTokenEstimateOverlay badge;
    badge.update("~1.2K tokens", badge.theme());
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&badge);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::StaticText);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Estimated token count"));
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("~1.2K tokens"));
    // The text plane is a child widget, but it must not appear as a second element beside the
    // badge that already reads the estimate.
    EXPECT_EQ(access->childCount(), 0);
}

TEST_F(TokenEstimateOverlayTest, AnUnresolvedLabelFontFallsBackToTheMediumSystemFace) {
    VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);
    theme.typography.labelName = "No Such Label Face";
    // The fallback replaces only the face: the size still comes from the theme.
    const double size = theme.typography.canvasLabelSize;
    EXPECT_EQ(VeltoMacTokenEstimateTextPlane::labelFont(theme),
              VeltoFontResolver::systemFont(size, VeltoFontWeight::medium));
}

} // namespace
} // namespace velto

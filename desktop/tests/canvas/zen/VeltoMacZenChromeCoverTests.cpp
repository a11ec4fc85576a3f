/*
 * Checks the cover laid over a window's toolbar row: when one can be made, where it sits, and how
 * it fades, collapses and expands. The tests build a real window, make the cover on it and read
 * its view's geometry and opacity straight after a call, so no animation clock is driven. Two
 * further tests check that calls on a cover do nothing once its window is destroyed, and that it
 * stays out of the way of the mouse and of accessibility.
 */
#include "desktop/canvas/zen/VeltoMacZenChromeCover.hpp"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QMenuBar>
#include <QTest>

#include <optional>

#include "desktop/canvas/zen/VeltoMacZenAnimationStep.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/canvas/zen/ZenTestSupport.hpp"

namespace velto {
namespace {

class ZenChromeCoverTest : public testing::CanvasTest {
protected:
    VeltoMacZenAnimationStep atOnce;

    // A missing effect counts as 1, since a widget without one is drawn fully opaque.
    static double alpha(const VeltoMacZenChromeCover& cover) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(cover.view()->graphicsEffect());
        return effect ? effect->opacity() : 1;
    }
};

TEST_F(ZenChromeCoverTest, NarrowWindowsAndMissingRowsGetNoCoverWhenStartingFull) {
    testing::ZenWindow narrow(false);
    // The window's minimum size would stop the resize, so it is cleared first; the assertion below
    // confirms that the width really came down.
    narrow.window.setMinimumSize(0, 0);
    narrow.window.resize(2, 300);
    ASSERT_LE(narrow.window.width(), 2);
    EXPECT_FALSE(VeltoMacZenChromeCover::make(&narrow.window, false));
    EXPECT_FALSE(VeltoMacZenChromeCover::make(&narrow.window, true));

    testing::ZenWindow rowless(false);
    EXPECT_EQ(VeltoMacZenChromeCover::topChromeHeight(rowless.window), 1);
    // A full cover is one pixel shorter than the chrome, so a chrome height of 1 leaves 1 - 1 = 0
    // and nothing to draw.
    EXPECT_FALSE(VeltoMacZenChromeCover::make(&rowless.window, false));
    EXPECT_TRUE(VeltoMacZenChromeCover::make(&rowless.window, true)) << "leaving grows it over the returning row";
    EXPECT_FALSE(VeltoMacZenChromeCover::make(nullptr, true));
}

TEST_F(ZenChromeCoverTest, StartsTransparentAsAStripOrOverTheWholeRow) {
    testing::ZenWindow zen;
    const int row = zen.rowHeight();
    ASSERT_GT(row, 2);
    EXPECT_EQ(VeltoMacZenChromeCover::topChromeHeight(zen.window), row);
    const auto collapsed = VeltoMacZenChromeCover::make(&zen.window, true);
    ASSERT_TRUE(collapsed);
    EXPECT_EQ(collapsed->view()->geometry(), QRect(0, 1, 1, row - 1));
    EXPECT_EQ(alpha(*collapsed), 0);
    const auto full = VeltoMacZenChromeCover::make(&zen.window, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->view()->geometry(), QRect(0, 1, zen.window.width(), row - 1));
    EXPECT_EQ(full->initialHeight(), row);
    EXPECT_EQ(full->survivorWidth(), 0);
    // Half the row, capped at 10: a row of 16 gives 8, a row of 30 gives 10.
    EXPECT_EQ(static_cast<VeltoMacZenChromeCoverView*>(full->view())->cornerRadius(), std::min(row / 2.0, 10.0));
    EXPECT_TRUE(full->view()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // An in-window menu bar is left uncovered and not counted.
    auto* menuBar = new QMenuBar;
    menuBar->setNativeMenuBar(false);
    menuBar->addMenu(QStringLiteral("File"));
    zen.window.setMenuBar(menuBar);
    zen.layOut();
    // QRect::bottom() is top + height - 1, so adding 1 gives the first pixel below the menu bar.
    const int menuBottom = menuBar->geometry().bottom() + 1;
    ASSERT_GT(menuBottom, 0);
    // rowHeight() is the top of the central widget, which now lies below the menu bar as well, so
    // the menu's height is taken off.
    EXPECT_EQ(VeltoMacZenChromeCover::topChromeHeight(zen.window), zen.rowHeight() - menuBar->height());
    const auto belowMenu = VeltoMacZenChromeCover::make(&zen.window, false);
    ASSERT_TRUE(belowMenu);
    EXPECT_EQ(belowMenu->view()->geometry().top(), menuBottom + 1);
}

TEST_F(ZenChromeCoverTest, CollapsesToAStripAndExpandsByAPositiveDeltaOnly) {
    testing::ZenWindow zen;
    const int row = zen.rowHeight();
    const int width = zen.window.width();
    const auto cover = VeltoMacZenChromeCover::make(&zen.window, false);
    ASSERT_TRUE(cover);
    cover->fadeIn(atOnce);
    EXPECT_EQ(alpha(*cover), 1);
    cover->collapse(0, atOnce);
    // The view is one pixel shorter than the target but at least 1 high: a target of 0 gives 1,
    // and 12 gives 11.
    EXPECT_EQ(cover->view()->geometry(), QRect(0, 1, 1, 1));
    EXPECT_EQ(alpha(*cover), 0);
    cover->collapse(12, atOnce);
    EXPECT_EQ(cover->view()->geometry(), QRect(0, 1, 1, 11));
    cover->expand(20, atOnce);
    EXPECT_EQ(cover->view()->geometry(), QRect(0, 1, width, row + 20 - 1));
    EXPECT_EQ(alpha(*cover), 1);
    cover->expand(-30, atOnce);
    // The delta is added to the initial height, not the current one, and a negative delta counts
    // as 0, so the view goes from row + 19 back to row - 1.
    EXPECT_EQ(cover->view()->geometry(), QRect(0, 1, width, row - 1));
    cover->fadeOut(atOnce);
    EXPECT_EQ(alpha(*cover), 0);
    cover->remove();
    EXPECT_EQ(cover->view(), nullptr);
    EXPECT_TRUE(zen.window.findChildren<VeltoMacZenChromeCoverView*>().empty());
}

TEST_F(ZenChromeCoverTest, DoesNothingOnceTheWindowIsGone) {
    // The optional lets the window be destroyed while the cover still exists.
    std::optional<testing::ZenWindow> zen(std::in_place);
    const auto cover = VeltoMacZenChromeCover::make(&zen->window, false);
    ASSERT_TRUE(cover);
    zen.reset();
    EXPECT_EQ(cover->view(), nullptr);
    cover->fadeIn(atOnce);
    cover->collapse(10, atOnce);
    cover->expand(10, atOnce);
    cover->fadeOut(atOnce);
    cover->remove();
}

TEST_F(ZenChromeCoverTest, ClicksReachTheToolbarAndAccessibilityNeverSeesTheCover) {
    testing::ZenWindow zen;
    const auto cover = VeltoMacZenChromeCover::make(&zen.window, false);
    ASSERT_TRUE(cover);
    cover->fadeIn(atOnce);
    ASSERT_NE(zen.toolbarButton, nullptr);
    const QPoint target = zen.toolbarButton->mapTo(&zen.window, zen.toolbarButton->rect().center());
    ASSERT_TRUE(cover->view()->geometry().contains(target));
    // The click goes to the window so that Qt picks the widget under the point; sent straight to
    // the button it would bypass the cover.
    QTest::mouseClick(zen.window.windowHandle(), Qt::LeftButton, {}, target);
    EXPECT_EQ(zen.toolbarClicks, 1);

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(cover->view());
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->state().invisible);
    EXPECT_EQ(access->childCount(), 0);
}

} // namespace
} // namespace velto

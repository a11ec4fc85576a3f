/*
 * Opens real document windows and checks how the chrome around the text (toolbar, token badge,
 * update toast, zen cover) follows the window's state. Tests reach the parts through the document:
 * contentOf() for the overlay, toast and scroll view, toolbarController() for the toolbar's
 * actions, zenTransition() for the zen switch. State shared through the fixture steers the
 * outcome: preferences in defaults are written before the zen toggle that should obey them, and
 * work queued on scheduler runs when a test turns it. Most expected action counts come from the
 * full toolbar of 12 actions, which an ordinary zen switch empties.
 */
#include <QGuiApplication>
#include <QScreen>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/zen/VeltoMacZenChromeCover.hpp"
#include "desktop/tests/canvas/zen/ZenTestSupport.hpp"
#include "desktop/tests/window/WindowTestSupport.hpp"
#include "desktop/window/VeltoMacDocumentToolbar.hpp"

namespace velto {
namespace {

using Mode = VeltoMacCanvasView::Mode;

class ChromeTest : public testing::WindowTest {
protected:
    // Writes to the fixture's defaults, not to a document. A call counts from the next zen toggle
    // on, even for a window that is already open: the find bar test opens its document, toggles
    // twice, and calls this just before the third toggle.
    void keep(VeltoMacZenSurface surface) { VeltoMacZenPreferences::setKeepsVisible(true, surface, defaults); }

    // Builds 400 one-line paragraphs, each closed by a blank line so that Markdown does not join
    // them. The result is much taller than a window, which leaves room to scroll to y = 900 and
    // still have text above and below.
    std::string longText() const {
        std::string text;
        for (int line = 0; line < 400; ++line) text += "Line " + std::to_string(line) + " of a long document.\n\n";
        return text;
    }
};

// The size is measured on the central widget, since the default is a content size without toolbar
// or frame. Centring is compared with the available geometry, which leaves out docks and panels.
// One pixel of slack is needed because QRect::center() works in whole pixels: a width of 900 from
// x = 0 has its centre at 449, not 449.5.
TEST_F(ChromeTest, ANewWindowHasTheDefaultContentSizeCentred) {
    VeltoMacDocument* document = openText("a.md", "Text\n");
    ASSERT_NE(document, nullptr);
    QMainWindow* window = document->firstWindow();
    EXPECT_EQ(window->centralWidget()->size(), documentDefaultContentSize);
    const QRect available = window->screen()->availableGeometry();
    const QPoint offset = window->geometry().center() - available.center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
    document->close();
}

TEST_F(ChromeTest, TheBadgeShowsOnlyWhenTheModeAllowsItTheEstimateIsOnAndTheToolbarHidden) {
    struct Row {
        bool modeAllows;
        bool tokenEstimate;
        bool documentToolbar;
        bool shows;
    };
    // All eight combinations of the three inputs. A single one shows the badge: the mode allows
    // it, the estimate is on and the toolbar is off. With the toolbar on, the estimate already has
    // its place there.
    const Row rows[] = {
        {true, true, false, true},   {true, true, true, false},   {true, false, false, false},
        {true, false, true, false},  {false, true, false, false}, {false, true, true, false},
        {false, false, false, false}, {false, false, true, false},
    };
    for (const Row& row : rows) {
        VeltoMacChromeVisibility visibility;
        visibility.tokenEstimate = row.tokenEstimate;
        visibility.documentToolbar = row.documentToolbar;
        EXPECT_EQ(VeltoMacDocumentContent::badgeShows(row.modeAllows, visibility), row.shows)
            << row.modeAllows << row.tokenEstimate << row.documentToolbar;
    }

    // In a window: zen that keeps the estimate but not the toolbar shows the
    // badge at the scroll view's bottom trailing corner; source code hides it.
    keep(VeltoMacZenSurface::tokenEstimate);
    VeltoMacDocument* document = openText("b.md", "Some prose here.\n");
    ASSERT_NE(document, nullptr);
    VeltoMacDocumentContent& content = *contentOf(*document);
    VeltoMacCanvasView& canvas = *document->canvas();
    // Calls the canvas's callback by hand, so the text is known at once and the test does not
    // depend on a real estimate being computed.
    canvas.onTokenEstimateChange("~4 tokens");
    EXPECT_TRUE(content.tokenEstimateOverlay().isHidden()) << "the toolbar shows the estimate";

    document->toggleZenMode();
    ASSERT_TRUE(document->isZenMode());
    VeltoMacTokenEstimateOverlay& badge = content.tokenEstimateOverlay();
    EXPECT_FALSE(badge.isHidden());
    EXPECT_EQ(badge.text(), "~4 tokens");
    // QRect::right() and bottom() name the last pixel inside the rectangle, so the strict
    // comparisons below demand a gap of at least one pixel between the badge and the scroll view's
    // edges.
    const QRect scroll = content.scrollView()->geometry();
    EXPECT_LT(badge.geometry().right(), scroll.right());
    EXPECT_LT(badge.geometry().bottom(), scroll.bottom());
    EXPECT_GT(badge.geometry().top(), scroll.center().y()) << "pinned to the bottom";

    // The badge is worked out again on a mode change within zen; the second setMode() shows that
    // source code hides it for the time being and does not switch it off.
    canvas.setMode(Mode::sourceCode);
    EXPECT_TRUE(badge.isHidden());
    canvas.setMode(Mode::rendered);
    EXPECT_FALSE(badge.isHidden());
    document->close();
}

// The mode flag and the chrome change at different times. isZenMode() flips inside
// toggleZenMode(), while the toolbar keeps its actions until the transition has run. Code that
// needs the final chrome has to wait for the idle phase instead of reading the flag.
TEST_F(ChromeTest, TheZenToggleAnimatesAndSwitchesOnceTheChromeIsCovered) {
    testing::ManualAnimationDriver driver(*scheduler);
    VeltoMacDocument* document = openText("z.md", "Text\n");
    ASSERT_NE(document, nullptr);
    VeltoMacZenTransition& transition = document->zenTransition();
    // Turned on explicitly, because the other tests here count on the chrome being switched by the
    // time toggleZenMode() returns.
    transition.setAnimationsEnabled(true);
    QToolBar& toolbar = *document->toolbarController().toolbar();
    // Reads the phase afresh on each call, which lets the same lambda serve as a check and as the
    // stop condition for runUntil().
    const auto idle = [&] { return transition.phase() == VeltoMacZenTransition::Phase::idle; };

    document->toggleZenMode();
    EXPECT_TRUE(document->isZenMode());
    EXPECT_FALSE(idle());
    EXPECT_EQ(toolbar.actions().size(), 12) << "the toolbar stays until the cover hides it";
    ASSERT_TRUE(driver.runUntil(idle));
    EXPECT_TRUE(toolbar.actions().isEmpty());

    document->toggleZenMode();
    EXPECT_FALSE(document->isZenMode());
    ASSERT_TRUE(driver.runUntil(idle));
    EXPECT_EQ(toolbar.actions().size(), 12);
    // The cover has to be gone once the transition is idle, or it would stay on top of the
    // restored toolbar.
    EXPECT_EQ(transition.chromeCover(), nullptr);
    document->close();
}

TEST_F(ChromeTest, ALaunchNoticeShowsInTheFirstWindowOnly) {
    const VeltoUpdateLaunchNotice notice{"2.1", "Faster opening.", "Faster opening.\nFixes."};
    // Set before any window opens, so that both documents could take the notice. The first one
    // opened gets it, and the second stays without even after the queued work has run.
    updates.setLaunchNoticeForTesting(notice);
    VeltoMacDocument* first = openText("first.md", "One\n");
    VeltoMacDocument* second = openText("second.md", "Two\n");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(contentOf(*first)->updateToast().shownNoticeForTesting()) << "not before the first turn";
    scheduler->runDue();
    EXPECT_EQ(contentOf(*first)->updateToast().shownNoticeForTesting(), notice);
    EXPECT_FALSE(contentOf(*second)->updateToast().shownNoticeForTesting());
    first->close();
    second->close();
}

TEST_F(ChromeTest, EnteringZenClosesTheFindBarAndKeptToolbarsPassNoWindowChrome) {
    VeltoMacDocument* document = openText("c.md", "Text\n");
    ASSERT_NE(document, nullptr);
    document->canvas()->showFindBar();
    document->toggleZenMode();
    EXPECT_FALSE(document->canvas()->findIsShowing());
    // The transition keeps a record of its last run, which tells what it was asked to do after the
    // fact. Its windowChrome is the window whose chrome must be covered, or null when the toolbar
    // is kept and nothing there changes.
    ASSERT_TRUE(document->zenTransition().lastRunForTesting());
    EXPECT_EQ(document->zenTransition().lastRunForTesting()->direction, VeltoMacZenTransition::Direction::entering);
    EXPECT_EQ(document->zenTransition().lastRunForTesting()->windowChrome, document->firstWindow());
    EXPECT_TRUE(document->toolbarController().toolbar()->actions().isEmpty());
    document->toggleZenMode();
    EXPECT_EQ(document->zenTransition().lastRunForTesting()->direction, VeltoMacZenTransition::Direction::leaving);
    EXPECT_EQ(document->toolbarController().toolbar()->actions().size(), 12);

    // A kept toolbar stays (without the token popup, which zen does not keep).
    keep(VeltoMacZenSurface::documentToolbar);
    document->toggleZenMode();
    EXPECT_EQ(document->zenTransition().lastRunForTesting()->windowChrome, nullptr);
    EXPECT_EQ(document->toolbarController().toolbar()->actions().size(), 11);
    // Leaving zen mode does not close the find bar.
    document->canvas()->showFindBar();
    document->toggleZenMode();
    EXPECT_TRUE(document->canvas()->findIsShowing());
    document->close();
}

// Hiding the toolbar gives its row to the content, which moves the text's origin on screen. The
// window must not resize to make up for that; the scroll position has to absorb the shift so that
// the reader's line stays where it was.
TEST_F(ChromeTest, HidingTheToolbarKeepsTheWindowFrameAndTheVisibleText) {
    VeltoMacDocument* document = openText("long.md", longText());
    ASSERT_NE(document, nullptr);
    QMainWindow* window = document->firstWindow();
    VeltoMacCanvasView& canvas = *document->canvas();
    CanvasScrollView& scroll = *contentOf(*document)->scrollView();
    scroll.scrollClipTo(QPointF(0, 900));
    // Brings the canvas up to date with the new scroll position before the anchor is taken from
    // it.
    canvas.refreshForVisibleRect();
    // The anchor pairs a text offset with its y on screen. Later the same offset is looked up with
    // screenY() and has to land within half a pixel of that y, although the content's top has
    // moved.
    const auto before = canvas.viewportAnchor();
    ASSERT_TRUE(before);
    const QRect frame = window->geometry();
    const int contentTop = window->centralWidget()->mapToGlobal(QPoint(0, 0)).y();

    VeltoMacChromeVisibility hidden;
    hidden.documentToolbar = false;
    document->applyChromeVisibility(hidden);
    EXPECT_EQ(window->geometry(), frame);
    // Guards the anchor check below: if the content had not moved, an unchanged y would prove
    // nothing.
    ASSERT_NE(window->centralWidget()->mapToGlobal(QPoint(0, 0)).y(), contentTop) << "the content moved";
    EXPECT_EQ(VeltoMacZenChromeCover::topChromeHeight(*window), 1) << "no bare toolbar row above the text";
    EXPECT_FALSE(document->toolbarController().toolbar()->isHidden());
    const auto after = canvas.screenY(before->offset);
    ASSERT_TRUE(after);
    EXPECT_NEAR(*after, before->y, 0.5);

    document->applyChromeVisibility(VeltoMacChromeVisibility{});
    EXPECT_EQ(window->geometry(), frame);
    EXPECT_EQ(window->centralWidget()->mapToGlobal(QPoint(0, 0)).y(), contentTop) << "the toolbar row is back";
    EXPECT_NEAR(*canvas.screenY(before->offset), before->y, 0.5);
    document->close();
}

TEST_F(ChromeTest, TheDocumentValidatesItsItems) {
    VeltoMacDocument* opened = openText("d.md", "Text\n");
    VeltoMacDocument* untitled = openUntitled();
    auto bare = makeDocument(); // no content and no window
    ASSERT_TRUE(opened && untitled);

    // One menu item to validate. The document is a function because the rows use three different
    // ones, arrange changes state just before the check, and an empty checked means that the check
    // mark is not looked at.
    struct Row {
        const char* name;
        std::function<VeltoMacDocument&()> document;
        std::string action;
        std::function<void()> arrange;
        bool enabled;
        std::optional<bool> checked;
    };
    const auto item = [](const std::string& action) {
        auto menuItem = std::make_unique<QAction>();
        ActionDispatcher::setActionName(*menuItem, action);
        // QAction ignores setChecked() unless it is checkable, so without this every expected
        // check mark would read as false.
        menuItem->setCheckable(true);
        return menuItem;
    };
    const auto pdfServices = [](bool exportsPDF) {
        VeltoMacOutputServices services;
        services.exportsPDF = exportsPDF;
        return services;
    };
    // The rows run in order and mostly share one document, and what arrange changes stays changed
    // for the rows after it. The guarded save set by one row is cleared by the next, and the
    // tracker invalidated there is still invalid in the row that follows. Reordering rows changes
    // what they test.
    const Row rows[] = {
        {"zen with a window", [&]() -> VeltoMacDocument& { return *opened; }, "toggleZenMode:", {}, true, false},
        {"zen without a window", [&]() -> VeltoMacDocument& { return *bare; }, "toggleZenMode:", {}, false, false},
        {"live edits of an opened file, followed by default", [&]() -> VeltoMacDocument& { return *opened; },
         "toggleFollowLiveEdits:", {}, true, true},
        {"live edits untitled", [&]() -> VeltoMacDocument& { return *untitled; }, "toggleFollowLiveEdits:", {}, false,
         false},
        {"live edits during a guarded save", [&]() -> VeltoMacDocument& { return *opened; }, "toggleFollowLiveEdits:",
         [&] { VeltoMacDocumentTestAccess(*opened).protectedSave() = true; }, false, true},
        {"live edits off with an invalid tracker", [&]() -> VeltoMacDocument& { return *opened; },
         "toggleFollowLiveEdits:",
         [&] {
             // Ends the guarded save of the row before, so that the disabled item is due to the
             // invalid tracker alone. With following on, as in the next row, the item is enabled
             // despite that tracker, and the user can still turn it off.
             VeltoMacDocumentTestAccess(*opened).protectedSave() = false;
             VeltoMacDocumentTestAccess(*opened).followsLiveEdits() = false;
             VeltoMacDocumentTestAccess(*opened).tracker().invalidate();
         },
         false, false},
        {"live edits followed with an invalid tracker", [&]() -> VeltoMacDocument& { return *opened; },
         "toggleFollowLiveEdits:", [&] { VeltoMacDocumentTestAccess(*opened).followsLiveEdits() = true; }, true, true},
        {"remote images not yet allowed", [&]() -> VeltoMacDocument& { return *opened; }, "loadRemoteImages:", {},
         true, false},
        {"remote images allowed", [&]() -> VeltoMacDocument& { return *opened; }, "loadRemoteImages:",
         [&] { opened->canvas()->setRemoteImageAuthorization(VeltoRemoteImageAuthorization::documentAction); }, false,
         true},
        {"remote images without a canvas", [&]() -> VeltoMacDocument& { return *bare; }, "loadRemoteImages:", {},
         false, false},
        {"print", [&]() -> VeltoMacDocument& { return *opened; }, "printDocument:", {}, true, std::nullopt},
        {"page setup", [&]() -> VeltoMacDocument& { return *opened; }, "runPageLayout:", {}, true, std::nullopt},
        {"print without an edit path or window", [&]() -> VeltoMacDocument& { return *bare; }, "printDocument:", {},
         false, std::nullopt},
        {"page setup without an edit path or window", [&]() -> VeltoMacDocument& { return *bare; }, "runPageLayout:",
         {}, false, std::nullopt},
        {"export answered by the document", [&]() -> VeltoMacDocument& { return *opened; }, "exportHTML:", {}, true,
         std::nullopt},
        {"PDF export with an exporter that produces files", [&]() -> VeltoMacDocument& { return *opened; },
         "exportPDF:", [&] { opened->setOutputServices(pdfServices(true)); }, true, std::nullopt},
        {"PDF export while the exporter cannot produce a file", [&]() -> VeltoMacDocument& { return *opened; },
         "exportPDF:", [&] { opened->setOutputServices(pdfServices(false)); }, false, std::nullopt},
    };
    for (const Row& row : rows) {
        if (row.arrange) row.arrange();
        auto menuItem = item(row.action);
        EXPECT_EQ(row.document().validateAction(*menuItem), row.enabled) << row.name;
        if (row.checked) {
            EXPECT_EQ(menuItem->isChecked(), *row.checked) << row.name;
        }
    }

    // Zen's check mark follows the mode.
    opened->toggleZenMode();
    auto zen = item("toggleZenMode:");
    opened->validateAction(*zen);
    EXPECT_TRUE(zen->isChecked());
    opened->close();
    untitled->close();
}

} // namespace
} // namespace velto

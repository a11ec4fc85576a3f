/*
 * Checks the widgets that show an update: the pill in the toolbar, the popover it opens and the
 * toast after an install. Some tests feed a widget a made-up presentation, while others attach a
 * coordinator and check that clicks reach it and that it opens the right popover. The toast's
 * dismissal runs on a manual clock, but its fade needs the Qt event loop and real time. Qt needs
 * an application object before the first widget, so tests without a fixture call ensureApplication
 * first.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <QWidgetAction>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <cmath>

#include "desktop/tests/update/UpdateCoordinatorSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/update/VeltoUpdateFonts.hpp"
#include "desktop/update/VeltoUpdatePillButton.hpp"
#include "desktop/update/VeltoUpdatePopoverController.hpp"
#include "desktop/update/VeltoUpdateToastView.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

using Kind = VeltoUpdatePresentationKind;
using testing::CoordinatorFixture;

// Fixes the last two fields at 0 and false, so the tests here differ only in kind, message and
// manifest.
VeltoUpdatePresentation presentationOf(Kind kind, std::string message = {},
                                       std::optional<VeltoUpdateManifest> manifest = std::nullopt) {
    return {kind, std::move(manifest), std::move(message), 0, false};
}

// The size is chosen to show rounding: 12,345,678 bytes appear as "12.3 MB" in the popover.
VeltoUpdateManifest manifestWithNotes(std::string notes) {
    VeltoUpdateManifest manifest;
    manifest.version = "1.42";
    manifest.size = 12'345'678;
    manifest.notes = std::move(notes);
    return manifest;
}

// findChildren also searches nested widgets, so comparing the whole list proves that no further
// label exists. Buttons, the check box and the scrolling notes are not labels and stay out of it.
std::vector<QString> labelTexts(const QWidget& widget) {
    std::vector<QString> texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) texts.push_back(label->text());
    return texts;
}

TEST(VeltoUpdatePillButtonTest, TitleToolTipAndWidthFollowThePresentation) {
    testing::ensureApplication();
    VeltoUpdatePillButton pill;
    EXPECT_EQ(pill.accessibleName(), "Velto update");
    pill.update(presentationOf(Kind::current));
    EXPECT_EQ(pill.text(), "Up to date");
    EXPECT_EQ(pill.toolTip(), "Up to date") << "an empty message gives the title";
    EXPECT_EQ(pill.accessibleDescription(), "Up to date");
    pill.update(presentationOf(Kind::failed, "The download stopped."));
    EXPECT_EQ(pill.toolTip(), "The download stopped.");
    EXPECT_EQ(pill.accessibleDescription(), "The download stopped.");

    const int shortWidth = pill.sizeHint().width();
    VeltoUpdateManifest manifest;
    manifest.version = "1.42 with a very long name for a release candidate";
    pill.update(presentationOf(Kind::installed, "", manifest));
    const QFont font = updateInterfaceFont(11.5, 500);
    // The text width is fractional and is rounded up before the 16 pixels are added, so the title
    // is not cut. An advance of 70.2 would give 71 + 16 = 87.
    const int expected = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(pill.text()))) + 16;
    EXPECT_EQ(pill.sizeHint(), QSize(expected, 23));
    EXPECT_GT(expected, shortWidth);
}

TEST(VeltoUpdatePillButtonTest, TheReadyAnimationPlaysOnEachArrivalAtReady) {
    testing::ensureApplication();
    VeltoUpdatePillButton pill;
    // Verifying leaves the count at 0 and the first ready raises it to 1. A second ready in a row
    // and the failure keep it there, and coming back to ready makes it 2. What counts is the
    // change of kind, not the number of updates.
    const Kind path[] = {Kind::verifying, Kind::ready, Kind::ready, Kind::failed, Kind::ready};
    const int counts[] = {0, 1, 1, 1, 2};
    for (std::size_t step = 0; step < std::size(path); ++step) {
        pill.update(presentationOf(path[step]));
        EXPECT_EQ(pill.readyAnimationCount(), counts[step]) << step;
    }
    ASSERT_TRUE(pill.readyAnimation());
    EXPECT_EQ(pill.readyAnimation()->objectName(), "velto-update-ready");
    EXPECT_EQ(pill.readyAnimation()->startValue().toDouble(), 0.92);
    EXPECT_EQ(pill.readyAnimation()->duration(), 240);
    EXPECT_EQ(pill.sizeHint().height(), 23) << "the animation leaves the layout size alone";
}

TEST(VeltoUpdatePillButtonTest, TheFillIsTheSurfaceAtSixtyTwoPercentOverTheToolbar) {
    testing::ensureApplication();
    VeltoUpdatePillButton pill;
    const VeltoThemeDefinition theme = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    pill.applyTheme(theme);
    pill.update(presentationOf(Kind::current));
    pill.resize(pill.sizeHint());
    const QColor toolbar(20, 40, 60);
    QImage image(pill.size(), QImage::Format_ARGB32);
    image.fill(toolbar);
    // DrawChildren alone leaves out the window background, which would otherwise paint over the
    // toolbar colour that the translucent fill has to blend with.
    pill.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor surface = VeltoColors::qColor(theme.surface);
    // The pill is 16 pixels wider than its text, so a point 4 pixels from the left edge misses a
    // centred title and samples the bare fill.
    const QColor pixel = image.pixelColor(4, pill.height() / 2);
    // A surface value of 255 over the toolbar's red of 20 gives 158.1 + 7.6 = 165.7, rounded to
    // 166. The tolerance of 2 in the checks absorbs rounding in the painter.
    const auto blend = [](int over, int under) { return static_cast<int>(std::lround(0.62 * over + 0.38 * under)); };
    EXPECT_NEAR(pixel.red(), blend(surface.red(), toolbar.red()), 2);
    EXPECT_NEAR(pixel.green(), blend(surface.green(), toolbar.green()), 2);
    EXPECT_NEAR(pixel.blue(), blend(surface.blue(), toolbar.blue()), 2);
}

TEST(VeltoUpdatePopoverControllerTest, EachKindShowsItsTitleAndControls) {
    testing::ensureApplication();
    struct Row {
        Kind kind;
        const char* title;
        bool download;
        bool ready;
    };
    // Without a manifest the title is the only label, and four kinds share the general "Velto
    // Update". Just one kind offers the download button and just one the default button. A null
    // coordinator is enough here, as nothing is clicked.
    const Row rows[] = {
        {Kind::idle, "Velto Update", false, false},
        {Kind::checking, "Checking for updates", false, false},
        {Kind::downloading, "Downloading update", false, false},
        {Kind::verifying, "Verifying update", false, false},
        {Kind::ready, "Velto Update", false, true},
        {Kind::current, "Velto is up to date", false, false},
        {Kind::downloadAvailable, "Velto Update", true, false},
        {Kind::unavailable, "Updates unavailable", false, false},
        {Kind::failed, "Update issue", false, false},
        {Kind::installed, "Velto Update", false, false},
    };
    for (const Row& row : rows) {
        const VeltoUpdatePopoverController popover(presentationOf(row.kind), true, nullptr);
        EXPECT_EQ(labelTexts(popover), std::vector<QString>{row.title}) << rawValue(row.kind);
        EXPECT_EQ(popover.downloadButton() != nullptr, row.download) << rawValue(row.kind);
        EXPECT_EQ(popover.defaultButton() != nullptr, row.ready) << rawValue(row.kind);
        EXPECT_EQ(popover.width(), 372);
        if (!row.ready) {
            EXPECT_EQ(popover.height(), 128) << rawValue(row.kind) << ": only a title";
        }
    }
    const VeltoUpdatePopoverController withManifest(presentationOf(Kind::downloading, "", manifestWithNotes("One.")), true,
                                                    nullptr);
    EXPECT_EQ(labelTexts(withManifest), (std::vector<QString>{"Velto 1.42", "One.", "12.3 MB"}));
    const VeltoUpdatePopoverController installed(presentationOf(Kind::installed, "Installed", manifestWithNotes("One.")),
                                                 false, nullptr);
    EXPECT_EQ(labelTexts(installed), (std::vector<QString>{"Velto 1.42", "One."})) << "no size for an installed update";
}

TEST(VeltoUpdatePopoverControllerTest, NotesBecomeAHeadlineAndAScrollingRest) {
    testing::ensureApplication();
    // Each line begins with its line break. Used alone, the text therefore has an empty first line
    // and no headline; appended to "First", it gives a headline followed by the rest.
    const auto lines = [](int count) {
        std::string text;
        for (int line = 1; line <= count; ++line) text += "\nLine " + std::to_string(line);
        return text;
    };
    const VeltoUpdatePopoverController single(presentationOf(Kind::ready, "", manifestWithNotes("Only one line.")), true,
                                              nullptr);
    EXPECT_FALSE(single.notesView());
    const VeltoUpdatePopoverController emptyFirst(presentationOf(Kind::ready, "", manifestWithNotes(lines(3))), true,
                                                  nullptr);
    EXPECT_EQ(labelTexts(emptyFirst), (std::vector<QString>{"Velto 1.42", "12.3 MB"})) << "no headline";
    ASSERT_TRUE(emptyFirst.notesView());
    EXPECT_EQ(emptyFirst.notesView()->size(), QSize(332, 54));
    EXPECT_EQ(emptyFirst.notesView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(emptyFirst.notesView()->isReadOnly());
    EXPECT_EQ(emptyFirst.notesView()->toPlainText(), "Line 1\nLine 2\nLine 3");

    const VeltoUpdatePopoverController twelve(presentationOf(Kind::ready, "", manifestWithNotes("First" + lines(12))),
                                              true, nullptr);
    ASSERT_TRUE(twelve.notesView());
    // Three lines took 54 pixels, which is 18 a line. Twelve would need 216 at that rate, but the
    // view is held at 180 and shows its scroll bar instead.
    EXPECT_EQ(twelve.notesView()->size(), QSize(332, 180));
    EXPECT_EQ(twelve.notesView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Strains both parts at once: a headline of 3000 letters without a space to wrap at, and 400
    // further lines.
    const VeltoUpdatePopoverController huge(presentationOf(Kind::ready, "", manifestWithNotes(std::string(3000, 'w') + lines(400))),
                                            true, nullptr);
    EXPECT_LE(huge.height(), 430) << "never taller than 430";
    // Label 0 is the version title, so label 1 is the headline. It must end in an ellipsis and
    // have lost some of its letters.
    const QString clipped = huge.findChildren<QLabel*>().at(1)->text();
    EXPECT_TRUE(clipped.endsWith(QChar(0x2026)));
    EXPECT_LT(clipped.size(), 3000);
}

TEST(VeltoUpdatePopoverControllerTest, ControlsReachTheCoordinatorWhileItExists) {
    CoordinatorFixture fixture;
    auto coordinator = fixture.make();
    fixture.checkToReady(*coordinator);
    ASSERT_TRUE(coordinator->readyUpdate());
    int reviews = 0;
    // Refusing each review keeps the update ready, so the button can be triggered again and the
    // counter shows how many requests arrived.
    coordinator->setShellHooks([&](const std::string&, std::function<void(bool)> done) {
        ++reviews;
        done(false);
    }, {});
    VeltoUpdatePopoverController popover(coordinator->presentation(), coordinator->installWhenQuitting(),
                                         coordinator.get());
    ASSERT_TRUE(popover.installCheckBox());
    EXPECT_TRUE(popover.installCheckBox()->isChecked());
    popover.installCheckBox()->click();
    EXPECT_FALSE(coordinator->installWhenQuitting());
    EXPECT_EQ(popover.defaultButton()->text(), "Restart Now");
    EXPECT_EQ(popover.defaultButton()->accessibleDescription(),
              "Closes documents safely, installs the verified update, and reopens Velto.");
    // The keys are sent to the popover and not to the button, so the popover itself has to turn
    // them into a click.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&popover, &press);
    }
    EXPECT_EQ(reviews, 2) << "Return and Enter click Restart Now";

    // The popover was given a plain pointer and outlives the coordinator here. It has to notice
    // the destruction, because a call through the old pointer would touch freed memory.
    coordinator.reset();
    popover.defaultButton()->click();
    popover.installCheckBox()->click();
    EXPECT_EQ(reviews, 2) << "without a coordinator the controls do nothing";
}

TEST(VeltoUpdatePopoverControllerTest, AMenuRequestAnchorsAtTheFirstWindowWithThePill) {
    CoordinatorFixture fixture;
    auto coordinator = fixture.make();
    QMainWindow plain;
    plain.addToolBar(QStringLiteral("Document"));
    QMainWindow withPill;
    QToolBar* toolbar = withPill.addToolBar(QStringLiteral("Document"));
    auto* pill = new VeltoUpdatePillButton;
    auto* item = new QWidgetAction(&withPill);
    item->setObjectName(QStringLiteral("VeltoUpdate"));
    // The action takes ownership of the pill, and the window owns the action, so neither is
    // deleted by hand.
    item->setDefaultWidget(pill);
    plain.show();
    std::vector<QWidget*> windows{&plain};
    // The list is captured by reference, so the window appended later is seen without setting the
    // hooks again.
    coordinator->setShellHooks({}, {}, [&] { return windows; });
    // A kind other than idle is needed, because an idle presentation opens no popover, as the end
    // of this test shows.
    coordinator->setPresentationForTesting(presentationOf(Kind::failed, "The download stopped."));
    coordinator->presentUpdate();
    EXPECT_FALSE(coordinator->shownPopover()) << "no window has the pill";

    // Only now does the toolbar hold the pill. The plain window still comes first in the list and
    // has to be passed over.
    toolbar->addAction(item);
    withPill.show();
    windows.push_back(&withPill);
    coordinator->presentUpdate();
    ASSERT_TRUE(coordinator->shownPopover());
    EXPECT_EQ(coordinator->shownPopover()->parentWidget(), &withPill);
    EXPECT_EQ(static_cast<VeltoUpdatePopoverController*>(coordinator->shownPopover())->presentation().message,
              "The download stopped.");
    // A QPointer turns null when its widget is deleted. The replaced popover may be gone at once
    // or merely hidden until a deferred delete, and the check below accepts both.
    QPointer<QWidget> first = coordinator->shownPopover();
    coordinator->presentUpdate(pill);
    EXPECT_NE(coordinator->shownPopover(), first.data()) << "a new popover replaces the last";
    EXPECT_TRUE(!first || !first->isVisible());

    coordinator->setPresentationForTesting(VeltoUpdatePresentation::idlePresentation());
    QPointer<QWidget> last = coordinator->shownPopover();
    coordinator->presentUpdate(pill);
    EXPECT_EQ(coordinator->shownPopover(), last.data()) << "nothing while idle";
}

// A window-sized parent whose toast the tests drive on the manual clock.
struct ToastFixture {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Members are initialised in the order of their declaration, so this one creates the
    // application before the window below it. Moved after the window, it would come too late, and
    // Qt aborts when a widget is built without an application.
    bool application = (testing::ensureApplication(), true);
    QWidget window;
    // Owned by the window as its child, so the fixture does not delete it.
    VeltoUpdateToastView* toast;
    const VeltoUpdateLaunchNotice notice{"1.42", "Faster opening.", "Faster opening.\nFixes."};

    ToastFixture() : toast(new VeltoUpdateToastView(&window, scheduler)) {
        window.resize(800, 600);
        window.show();
    }
    // The body of a destructor runs before the members are destroyed, so pending work is discarded
    // while the window and the toast still exist.
    ~ToastFixture() { scheduler->discardPending(); }

    // Asks about visibility relative to the window, so the answer reflects the toast's own state
    // and not whether the window is on screen.
    bool shown() const { return toast->isVisibleTo(&window); }
    // Lets the fade run to its end.
    void finishFade() {
        // The fade advances only while events are processed, and the manual clock does not drive
        // it. The limit of 30 seconds ends the wait if the fade never finishes, and the caller's
        // next check then fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (toast->isPresented() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

TEST(VeltoUpdateToastViewTest, AShowStaysFourSecondsFromTheLatestShowThenFades) {
    ToastFixture fixture;
    EXPECT_FALSE(fixture.shown());
    EXPECT_EQ(fixture.toast->accessibleName(), "Velto update installed");
    fixture.toast->show(fixture.notice);
    EXPECT_TRUE(fixture.shown());
    EXPECT_EQ(fixture.toast->alphaValue(), 1.0);
    EXPECT_EQ(fixture.toast->accessibleDescription(), "Velto 1.42. Faster opening.");
    // The first show is due to end at 4 and the second, made at 3, at 7. At 4.5 the first
    // dismissal has come due and must be ignored; a further 2.5 reaches 7 and starts the fade.
    fixture.scheduler->advance(3);
    fixture.toast->show(fixture.notice);
    fixture.scheduler->advance(1.5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.shown()) << "the first show's dismissal does nothing";
    EXPECT_EQ(fixture.toast->alphaValue(), 1.0);
    fixture.scheduler->advance(2.5);
    fixture.finishFade();
    EXPECT_FALSE(fixture.shown());
    EXPECT_FALSE(fixture.toast->isPresented());
    EXPECT_EQ(fixture.toast->notice(), fixture.notice) << "the notice is kept";
}

TEST(VeltoUpdateToastViewTest, AClickHidesTheToastAndOpensTheNotes) {
    ToastFixture fixture;
    CoordinatorFixture updates;
    auto coordinator = updates.make();
    fixture.toast->setCoordinator(coordinator.get());
    fixture.toast->click();
    EXPECT_FALSE(coordinator->shownPopover()) << "without a notice a click does nothing";
    fixture.toast->show(fixture.notice);
    fixture.scheduler->advance(1);
    fixture.toast->click();
    EXPECT_FALSE(fixture.shown());
    ASSERT_TRUE(coordinator->shownPopover());
    // The cast relies on the coordinator opening popovers of this class; shownPopover gives no
    // more than a widget pointer.
    const auto* popover = static_cast<VeltoUpdatePopoverController*>(coordinator->shownPopover());
    EXPECT_EQ(popover->presentation().kind, Kind::installed);
    EXPECT_EQ(popover->presentation().message, "Installed");
    EXPECT_EQ(popover->presentation().manifest->notes, fixture.notice.notes);
    EXPECT_EQ(coordinator->presentation().kind, Kind::idle) << "nothing is published";
    fixture.toast->show(fixture.notice);
    // The dismissal of this show is still pending at the click. Moving the clock on by 10 lets it
    // come due on a toast that is already hidden, which must stay so.
    fixture.toast->click();
    fixture.scheduler->advance(10);
    EXPECT_FALSE(fixture.shown());
}

TEST(VeltoUpdateToastViewTest, WithheldChromeHidesButDoesNotEndThePresentation) {
    ToastFixture fixture;
    // Time runs on while chrome is withheld. The show at 0 is hidden, becomes visible at 2, is
    // hidden again, and still ends at 4.
    fixture.toast->setChromeAllowed(false);
    fixture.toast->show(fixture.notice);
    EXPECT_FALSE(fixture.shown());
    fixture.scheduler->advance(2);
    fixture.toast->setChromeAllowed(true);
    EXPECT_TRUE(fixture.shown());
    fixture.toast->setChromeAllowed(false);
    fixture.scheduler->advance(2);
    fixture.finishFade();
    fixture.toast->setChromeAllowed(true);
    EXPECT_FALSE(fixture.shown()) << "allowing chrome after the dismissal shows nothing";
}

TEST(VeltoUpdateToastViewTest, ItSitsAboveTheBadgeOrTheScrollAreasBottom) {
    ToastFixture fixture;
    QWidget badge(&fixture.window);
    badge.setGeometry(600, 540, 150, 30);
    badge.show();
    const QRect area(0, 40, 800, 560);
    fixture.toast->place(area, &badge);
    // The right edge leaves 14 pixels, so x is 558. The toast's bottom lies 8 above the badge's
    // top, so y is 474.
    EXPECT_EQ(fixture.toast->geometry(), QRect(800 - 14 - 228, 540 - 8 - 58, 228, 58));
    badge.hide();
    fixture.toast->place(area, &badge);
    // A hidden badge is ignored although it is still passed in. The bottom edge is 40 + 560 = 600,
    // which puts y at 528. QRect::bottom() would return 599, so the sum is written out.
    EXPECT_EQ(fixture.toast->geometry(), QRect(800 - 14 - 228, 600 - 14 - 58, 228, 58));
}

TEST(VeltoUpdateToastViewTest, ItDrawsItsLinesCutAtTheTail) {
    ToastFixture fixture;
    const auto render = [&](const VeltoUpdateLaunchNotice& notice) {
        fixture.toast->show(notice);
        QImage image(fixture.toast->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        fixture.toast->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Takes the top left pixel as background and looks for one that differs, which works only
    // where the toast's fill is uniform. The area is widened to whole pixels, and the loops
    // include its last row and column because QRect's right and bottom are inclusive.
    const auto inked = [](const QImage& image, const QRectF& area) {
        const QRect box = area.toAlignedRect();
        const QColor first = image.pixelColor(box.topLeft());
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (image.pixelColor(x, y) != first) return true;
        return false;
    };
    EXPECT_TRUE(inked(render(fixture.notice), fixture.toast->noteRect()));
    // The full notes are not empty here, so a blank note area proves that the toast draws the
    // first note line and does not fall back to the notes.
    const QImage titleOnly = render({"1.42", "", "Notes"});
    EXPECT_TRUE(inked(titleOnly, fixture.toast->titleRect()));
    EXPECT_FALSE(inked(titleOnly, fixture.toast->noteRect())) << "an empty first note line draws nothing";

    const QFont font = updateInterfaceFont(12.5, 600);
    // The text is far wider than 200 pixels, so it has to be cut. The limit covers the ellipsis as
    // well as the remaining digits.
    const QString fitted = VeltoUpdateToastView::fittedLine("Velto " + std::string(200, '9'), font, 200);
    EXPECT_TRUE(fitted.endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(fitted), 200);
}

} // namespace
} // namespace velto

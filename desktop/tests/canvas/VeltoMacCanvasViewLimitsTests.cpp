#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

#include <gtest/gtest.h>

#include <string>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto::testing {
namespace {

class CanvasLimitsTest : public CanvasTest {
protected:
    CanvasServices services;

    static VeltoLimitNotice notice(std::string code, std::optional<ByteRange> range = std::nullopt) {
        return VeltoLimitNotice{std::move(code), "Too much.", range, std::nullopt, std::nullopt};
    }
    static std::vector<std::string> codes(const VeltoMacCanvasView& canvas) {
        std::vector<std::string> found;
        for (const auto& kept : canvas.limitNoticesForTesting()) found.push_back(kept.code);
        return found;
    }
    // The code of the banner shown since the last call, if any.
    static std::optional<std::string> banner(VeltoMacCanvasView& canvas) {
        const QString tip = canvas.toolTip();
        canvas.setToolTip({});
        if (tip.isEmpty()) return std::nullopt;
        return tip.section(':', 0, 0).toStdString();
    }
};

TEST_F(CanvasLimitsTest, DistinctNoticesAreKeptAndOnlyANewOneRaisesABanner) {
    CanvasWindow view(services);
    VeltoMacCanvasView& canvas = *view.canvas;
    // The same code and range twice is one notice; another range is another.
    canvas.presentLimitNotices({notice("A", ByteRange{1, 4}), notice("A", ByteRange{1, 4}), notice("A")});
    EXPECT_EQ(codes(canvas), (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(banner(canvas), "A");

    // More than eight: the first eight.
    std::vector<VeltoLimitNotice> many;
    for (int index = 0; index < 10; ++index) many.push_back(notice("N" + std::to_string(index)));
    canvas.presentLimitNotices(many);
    EXPECT_EQ(codes(canvas), (std::vector<std::string>{"N0", "N1", "N2", "N3", "N4", "N5", "N6", "N7"}));
    EXPECT_EQ(banner(canvas), "N0");

    // The same notices again: no banner. One new one: exactly that one.
    canvas.presentLimitNotices(many);
    EXPECT_EQ(banner(canvas), std::nullopt);
    many.insert(many.begin() + 3, notice("NEW"));
    canvas.presentLimitNotices(many);
    EXPECT_EQ(banner(canvas), "NEW");
    EXPECT_EQ(codes(canvas).size(), 8u);
}

TEST_F(CanvasLimitsTest, ABannerShowsTheCodeFadesAndIsRemovedAfterItsTime) {
    CanvasWindow view(services);
    VeltoMacCanvasView& canvas = *view.canvas;
    const VeltoLimitNotice first{"KX-LIM-018", "Too many rows.", ByteRange{0, 3}, 900, 800};
    canvas.showLimitNotice(first);
    const auto banners = [&] { return canvas.findChildren<QLabel*>(); };
    ASSERT_EQ(banners().size(), 1);
    QLabel* label = banners().front();
    EXPECT_EQ(label->text(), "KX-LIM-018");
    EXPECT_EQ(label->accessibleName().toStdString(), first.description());
    EXPECT_EQ(canvas.toolTip().toStdString(), first.description());
    EXPECT_EQ(services.announcements, std::vector<std::string>{first.description()});
    EXPECT_EQ(label->font().pixelSize(), 11);
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);
    // 12 pt from the visible area's top and right edges, 24 pt tall.
    EXPECT_EQ(label->geometry().top(), 12);
    EXPECT_EQ(label->geometry().right() + 1, canvas.width() - 12);
    EXPECT_EQ(label->geometry().height(), 24);
    const auto* fade = label->findChild<QPropertyAnimation*>("VeltoLimitFade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 2400);
    EXPECT_EQ(fade->endValue().toDouble(), 0.0);

    // A second banner within the fade replaces the first at once, and the
    // first one's delayed removal leaves it alone.
    services.scheduler().advance(1.0);
    canvas.showLimitNotice(notice("SECOND"));
    ASSERT_EQ(banners().size(), 1);
    EXPECT_EQ(banners().front()->text(), "SECOND");
    services.scheduler().advance(1.5);
    EXPECT_TRUE(canvas.limitFeedbackVisibleForTesting());
    ASSERT_EQ(banners().size(), 1);
    services.scheduler().advance(1.0);
    EXPECT_FALSE(canvas.limitFeedbackVisibleForTesting());
    EXPECT_TRUE(banners().empty());
    // The tool tip outlives the banner.
    EXPECT_EQ(canvas.toolTip().toStdString(), notice("SECOND").description());
}

// A banner shown while the canvas is still narrow (a window being opened)
// moves to the top right once the canvas takes its width.
TEST_F(CanvasLimitsTest, ABannerStaysTopRightWhenTheCanvasResizes) {
    CanvasWindow view(services, {120, 400});
    VeltoMacCanvasView& canvas = *view.canvas;
    canvas.showLimitNotice(notice("KX-LIM-018"));
    const auto* label = canvas.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    for (const int width : {800, 500}) {
        view.window.resize(width, 400);
        view.scrollView->setGeometry(view.window.rect());
        ASSERT_EQ(canvas.width(), view.scrollView->viewport()->width());
        EXPECT_EQ(label->geometry().right() + 1, canvas.width() - 12) << width;
        EXPECT_EQ(label->geometry().top(), 12);
    }
}

TEST_F(CanvasLimitsTest, AnInvisibleWindowGetsTheBannerButNoAnnouncement) {
    VeltoMacCanvasView canvas(nullptr, services.environment());
    canvas.showLimitNotice(notice("HIDDEN"));
    EXPECT_TRUE(canvas.limitFeedbackVisibleForTesting());
    EXPECT_TRUE(services.announcements.empty());
}

TEST_F(CanvasLimitsTest, BadgesMarkTheAffectedLineOnlyForNoticesWithARange) {
    CanvasWindow view(services, {400, 600});
    view.open("First paragraph.\n\nSecond paragraph.\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    const auto theme = canvas.themeDefinition();
    const QColor surface = VeltoColors::qColor(VeltoColors::color(theme.elevatedSurface, 0.96));
    const auto badges = [&] {
        RecordingPaintDevice device;
        QPainter painter(&device);
        canvas.drawLimitNotices(painter, QRectF(0, 0, 1200, 100000));
        painter.end();
        std::vector<QRectF> found;
        for (const auto& element : device.elements)
            if (element.kind == RecordingPaintDevice::Element::Kind::path && element.filled() &&
                element.brush.color() == surface)
                found.push_back(element.rect);
        return found;
    };
    const auto& lines = canvas.layoutResultForTesting()->lines;
    const auto second = std::ranges::find_if(lines, [](const EditorDisplayLine& line) {
        return line.sourceRange.lowerBound >= 18;
    });
    ASSERT_NE(second, lines.end());

    // No range and an empty range: no badge. A range inside the second
    // paragraph marks its line; an absurdly long code stays right of the inset.
    canvas.presentLimitNotices({notice("NONE"), notice("EMPTY", ByteRange{20, 20}),
                                notice("HERE", ByteRange{20, 22}), notice(std::string(200, 'W'), ByteRange{0, 2})});
    const auto found = badges();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_DOUBLE_EQ(found[0].top(), second->y / 65536.0 + canvas.topMargin() + 1);
    EXPECT_LE(found[0].right(), canvas.width() - canvas.columnLeadingInset() + 1e-6);
    EXPECT_DOUBLE_EQ(found[1].left(), canvas.columnLeadingInset());
}

} // namespace
} // namespace velto::testing

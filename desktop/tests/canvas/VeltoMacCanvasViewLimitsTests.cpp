#include <gtest/gtest.h>

#include <string>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"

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

} // namespace
} // namespace velto::testing

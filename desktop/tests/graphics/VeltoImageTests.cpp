#include "desktop/graphics/VeltoImage.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "desktop/tests/canvas/RecordingPaintDevice.hpp"

namespace velto {
namespace {

using testing::RecordingPaintDevice;

// A 20 x 10 point drawing: a filled square in its left half. Counts its runs
// and remembers the pixel width of the device it last drew on.
struct CountingDrawing {
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> deviceWidth = std::make_shared<std::atomic<int>>(0);
    bool answer = true;

    std::shared_ptr<const VeltoImage> image() const {
        return VeltoImage::drawing(QSizeF(20, 10), [*this](QPainter& painter, const QRectF& rect) {
            ++*runs;
            *deviceWidth = painter.device()->width();
            EXPECT_EQ(rect, QRectF(0, 0, 20, 10));
            painter.fillRect(QRectF(0, 0, 10, 10), Qt::black);
            return answer;
        });
    }
};

QImage canvas(QSize size, double ratio = 1) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

TEST(VeltoImageTest, AVectorDrawingRunsAsPathsOnAVectorDevice) {
    const CountingDrawing counting;
    const auto image = counting.image();
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        image->draw(painter, QRectF(100, 50, 40, 20));
    }
    ASSERT_EQ(device.elements.size(), 1u);
    EXPECT_EQ(device.elements[0].kind, RecordingPaintDevice::Element::Kind::path);
    EXPECT_EQ(device.elements[0].deviceRect(), QRectF(100, 50, 20, 20)) << "the size maps onto the target";
    EXPECT_EQ(*counting.runs, 1);
}

TEST(VeltoImageTest, RasterDevicesRunTheDrawingStraightOntoTheTarget) {
    const CountingDrawing counting;
    const auto image = counting.image();
    const struct {
        const char* label;
        QRectF target;
        double ratio;
    } draws[] = {
        {"first draw", QRectF(0, 0, 40, 20), 1},
        {"the same place again draws again", QRectF(10, 10, 40, 20), 1},
        {"a new size", QRectF(0, 0, 60, 30), 1},
        {"the device pixel ratio counts", QRectF(0, 0, 60, 30), 2},
    };
    int runs = 0;
    for (const auto& d : draws) {
        SCOPED_TRACE(d.label);
        QImage target = canvas(QSize(100, 60), d.ratio);
        {
            QPainter painter(&target);
            image->draw(painter, d.target);
        }
        EXPECT_EQ(*counting.runs, ++runs) << "nothing is kept between draws";
        EXPECT_EQ(*counting.deviceWidth, target.width()) << "no image apart: the drawing paints the target";
        const QPoint inside = ((d.target.topLeft() + QPointF(d.target.width() / 4, d.target.height() / 2)) * d.ratio)
                                  .toPoint();
        const QPoint outside = ((d.target.topLeft() + QPointF(d.target.width() * 3 / 4, d.target.height() / 2)) *
                                d.ratio)
                                   .toPoint();
        EXPECT_EQ(target.pixelColor(inside), QColor(Qt::black));
        EXPECT_EQ(target.pixelColor(outside), QColor(Qt::white)) << "the rest stays as it was";
    }
}

TEST(VeltoImageTest, ADrawingAtItsOwnSizeRunsAtTheDevicesOwnScale) {
    // A size a hair under a whole number (as a scaled layout gives) must not
    // put the drawing a hair off the device's exact scale of 2.
    for (double width : {760.0, 759.9999999999999, 100.25}) {
        SCOPED_TRACE(width);
        double seen = 0;
        auto image = VeltoImage::drawing(QSizeF(width, 50), [&](QPainter& painter, const QRectF&) {
            seen = painter.deviceTransform().m11();
            return true;
        });
        QImage target(QSize(1600, 120), QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(2);
        QPainter painter(&target);
        image->draw(painter, QRectF(QPointF(0, 0), image->size()));
        EXPECT_EQ(seen, 2);
    }
}

TEST(VeltoImageTest, AFailedDrawingIsRunAgainAtTheNextDraw) {
    CountingDrawing counting;
    counting.answer = false;
    const auto image = counting.image();
    for (int run = 1; run <= 2; ++run) {
        QImage target = canvas(QSize(40, 20));
        {
            QPainter painter(&target);
            image->draw(painter, QRectF(0, 0, 40, 20));
        }
        EXPECT_EQ(*counting.runs, run);
    }
}

TEST(VeltoImageTest, BitmapsScaleIntoTheTarget) {
    QImage pixels(8, 4, QImage::Format_ARGB32);
    pixels.setDevicePixelRatio(2);
    pixels.fill(Qt::red);
    const auto image = VeltoImage::bitmap(pixels, "red");
    EXPECT_EQ(image->size(), QSizeF(4, 2));
    EXPECT_FALSE(image->isVector());
    EXPECT_EQ(image->accessibilityDescription(), "red");
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        image->draw(painter, QRectF(5, 6, 40, 20));
    }
    ASSERT_EQ(device.elements.size(), 1u);
    EXPECT_EQ(device.elements[0].kind, RecordingPaintDevice::Element::Kind::image);
    EXPECT_EQ(device.elements[0].deviceRect(), QRectF(5, 6, 40, 20));
}

TEST(VeltoImageTest, ThreadsShareOneImage) {
    const CountingDrawing counting;
    const auto image = counting.image();
    const auto work = [&image](int width) {
        for (int i = 0; i < 20; ++i) {
            QImage target = canvas(QSize(100, 60));
            QPainter painter(&target);
            image->draw(painter, QRectF(0, 0, width + i % 2, 20));
        }
    };
    std::thread first(work, 40);
    std::thread second(work, 60);
    first.join();
    second.join();
    EXPECT_GE(*counting.runs, 2);
}

} // namespace
} // namespace velto

/*
 * Checks how drawings and bitmaps reach a painter. Most tests wrap a counting drawing in a
 * picture, draw it onto a vector recorder or a white canvas, then compare the number of runs, the
 * device last drawn on and the resulting elements or pixels. Rasters are made on the work queue,
 * so tests that depend on them wait for that queue before reading counters or the store. Painters
 * are closed before their device is inspected. One test drives the raster store directly, using
 * plain addresses as pictures.
 */
#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/graphics/VeltoVectorRasters.hpp"
#include "platform/dispatch/GlobalQueues.hpp"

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
    // Shared pointers, because image() copies the struct into its callback: the test and each copy
    // then count in the same place. Atomic, because a run can happen on the work queue or on a
    // test's own threads.
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> deviceWidth = std::make_shared<std::atomic<int>>(0);
    // Copied by value at image(), so it must be set before that call; a later change does not
    // reach the picture.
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

// The size is in points and the ratio turns it into pixels: 100 x 60 at ratio 2 gives 200 x 120
// pixels. The white fill makes pixels the drawing leaves alone tell apart from its black square.
QImage canvas(QSize size, double ratio = 1) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

// The 20 x 10 drawing goes into a 40 x 20 target, a factor of 2, so its 10 x 10 square arrives as
// 20 x 20 at (100, 50). One run is added per draw, where a raster device would take a copy for a
// repeated size.
TEST(VeltoImageTest, AVectorDrawingRunsAsPathsOnAVectorDevice) {
    const CountingDrawing counting;
    const auto image = counting.image();
    for (int draw = 1; draw <= 2; ++draw) {
        RecordingPaintDevice device;
        {
            // The inner scope ends the painter before the recorded elements are read.
            QPainter painter(&device);
            image->draw(painter, QRectF(100, 50, 40, 20));
        }
        ASSERT_EQ(device.elements.size(), 1u);
        EXPECT_EQ(device.elements[0].kind, RecordingPaintDevice::Element::Kind::path) << "never a raster";
        EXPECT_EQ(device.elements[0].deviceRect(), QRectF(100, 50, 20, 20)) << "the size maps onto the target";
        EXPECT_EQ(*counting.runs, draw);
    }
}

// The rows are one sequence and their order matters: runs add up and each row relies on the
// rasters left by those above. The second draw of a size adds two runs, one straight and one for
// the raster, hence 1 then 3. The raster's width is the target's width times the ratio, so 40 at
// ratio 1 and 80 at ratio 2. In the last row nothing runs, so the 100 is still the canvas width of
// the row before.
TEST(VeltoImageTest, OnARasterDeviceADrawingDrawnAgainIsCopiedFromARasterOfItsOwn) {
    const CountingDrawing counting;
    const auto image = counting.image();
    const struct {
        const char* label;
        QRectF target;
        double ratio;
        int runs;        // the drawing's runs so far
        int deviceWidth; // what it last drew on: 0 for the target itself
    } draws[] = {
        {"first draw: straight onto the target", QRectF(0, 0, 40, 20), 1, 1, 0},
        {"drawn again: straight, and into a raster of the drawn size on the work queue", QRectF(10, 10, 40, 20), 1, 3,
         40},
        {"and again, anywhere: copied", QRectF(30, 20, 40, 20), 1, 3, 40},
        {"a new size draws straight", QRectF(0, 0, 60, 30), 1, 4, 0},
        {"another device scale is another raster", QRectF(0, 0, 40, 20), 2, 5, 0},
        {"drawn again at that scale", QRectF(0, 0, 40, 20), 2, 7, 80},
        {"two kept a picture: the least recently drawn went", QRectF(0, 0, 40, 20), 1, 8, 0},
        {"the latest still copies", QRectF(0, 0, 40, 20), 2, 8, 100},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(d.label);
        QImage target = canvas(QSize(100, 60), d.ratio);
        {
            QPainter painter(&target);
            image->draw(painter, d.target);
        }
        // The raster run is asynchronous; without this wait the counters could be read too early,
        // and the next row might not find its raster yet.
        GlobalQueues::userInitiated().waitForDone();
        EXPECT_EQ(*counting.runs, d.runs);
        // A zero in the table stands for the canvas itself, whose width in pixels depends on the
        // ratio: 100 or 200.
        EXPECT_EQ(*counting.deviceWidth, d.deviceWidth == 0 ? target.width() : d.deviceWidth);
        // Samples the middle of the left half, which the square covers, and of the right half,
        // which it does not. For a 40 x 20 target at the origin these are (10, 10) and (30, 10),
        // doubled at ratio 2.
        const QPoint inside = ((d.target.topLeft() + QPointF(d.target.width() / 4, d.target.height() / 2)) * d.ratio)
                                  .toPoint();
        const QPoint outside = ((d.target.topLeft() + QPointF(d.target.width() * 3 / 4, d.target.height() / 2)) *
                                d.ratio)
                                   .toPoint();
        EXPECT_EQ(target.pixelColor(inside), QColor(Qt::black));
        EXPECT_EQ(target.pixelColor(outside), QColor(Qt::white)) << "the rest stays as it was";
    }
}

// Walks one store through its limits in order: the size of a single raster, the count for each
// picture, the total bytes, and then stale tickets. Later expectations depend on what earlier
// steps left behind. The last part repeats the release check on the shared store with a real
// picture.
TEST(VeltoImageTest, RastersAreBoundedAndGoWithTheirPicture) {
    // Only the addresses of these elements matter; they serve as three distinct picture
    // identities.
    const int probe[3] = {};
    const auto raster = [](int side) {
        QImage pixels(side, side, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::black);
        return VeltoVectorRasters::Raster{pixels, QPointF()};
    };
    // The first two parts stay fixed, so the width alone tells one key from another.
    const auto key = [](double width) { return VeltoVectorRasters::Key{1, 1, QSizeF(width, 10)}; };
    // Four bytes a pixel make 400 for a 10 x 10 raster, so the bound is 1600 and its quarter 400.
    // An 11 x 11 raster takes 484 and is refused.
    constexpr int64_t rasterBytes = 10 * 10 * 4;
    VeltoVectorRasters rasters(4 * rasterBytes); // four 10 x 10 rasters; one may take a quarter
    // Seen once, then made: the ticket of the second sight keeps the raster.
    const auto made = [&](const void* picture, double width, int side) {
        // The first sight only registers the key. The second asks the caller to make the raster
        // and hands out the ticket that keep() needs; a third, while that is pending, asks for
        // nothing.
        rasters.find(picture, key(width));
        const auto lookup = rasters.find(picture, key(width));
        EXPECT_TRUE(lookup.makes);
        EXPECT_FALSE(rasters.find(picture, key(width)).makes) << "made once";
        return rasters.keep(picture, key(width), lookup.ticket, raster(side));
    };
    EXPECT_FALSE(made(&probe[0], 7, 11)) << "a raster over a quarter of the bound";
    EXPECT_TRUE(rasters.find(&probe[0], key(7)).makes) << "asked for again";
    EXPECT_TRUE(made(&probe[0], 1, 10));
    EXPECT_TRUE(made(&probe[0], 2, 10));
    EXPECT_TRUE(made(&probe[0], 3, 10));
    EXPECT_EQ(rasters.countForTesting(&probe[0]), VeltoVectorRasters::rastersPerPicture) << "its oldest went";
    EXPECT_FALSE(rasters.find(&probe[0], key(1)).raster);
    // Two rasters each for two further pictures fill the 1600 bytes, which pushes out whatever the
    // first picture still had.
    for (int picture = 1; picture < 3; ++picture) {
        made(&probe[picture], 1, 10);
        made(&probe[picture], 2, 10);
    }
    EXPECT_EQ(rasters.bytesForTesting(), 4 * rasterBytes);
    EXPECT_FALSE(rasters.find(&probe[0], key(3)).raster) << "the least recently drawn went";
    EXPECT_EQ(rasters.countForTesting(&probe[2]), 2u);

    // A raster made for a picture dropped meanwhile is not kept, nor is one
    // made for the key of an earlier sight.
    rasters.find(&probe[2], key(9));
    // Holds the ticket across the drop, as a slow work queue job would. The bytes then fall to
    // 800, the two rasters of the middle picture.
    const auto late = rasters.find(&probe[2], key(9));
    rasters.drop(&probe[2]);
    EXPECT_EQ(rasters.countForTesting(&probe[2]), 0u);
    EXPECT_EQ(rasters.bytesForTesting(), 2 * rasterBytes);
    // Registers the same address and key anew, so that the old ticket is the reason for refusing,
    // not an unknown key.
    rasters.find(&probe[2], key(9));
    EXPECT_FALSE(rasters.keep(&probe[2], key(9), late.ticket, raster(10))) << "another picture at the same place";
    EXPECT_FALSE(rasters.find(&probe[2], key(9)).raster);

    // A picture's rasters leave the shared store with it.
    const CountingDrawing counting;
    auto image = counting.image();
    // Used as a lookup key after the picture is gone and not dereferenced then. Addresses can be
    // reused, so entries that outlived their picture could be taken for those of a new one.
    const void* address = image.get();
    // Two draws are needed, since the first leaves no raster.
    for (int draw = 0; draw < 2; ++draw) {
        QImage target = canvas(QSize(40, 20));
        QPainter painter(&target);
        image->draw(painter, QRectF(0, 0, 40, 20));
    }
    GlobalQueues::userInitiated().waitForDone();
    EXPECT_EQ(VeltoVectorRasters::shared().countForTesting(address), 1u);
    image.reset();
    EXPECT_EQ(VeltoVectorRasters::shared().countForTesting(address), 0u);
}

// The scale is compared exactly, without tolerance. Starting from 0 also makes the test fail if
// the drawing does not run at all. Each picture is drawn once, so its callback runs straight onto
// the target and may write a local variable.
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

// Each draw must add exactly one run: a drawing that answers false is neither remembered as done
// nor run a second time for a raster.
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

// At ratio 2 the 8 x 4 pixels measure 4 x 2 points. The target is ten times that, and the single
// recorded image must cover it whole.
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

// Each thread alternates between two widths, 40 and 41 or 60 and 61, so four sizes compete for the
// two rasters a picture may keep. How many draws become copies depends on timing, so only a low
// bound on the runs is checked.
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

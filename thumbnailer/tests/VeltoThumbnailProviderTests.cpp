/*
 * Checks the provider through its replies and the PNG encoder by decoding what it wrote. The
 * provider tests write small Markdown files and pass in the selection and the system appearance as
 * functions, so the desktop's own settings do not decide the outcome. Modes, sizes, pixels, log
 * lines and errors are then compared with expected values. The encoder tests need no provider:
 * they paint images, encode them and compare the pixels that come back.
 */
#include <cerrno>
#include <string>
#include <vector>

#include <QLoggingCategory>
#include <QPainter>
#include <gtest/gtest.h>

#include "desktop/previews/VeltoMacThumbnailBitmap.hpp"
#include "desktop/previews/VeltoMacThumbnailCard.hpp"
#include "desktop/tests/previews/PreviewTestSupport.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "thumbnailer/VeltoThumbnailPNG.hpp"
#include "thumbnailer/VeltoThumbnailProvider.hpp"

namespace velto {
namespace {

// The provider's info messages while a value lives.
class LogCapture {
public:
    // The list outlives each capture, so it is emptied first; otherwise messages of an earlier
    // capture would be compared too.
    LogCapture() {
        messages().clear();
        QLoggingCategory::setFilterRules("com.tessarwick.velto.thumbnail.info=true");
        // A Qt message handler is a plain function pointer, so this lambda can capture nothing and
        // reaches the list through a static function.
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtInfoMsg && std::string_view(context.category) == "com.tessarwick.velto.thumbnail")
                messages().push_back(text.toStdString());
        });
    }
    // Puts back the handler that was installed before, so later tests do not write into this list.
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules("");
    }
    static std::vector<std::string>& messages() {
        static std::vector<std::string> captured;
        return captured;
    }

private:
    // The handler found at construction, kept for the destructor.
    QtMessageHandler previous_ = nullptr;
};

// A theme with body 16 and minimum 8 (GitHub Light), not following the system.
VeltoThumbnailProvider::Environment githubLight(int* appearanceReads = nullptr) {
    return {[] { return VeltoMacAppearancePreferences::Selection::make(VeltoThemeName::githubLight, false, std::nullopt); },
            [appearanceReads] {
                // The counter is optional; a caller that passes one must keep it alive as long as
                // the provider, since only its address is captured.
                if (appearanceReads) ++*appearanceReads;
                return VeltoAppearance::light;
            }};
}

using ThumbnailProviderTest = testing::PreviewFileTest;

TEST_F(ThumbnailProviderTest, LargeTilesArePagesAndSmallOnesCards) {
    const std::string path = file("# Notes\n\nSome text.\n", "notes.md");
    int appearanceReads = 0;
    const VeltoThumbnailProvider provider(githubLight(&appearanceReads));
    // Must exist before the first request, because the log comparison below expects a line from
    // all three.
    LogCapture log;
    const auto page = provider.provideThumbnail({path, QSizeF(1024, 1024), 2});
    ASSERT_TRUE(page.has_value()) << page.error().message();
    EXPECT_EQ(page->mode, VeltoThumbnailMode::page);
    EXPECT_EQ(page->contextSize, QSizeF(1024, 1024));
    // 1024 points at scale 2 make 2048 pixels, while the context size stays in points.
    EXPECT_EQ(page->image.size(), QSize(2048, 2048));
    EXPECT_TRUE(page->source);

    const auto card = provider.provideThumbnail({path, QSizeF(128, 128), 1});
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->mode, VeltoThumbnailMode::card);
    EXPECT_EQ(card->image.size(), QSize(128, 128));

    // A 10-point request is raised to 64 points on each side, and the image follows the raised
    // size. The log line still shows the 10×10 that was asked for.
    const auto tiny = provider.provideThumbnail({path, QSizeF(10, 10), 1});
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->mode, VeltoThumbnailMode::card);
    EXPECT_EQ(tiny->contextSize, QSizeF(64, 64));
    EXPECT_EQ(tiny->image.size(), QSize(64, 64));

    EXPECT_EQ(LogCapture::messages(),
              (std::vector<std::string>{"1024\u00d71024 @2.000000 \u2192 page", "128\u00d7128 @1.000000 \u2192 card",
                                        "10\u00d710 @1.000000 \u2192 card"}));
    // A selection that does not follow the system never asks for its appearance.
    EXPECT_EQ(appearanceReads, 0);
}

TEST_F(ThumbnailProviderTest, AFollowingSelectionTakesTheSystemAppearance) {
    const std::string path = file("Text.\n", "notes.md");
    // Draws a 128-pixel card and samples a pixel near its lower left edge, where only the
    // background is expected. A failed request gives an invalid colour, which fails the comparison
    // instead of reading a missing reply.
    const auto background = [&](VeltoAppearance appearance) {
        const VeltoThumbnailProvider provider(
            {[] { return VeltoMacAppearancePreferences::Selection::make(VeltoThemeName::veltoDark, true, std::nullopt); },
             [appearance] { return appearance; }});
        const auto reply = provider.provideThumbnail({path, QSizeF(128, 128), 1});
        return reply ? reply->image.pixelColor(2, 120) : QColor();
    };
    // The selection names the dark theme in both calls; only the system appearance changes. The
    // light result therefore shows that a following selection lets the appearance decide over the
    // stored name.
    EXPECT_EQ(background(VeltoAppearance::dark),
              VeltoColors::qColor(VeltoTheme::named(VeltoThemeName::veltoDark, 1, false).background));
    EXPECT_EQ(background(VeltoAppearance::light),
              VeltoColors::qColor(VeltoTheme::named(VeltoThemeName::veltoLight, 1, false).background));
}

TEST_F(ThumbnailProviderTest, AnUnmappableFileGivesTheMappingError) {
    const VeltoThumbnailProvider provider(githubLight());
    // One size asks for a card and the other for a page, so both modes must report the same
    // mapping error.
    for (const QSizeF size : {QSizeF(128, 128), QSizeF(1024, 1024)}) {
        const auto reply = provider.provideThumbnail({folder / "missing.md", size, 1});
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), (VeltoMacThumbnailFailure{VeltoMacQuickLookError{VeltoMappedDocumentError::openFailed(ENOENT)}}));
    }
    // A folder exists, so the error is not ENOENT but the one for something other than a regular
    // file.
    const auto folderReply = provider.provideThumbnail({folder.path(), QSizeF(128, 128), 1});
    ASSERT_FALSE(folderReply.has_value());
    EXPECT_EQ(folderReply.error(), (VeltoMacThumbnailFailure{VeltoMacQuickLookError{VeltoMappedDocumentError::notRegularFile()}}));
}

TEST_F(ThumbnailProviderTest, AFileWithoutHeadingsIsTitledWithItsName) {
    const std::string path = file("Pack light and leave early.\n", "Trip plan.md");
    const auto reply = VeltoThumbnailProvider(githubLight()).provideThumbnail({path, QSizeF(256, 256), 1});
    ASSERT_TRUE(reply.has_value());
    // Draws the expected card directly with the title and excerpt the provider should have found.
    // Equal images then prove the texts, size and theme it passed on, without storing a reference
    // picture.
    const auto expected = VeltoMacThumbnailBitmap::drawn(QSizeF(256, 256), 1, 1, [](QPainter& painter) {
        VeltoMacThumbnailCard::draw({"Trip plan", "Pack light and leave early."}, QSizeF(256, 256),
                                    VeltoTheme::named(VeltoThemeName::githubLight, 1, false), painter);
    });
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(reply->image, *expected);
}

TEST(ThumbnailProviderNamingTest, TheFallbackTitleIsTheNameWithoutItsExtension) {
    struct Case {
        const char* path;
        const char* title;
    };
    // Only the last extension goes, so "archive.tar.md" keeps ".tar", and a leading dot does not
    // start an extension. The sandbox name is recognised with ".md" only; with ".markdown" it is
    // treated like other names.
    for (const Case& row : {Case{"/a/notes.md", "notes"}, Case{"/a/archive.tar.md", "archive.tar"},
                            Case{"/a/README", "README"}, Case{"/a/.hidden", ".hidden"}, Case{"plain.markdown", "plain"},
                            Case{"/tmp/gnome-desktop-file-to-thumbnail.md", "Markdown document"},
                            Case{"/a/gnome-desktop-file-to-thumbnail.markdown", "gnome-desktop-file-to-thumbnail"}}) {
        EXPECT_EQ(VeltoThumbnailProvider::fallbackTitle(row.path), row.title) << row.path;
    }
    // Sizes are cut to whole points, not rounded: 255.9 is logged as 255.
    EXPECT_EQ(VeltoThumbnailProvider::logMessage(QSizeF(255.9, 10.2), 1.5, VeltoThumbnailMode::card),
              "255\u00d710 @1.500000 \u2192 card");
}

TEST(ThumbnailPNGTest, OpaqueImagesBecomeRGBAndOthersKeepTheirAlpha) {
    testing::ensureWidgetApplication();
    // Rows of 37 pixels take 111 bytes as RGB, which is not a multiple of four, so a mix-up
    // between packed and padded rows would shift the later pixels. The last pixel gets its own
    // colour to show where the data ends.
    QImage opaque(37, 5, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(10, 200, 30));
    opaque.setPixelColor(36, 4, QColor(250, 1, 2));
    // Gives each pixel of row 1 its own colour within range: at x = 36 it is 252, 75, 108.
    for (int x = 0; x < 37; ++x) opaque.setPixelColor(x, 1, QColor(x * 7, 255 - x * 5, x * 3));
    QImage translucent = opaque;
    // Both images have the same format with an alpha channel, so this single pixel must make the
    // encoder keep alpha.
    translucent.setPixelColor(0, 0, QColor(0, 0, 255, 128));
    for (const bool withAlpha : {false, true}) {
        const QImage& image = withAlpha ? translucent : opaque;
        const auto bytes = encodeThumbnailPNG(image);
        ASSERT_TRUE(bytes.has_value());
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "png"));
        EXPECT_EQ(decoded.hasAlphaChannel(), withAlpha);
        ASSERT_EQ(decoded.size(), image.size());
        for (const QPoint at : {QPoint(0, 0), QPoint(5, 2), QPoint(36, 4)})
            EXPECT_EQ(decoded.pixelColor(at).rgba(), image.pixelColor(at).rgba()) << withAlpha << " " << at.x();
        // The translucent image is compared at the three points above only; the opaque one is
        // compared in full.
        if (withAlpha) continue;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                EXPECT_EQ(decoded.pixel(x, y), image.pixel(x, y)) << x << ", " << y;
    }
}

// A page-sized image is compressed in bands of rows, on several threads:
// joined, they decode to every pixel of the image.
TEST(ThumbnailPNGTest, ALargeOpaqueImageDecodesToEveryPixel) {
    testing::ensureWidgetApplication();
    // An odd number of rows cannot be split evenly into bands of an even height, so such a split
    // leaves a shorter last band.
    QImage image(1024, 1003, QImage::Format_ARGB32_Premultiplied);
    // Neighbouring rows and columns differ, so bands joined a row off would show. The masks wrap
    // each channel into a byte: at x = 40, y = 0 red is 280, stored as 24.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 13) & 0xFF, ((x ^ y) * 3) & 0xFF));
    const auto bytes = encodeThumbnailPNG(image);
    ASSERT_TRUE(bytes.has_value());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "png"));
    EXPECT_FALSE(decoded.hasAlphaChannel());
    ASSERT_EQ(decoded.size(), image.size());
    // Counts mismatches instead of expecting each pixel, so a broken encoder gives one failure and
    // not up to a million.
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) differing += decoded.pixel(x, y) != image.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace velto

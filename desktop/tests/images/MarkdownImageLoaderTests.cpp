/*
 * Runs the image loader's entry points over tables of inputs: prepare takes a Markdown
 * destination, prepareEncoded takes bytes, rasterizeSVG takes an SVG document and load gives the
 * finished image. The inputs are made in memory, read from fixtures or written to a temporary
 * folder. Many checks reduce the result to one string with text(), so that a picture, a remote URL
 * and a failure sentence fit the same expected column. Where a picture comes back, its size in
 * points, its bitmap size and its original size are checked apart, because they follow different
 * rules.
 */
#include "desktop/images/MarkdownBase64.hpp"
#include "desktop/images/MarkdownImageLoader.hpp"
#include "desktop/tests/images/ImageTestSupport.hpp"
#include "markdown/tests/source/TemporaryFolder.hpp"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velto {
namespace {

namespace fs = std::filesystem;
using namespace velto::testing;

// Static initialization registers the environment before the tests run, which is what lets it be
// set up ahead of the first one. GoogleTest takes ownership of the object, so nothing here deletes
// it.
[[maybe_unused]] const ::testing::Environment* const application =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

// These sentences are compared in full, so a change of wording in the loader has to be made here
// too. This one stands for several causes: bad Base64, bad percent escapes, an unaccepted media
// type and too many bytes.
constexpr std::string_view malformed = "Data image exceeds its encoded-size limit or is malformed.";
constexpr std::string_view svgUnreadable = "The static SVG decoder could not rasterize this image.";
constexpr std::string_view allowlist = "Image container is outside Velto's PNG/JPEG/GIF/TIFF/HEIC/WebP allowlist.";

std::string base64(const std::vector<uint8_t>& bytes) { return MarkdownBase64::encoded(bytes); }

// The size text is pasted into the start tag as it is, so it can hold a width and height or a view
// box. The xlink prefix is declared here because some bodies use xlink:href, and an undeclared
// prefix would make the XML itself invalid and hide what the case is about.
std::string svg(const std::string& size, const std::string& body = "<rect width='10' height='10' fill='red'/>") {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " + size + ">" + body +
           "</svg>";
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

class ImageFolder {
public:
    // Both entries exist before a test writes its images, so document() can name a.md without
    // checking for it.
    ImageFolder() {
        fs::create_directories(folder_.path() / ".git");
        folder_.write("a.md", "# a");
    }
    // The bytes are viewed as characters without a copy, and the view carries their length, so
    // zero bytes inside an image do not cut it short. The returned path is what a test puts into
    // an SVG to point at a real file.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return folder_.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::string document() const { return (folder_.path() / "a.md").string(); }

private:
    testing::TemporaryFolder folder_;
};

TEST(MarkdownImageLoader, PreparesEachKindOfDestinationOrSaysWhyNot) {
    const ImageFolder folder;
    // The name says PNG, but the content is XML with a capital root tag. XML names are
    // case-sensitive, so this is no valid SVG root; the loader must still recognize it as SVG, and
    // the failure must come from the SVG decoder, not from the container allowlist.
    folder.write("a.png", bytesOf("<?xml version='1.0'?>\n<SVG xmlns='http://www.w3.org/2000/svg' width='20' "
                                  "height='10'><rect width='20' height='10'/></SVG>"));
    folder.write("b.png", bytesOf(svg("width='8' height='4'")));
    const std::string png = base64(encoded(filled(4, 2), "png"));
    // 8,388,609 bytes, one above 8 MiB. In padded Base64 both sizes take 11,184,812 characters,
    // since 8,388,609 / 3 is exactly 2,796,203 groups and 8 MiB fills the last group but for one
    // byte. A count of characters alone therefore cannot tell them apart.
    const std::string oneTooMany = base64(std::vector<uint8_t>((std::size_t{8} << 20) + 1, 0));
    struct Case {
        const char* name;
        std::string source;
        bool saved;
        std::string expected;
    };
    // Case decides the route: a capital HTTPS is still remote, while a capital DATA is treated as
    // a path and blocked. The 65536 × 1 PNG has far fewer pixels than the limit its sentence
    // names, so its area cannot be the reason for the refusal. An empty payload and unknown bytes
    // get different sentences, because the first has nothing to recognize and the second is
    // recognized as no allowed container.
    const Case cases[] = {
        {"empty", "", true, "Image source is empty."},
        {"capital scheme is remote", "HTTPS://example.org/a.png", true, "remote HTTPS://example.org/a.png"},
        {"http is remote", "http://example.org/a.png", false, "remote http://example.org/a.png"},
        {"ftp is a local source", "ftp://example.org/a.png", true, "Absolute paths and file URLs are blocked."},
        {"mailto is a local source", "mailto:someone@example.org", true, "Absolute paths and file URLs are blocked."},
        {"data URL of an unsaved document", "data:image/png;base64," + png, false, "image"},
        {"capital data is a path", "DATA:image/png;base64," + png, true, "Absolute paths and file URLs are blocked."},
        {"no comma", "data:image/png;base64", false, "Malformed data image."},
        {"not Base64", "data:image/png," + png, false, std::string(malformed)},
        {"WebP media type", "data:image/webp;base64," + png, false, std::string(malformed)},
        {"line break in Base64", "data:image/png;base64," + png.substr(0, 8) + "\n" + png.substr(8), false,
         std::string(malformed)},
        {"8 MiB and one byte", "data:image/png;base64," + oneTooMany, false, std::string(malformed)},
        {"declared GIF holding a PNG", "data:image/gif;base64," + png, false,
         "Data image MIME type does not match the decoded image container."},
        {"percent-encoded SVG", "data:image/svg+xml,%3Csvg%20xmlns='http://www.w3.org/2000/svg'%20width='8'%20"
                                "height='4'%3E%3Crect%20width='8'%20height='4'/%3E%3C/svg%3E",
         false, "image"},
        {"Base64 SVG", "data:image/svg+xml;base64," + base64(bytesOf(svg("width='8' height='4'"))), false, "image"},
        {"SVG of bad escapes", "data:image/svg+xml,%3Csvg%zz", false, std::string(malformed)},
        {"capital SVG start tag in a PNG file goes to the SVG decoder", "a.png", true, std::string(svgUnreadable)},
        {"SVG in a PNG file", "b.png", true, "image"},
        {"wide PNG", "data:image/png;base64," + base64(encoded(filled(65536, 1), "png")), false,
         "Image metadata exceeds the 268435456-source-pixel limit."},
        {"no image data", "data:image/png;base64,", false, "Image data is not a supported image format."},
        {"unknown bytes", "data:image/png;base64," + base64(bytesOf("not an image")), false, std::string(allowlist)},
    };
    for (const Case& c : cases) {
        // The unsaved cases pass no document path, which shows that data URLs and remote URLs need
        // no folder to be resolved against.
        const auto document = c.saved ? std::optional(folder.document()) : std::nullopt;
        EXPECT_EQ(text(MarkdownImageLoader::prepare(c.source, document, cacheLimits())), c.expected) << c.name;
    }
}

// The JPEG stores 4000 × 3000 pixels and a quarter turn, so the sizes reported must be those after
// the turn, 3000 × 4000. Taking the stored sides would swap the picture's proportions in the page.
TEST(MarkdownImageLoader, AnOrientedPhotoKeepsItsUprightSizeAndFitsTheColumn) {
    const auto jpeg = encoded(filled(4000, 3000), "jpeg", QImageIOHandler::TransformationRotate90);
    const auto result = MarkdownImageLoader::prepareEncoded(jpeg, std::nullopt, cacheLimits());
    const auto* prepared = std::get_if<MarkdownPreparedEncodedImage>(&result);
    // The pointer is null for a failure, so the test stops before using it and prints the loader's
    // sentence.
    ASSERT_NE(prepared, nullptr) << text(result);
    EXPECT_EQ(prepared->container, MarkdownImageContainer::jpeg);
    EXPECT_EQ(prepared->image.originalPixelSize, QSizeF(3000, 4000));
    // The width of 3000 is cut to the 640 point column and the height follows by the same factor:
    // 4000 × 640 / 3000 = 853.33 points, kept as a fraction.
    EXPECT_EQ(prepared->image.pointSize, QSizeF(640, 4000 * 640.0 / 3000));
    // Two pixels a point give 1280 across. The height of 1706.67 has to be a whole number of
    // pixels and comes out as 1706, so the bitmap's proportions differ slightly from the point
    // size.
    EXPECT_EQ(prepared->image.bitmap.size(), QSize(1280, 1706));
}

TEST(MarkdownImageLoader, RasterizesSVGWithinItsLimits) {
    struct Case {
        const char* name;
        std::string document;
        std::string expected;
        QSizeF pointSize;
        QSize pixels;
    };
    // The bitmap has twice the point size on each side: 2000 × 1000 is cut to 600 × 300 points and
    // drawn at 1200 × 600 pixels, while 20 × 10 stays as it is and is drawn at 40 × 20. A zero
    // side is refused with or without a unit. Without a width and height the view box gives the
    // size.
    const Case cases[] = {
        {"scaled to the column", svg("width='2000' height='1000'"), "image", QSizeF(600, 300), QSize(1200, 600)},
        {"natural size", svg("width='20' height='10'"), "image", QSizeF(20, 10), QSize(40, 20)},
        {"text", svg("width='60' height='20'", "<text x='2' y='15'>Label</text>"), "image", QSizeF(60, 20),
         QSize(120, 40)},
        {"empty size", svg("width='0' height='0'"), std::string(svgUnreadable), {}, {}},
        {"empty width in points", svg("width='0pt' height='10'"), std::string(svgUnreadable), {}, {}},
        {"size from the view box", svg("viewBox='0 0 30 15'"), "image", QSizeF(30, 15), QSize(60, 30)},
        {"wider than 65,535", svg("width='65536' height='10'"), std::string(svgUnreadable), {}, {}},
        {"not XML", "<svg width='10' height='10'>", std::string(svgUnreadable), {}, {}},
    };
    MarkdownImageLoader::Limits limits = cacheLimits();
    // Replaces the usual 640 points, so that a result of 600 proves the limit is read from the
    // argument.
    limits.maximumPointWidth = 600;
    for (const Case& c : cases) {
        const auto result = MarkdownImageLoader::rasterizeSVG(bytesOf(c.document), limits);
        EXPECT_EQ(text(result), c.expected) << c.name;
        // Refused documents have no sizes to compare; their rows leave both fields empty and they
        // are not read.
        if (const auto* image = std::get_if<MarkdownPreparedImage>(&result)) {
            EXPECT_EQ(image->pointSize, c.pointSize) << c.name;
            EXPECT_EQ(image->bitmap.size(), c.pixels) << c.name;
        }
    }
    // The original size stays 2000 × 1000 although the picture is shown at 600 × 300. std::get
    // throws on a failure result, which fails the test.
    const auto drawn = MarkdownImageLoader::rasterizeSVG(bytesOf(svg("width='2000' height='1000'")), limits);
    EXPECT_EQ(std::get<MarkdownPreparedImage>(drawn).originalPixelSize, QSizeF(2000, 1000));
}

// Whatever an SVG points to must lie inside it. A reference to a file, a network address or a
// nested SVG refuses the whole picture instead of leaving a gap in it, while fragments, hyperlinks
// and embedded PNG data are let through.
TEST(MarkdownImageLoader, SVGReferencesOutsideTheDocumentAreRefused) {
    const ImageFolder folder;
    // The file really exists and is a valid PNG, so a refusal cannot come from a missing or broken
    // file.
    const std::string outside = folder.write("outside.png", encoded(filled(4, 4), "png"));
    const std::string embeddedPNG = "data:image/png;base64," + base64(encoded(filled(4, 4), "png"));
    const std::string embeddedSVG = "data:image/svg+xml;base64," + base64(bytesOf(svg("width='4' height='4'")));
    const std::string size = "width='20' height='20'";
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    };
    // The spaces around outside.png check that padding does not hide a path, and that row also
    // uses href without the xlink prefix. The nested SVG is refused although it is a data URL,
    // because it could carry references of its own. A hyperlink's address is not needed for
    // drawing, so it does not count as a reference.
    const Case cases[] = {
        {"absolute file", "<image xlink:href='" + outside + "' width='20' height='20'/>", std::string(svgUnreadable)},
        {"plain href to a file", "<image href=' outside.png ' width='20' height='20'/>", std::string(svgUnreadable)},
        {"http", "<image xlink:href='http://example.org/a.png' width='20' height='20'/>", std::string(svgUnreadable)},
        {"nested SVG", "<image xlink:href='" + embeddedSVG + "' width='20' height='20'/>", std::string(svgUnreadable)},
        {"fragment", "<defs><rect id='r' width='5' height='5'/></defs><use xlink:href='#r'/>", "image"},
        {"hyperlink", "<a xlink:href='https://example.org/'><rect width='20' height='20' fill='red'/></a>", "image"},
        {"embedded PNG", "<image xlink:href='" + embeddedPNG + "' width='20' height='20'/>", "image"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(MarkdownImageLoader::rasterizeSVG(bytesOf(svg(size, c.body)), cacheLimits())), c.expected)
            << c.name;
    // A result of "image" would also fit a blank picture, so one pixel is read to show that the
    // content of the link was drawn.
    const auto link = MarkdownImageLoader::rasterizeSVG(
        bytesOf(svg(size, "<a xlink:href='https://example.org/'><rect width='20' height='20' fill='red'/></a>")),
        cacheLimits());
    EXPECT_EQ(std::get<MarkdownPreparedImage>(link).bitmap.pixelColor(4, 4), QColor(Qt::red));
    const auto picture = MarkdownImageLoader::rasterizeSVG(
        bytesOf(svg(size, "<image xlink:href='" + embeddedPNG + "' width='20' height='20'/>")), cacheLimits());
    // 20 × 20 points are drawn as 40 × 40 pixels, so (20, 20) is the middle of the embedded
    // picture.
    EXPECT_EQ(std::get<MarkdownPreparedImage>(picture).bitmap.pixelColor(20, 20), QColor(Qt::red));
}

TEST(MarkdownImageLoader, DecodesEveryAllowedContainerAndNoOther) {
    const QImage picture = filled(8, 4);
    const std::vector<uint8_t> png = encoded(picture, "png");
    // In this container format bytes 8 to 11 hold the major brand. Overwriting these four in place
    // keeps the box sizes valid, so the file is still AVIF inside but calls itself HEIF. The
    // fixture must have at least 12 bytes.
    std::vector<uint8_t> avifAsHeif = fixture("marked.avif");
    std::copy_n("mif1", 4, avifAsHeif.begin() + 8);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string expected;
        std::optional<MarkdownImageContainer> container;
    };
    // The container must be told from the content, as no name or media type is given here. BMP and
    // XPM are formats Qt can write, yet they are refused. The first 8 bytes of a PNG are its
    // signature: enough to pass the allowlist, but without a header there are no dimensions, hence
    // the different sentence.
    const Case cases[] = {
        {"PNG", png, "image", MarkdownImageContainer::png},
        {"JPEG", encoded(picture, "jpeg"), "image", MarkdownImageContainer::jpeg},
        {"GIF", fixture("marked.gif"), "image", MarkdownImageContainer::gif},
        {"TIFF", encoded(picture, "tiff"), "image", MarkdownImageContainer::tiff},
        {"WebP", encoded(picture, "webp"), "image", MarkdownImageContainer::webp},
        {"HEIC", fixture("marked.heic"), "image", MarkdownImageContainer::heic},
        {"HEIF", fixture("marked.heif"), "image", MarkdownImageContainer::heif},
        {"SVG", bytesOf(svg("width='8' height='4'")), "image", MarkdownImageContainer::svg},
        {"AVIF", fixture("marked.avif"), std::string(allowlist), std::nullopt},
        {"AVIF under a HEIF brand", avifAsHeif, std::string(allowlist), std::nullopt},
        {"BMP", encoded(picture, "bmp"), std::string(allowlist), std::nullopt},
        {"XPM", encoded(picture, "xpm"), std::string(allowlist), std::nullopt},
        {"empty", {}, "Image data is not a supported image format.", std::nullopt},
        {"PNG signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8), "Image dimensions are unavailable.",
         std::nullopt},
    };
    for (const Case& c : cases) {
        // An empty result from encoded() or fixture() would turn its row into a second test of
        // empty input, so it stops the test here. The name is compared as a std::string because
        // comparing two char pointers would compare addresses.
        ASSERT_FALSE(c.bytes.empty() && c.name != std::string("empty")) << c.name;
        const auto result = MarkdownImageLoader::prepareEncoded(c.bytes, std::nullopt, cacheLimits());
        EXPECT_EQ(text(result), c.expected) << c.name;
        // Refused rows hold no container, and theirs is not compared.
        if (const auto* prepared = std::get_if<MarkdownPreparedEncodedImage>(&result)) {
            EXPECT_EQ(prepared->container, c.container) << c.name;
            EXPECT_FALSE(prepared->image.bitmap.isNull()) << c.name;
        }
    }
}

// libheif, with its codecs, is loaded by the first HEIF image, not by the
// program's start or other images. Checked in a fresh process.
TEST(MarkdownImageLoader, LibheifIsLoadedOnlyForTheFirstHEIFImage) {
    // This style runs the test program again for the child. A plain fork would inherit whatever
    // libraries earlier tests had loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With RTLD_NOLOAD, dlopen does not load the library but returns null unless it is already in
    // the process. It is asked three times: before any image, after the PNG and after the HEIC.
    // The exit code is 0 when the first two find nothing, both images decode and the last finds
    // it. _Exit ends the child without running static destructors.
    EXPECT_EXIT(
        {
            const auto loaded = [] { return ::dlopen("libheif.so.1", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
            const bool loadedAtStart = loaded();
            const auto png = MarkdownImageLoader::prepareEncoded(encoded(filled(8, 4), "png"), std::nullopt,
                                                                 cacheLimits());
            const bool loadedByPNG = loaded();
            const auto heic = MarkdownImageLoader::prepareEncoded(fixture("marked.heic"), std::nullopt, cacheLimits());
            const bool decoded = text(png) == "image" && text(heic) == "image";
            std::_Exit(!loadedAtStart && !loadedByPNG && decoded && loaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A plain PNG stores its rows in order, so it can be reduced as they are read. An interlaced one
// spreads the picture over seven passes and is refused at this size rather than held in full.
TEST(MarkdownImageLoader, ALargePNGDecodesOnlyWhenItCanShrinkWhileReading) {
    const auto plain = MarkdownImageLoader::prepareEncoded(fixture("large-rgba.png"), std::nullopt, cacheLimits());
    ASSERT_EQ(text(plain), "image");
    EXPECT_EQ(std::get<MarkdownPreparedEncodedImage>(plain).image.bitmap.size(), QSize(1280, 1280));
    EXPECT_EQ(text(MarkdownImageLoader::prepareEncoded(fixture("large-rgba-interlaced.png"), std::nullopt,
                                                      cacheLimits())),
              "Image decoder could not create a bounded thumbnail.");
}

// Values 1 to 8 are the orientations EXIF defines, and 5 to 8 swap the sides. Each fixture must
// come out as the same 40 × 20 picture with its red corner at the top left.
TEST(MarkdownImageLoader, EveryOrientationComesOutUpright) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const auto result = MarkdownImageLoader::prepareEncoded(
            fixture("orientation-" + std::to_string(orientation) + ".jpg"), std::nullopt, cacheLimits());
        const auto* prepared = std::get_if<MarkdownPreparedEncodedImage>(&result);
        ASSERT_NE(prepared, nullptr) << orientation << ": " << text(result);
        const QImage& bitmap = prepared->image.bitmap;
        // Stops on a wrong size, because the points read below would then lie elsewhere or outside
        // the bitmap.
        ASSERT_EQ(bitmap.size(), QSize(40, 20)) << orientation;
        EXPECT_EQ(prepared->image.originalPixelSize, QSizeF(40, 20)) << orientation;
        // JPEG compression shifts colours a little, so red is a range and not an exact value.
        const auto isRed = [&](int x, int y) {
            const QColor colour = bitmap.pixelColor(x, y);
            return colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
        };
        // The three points together tell the turns apart: a left-right mirror would put red at
        // (36, 3), a top-bottom mirror at (3, 17), and a half turn would take it away from (3, 3).
        EXPECT_TRUE(isRed(3, 3)) << orientation;
        EXPECT_FALSE(isRed(36, 3)) << orientation;
        EXPECT_FALSE(isRed(3, 17)) << orientation;
    }
}

TEST(MarkdownImageLoader, LoadHandsTheBitmapOverAsAnImageOfItsPointSize) {
    // 2001 x 1000 has a bitmap whose pixels per point differ between its sides,
    // so no single pixel ratio gives its point size.
    struct Case {
        const char* name;
        std::string source;
        QSizeF pointSize;
        QSize pixelSize;
        QSizeF originalPixelSize;
    };
    // For 2001 × 1000 the height is 640 × 1000 / 2001 = 319.84 points over 640 pixels, or 2.001
    // pixels a point, against exactly 2 across. The 300 × 200 PNG is not enlarged, so it has one
    // pixel a point, whereas an SVG is drawn at two.
    const Case cases[] = {
        {"wider than the column", "data:image/png;base64," + base64(encoded(filled(2000, 1000), "png")),
         QSizeF(640, 320), QSize(1280, 640), QSizeF(2000, 1000)},
        {"sides scaled apart", "data:image/png;base64," + base64(encoded(filled(2001, 1000), "png")),
         QSizeF(640, 640.0 * 1000 / 2001), QSize(1280, 640), QSizeF(2001, 1000)},
        {"one pixel a point", "data:image/png;base64," + base64(encoded(filled(300, 200), "png")), QSizeF(300, 200),
         QSize(300, 200), QSizeF(300, 200)},
        {"SVG", "data:image/svg+xml;base64," + base64(bytesOf(svg("width='2000' height='1000'"))), QSizeF(640, 320),
         QSize(1280, 640), QSizeF(2000, 1000)},
    };
    for (const Case& c : cases) {
        const auto loaded = MarkdownImageLoader::load(c.source, std::nullopt, cacheLimits());
        const auto* image = std::get_if<MarkdownLoadedImage>(&loaded);
        ASSERT_NE(image, nullptr) << c.name;
        ASSERT_NE(image->image, nullptr) << c.name;
        // Holds for the SVG row as well: load returns its rasterized form.
        EXPECT_FALSE(image->image->isVector()) << c.name;
        EXPECT_EQ(image->image->size(), c.pointSize) << c.name;
        EXPECT_EQ(image->image->bitmapImage().size(), c.pixelSize) << c.name;
        EXPECT_EQ(image->originalPixelSize, c.originalPixelSize) << c.name;
        // Preparing the same source again shows that load passes on the point size and does not
        // take it from the bitmap.
        const auto prepared = MarkdownImageLoader::prepare(c.source, std::nullopt, cacheLimits());
        ASSERT_TRUE(std::holds_alternative<MarkdownPreparedImage>(prepared)) << c.name;
        EXPECT_EQ(image->image->size(), std::get<MarkdownPreparedImage>(prepared).pointSize) << c.name;
    }
    // A remote source comes back as its unchanged URL for the caller to deal with, and a failure
    // keeps the sentence that prepare gives.
    const auto remote = MarkdownImageLoader::load("https://example.org/a.png", std::nullopt, cacheLimits());
    ASSERT_TRUE(std::holds_alternative<MarkdownImageRemote>(remote));
    EXPECT_EQ(std::get<MarkdownImageRemote>(remote).url, "https://example.org/a.png");
    const auto failure = MarkdownImageLoader::load("", std::nullopt, cacheLimits());
    ASSERT_TRUE(std::holds_alternative<MarkdownImageFailure>(failure));
    EXPECT_EQ(std::get<MarkdownImageFailure>(failure).text, "Image source is empty.");
}

} // namespace
} // namespace velto

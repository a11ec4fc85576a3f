/*
 * Pins down the rules for PDF export settings, their JSON form and the wording of export errors. A
 * test starts from a default configuration, changes some fields and passes it to validation, which
 * gives back either page and content rectangles or an error to compare in full. The JSON tests run
 * values through encoding and decoding and then feed in broken trees. Larger sets of cases sit in
 * tables whose rows carry a name or text for the failure output. The tests share no state, so they
 * can run in any order.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/export/VeltoPDFConfiguration.hpp"
#include "desktop/export/VeltoPDFConfigurationCoding.hpp"

namespace velto {
namespace {

using Tree = nlohmann::ordered_json;

// The override wins over both paper and orientation: 300 by 400 stays upright even though
// landscape is still set.
TEST(PDFConfigurationTest, PageSizeFollowsPaperOrientationAndOverride) {
    VeltoPDFConfiguration configuration;
    EXPECT_EQ(configuration.pageSize(), QSizeF(612, 792));
    configuration.paper = VeltoPDFPaper::a4;
    configuration.orientation = VeltoPDFOrientation::landscape;
    // QSizeF compares with a tolerance, so width and height are compared as plain doubles to hold
    // A4 to these exact values. Landscape puts the longer side in the width.
    EXPECT_EQ(configuration.pageSize().width(), 841.88976378);
    EXPECT_EQ(configuration.pageSize().height(), 595.275590551);
    configuration.pageSizeOverride = QSizeF(300, 400);
    EXPECT_EQ(configuration.pageSize(), QSizeF(300, 400));
}

TEST(PDFConfigurationTest, ValidationStopsAtTheFirstBrokenRule) {
    // Being constexpr, this can be read in the lambdas below without a capture. A lambda with a
    // capture would not convert to the function pointer in Row.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::string sizeMessage = "page dimensions must be finite and at most 2,000 points";
    const std::string marginMessage = "every margin must be finite and at least 18 points";
    const std::string roomMessage = "margins must leave at least 144 by 144 points for content";
    const std::string dpiMessage = "image DPI must be between 72 and 300";
    std::string threeByteTitle;
    // Each repeat adds one character of three UTF-8 bytes, so 1366 characters take 4098 bytes.
    // That is over the 4096 limit in bytes but far under it in characters.
    for (int index = 0; index < 1366; ++index) threeByteTitle += "\xE2\x82\xAC";
    struct Row {
        const char* name;
        void (*change)(VeltoPDFConfiguration&);
        std::string message;  // empty: passes
    };
    // Most limits are tested on both sides. Letter is 612 points wide, so side margins of 234
    // leave exactly 144 and pass, while 234.5 leaves 143 and fails. NaN has its own row because
    // comparisons such as "less than 18" are false for it. The last row breaks the size and margin
    // rules together and expects the size message, which fixes the order of those checks.
    const std::vector<Row> rows = {
        {"override 2000 x 2000", [](auto& c) { c.pageSizeOverride = QSizeF(2000, 2000); }, ""},
        {"override 2000.5 x 100", [](auto& c) { c.pageSizeOverride = QSizeF(2000.5, 100); }, sizeMessage},
        {"override of zero height", [](auto& c) { c.pageSizeOverride = QSizeF(500, 0); }, sizeMessage},
        {"margins of 18", [](auto& c) { c.margins = VeltoPDFMargins::all(18); }, ""},
        {"a margin of 17.999", [](auto& c) { c.margins.bottom = 17.999; }, marginMessage},
        {"a margin of NaN", [](auto& c) { c.margins.top = std::nan(""); }, marginMessage},
        {"side margins of 234 on Letter", [](auto& c) { c.margins.leading = c.margins.trailing = 234; }, ""},
        {"side margins of 234.5 on Letter", [](auto& c) { c.margins.leading = c.margins.trailing = 234.5; },
         roomMessage},
        {"DPI 72", [](auto& c) { c.imageDPI = 72; }, ""},
        {"DPI 300", [](auto& c) { c.imageDPI = 300; }, ""},
        {"DPI 71.9", [](auto& c) { c.imageDPI = 71.9; }, dpiMessage},
        {"DPI infinity", [](auto& c) { c.imageDPI = infinity; }, dpiMessage},
        {"title of 4096 ASCII bytes", [](auto& c) { c.title = std::string(4096, 'a'); }, ""},
        {"title of 4097 ASCII bytes", [](auto& c) { c.title = std::string(4097, 'a'); },
         "title exceeds the 4 KiB metadata limit"},
        {"footer of 4097 bytes", [](auto& c) { c.chrome.footer = std::string(4097, 'f'); },
         "header or footer exceeds the 4 KiB limit"},
        {"range 3...2", [](auto& c) { c.pageRange = VeltoPDFPageRange{3, 2}; },
         "the last page must be greater than or equal to the first page"},
        {"range 0...5", [](auto& c) { c.pageRange = VeltoPDFPageRange{0, 5}; }, "the first page must be at least 1"},
        {"range 1...10001", [](auto& c) { c.pageRange = VeltoPDFPageRange{1, 10001}; },
         "page ranges cannot end after page 10000"},
        {"range 1...10000", [](auto& c) { c.pageRange = VeltoPDFPageRange{1, 10000}; }, ""},
        {"size before margins", [](auto& c) { c.pageSizeOverride = QSizeF(infinity, 100); c.margins.top = 1; },
         sizeMessage},
    };
    for (const Row& row : rows) {
        // A fresh configuration for each row keeps one row's change from leaking into the next.
        VeltoPDFConfiguration configuration;
        row.change(configuration);
        const auto validated = VeltoPDFValidatedConfiguration::validating(configuration);
        if (row.message.empty()) {
            // GoogleTest evaluates the streamed text only when the check fails, so error() is not
            // called on a result that holds a value.
            EXPECT_TRUE(validated) << row.name << ": " << validated.error().printedForm();
        } else {
            // ASSERT leaves the test at once, because the next line reads error(), which must not
            // be called on a success. The rows after a failing one are then not run.
            ASSERT_FALSE(validated) << row.name;
            EXPECT_EQ(validated.error(), VeltoPDFExportError::invalidConfiguration(row.message)) << row.name;
        }
    }
    // Kept out of the table because its title is a local built at run time, which a lambda without
    // captures cannot reach.
    VeltoPDFConfiguration longTitle;
    longTitle.title = threeByteTitle;
    // Checks the premise first: with a title of 4096 bytes or fewer, the refusal below would prove
    // nothing.
    ASSERT_EQ(longTitle.title->size(), 4098u);
    const auto refused = VeltoPDFValidatedConfiguration::validating(longTitle);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorDescription(), "Invalid PDF configuration: title exceeds the 4 KiB metadata limit");
}

TEST(PDFConfigurationTest, ValidatedRectanglesAreYUpInPoints) {
    VeltoPDFConfiguration configuration;
    // The order is top, leading, bottom, trailing. Four different values make any mix-up of edges
    // show in the rectangle.
    configuration.margins = {61, 63, 58, 70};
    const auto validated = VeltoPDFValidatedConfiguration::validating(configuration);
    ASSERT_TRUE(validated);
    EXPECT_EQ(validated->pageRect, QRectF(0, 0, 612, 792));
    // With y pointing up, the origin is the lower left corner, so y is the bottom margin, 58, and
    // not the top one, 61. The size comes to 479 by 673.
    EXPECT_EQ(validated->contentRect, QRectF(63, 58, 612 - 63 - 70, 792 - 61 - 58));
    EXPECT_EQ(validated->source, configuration);
}

// A named theme decides the appearance and overrules the one given: veltoLight with dark is stored
// as light. Without a theme the appearance picks it, so dark gives veltoDark.
TEST(PDFConfigurationTest, MakeTiesTheAppearanceToTheTheme) {
    struct Row {
        std::optional<VeltoThemeName> theme;
        VeltoAppearance given;
        VeltoThemeName storedTheme;
        VeltoAppearance storedAppearance;
    };
    const Row rows[] = {
        {VeltoThemeName::veltoLight, VeltoAppearance::dark, VeltoThemeName::veltoLight, VeltoAppearance::light},
        {VeltoThemeName::githubDark, VeltoAppearance::light, VeltoThemeName::githubDark, VeltoAppearance::dark},
        {std::nullopt, VeltoAppearance::dark, VeltoThemeName::veltoDark, VeltoAppearance::dark},
        {std::nullopt, VeltoAppearance::light, VeltoThemeName::veltoLight, VeltoAppearance::light},
    };
    for (const Row& row : rows) {
        const auto made = VeltoPDFConfiguration::make({.appearance = row.given, .themeName = row.theme, .imageDPI = 96});
        EXPECT_EQ(made.themeName, row.storedTheme) << rawValue(row.storedTheme);
        EXPECT_EQ(made.appearance, row.storedAppearance) << rawValue(row.storedTheme);
        EXPECT_EQ(made.imageDPI, 96);
    }
}

TEST(PDFConfigurationTest, RangeContainsItsEnds) {
    // Both ends belong to the range, so 2 and 4 are inside while their outer neighbours 1 and 5
    // are not.
    const VeltoPDFPageRange range{2, 4};
    EXPECT_FALSE(range.contains(1));
    EXPECT_TRUE(range.contains(2));
    EXPECT_TRUE(range.contains(4));
    EXPECT_FALSE(range.contains(5));
}

// Comparing the dumped text, not parsed trees, makes key order part of the check. It also shows
// that whole margins are written as floating point, such as 61.0.
TEST(PDFConfigurationCodingTest, RecordsEncodeWithTheirKeysInOrder) {
    using namespace VeltoPDFConfigurationCoding;
    EXPECT_EQ(encode(VeltoPDFMargins::printDefault()).dump(),
              R"({"top":61.0,"leading":63.0,"bottom":58.0,"trailing":63.0})");
    // An unset header or footer is left out altogether; it is not written as null.
    EXPECT_EQ(encode(VeltoPDFPageChrome::pageNumbers()).dump(), R"({"showsPageNumber":true})");
    EXPECT_EQ(encode(VeltoPDFPageChrome{"Head", "Foot", false}).dump(),
              R"({"header":"Head","footer":"Foot","showsPageNumber":false})");
    EXPECT_EQ(encode(VeltoPDFPageRange{2, 7}).dump(), R"({"firstPage":2,"lastPage":7})");
    EXPECT_EQ(encode(VeltoPDFPaper::a4).dump(), R"("a4")");
    EXPECT_EQ(encode(VeltoPDFOrientation::landscape).dump(), R"("landscape")");
    EXPECT_EQ(encode(VeltoPDFColorMode::monochrome).dump(), R"("monochrome")");
}

TEST(PDFConfigurationCodingTest, DecodingRoundTripsAndRefusesBrokenValues) {
    using namespace VeltoPDFConfigurationCoding;
    using Kind = VeltoPDFDecodingError::Kind;
    const VeltoPDFMargins margins{20, 21.5, 22, 23};
    // A decode result equals a plain value only if it holds one, so this also fails when decoding
    // returns an error.
    EXPECT_EQ(decodeMargins(encode(margins)), margins);
    // The missing header must come back as unset, not as an empty text.
    const VeltoPDFPageChrome chrome{std::nullopt, "Foot", true};
    EXPECT_EQ(decodePageChrome(encode(chrome)), chrome);
    // The outer parentheses stop the macro from taking the comma inside the braces as an argument
    // separator.
    EXPECT_EQ(decodePageRange(encode(VeltoPDFPageRange{3, 9})), (VeltoPDFPageRange{3, 9}));
    for (VeltoPDFPaper paper : allVeltoPDFPapers) EXPECT_EQ(decodePaper(encode(paper)), paper);
    for (VeltoPDFOrientation orientation : allVeltoPDFOrientations)
        EXPECT_EQ(decodeOrientation(encode(orientation)), orientation);
    for (VeltoPDFColorMode mode : allVeltoPDFColorModes) EXPECT_EQ(decodeColorMode(encode(mode)), mode);

    // The header may be absent, whereas a missing showsPageNumber is refused in the table below.
    const auto chromeWithoutHeader = decodePageChrome(Tree::parse(R"({"footer":"F","showsPageNumber":false})"));
    ASSERT_TRUE(chromeWithoutHeader);
    EXPECT_EQ(chromeWithoutHeader->header, std::nullopt);

    struct Row {
        const char* name;
        // The decoders return different value types. Reducing success to a bool lets one table
        // hold them all while keeping the error intact.
        std::expected<bool, VeltoPDFDecodingError> decoded;
        VeltoPDFDecodingError error;
    };
    const auto attempt = [](auto decoded) -> std::expected<bool, VeltoPDFDecodingError> {
        if (!decoded) return std::unexpected(decoded.error());
        return true;
    };
    // A missing key and a wrong type both report the key concerned: the text "20" is not converted
    // to a number but gives typeMismatch for "top". Enum names must match exactly, so "A4" is
    // refused although "a4" is the encoded form.
    const Row rows[] = {
        {"margins without trailing",
         attempt(decodeMargins(Tree::parse(R"({"top":20,"leading":20,"bottom":20})"))),
         {Kind::keyNotFound, "trailing"}},
        {"a margin as text", attempt(decodeMargins(Tree::parse(R"({"top":"20","leading":20,"bottom":20,"trailing":20})"))),
         {Kind::typeMismatch, "top"}},
        {"chrome without showsPageNumber", attempt(decodePageChrome(Tree::parse(R"({"header":"H"})"))),
         {Kind::keyNotFound, "showsPageNumber"}},
        {"range without lastPage", attempt(decodePageRange(Tree::parse(R"({"firstPage":1})"))),
         {Kind::keyNotFound, "lastPage"}},
        {"unknown paper", attempt(decodePaper(Tree("legal"))), {Kind::dataCorrupted, ""}},
        {"paper in another case", attempt(decodePaper(Tree("A4"))), {Kind::dataCorrupted, ""}},
        {"unknown orientation", attempt(decodeOrientation(Tree("upright"))), {Kind::dataCorrupted, ""}},
        {"unknown colour mode", attempt(decodeColorMode(Tree("grey"))), {Kind::dataCorrupted, ""}},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(row.decoded) << row.name;
        EXPECT_EQ(row.decoded.error(), row.error) << row.name;
    }
}

TEST(PDFExportErrorTest, DescriptionsAreTheSentencesShown) {
    struct Row {
        VeltoPDFExportError error;
        const char* description;
    };
    // In limitExceeded the amount reached comes before the maximum. The byte row proves that
    // order, since its numbers differ by one, while the pages row has 10000 for both.
    const Row rows[] = {
        {VeltoPDFExportError::temporaryFileCreationFailed(13), "Could not create the temporary PDF file (errno 13)."},
        {VeltoPDFExportError::writeFailed(28), "Could not finish the temporary PDF file (errno 28)."},
        {VeltoPDFExportError::commitFailed(5), "Could not atomically commit the PDF file (errno 5)."},
        {VeltoPDFExportError::limitExceeded("pages", 10000, 10000), "KX-LIM-022: PDF pages reached 10000; the maximum is 10000."},
        {VeltoPDFExportError::limitExceeded("temporary bytes", 1073741825, 1073741824),
         "KX-LIM-022: PDF temporary bytes reached 1073741825; the maximum is 1073741824."},
        {VeltoPDFExportError::invalidDestination(),
         "The PDF destination must be a local file URL with an existing parent directory."},
        {VeltoPDFExportError::destinationIsDirectory(), "The PDF destination is a directory."},
        {VeltoPDFExportError::contextCreationFailed(), "Velto could not create the PDF writer."},
        {VeltoPDFExportError::exportAlreadyInProgress(), "Another PDF export is already active."},
        {VeltoPDFExportError::cancelled(), "PDF export was cancelled."},
        {VeltoPDFExportError::sourceChanged(),
         "The Markdown file changed while the PDF was being made, so Velto did not save it."},
    };
    for (const Row& row : rows) EXPECT_EQ(row.error.errorDescription(), row.description) << row.error.printedForm();
    // The printed form is the bare case name, unlike the sentence from errorDescription().
    EXPECT_EQ(VeltoPDFExportError::sourceChanged().printedForm(), "sourceChanged");
}

} // namespace
} // namespace velto

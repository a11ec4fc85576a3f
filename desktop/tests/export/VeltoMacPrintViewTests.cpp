/*
 * Tests a print view that takes a snapshot of the document when it is made, exports the snapshot
 * to a temporary PDF in prepare(), and then prints pages of that PDF. The fixture points TMPDIR at
 * a private folder, so leftover files can be listed, and passes exports through a recorder that
 * can also answer for the exporter. Tests read the PDFs back with command line tools for text,
 * page data, fonts and page pictures. They need the order make, prepare, read, because a view has
 * no PDF path until a preparation has succeeded.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <QPrinter>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/export/VeltoMacPrintView.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "desktop/tests/export/PDFTestSupport.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::commandOutput;
using testing::folderNames;

// A print info for paper of `paper` points with the same margin on every
// side and the printer's unprintable edges.
VeltoMacPrintInfo printInfo(QSizeF paper, double margin = 36, double edge = 0) {
    VeltoMacPrintInfo info;
    // The edge becomes the layout's minimum margins and the margin its actual ones, all in points.
    // A test can set the edge wider than the margin to see which one wins.
    info.pageLayout = QPageLayout(QPageSize(paper, QPageSize::Point), QPageLayout::Portrait,
                                  QMarginsF(margin, margin, margin, margin), QPageLayout::Point,
                                  QMarginsF(edge, edge, edge, edge));
    return info;
}

const QSizeF letter(612, 792);

// A footer of a file name and a page number; the dash between them has no
// text of its own in the PDF.
std::regex footerOf(const std::string& name, int page) {
    return std::regex(std::regex_replace(name, std::regex("\\."), "\\.") + "\\s+(\xE2\x80\x94\\s+)?" +
                      std::to_string(page) + "\\s");
}

// Temporary files go to a private folder, and exports pass through a seam
// that counts them, keeps their configurations and may answer instead.
class PrintViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensurePDFApplication();
        // The value is copied into a string before setenv, since the pointer from getenv may not
        // survive a change of the variable.
        const char* previous = std::getenv("TMPDIR");
        if (previous) savedTemporaryFolder = previous;
        ::setenv("TMPDIR", temporary.path().c_str(), 1);
    }
    // The environment belongs to the whole process, so later tests would otherwise write to a
    // folder that no longer exists. A variable that was not set before is removed, not left empty.
    void TearDown() override {
        if (savedTemporaryFolder) ::setenv("TMPDIR", savedTemporaryFolder->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    // Writes the text to a real file and opens a piece table over its mapping, so edits made by a
    // test stay in memory and the file keeps its saved text. The calls let a test make the table's
    // own storage operations fail.
    std::shared_ptr<PieceTableMarkdownSource> sourceOf(const std::string& name, const std::string& text,
                                                       std::shared_ptr<StorageSystemCalls> calls = nullptr) {
        testing::writeFile(folder / name, text);
        auto mapped = VeltoMappedDocument::open(folder / name, std::numeric_limits<int64_t>::max());
        EXPECT_TRUE(mapped);
        auto table = VeltoPieceTable::create(*mapped, {}, std::move(calls));
        EXPECT_TRUE(table);
        return std::make_shared<PieceTableMarkdownSource>(*table);
    }

    // The lambda captures the fixture, so a view must not export after its test has ended.
    VeltoMacPrintView::Services services() {
        return {[this](const std::string& source, const std::string& destination, const VeltoPDFConfiguration& settings,
                       const std::function<bool()>& isCancelled) -> std::expected<VeltoPDFExportResult, VeltoPDFExportError> {
                    // Recorded before the answer is looked at, so an export that is answered here
                    // counts as well.
                    configurations.push_back(settings);
                    if (answer) return *answer;
                    return VeltoMacPDFExporter().exportFile(source, destination, settings, isCancelled);
                },
                nullptr};
    }

    // Returns null when the view cannot be made, which is why the tests check the pointer before
    // they use it.
    std::shared_ptr<VeltoMacPrintView> viewOf(PieceTableMarkdownSource& source, VeltoMacPrintInfo info,
                                              std::optional<std::string> url, std::string title = "Notes",
                                              VeltoThemeName theme = VeltoThemeName::veltoLight) {
        auto view = VeltoMacPrintView::make(source, std::move(info), theme, std::move(title), std::move(url),
                                            VeltoRemoteImageAuthorization::withheld, services());
        // The message is built only if the check fails, so error() is not called on a view that
        // was made.
        EXPECT_TRUE(view) << view.error().errorDescription();
        return view ? *view : nullptr;
    }

    // Needs a view whose preparation succeeded, as it reads through the PDF path. Error output is
    // merged in, so a failing tool shows up in the test's message.
    std::string semanticText(const VeltoMacPrintView& view, int first = 1, int last = 1) {
        return commandOutput("pdftotext -f " + std::to_string(first) + " -l " + std::to_string(last) + " '" +
                             *view.semanticPDFPath() + "' - 2>&1");
    }

    std::vector<std::string> temporaryNames() { return folderNames(temporary.path()); }

    testing::TestFolder folder;
    testing::TestFolder temporary;
    // Empty when TMPDIR was not set before the test.
    std::optional<std::string> savedTemporaryFolder;
    std::vector<VeltoPDFConfiguration> configurations;
    // When set, the seam returns this instead of running the exporter, so no PDF is written.
    std::optional<std::expected<VeltoPDFExportResult, VeltoPDFExportError>> answer;
};

TEST_F(PrintViewTest, ThePageChromeFollowsTheHeaderAndFooterOption) {
    const QString key = QString::fromUtf8(VeltoMacPrintInfo::headerAndFooterKey.data());
    const struct {
        const char* label;
        // No value leaves the key out of the settings, which is a different case from a value of
        // the wrong type. Both must print with header and footer.
        std::optional<QVariant> option;
        // Whether the view gets a document path; without one there is no file name to show.
        bool saved;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"off", QVariant(false), true, {"Body words"}, {"Notes", "notes.md", "1"}},
        {"on", QVariant(true), true, {"Notes", "notes.md", "1", "Body words"}, {}},
        {"absent", std::nullopt, true, {"Notes", "notes.md", "1"}, {}},
        {"not a Boolean", QVariant(QStringLiteral("no")), true, {"Notes", "notes.md", "1"}, {}},
        {"untitled: the title and the page number", std::nullopt, false, {"Notes", "1", "Body words"}, {"notes.md"}},
    };
    // The body has no digit, so a "1" in the extracted text can come only from the page number.
    const auto source = sourceOf("notes.md", "Body words\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VeltoMacPrintInfo info = printInfo(letter);
        if (c.option) info.settings.insert(key, *c.option);
        auto view = viewOf(*source, info, c.saved ? std::optional<std::string>(folder / "notes.md") : std::nullopt);
        ASSERT_TRUE(view && view->prepare());
        const std::string text = semanticText(*view);
        for (const std::string& piece : c.present) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
        for (const std::string& piece : c.absent) EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
        // The "off" row expects a single piece and is skipped here, because it has no footer. The
        // untitled row is skipped because its footer has no file name.
        if (c.saved && c.present.size() > 1) {
            EXPECT_TRUE(std::regex_search(text, footerOf("notes.md", 1))) << text;
        }
    }
}

TEST_F(PrintViewTest, TheGeometryAndThemeMakeTheConfiguration) {
    const auto source = sourceOf("notes.md", "# Title\n");
    // On each side the margin used is the largest of the margin set, the unprintable edge and 18:
    // 10 gives 18, 20 with an edge of 40 gives 40, and 50 with an edge of 20 gives 50. Each row
    // also shows a theme on screen whose printed counterpart is a light one.
    const struct {
        const char* label;
        VeltoMacPrintInfo info;
        VeltoThemeName shown;
        VeltoPDFMargins margins;
        VeltoThemeName printed;
    } cases[] = {
        {"margins below 18 print at 18", printInfo(letter, 10), VeltoThemeName::veltoDark, VeltoPDFMargins::all(18),
         VeltoThemeName::veltoLight},
        {"an unprintable edge wider than the margin wins", printInfo(letter, 20, 40), VeltoThemeName::tessarwick,
         VeltoPDFMargins::all(40), VeltoThemeName::veltoLight},
        {"the margins as set", printInfo(letter, 50, 20), VeltoThemeName::githubDark, VeltoPDFMargins::all(50),
         VeltoThemeName::githubLight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // One fixture serves all rows, so the list is emptied for the check that each preparation
        // exports once.
        configurations.clear();
        auto view = viewOf(*source, c.info, folder / "notes.md", "Notes", c.shown);
        ASSERT_TRUE(view && view->prepare());
        ASSERT_EQ(configurations.size(), 1u);
        const VeltoPDFConfiguration& used = configurations[0];
        EXPECT_EQ(used.margins, c.margins);
        EXPECT_EQ(used.resolvedThemeName(), c.printed);
        EXPECT_EQ(used.appearance, VeltoAppearance::light);
        EXPECT_EQ(used.colorMode, VeltoPDFColorMode::color);
        EXPECT_EQ(used.pageSizeOverride, letter);
        EXPECT_EQ(used.imageDPI, 216);
        EXPECT_EQ(used.title, "Notes");
        EXPECT_EQ(used.documentURL, folder / "notes.md");
        EXPECT_FALSE(used.pageRange);
    }
    // Pages are stacked downwards and numbered from 1: page 3 starts at 2 * 792 = 1584. Page 0
    // gives the rectangle of page 1 rather than one above it.
    EXPECT_EQ(VeltoMacPrintView::rectForPage(3, letter), QRectF(0, 1584, 612, 792));
    EXPECT_EQ(VeltoMacPrintView::rectForPage(0, letter), QRectF(0, 0, 612, 792));
}

TEST_F(PrintViewTest, PaperTheExporterRefusesFailsPreparation) {
    const auto source = sourceOf("notes.md", "# Title\n");
    const std::string prefix = "Could not prepare the document for printing: Invalid PDF configuration: ";
    // With margins of 18 the first paper is 2100 points wide, over the limit, and the second
    // leaves 170 - 36 = 134 points, under 144. The view itself is still made; only prepare()
    // reports the error.
    const struct {
        const char* label;
        QSizeF paper;
        std::string description;
    } cases[] = {
        {"over 2,000 points", QSizeF(2100, 792), prefix + "page dimensions must be finite and at most 2,000 points"},
        {"too small for content", QSizeF(170, 170), prefix + "margins must leave at least 144 by 144 points for content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto view = viewOf(*source, printInfo(c.paper, 18), folder / "notes.md");
        ASSERT_TRUE(view);
        const auto prepared = view->prepare();
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().errorDescription(), c.description);
        EXPECT_EQ(view->semanticPageCount(), 0);
    }
    // Each view ended with its pass of the loop, so its snapshot must be gone by now.
    EXPECT_EQ(temporaryNames(), std::vector<std::string>{}) << "the views are gone with their files";
}

TEST_F(PrintViewTest, APaperChangeMakesANewPDFAndTheSameGeometryExportsOnce) {
    std::string text;
    // Sixty paragraphs take more than one letter page, so a taller paper can bring the page count
    // down.
    for (int index = 0; index < 60; ++index) text += "Paragraph " + std::to_string(index) + ".\n\n";
    const auto source = sourceOf("long.md", text);
    auto view = viewOf(*source, printInfo(letter), folder / "long.md");
    ASSERT_TRUE(view && view->prepare());
    // The geometry has not changed, so this call must succeed on the PDF already there; the count
    // of one export below shows it.
    ASSERT_TRUE(view->prepare());
    EXPECT_EQ(configurations.size(), 1u);
    const std::string first = *view->semanticPDFPath();
    const int64_t letterPages = view->semanticPageCount();

    // Twice the height of letter paper at the same width, so the same text needs fewer pages.
    view->setPrintInfo(printInfo(QSizeF(612, 1584)));
    ASSERT_TRUE(view->prepare());
    EXPECT_EQ(configurations.size(), 2u);
    EXPECT_LT(view->semanticPageCount(), letterPages);
    EXPECT_NE(*view->semanticPDFPath(), first);
    // The path was copied before the second preparation, since the view now names another file and
    // has removed the first.
    EXPECT_FALSE(std::filesystem::exists(first));

    // A failed preparation keeps the PDF it had.
    const std::string kept = *view->semanticPDFPath();
    view->setPrintInfo(printInfo(QSizeF(2100, 792)));
    EXPECT_FALSE(view->prepare());
    EXPECT_EQ(*view->semanticPDFPath(), kept);
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_F(PrintViewTest, AnEmptyPDFCannotBeReopened) {
    const auto source = sourceOf("notes.md", "# Title\n");
    // Reports success without writing a PDF, so the failure has to come from the view's attempt to
    // open the file.
    answer = VeltoPDFExportResult{};
    auto view = viewOf(*source, printInfo(letter), folder / "notes.md");
    ASSERT_TRUE(view);
    const auto prepared = view->prepare();
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), VeltoMacPrintError::semanticPDF("the semantic page file could not be reopened"));
    // The view is still alive here and keeps its snapshot, while the path meant for the PDF must
    // not leave a file behind.
    EXPECT_EQ(temporaryNames().size(), 1u) << "only the source snapshot is left";
}

TEST_F(PrintViewTest, TheTemporaryFilesGoWithTheView) {
    const auto source = sourceOf("notes.md", "# Title\n");
    // Makes a view, lets the caller use it, drops the only reference and lists what is left. The
    // reset has to come before the listing, as the files go when the view is destroyed.
    const auto leftAfter = [&](const std::function<void(VeltoMacPrintView&)>& use) {
        auto view = viewOf(*source, printInfo(letter), folder / "notes.md");
        if (!view) return std::vector<std::string>{"no view"};
        use(*view);
        // Checked before the reset so that an empty list afterwards means the files were removed,
        // not that there were none. It holds even without a preparation, because the snapshot is
        // written when the view is made.
        EXPECT_TRUE(view->temporaryFilesExist());
        view.reset();
        return temporaryNames();
    };
    EXPECT_EQ(leftAfter([](VeltoMacPrintView&) {}), std::vector<std::string>{}) << "never prepared";
    EXPECT_EQ(leftAfter([](VeltoMacPrintView& view) {
                  EXPECT_TRUE(view.prepare());
                  // The two files are the source snapshot and the PDF.
                  EXPECT_EQ(view.temporaryFilePaths().size(), 2u);
              }),
              std::vector<std::string>{})
        << "prepared";
    // Set only now, because the preparation above has to go through the real exporter.
    answer = std::unexpected(VeltoPDFExportError::writeFailed(ENOSPC));
    EXPECT_EQ(leftAfter([](VeltoMacPrintView& view) { EXPECT_FALSE(view.prepare()); }), std::vector<std::string>{})
        << "failed";
}

TEST_F(PrintViewTest, UnsavedEditsArePrintedButNotLaterOnes) {
    const auto source = sourceOf("notes.md", "Saved words\n");
    // Replaces the bytes 0 to 5, "Saved", giving "Edited words" in memory while the file on disk
    // keeps the old text.
    ASSERT_TRUE(source->apply(ByteEdit{ByteRange(0, 5), {'E', 'd', 'i', 't', 'e', 'd'}}));
    auto view = viewOf(*source, printInfo(letter), folder / "notes.md");
    // This edit falls between making and preparing the view. Its absence from the PDF shows that
    // the text is fixed when the view is made, not when it is prepared.
    ASSERT_TRUE(source->apply(ByteEdit{ByteRange(0, 6), {'L', 'a', 't', 'e', 'r'}}));
    ASSERT_TRUE(view && view->prepare());
    const std::string text = semanticText(*view);
    EXPECT_NE(text.find("Edited words"), std::string::npos) << text;
    EXPECT_EQ(text.find("Later"), std::string::npos) << text;
}

TEST_F(PrintViewTest, PreparingWhileAnotherExportRunsFails) {
    const auto source = sourceOf("notes.md", "# Title\n");
    auto view = viewOf(*source, printInfo(letter), folder / "notes.md");
    ASSERT_TRUE(view);
    // Tells "not run yet" from a result, so the callback prepares the view only the first time it
    // is called.
    std::optional<std::expected<void, VeltoMacPrintFailure>> prepared;
    const auto exported =
        VeltoMacPDFExporter().exportFile(folder / "notes.md", folder / "other.pdf", {}, [&] {
            // The exporter calls this check while it is running, and the join holds it there until
            // prepare() has returned, so the two overlap without any timing. Returning false
            // afterwards lets the outer export finish normally.
            if (!prepared) std::thread([&] { prepared = view->prepare(); }).join();
            return false;
        });
    ASSERT_TRUE(exported);
    ASSERT_TRUE(prepared && !*prepared);
    EXPECT_EQ(prepared->error().errorDescription(),
              "Could not prepare the document for printing: Another PDF export is already active.");
}

// Storage calls that fail one call with an error number.
class FailingCalls final : public StorageSystemCalls {
public:
    enum class Call { write, fsync };
    FailingCalls(Call call, int error) : call_(call), error_(error) {}
    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        // The comma sets errno first and then returns -1, the way the system calls themselves
        // report an error.
        if (call_ == Call::write) return errno = error_, -1;
        return StorageSystemCalls::write(descriptor, buffer, count);
    }
    int fsync(int descriptor) override {
        if (call_ == Call::fsync) return errno = error_, -1;
        return StorageSystemCalls::fsync(descriptor);
    }

private:
    Call call_;
    int error_;
};

TEST_F(PrintViewTest, AFailedSnapshotLeavesNoFile) {
    // Calls make directly and not through the fixture's helper, which would report the expected
    // failure as a test failure.
    const auto make = [&](PieceTableMarkdownSource& source, std::shared_ptr<StorageSystemCalls> calls) {
        VeltoMacPrintView::Services seams = services();
        seams.calls = std::move(calls);
        return VeltoMacPrintView::make(source, printInfo(letter), VeltoThemeName::veltoLight, "Notes", folder / "notes.md",
                                       VeltoRemoteImageAuthorization::withheld, seams);
    };
    {
        // The failing calls are those of the piece table, so the write of the snapshot fails
        // inside the table and its own error type comes through the view unchanged.
        const auto source = sourceOf("write.md", "# Title\n", std::make_shared<FailingCalls>(FailingCalls::Call::write, ENOSPC));
        const auto made = make(*source, nullptr);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), VeltoPieceTableError::io(ENOSPC));
        EXPECT_EQ(temporaryNames(), std::vector<std::string>{});
    }
    {
        const auto source = sourceOf("sync.md", "# Title\n");
        // Here the table is sound and the view's calls fail, after the contents have been written.
        // The error is therefore the view's own, and the file already filled must still be
        // removed.
        const auto made = make(*source, std::make_shared<FailingCalls>(FailingCalls::Call::fsync, EROFS));
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), VeltoMacPrintError::snapshotWrite(EROFS));
        EXPECT_EQ(made.error().errorDescription(), "Could not prepare the current document for printing (errno 30).");
        EXPECT_EQ(temporaryNames(), std::vector<std::string>{});
    }
    {
        const auto source = sourceOf("cut.md", std::string(20000, 'x') + "\n");
        // The file is cut to nothing after it was opened, while the table still counts 20,001
        // bytes in it. The test asks for a failure but leaves open which error it is.
        std::filesystem::resize_file(folder / "cut.md", 0);
        const auto made = make(*source, nullptr);
        EXPECT_FALSE(made);
        EXPECT_EQ(temporaryNames(), std::vector<std::string>{});
    }
}

// Mean absolute difference of two pictures of one size, as a fraction of full scale.
double meanDifference(const QImage& one, const QImage& two) {
    // Both pictures are brought to three bytes a pixel without alpha, so the sum below can run
    // over plain bytes.
    const QImage a = one.convertToFormat(QImage::Format_RGB888);
    const QImage b = two.convertToFormat(QImage::Format_RGB888);
    // Pictures of different sizes count as wholly different: 1 is the largest result, so a
    // caller's upper bound fails.
    if (a.size() != b.size()) return 1;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Rows are fetched one at a time because a QImage may pad them; the inner loop stops at
        // width * 3 bytes and skips the padding.
        const uchar* left = a.constScanLine(y);
        const uchar* right = b.constScanLine(y);
        for (int x = 0; x < a.width() * 3; ++x) sum += std::abs(int(left[x]) - int(right[x]));
    }
    // Dividing by 255 and by the number of bytes gives 0 for equal pictures and 1 for black
    // against white. The pictures must not be empty, or this divides by zero; the caller checks
    // for null images first.
    return sum / (255.0 * a.width() * a.height() * 3);
}

// At 72 dots an inch a pixel is one point. The tool adds ".png" to the stem, and with a single
// file it adds no page number. If it fails, the image returned is null.
QImage pageImage(const std::string& pdf, int page, const std::string& stem) {
    commandOutput("pdftoppm -r 72 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                  pdf + "' '" + stem + "' 2>&1");
    return QImage(QString::fromStdString(stem + ".png"));
}

TEST_F(PrintViewTest, ThePrintLoopPrintsTheChosenPagesOfTheSemanticPDF) {
    std::string text;
    for (int index = 0; index < 150; ++index) text += "Paragraph " + std::to_string(index) + " of the printed text.\n\n";
    const auto source = sourceOf("long.md", text);
    auto view = viewOf(*source, printInfo(letter), folder / "long.md");
    ASSERT_TRUE(view && view->prepare());
    ASSERT_GE(view->semanticPageCount(), 3);

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "printed.pdf"));
    // The printer gets the view's own layout, so the pages come out at the size they were prepared
    // for and can be compared pixel by pixel.
    printer.setPageLayout(view->printInfo().pageLayout);
    printer.setPrintRange(QPrinter::PageRange);
    // Pages of the document, counted from 1 with both ends included.
    printer.setFromTo(2, 3);
    std::vector<std::pair<int64_t, int64_t>> steps;
    view->print(printer, [&](int64_t printed, int64_t total) { steps.emplace_back(printed, total); });
    // Progress is reported after each page, against the two chosen pages and not the length of the
    // document.
    EXPECT_EQ(steps, (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 2}}));

    const std::string info = commandOutput("pdfinfo '" + folder / "printed.pdf" + "' 2>&1");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
    for (int page : {2, 3}) {
        SCOPED_TRACE(page);
        // Page 2 of the document is page 1 of the printed file, hence page - 1 here and in the
        // text extraction below.
        const QImage printed = pageImage(folder / "printed.pdf", page - 1, folder / ("printed-" + std::to_string(page)));
        const QImage semantic = pageImage(*view->semanticPDFPath(), page, folder / ("semantic-" + std::to_string(page)));
        ASSERT_FALSE(printed.isNull());
        ASSERT_FALSE(semantic.isNull());
        // Allows for small differences in rendering, 2 percent of full scale on average, as the
        // two files are drawn separately.
        EXPECT_LT(meanDifference(printed, semantic), 0.02);
        const std::string footer = semanticText(*view, page, page);
        EXPECT_TRUE(std::regex_search(footer, footerOf("long.md", page))) << footer;
        // The printed page keeps its text: a printed PDF stays searchable.
        const std::string printedText = commandOutput("pdftotext -f " + std::to_string(page - 1) + " -l " +
                                                      std::to_string(page - 1) + " '" + folder / "printed.pdf" + "' - 2>&1");
        // The footer must show the document's page number, although the printed file counts its
        // pages from 1.
        EXPECT_TRUE(std::regex_search(printedText, footerOf("long.md", page))) << printedText;
        EXPECT_NE(printedText.find("of the printed text."), std::string::npos) << printedText;
    }
    // The font is listed in the printed file, so the text went there as text and not as a picture
    // of the page.
    const std::string fonts = commandOutput("pdffonts '" + folder / "printed.pdf" + "' 2>&1");
    EXPECT_NE(fonts.find("Inter"), std::string::npos) << fonts;

    // Preparation failing after the dialog: one page that tells why.
    QPrinter failing;
    failing.setOutputFormat(QPrinter::PdfFormat);
    failing.setOutputFileName(QString::fromStdString(folder / "failed.pdf"));
    // Only the printer gets the paper that is refused; the view keeps its letter layout. The
    // failure therefore shows that print() takes the geometry from the printer and prepares again
    // for it.
    failing.setPageLayout(printInfo(QSizeF(2100, 792)).pageLayout);
    view->print(failing);
    const std::string failed = commandOutput("pdfinfo '" + folder / "failed.pdf" + "' 2>&1");
    EXPECT_NE(failed.find("Pages:           1"), std::string::npos) << failed;
    std::string words = commandOutput("pdftotext '" + folder / "failed.pdf" + "' - 2>&1");
    // The message wraps on the page and the tool breaks lines there, so newlines become spaces
    // before the search for one long phrase.
    for (char& c : words) if (c == '\n') c = ' ';
    EXPECT_NE(words.find("Could not prepare the document for printing: Invalid PDF configuration: page dimensions"),
              std::string::npos)
        << words;
}

} // namespace
} // namespace velto

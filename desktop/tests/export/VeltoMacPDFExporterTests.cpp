/*
 * Exports small Markdown documents to PDF and judges the result in two ways: by its raw bytes,
 * where equal input must give equal output, and through command-line programs that read the file
 * independently. The exported helper prepares the application before it calls the exporter. A
 * cancel callback serves as the hook for work in the middle of an export: counting polls, changing
 * the source or starting a second export. Paths go into shell commands inside single quotes, so
 * the folder's path must not contain one. Without qpdf its test is skipped; the other programs
 * have to be installed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <nlohmann/json.hpp>

#include "desktop/export/VeltoMacPDFExporter.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "desktop/tests/export/PDFTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::commandOutput;
using testing::folderNames;

std::expected<VeltoPDFExportResult, VeltoPDFExportError> exported(const std::string& source, const std::string& pdf,
                                                                  const VeltoPDFConfiguration& configuration = {},
                                                                  const std::function<bool()>& isCancelled = nullptr) {
    testing::ensurePDFApplication();
    return VeltoMacPDFExporter().exportFile(source, pdf, configuration, isCancelled);
}

// The front matter supplies the title and author that later tests look for, and the body has both
// proportional and monospaced text for the font check. One test changes the third byte from the
// end, which is the middle backtick of the closing fence, so the ending matters.
const std::string mixed = "---\ntitle: Report\nauthor: Ann\n---\n\n# Heading\n\nSome *text* with `code`.\n\n"
                          "- one\n- [ ] two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```c\nint x;\n```\n";

TEST(PDFExporterTest, TheMetadataPacketIsFixed) {
    EXPECT_EQ(VeltoMacPDFExporter::xmpPacket().size(), 419u);
}

// Two exports to different names must match, so neither the path nor the clock may enter the file;
// the creation date is fixed at the start of 1970. In the patterns, feff is the byte order mark of
// a UTF-16 string, and the spaces allowed before the closing brackets leave room for an
// information dictionary rewritten in place.
TEST(PDFExporterTest, TheSameInputGivesTheSameBytes) {
    testing::TestFolder folder;
    testing::writeFile(folder / "doc.md", mixed);
    const auto first = exported(folder / "doc.md", folder / "one.pdf");
    ASSERT_TRUE(first) << first.error().printedForm();
    const auto result = exported(folder / "doc.md", folder / "two.pdf");
    ASSERT_TRUE(result) << result.error().printedForm();
    EXPECT_EQ(result->pageCount, 1);
    const std::string bytes = testing::readFile(folder / "two.pdf");
    EXPECT_EQ(result->bytesWritten, bytes.size());
    EXPECT_EQ(testing::readFile(folder / "one.pdf"), bytes);
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
    // The information rewritten in place and the identifier after the table.
    EXPECT_TRUE(std::regex_search(bytes, std::regex("\n1 0 obj\n<<\n/Title <feff[0-9a-f]+>\n/Author <feff[0-9a-f]+>\n"
                                                    "/Creator \\(Velto\\)\n/Producer \\(Velto\\)\n"
                                                    "/CreationDate \\(D:19700101000000Z\\)\n *>>\nendobj\n")));
    EXPECT_TRUE(std::regex_search(bytes, std::regex("\n/ID \\[<([0-9a-f]{32})> <\\1>\\]\n>>\nstartxref\n")));
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"doc.md", "one.pdf", "two.pdf"}));
}

// Exports when the environment names a source and a destination: the
// separate processes of the test below.
TEST(PDFExporterTest, ExportNamedByTheEnvironment) {
    const char* source = std::getenv("VELTO_PDF_TEST_SOURCE");
    const char* destination = std::getenv("VELTO_PDF_TEST_DESTINATION");
    // An ordinary run sets neither variable, and getenv then returns null. A skipped test still
    // ends the process with status 0.
    if (!source || !destination) GTEST_SKIP() << "run by SeparateProcessesWriteTheSameBytes";
    ASSERT_TRUE(exported(source, destination));
}

TEST(PDFExporterTest, SeparateProcessesWriteTheSameBytes) {
    testing::TestFolder folder;
    testing::writeFile(folder / "doc.md", mixed + "\n*emphasis* **strong** `code` [link](x)\n");
    // The link names the running test program, so the child processes are this same binary,
    // filtered down to the one test above. A new process has its own address layout and Qt hash
    // seed, which two exports inside one process would share.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const auto run = [&](const std::string& name, const std::string& environment) {
        const std::string command = environment + " VELTO_PDF_TEST_SOURCE='" + folder / "doc.md" +
                                    "' VELTO_PDF_TEST_DESTINATION='" + folder / name + "' '" + self +
                                    "' --gtest_filter=PDFExporterTest.ExportNamedByTheEnvironment >/dev/null 2>&1";
        return std::system(command.c_str());
    };
    ASSERT_EQ(run("one.pdf", ""), 0);
    ASSERT_EQ(run("two.pdf", ""), 0);
    ASSERT_EQ(run("three.pdf", "TZ=Asia/Kolkata LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8"), 0);
    const std::string one = testing::readFile(folder / "one.pdf");
    // A child that skipped its export would also exit with 0; this rules out three results that
    // are equal because they are empty.
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(testing::readFile(folder / "two.pdf"), one);
    EXPECT_EQ(testing::readFile(folder / "three.pdf"), one);
}

TEST(PDFExporterTest, TheIdentifierHashesContentAndGeometryOnly) {
    const auto validated = [](VeltoPDFConfiguration configuration) {
        return *VeltoPDFValidatedConfiguration::validating(configuration);
    };
    const std::vector<uint8_t> bytes = {'#', ' ', 'a'};
    const auto base = VeltoMacPDFExporter::documentIdentifier(bytes, validated({}));
    VeltoPDFConfiguration styled;
    // Theme, colour mode and page chrome change the look but not the identifier; a margin moved by
    // one point does change it.
    styled.themeName = VeltoThemeName::githubDark;
    styled.colorMode = VeltoPDFColorMode::monochrome;
    styled.chrome = VeltoPDFPageChrome::none();
    EXPECT_EQ(VeltoMacPDFExporter::documentIdentifier(bytes, validated(styled)), base);
    VeltoPDFConfiguration moved;
    moved.margins.trailing += 1;
    EXPECT_NE(VeltoMacPDFExporter::documentIdentifier(bytes, validated(moved)), base);

    // Empty source: FNV-1a of the 48 geometry bytes alone in the first half.
    uint64_t a = 0xcbf29ce484222325ULL;
    // Page width and height, then the four margins in the order scriptIdentifier uses: six doubles
    // of 8 bytes make the 48.
    for (const double value : {612.0, 792.0, 61.0, 63.0, 58.0, 63.0}) {
        // Bytes go in lowest first. 612.0 has the bits 0x4083200000000000, so five zero bytes are
        // followed by 0x20, 0x83 and 0x40. Xor before multiply is what makes this FNV-1a, and the
        // unsigned product wraps at 64 bits as the hash requires.
        uint64_t bits = std::bit_cast<uint64_t>(value);
        for (int index = 0; index < 8; ++index, bits >>= 8) a = (a ^ (bits & 0xFF)) * 0x100000001b3ULL;
    }
    const auto empty = VeltoMacPDFExporter::documentIdentifier({}, validated({}));
    uint64_t first = 0;
    // The identifier stores the hash highest byte first, the reverse of how the doubles are fed
    // in.
    for (int index = 0; index < 8; ++index) first = first << 8 | empty[index];
    EXPECT_EQ(first, a);
}

TEST(PDFExporterTest, TheTitleComesFromTheConfigurationElseTheFrontMatter) {
    testing::TestFolder folder;
    testing::writeFile(folder / "doc.md", "---\ntitle: Report\n---\n\nText\n");
    struct Row {
        std::optional<std::string> configured;
        bool titled;
    };
    // An absent title falls back to the front matter, while an empty one counts as a choice and
    // leaves the PDF without a title.
    for (const Row& row : {Row{std::nullopt, true}, Row{"", false}}) {
        VeltoPDFConfiguration configuration;
        configuration.title = row.configured;
        ASSERT_TRUE(exported(folder / "doc.md", folder / "out.pdf", configuration));
        const std::string info = commandOutput("pdfinfo '" + folder / "out.pdf" + "' 2>&1");
        EXPECT_EQ(info.find("Title:           Report") != std::string::npos, row.titled) << info;
        EXPECT_EQ(info.find("Title:") != std::string::npos, row.titled) << info;
    }
}

TEST(PDFExporterTest, ASecondExportIsRefusedWhileOneRuns) {
    testing::TestFolder folder;
    testing::writeFile(folder / "doc.md", mixed);
    std::optional<std::expected<VeltoPDFExportResult, VeltoPDFExportError>> second;
    const auto first = exported(folder / "doc.md", folder / "one.pdf", {}, [&] {
        // The second export runs to its end inside the first one's first poll. The optional is
        // filled by then, so later polls do not start another.
        if (!second) {
            std::thread other([&] { second = VeltoMacPDFExporter().exportFile(folder / "doc.md", folder / "two.pdf", {}, nullptr); });
            other.join();
        }
        return false;
    });
    ASSERT_TRUE(first) << first.error().printedForm();
    ASSERT_TRUE(second && !*second);
    EXPECT_EQ(second->error().errorDescription(), "Another PDF export is already active.");
    EXPECT_FALSE(std::filesystem::exists(folder / "two.pdf"));
}

TEST(PDFExporterTest, FailuresLeaveTheDestinationAndNoTemporaryFile) {
    testing::TestFolder folder;
    testing::writeFile(folder / "doc.md", mixed);
    testing::writeFile(folder / "out.pdf", "old");
    // Cancelled once the writer is closed: the last poll answers true.
    int polls = 0;
    int total = 0;
    // A trial export counts the polls, and the next one answers true on the last of them: if total
    // is 9, the ninth poll cancels. This relies on both exports polling equally often. count.pdf
    // is removed so that the folder listing at the end holds.
    ASSERT_TRUE(exported(folder / "doc.md", folder / "count.pdf", {}, [&] { ++total; return false; }));
    std::filesystem::remove(folder / "count.pdf");
    const auto late = exported(folder / "doc.md", folder / "out.pdf", {}, [&] { return ++polls == total; });
    EXPECT_EQ(late, std::unexpected(VeltoPDFExportError::cancelled()));
    EXPECT_EQ(testing::readFile(folder / "out.pdf"), "old");

    // The source truncated by another program while the pages are made
    // (the first poll comes before the file is mapped).
    polls = 0;
    const auto changed = exported(folder / "doc.md", folder / "out.pdf", {}, [&] {
        if (++polls == 2) ::truncate((folder / "doc.md").c_str(), 10);
        return false;
    });
    EXPECT_EQ(changed, std::unexpected(VeltoPDFExportError::sourceChanged()));
    EXPECT_EQ(testing::readFile(folder / "out.pdf"), "old");
    // Rewritten in place at the same length.
    testing::writeFile(folder / "doc.md", mixed);
    polls = 0;
    const auto same = exported(folder / "doc.md", folder / "out.pdf", {}, [&] {
        if (++polls == 2) {
            std::string other = mixed;
            // The text ends in three backticks and a newline, so this turns the middle backtick
            // into y and keeps the length. A comparison of sizes cannot see the change.
            other[other.size() - 3] = 'y';
            const int descriptor = ::open((folder / "doc.md").c_str(), O_WRONLY);
            // pwrite goes into the existing file without truncating it, so the inode and the
            // length stay as the exporter first saw them.
            EXPECT_EQ(::pwrite(descriptor, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
            ::close(descriptor);
        }
        return false;
    });
    EXPECT_EQ(same, std::unexpected(VeltoPDFExportError::sourceChanged()));
    EXPECT_EQ(testing::readFile(folder / "out.pdf"), "old");
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"doc.md", "out.pdf"}));
}

TEST(PDFExporterTest, TheSourceIsNeverItsOwnDestination) {
    testing::TestFolder folder;
    std::filesystem::create_directory(folder / "sub");
    testing::writeFile(folder / "doc.md", mixed);
    std::filesystem::create_directory_symlink(folder.path(), folder / "sub/link");
    std::filesystem::create_hard_link(folder / "doc.md", folder / "hard.md");
    // Four ways to reach the source: its own path, a path through .., a symbolic link back to the
    // folder, and a hard link. The hard link resolves to a path of its own, so comparing resolved
    // paths would let it through.
    for (const std::string& destination :
         {folder / "doc.md", folder / "sub/../doc.md", folder / "sub/link/doc.md", folder / "hard.md"}) {
        EXPECT_EQ(exported(folder / "doc.md", destination), std::unexpected(VeltoPDFExportError::invalidDestination()))
            << destination;
        EXPECT_EQ(testing::readFile(folder / "doc.md"), mixed) << destination;
    }
}



TEST(PDFExporterTest, PeersReadTheMetadataFontsAndText) {
    testing::TestFolder folder;
    testing::writeFile(folder / "doc.md", mixed);
    ASSERT_TRUE(exported(folder / "doc.md", folder / "out.pdf"));
    const std::string pdf = folder / "out.pdf";
    const std::string info = commandOutput("pdfinfo '" + pdf + "' 2>&1");
    for (const char* line : {"Title:           Report", "Author:          Ann", "Creator:         Velto",
                             "Producer:        Velto", "Pages:           1", "Page size:       612 x 792 pts (letter)"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    EXPECT_NE(info.find("CreationDate:    Thu Jan  1 00:00:00 1970"), std::string::npos) << info;
    const std::string fonts = commandOutput("pdffonts '" + pdf + "' 2>&1");
    EXPECT_NE(fonts.find("Inter"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("JetBrainsMono"), std::string::npos) << fonts;
    std::istringstream rows(fonts);
    std::string row;
    // The heading lines carry no TrueType and are passed over; a font row must show yes in its
    // flag columns.
    while (std::getline(rows, row)) {
        if (row.find("TrueType") == std::string::npos) continue;
        EXPECT_NE(row.find(" yes "), std::string::npos) << row;
    }
    const std::string text = commandOutput("pdftotext -layout '" + pdf + "' - 2>&1");
    const std::vector<std::string> order = {"Report", "Ann", "Heading", "Some text with code", "one", "two", "int x;"};
    std::size_t at = 0;
    // The search resumes behind the previous piece, so the text must hold them in this order and
    // not merely somewhere.
    for (const std::string& piece : order) {
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
        at = found + piece.size();
    }
}

// A callout's title reads as it shows: all that follows the marker, its
// markup hidden and its references replaced.
TEST(PDFExporterTest, ACalloutTitleIsPrintedWhole) {
    testing::TestFolder folder;
    testing::writeFile(folder / "doc.md", "> [!NOTE] Title with **note**.[^1] &amp; more\n> Body.\n\n[^1]: The note.\n");
    ASSERT_TRUE(exported(folder / "doc.md", folder / "out.pdf"));
    const std::string text = commandOutput("pdftotext '" + std::string(folder / "out.pdf") + "' - 2>&1");
    // The bold marks go, the reference becomes a 1 directly after the full stop, and the entity
    // becomes a plain ampersand, hence note.1 & more.
    EXPECT_NE(text.find("Title with note.1 & more"), std::string::npos) << text;
    for (const char* markup : {"**", "[^1]", "&amp;"}) EXPECT_EQ(text.find(markup), std::string::npos) << markup;
}

TEST(PDFExporterTest, ARelativeImageBesideTheDocumentIsDrawn) {
    testing::TestFolder folder;
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString(folder / "pic.png"), "PNG"));
    testing::writeFile(folder / "doc.md", "Before\n\n![a](pic.png)\n\nAfter\n");
    const auto result = exported(folder / "doc.md", folder / "out.pdf");
    ASSERT_TRUE(result) << result.error().printedForm();
    const std::string images = commandOutput("pdfimages -list '" + folder / "out.pdf" + "' 2>&1");
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +1 +[0-9]+ image ")))
        << "the picture is an image of the first page\n" << images;
}

// Screenshots and diagrams stay sharp: pictures are written with lossless
// compression, never as JPEG, and the bytes stay the same from run to run.
TEST(PDFExporterTest, PicturesAreWrittenLosslessly) {
    testing::TestFolder folder;
    QImage gradient(64, 40, QImage::Format_RGB32);
    // The largest values are 252, 234 and 255, so the channels stay in range, and no two pixels
    // share a colour.
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x) gradient.setPixelColor(x, y, QColor(x * 4, y * 6, 255 - x * 3));
    ASSERT_TRUE(gradient.save(QString::fromStdString(folder / "gradient.png"), "PNG"));
    std::filesystem::copy_file(std::string(VELTO_SOURCE_DIR) + "/desktop/tests/fixtures/pdf/stripes.gif",
                               folder / "stripes.gif");
    // Loading the GIF here first separates a Qt without GIF support from an exporter that dropped
    // the picture.
    ASSERT_FALSE(QImage(QString::fromStdString(folder / "stripes.gif")).isNull());
    testing::writeFile(folder / "shape.svg",
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                       "<circle cx=\"20\" cy=\"15\" r=\"12\" fill=\"#c03030\"/></svg>");
    testing::writeFile(folder / "doc.md", "![png](gradient.png)\n\n![gif](stripes.gif)\n\n![svg](shape.svg)\n");
    ASSERT_TRUE(exported(folder / "doc.md", folder / "one.pdf"));
    ASSERT_TRUE(exported(folder / "doc.md", folder / "two.pdf"));
    EXPECT_EQ(testing::readFile(folder / "one.pdf"), testing::readFile(folder / "two.pdf"));

    const std::string list = commandOutput("pdfimages -list '" + folder / "one.pdf" + "' 2>&1");
    // The first group is the kind of row and the second its encoding, the column after width,
    // height, colour, components and bits. The heading does not match because it has no numbers.
    const std::regex row(R"(\n\s*\d+\s+\d+\s+(image|smask|mask)\s+\d+\s+\d+\s+\S+\s+\d+\s+\d+\s+(\S+))");
    int images = 0;
    for (std::sregex_iterator at(list.begin(), list.end(), row), end; at != end; ++at) {
        // Masks are also checked for their encoding but not counted, so the three images are one
        // for each picture, the SVG included.
        if ((*at)[1] == "image") ++images;
        EXPECT_NE((*at)[2].str(), "jpeg") << list;
    }
    EXPECT_EQ(images, 3) << list;
}

bool hasQpdf() { return std::system("command -v qpdf >/dev/null 2>&1") == 0; }

// The committed identifier script, run on the source and the geometry.
std::string scriptIdentifier(const std::string& source, const VeltoPDFValidatedConfiguration& configuration) {
    const VeltoPDFMargins& margins = configuration.source.margins;
    std::string command = std::string("python3 '") + VELTO_SOURCE_DIR + "/scripts/pdf-identifier.py' '" + source + "'";
    for (const double value : {configuration.pageRect.width(), configuration.pageRect.height(), margins.top,
                               margins.leading, margins.bottom, margins.trailing}) {
        std::ostringstream number;
        // The script hashes the bits of the numbers, and 17 significant digits are enough to bring
        // a double back exactly; the default of 6 could round one.
        number.precision(17);
        number << value;
        command += " " + number.str();
    }
    std::string output = commandOutput(command + " 2>&1");
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// A string of qpdf's JSON: "b:" or "u:" marks its encoding, and a hex string may keep its brackets.
std::string hexOf(const nlohmann::json& value) {
    // The prefix has to go first, because the brackets are looked for at the very start of what is
    // left.
    std::string text = value.get<std::string>();
    if (text.starts_with("b:") || text.starts_with("u:")) text = text.substr(2);
    if (text.starts_with("<") && text.ends_with(">")) text = text.substr(1, text.size() - 2);
    return text;
}

TEST(PDFExporterTest, QpdfFindsNoFaultAndReadsTheIdentifierAndMetadata) {
    if (!hasQpdf()) GTEST_SKIP() << "qpdf is not installed";
    testing::TestFolder folder;
    testing::writeFile(folder / "doc.md", mixed);
    testing::writeFile(folder / "empty.md", "");
    VeltoPDFConfiguration a4;
    a4.paper = VeltoPDFPaper::a4;
    a4.orientation = VeltoPDFOrientation::landscape;
    // Four different margins, one with a fraction, make a swapped pair or a lost fraction show in
    // the identifier.
    a4.margins = {20, 30.5, 40, 50};
    const std::string fixture =
        testing::readFile(std::string(VELTO_SOURCE_DIR) + "/desktop/tests/fixtures/pdf/metadata.xmp");
    ASSERT_EQ(fixture.size(), 419u);
    const struct {
        const char* label;
        std::string source;
        VeltoPDFConfiguration configuration;
    } cases[] = {{"mixed on Letter", folder / "doc.md", {}}, {"empty on A4 landscape", folder / "empty.md", a4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string pdf = folder / "out.pdf";
        ASSERT_TRUE(exported(c.source, pdf, c.configuration));
        // commandOutput returns text, so echo adds the exit status to it. qpdf ends with 3 when it
        // has only warnings, which the search for exit 0 refuses.
        const std::string check = commandOutput("qpdf --check '" + pdf + "' 2>&1; echo \"exit $?\"");
        EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
        EXPECT_NE(check.find("exit 0"), std::string::npos) << check;

        // Standard error is left out here because a message in it would spoil the JSON. With
        // exceptions off, a parse failure gives a discarded value, which the next assertion
        // catches.
        const auto json = nlohmann::json::parse(
            commandOutput("qpdf --json --json-key=qpdf --json-stream-data=inline '" + pdf + "'"),
            nullptr, false);
        ASSERT_FALSE(json.is_discarded());
        // Element 0 of the qpdf array holds header facts and element 1 the map of objects, with
        // the trailer among them.
        const nlohmann::json& objects = json.at("qpdf").at(1);
        const nlohmann::json& identifier = objects.at("trailer").at("value").at("/ID");
        ASSERT_EQ(identifier.size(), 2u);
        const auto validated = VeltoPDFValidatedConfiguration::validating(c.configuration);
        ASSERT_TRUE(validated);
        const std::string expected = scriptIdentifier(c.source, *validated);
        ASSERT_EQ(expected.size(), 32u) << expected;
        EXPECT_EQ(hexOf(identifier[0]), expected);
        EXPECT_EQ(hexOf(identifier[1]), expected);

        std::optional<std::string> metadata;
        for (const auto& [name, object] : objects.items()) {
            // The walk finds the metadata by its type, without knowing its object number. Objects
            // without a stream have no stream dictionary to ask, and value gives an empty type
            // where the key is absent.
            if (!object.contains("stream")) continue;
            const auto& dictionary = object.at("stream").at("dict");
            if (dictionary.value("/Type", "") != "/Metadata") continue;
            const std::string data = object.at("stream").at("data").get<std::string>();
            const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(data));
            metadata = decoded.toStdString();
        }
        ASSERT_TRUE(metadata);
        EXPECT_EQ(*metadata, fixture);
    }
}

} // namespace
} // namespace velto

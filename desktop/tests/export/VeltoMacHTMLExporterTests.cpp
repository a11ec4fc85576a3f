/*
 * Exports a small Markdown file to HTML in a temporary folder and checks the bytes, permissions
 * and error sentences that come back against exact expectations. ExportFixture makes the folder
 * and the source, and its run method gives a test one call in which it can replace the
 * destination, the cancel callback, the seams, the limits or the recorded identity. The cancel
 * callback doubles as a hook: it runs while an export is under way, does its work and returns
 * false so that the export goes on. After a refusal the tests look at the folder again to see what
 * is on disk.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <QUrl>

#include "desktop/export/VeltoMacHTMLExporter.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "editor/html/EditorHTMLExporter.hpp"
#include "markdown/source/MappedMarkdownSource.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

const char* const markdown = "# Plan\n\nShip *it* [soon][x].\n\n[x]: https://example.com\n";

QUrl fileURL(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

const EditorHTMLExportStyle& style() {
    static const EditorHTMLExportStyle standard(VeltoThemeDefinition{}, 100);
    return standard;
}

struct ExportFixture {
    // Declared first because the two paths below are built from it, and members are initialised in
    // declaration order.
    testing::TestFolder folder;
    std::string source = folder / "notes.md";
    std::string destination = folder / "notes.html";

    // A fixed umask makes the 0644 expected of a new page independent of the shell that started
    // the tests. It belongs to the whole process and stays set after the fixture is gone.
    ExportFixture() {
        ::umask(022);
        testing::writeFile(source, markdown);
    }

    // The defaults describe an export that is not cancelled, has no seams and has no earlier
    // identity to compare with. A new exporter is made for each call, so a rule that spans two
    // calls, such as one export at a time, cannot live in the exporter object.
    std::expected<VeltoHTMLExportResult, VeltoHTMLExportFailure>
    run(const QUrl& to, const std::function<bool()>& isCancelled = [] { return false; },
        VeltoMacHTMLExporter::Seams seams = {}, EditorHTMLExportLimits limits = EditorHTMLExportLimits::standard(),
        std::optional<VeltoRecoveryBaseIdentity> identity = std::nullopt) const {
        return VeltoMacHTMLExporter(std::move(seams)).exportFile(source, to, style(), identity, limits, isCancelled);
    }
    std::expected<VeltoHTMLExportResult, VeltoHTMLExportFailure> run() const { return run(fileURL(destination)); }
};

// A success turns into a text that matches no error sentence, so comparing this result with a
// sentence also fails when the export wrongly succeeded.
std::string description(const std::expected<VeltoHTMLExportResult, VeltoHTMLExportFailure>& result) {
    return result ? std::string("<succeeded>") : message(result.error());
}

TEST(HTMLExporterTest, WritesTheRendererPageOfTheSnapshotByteForByte) {
    ExportFixture fixture;
    const auto exported = fixture.run();
    ASSERT_TRUE(exported) << description(exported);

    // The expected page is rendered again from the same source through the portable exporter, not
    // stored as a fixture, so a change in the renderer does not break the comparison. The title is
    // passed by hand here, while the export under test has to derive it from notes.md.
    const auto mapped = VeltoMappedDocument::open(fixture.source, 1 << 20);
    ASSERT_TRUE(mapped);
    std::string expected;
    const auto rendered = EditorHTMLDocumentExporter::exportHTML(
        MappedMarkdownSource(*mapped), style(), "notes", EditorHTMLExportLimits::standard(), {},
        [&](std::span<const uint8_t> bytes) -> std::expected<void, EditorHTMLWriteFailure> {
            expected.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return {};
        });
    ASSERT_TRUE(rendered);
    EXPECT_EQ(testing::readFile(fixture.destination), expected);
    EXPECT_NE(expected.find("<title>notes</title>"), std::string::npos);
    EXPECT_EQ(*exported, (VeltoHTMLExportResult{rendered->sourceBytes, rendered->outputBytes,
                                                rendered->referenceDefinitions}));
    EXPECT_EQ(exported->referenceDefinitions, 1);
    struct stat status {};
    ASSERT_EQ(::stat(fixture.destination.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(HTMLExporterTest, RefusesDestinationsThatAreNotAPageBesideTheSource) {
    ExportFixture fixture;
    std::filesystem::create_directory(fixture.folder / "sub");
    std::filesystem::create_directory(fixture.folder / "pages");
    const std::pair<const char*, QUrl> rows[] = {
        {"the source through ..", fileURL(fixture.folder / "sub/../notes.md")},
        {"a folder", fileURL(fixture.folder / "pages")},
        {"not a file URL", QUrl(QStringLiteral("https://example.com/notes.html"))},
        {"last component .", fileURL(fixture.folder / "pages/.")},
        {"last component ..", fileURL(fixture.folder / "pages/sub/..")},
    };
    for (const auto& [name, url] : rows) {
        EXPECT_EQ(description(fixture.run(url)),
                  "The HTML destination must be a local regular-file path with an existing parent directory.")
            << name;
    }
    EXPECT_EQ(testing::readFile(fixture.source), markdown);
}

TEST(HTMLExporterTest, AnotherNameOfTheSourceNeverReceivesThePage) {
    ExportFixture fixture;
    std::filesystem::create_directory_symlink(fixture.folder.path(), fixture.folder / "alias");
    ASSERT_EQ(::link(fixture.source.c_str(), (fixture.folder / "hard.md").c_str()), 0);
    // Neither name equals the source path as text. The alias can be found out by resolving links,
    // but a hard link resolves to itself and is recognised by its device and inode number, so
    // comparing paths is not enough.
    const std::pair<const char*, std::string> rows[] = {
        {"through a symbolic link to its folder", fixture.folder / "alias/notes.md"},
        {"a hard link", fixture.folder / "hard.md"},
    };
    for (const auto& [name, path] : rows) {
        const auto refused = fixture.run(fileURL(path));
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error(), VeltoHTMLExportFailure(VeltoHTMLExportError::invalidDestination())) << name;
        EXPECT_EQ(testing::readFile(fixture.source), markdown) << name;
    }
}

TEST(HTMLExporterTest, SourceFailuresLeaveTheDestinationAlone) {
    struct Row {
        const char* name;
        std::string source;
        bool changeAfterIdentity;
        std::string sentence;
    };
    // Ten digits fill bytes 0 to 9, so the 0xff, which cannot occur in UTF-8, stands at byte 10.
    // The space after it also ends the hex escape.
    const Row rows[] = {
        {"changed since its identity was taken", markdown, true,
         "Velto could not capture stable source bytes for export: the file changed while its live-edit baseline "
         "was captured"},
        {"invalid UTF-8 at 10", std::string("0123456789\xff rest\n"), false,
         "The Markdown contains invalid UTF-8 at byte 10, so Velto cannot represent it as honest HTML."},
    };
    for (const Row& row : rows) {
        ExportFixture fixture;
        testing::writeFile(fixture.source, row.source);
        testing::writeFile(fixture.destination, "old page");
        // Taken before the rewrite, since a later one would match the changed file. The second row
        // passes a matching identity and so gets as far as the UTF-8 check.
        const auto identity = VeltoRecoveryBaseIdentity::inspect(fixture.source);
        ASSERT_TRUE(identity);
        if (row.changeAfterIdentity) testing::rewriteInPlace(fixture.source, "# Changed on disk\n");
        const auto refused = fixture.run(fileURL(fixture.destination), [] { return false; }, {},
                                         EditorHTMLExportLimits::standard(), *identity);
        EXPECT_EQ(description(refused), row.sentence) << row.name;
        EXPECT_EQ(testing::readFile(fixture.destination), "old page") << row.name;
    }
}

TEST(HTMLExporterTest, WriteAndRenderFailuresCreateNoPage) {
    struct Row {
        const char* name;
        VeltoMacHTMLExporter::Seams seams;
        EditorHTMLExportLimits limits;
        VeltoHTMLExportError expected;
    };
    // A write that returns 0 makes no progress yet sets no error, and the exporter reports it as
    // code 5, which is EIO. In the second row 64 bytes are too few for the page, so the renderer's
    // own error must come through wrapped.
    const Row rows[] = {
        {"a write of zero bytes", {[](int, const void*, std::size_t) -> ssize_t { return 0; }, {}},
         EditorHTMLExportLimits::standard(), VeltoHTMLExportError::writeFailed(5)},
        {"over the output limit", {}, {64}, VeltoHTMLExportError::portable(EditorHTMLExportError::outputLimitExceeded(64))},
    };
    for (const Row& row : rows) {
        ExportFixture fixture;
        const auto refused = fixture.run(fileURL(fixture.destination), [] { return false; }, row.seams, row.limits);
        ASSERT_FALSE(refused) << row.name;
        EXPECT_EQ(refused.error(), VeltoHTMLExportFailure(row.expected)) << row.name;
        EXPECT_FALSE(std::filesystem::exists(fixture.destination)) << row.name;
        EXPECT_EQ(testing::namesStartingWith(fixture.folder.path(), ".velto"), std::vector<std::string>()) << row.name;
    }
    EXPECT_EQ(VeltoHTMLExportError::portable(EditorHTMLExportError::outputLimitExceeded(1073741824)).errorDescription(),
              "The HTML page exceeded its 1073741824-byte output limit.");
    EXPECT_EQ(VeltoHTMLExportError::writeFailed(5).errorDescription(), "Writing the HTML page failed (POSIX 5).");
}

TEST(HTMLExporterTest, AnExistingPageIsReplacedInOneStepKeepingItsMetadata) {
    ExportFixture fixture;
    // 0600 differs from the 0644 a new page gets, so a replacement that did not carry the mode
    // over would show.
    testing::writeFile(fixture.destination, "old page", 0600);
    const bool attributes = ::setxattr(fixture.destination.c_str(), "user.velto.tag", "blue", 4, 0) == 0;
    const auto exported = fixture.run();
    ASSERT_TRUE(exported) << description(exported);
    EXPECT_NE(testing::readFile(fixture.destination).find("Ship"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(fixture.destination.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    if (attributes) {
        char value[16];
        const ssize_t size = ::getxattr(fixture.destination.c_str(), "user.velto.tag", value, sizeof value);
        EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), "blue");
    }
}

TEST(HTMLExporterTest, APageChangedBeforeTheSwapIsNotOverwritten) {
    ExportFixture fixture;
    testing::writeFile(fixture.destination, "old page");
    VeltoMacHTMLExporter::Seams seams;
    seams.beforeExchange = [&] { testing::writeFile(fixture.folder / "notes.html", "another program's page"); };
    const auto refused = fixture.run(fileURL(fixture.destination), [] { return false; }, seams);
    ASSERT_FALSE(refused);
    ASSERT_TRUE(std::holds_alternative<VeltoGuardedSaveError>(refused.error())) << description(refused);
    EXPECT_EQ(std::get<VeltoGuardedSaveError>(refused.error()).kind, VeltoGuardedSaveError::Kind::changed);
    EXPECT_EQ(testing::readFile(fixture.destination), "another program's page");
}

TEST(HTMLExporterTest, OneExportAtATime) {
    ExportFixture fixture;
    const std::string second = fixture.folder / "second.html";
    std::optional<std::expected<VeltoHTMLExportResult, VeltoHTMLExportFailure>> refused;
    // The first poll starts a second export on another thread and waits for it, so the second runs
    // wholly inside the first. The filled optional keeps later polls from starting more, and the
    // join makes the result visible to this thread.
    const auto first = fixture.run(fileURL(fixture.destination), [&] {
        if (!refused) {
            std::thread other([&] { refused = fixture.run(fileURL(second)); });
            other.join();
        }
        return false;
    });
    ASSERT_TRUE(first) << description(first);
    ASSERT_TRUE(refused);
    EXPECT_EQ(description(*refused), "Another HTML export is already active.");
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(fixture.run(fileURL(second))) << "the lock is released";
}

// The snapshot's descriptor: its name is removed once mapped.
int snapshotDescriptor() {
    // Linux shows an open file whose name was removed as its old path with (deleted) behind it, so
    // the target is searched for the name and not compared. A link that cannot be read gives an
    // empty path through the error code and is passed over; -1 means no match.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.find("velto-live-base") != std::string::npos) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

TEST(HTMLExporterTest, ASnapshotTruncatedDuringTheExportIsNeverWrittenAsThePage) {
    ExportFixture fixture;
    // 200001 bytes cover 49 pages of 4096. Once the file behind a mapping is cut to 10 bytes, the
    // rest of its first page reads as zeros and touching a later page raises SIGBUS, so the loss
    // can show itself in either form.
    testing::writeFile(fixture.source, std::string(200000, 'a') + "\n");
    testing::writeFile(fixture.destination, "old page");
    bool truncated = false;
    const auto refused = fixture.run(fileURL(fixture.destination), [&] {
        if (!truncated) {
            const int descriptor = snapshotDescriptor();
            EXPECT_GE(descriptor, 0);
            // Opening the descriptor through /proc reaches the file although its name is gone, and
            // gives a separate descriptor with write access, which ftruncate needs.
            const int writable = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_WRONLY | O_CLOEXEC);
            EXPECT_GE(writable, 0);
            EXPECT_EQ(::ftruncate(writable, 10), 0);
            ::close(writable);
            truncated = true;
        }
        return false;
    });
    ASSERT_TRUE(truncated);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              VeltoHTMLExportFailure(VeltoHTMLExportError::portable(EditorHTMLExportError::sourceReadFailed())));
    EXPECT_EQ(description(refused),
              "The Markdown source could not be read completely, so Velto refused an incomplete HTML export.");
    EXPECT_EQ(testing::readFile(fixture.destination), "old page");
    EXPECT_EQ(testing::readFile(fixture.source), std::string(200000, 'a') + "\n");
}

TEST(HTMLExporterTest, TitlesComeFromTheFileName) {
    testing::TestFolder folder;
    // Only the last extension is dropped, and a leading dot does not start one: a.b.md gives a.b
    // and .md stays .md.
    const std::pair<const char*, const char*> rows[] = {{"notes.md", "notes"}, {"a.b.md", "a.b"}, {".md", ".md"}};
    for (const auto& [name, title] : rows) {
        const std::string source = folder / name;
        testing::writeFile(source, "text\n");
        const std::string page = folder / "page.html";
        // The empty function stands for no cancel callback. From the second row on page.html
        // already exists, so finding the new title also shows that the page was replaced.
        ASSERT_TRUE(VeltoMacHTMLExporter().exportFile(source, fileURL(page), style(), std::nullopt,
                                                      EditorHTMLExportLimits::standard(), {}))
            << name;
        EXPECT_NE(testing::readFile(page).find(std::string("<title>") + title + "</title>"), std::string::npos) << name;
    }
}

} // namespace
} // namespace velto

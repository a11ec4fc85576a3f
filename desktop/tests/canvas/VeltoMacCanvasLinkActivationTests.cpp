/*
 * Activates link destinations on a canvas and checks where each one ends up: handed on, confirmed
 * through an alert, scrolled to, or refused with a tooltip and a beep. `Project` builds a real
 * folder tree, because the outcome for a local target depends on what is on disk. `activate`
 * installs a hook in place of the real opening, answers a modal alert and collects the results in
 * an `Activation`. The last test leaves the hook unset and follows a Markdown link into a document
 * controller.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QAbstractButton>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "desktop/canvas/VeltoLinkTargetCheck.hpp"
#include "desktop/framework/DocumentController.hpp"
#include "desktop/framework/WindowController.hpp"
#include "editor/links/VeltoLinkActivation.hpp"

namespace velto {
namespace {

namespace fs = std::filesystem;
using testing::CanvasServices;
using testing::CanvasWindow;

class CanvasLinkActivationTest : public testing::CanvasTest {};

// A project folder with ".git", a document in it and a folder outside it.
struct Project {
    // The temporary folder is made canonical because expected paths are compared as strings with
    // resolved ones. The process id keeps test processes running at the same time apart. `root`
    // and `outside` are initialised from `base`, so it has to stay declared first.
    fs::path base = fs::canonical(fs::temp_directory_path()) / ("velto-links-" + std::to_string(::getpid()));
    fs::path root = base / "project";
    fs::path outside = base / "outside";

    // A run that ended without its destructor may have left a tree under the same process id, so
    // the folder is emptied before it is built.
    Project() {
        fs::remove_all(base);
        fs::create_directories(root / ".git");
        fs::create_directories(root / "docs" / "sub");
        fs::create_directories(outside);
    }
    ~Project() { fs::remove_all(base); }
    std::string document() const { return (root / "docs" / "guide.md").string(); }
    // Binary mode and a string_view keep the bytes exact, embedded NULs included. The parent
    // folder must already exist, since the stream does not create it.
    static void write(const fs::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

// What activating a destination handed on, and the alert it asked, if any.
struct Activation {
    std::vector<std::string> opened;
    // Empty when no message box was up, which differs from an alert without text.
    std::optional<std::string> alert;
    std::string tooltip;
};

// Queues the answer before activating, since a modal alert would hold up this function until a
// button is clicked. The zero timer fires inside the alert's event loop, or in `processEvents`
// below when no alert came up. Its lambda refers to locals here, so it has to run before the
// function returns.
Activation activate(CanvasWindow& view, const std::string& destination, bool confirm = true) {
    Activation result;
    view.canvas->onLinkActivationForTesting = [&](const std::string& url) { result.opened.push_back(url); };
    // Clears the tooltip of an earlier refusal, which would otherwise be read as the result of
    // this activation.
    view.window.setToolTip({});
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        result.alert = (box->text() + QLatin1Char('|') + box->informativeText()).toStdString();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == (confirm ? QStringLiteral("Open") : QStringLiteral("Cancel"))) button->click();
    });
    view.canvas->activateLink(destination);
    QApplication::processEvents();
    result.tooltip = view.window.toolTip().toStdString();
    // The hook holds a reference to `result`, so it must not outlast this call.
    view.canvas->onLinkActivationForTesting = nullptr;
    return result;
}

std::string fileURL(const fs::path& path) { return "file://" + path.string(); }

TEST_F(CanvasLinkActivationTest, LocalTargetsAreCheckedOnDiskBeforeTheyLeave) {
    Project project;
    Project::write(project.root / "report.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    // The length is given because the bytes contain NULs: 8 signature bytes, 4 length bytes and
    // "IHDR" make 16. Without it the string would end after the first 8.
    Project::write(project.root / "picture.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    Project::write(project.root / "notes.md", "# Notes\n");
    Project::write(project.outside / "secret.txt", "secret");
    Project::write(project.root / "launcher.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    Project::write(project.root / "run.sh", "#!/bin/sh\necho hi\n");
    // With no extension and no execute permission set by the stream, this script can be told from
    // plain data only by its contents.
    Project::write(project.root / "tool", "#!/bin/sh\necho hi\n");
    fs::copy_file("/bin/true", project.root / "program");
    // Opening a pipe for reading normally blocks until a writer appears, so a check that did so
    // would hang here.
    ASSERT_EQ(::mkfifo((project.root / "pipe").c_str(), 0600), 0);
    fs::create_symlink(project.outside / "secret.txt", project.root / "escape.txt");
    fs::create_symlink(project.outside, project.root / "away");
    // The target is never created. The link still counts as leaving the project, whereas the plain
    // missing file in the table below is asked about.
    fs::create_symlink(project.outside / "later.txt", project.root / "dangling.txt");
    fs::create_symlink(project.root / "notes.md", project.root / "docs" / "linked.md");

    CanvasServices services;
    CanvasWindow view(services);
    view.open("text");
    // Relative destinations start from the document's folder, docs, so "../report.pdf" means
    // report.pdf in the project root.
    view.canvas->setDocumentURL(project.document());
    const std::string leaves(VeltoLinkActivation::leavesRootReason);
    const std::string refused(VeltoLinkTargetCheck::refusedKindReason);
    struct Case {
        const char* destination;
        std::vector<std::string> opened;
        std::string tooltip;
        bool asks;
    };
    // Markdown files are expected as bare paths without an alert, other local targets as file URLs
    // after one. "linked.md" yields the path of the file it points to, not its own.
    const Case cases[] = {
        {"../report.pdf", {fileURL(project.root / "report.pdf")}, "", true},
        {"../picture.png", {fileURL(project.root / "picture.png")}, "", true},
        {"sub", {fileURL(project.root / "docs" / "sub")}, "", true},
        {"../notes.md", {(project.root / "notes.md").string()}, "", false},
        {"linked.md", {(project.root / "notes.md").string()}, "", false},
        {"../escape.txt", {}, leaves, false},
        {"../away/secret.txt", {}, leaves, false},
        {"../dangling.txt", {}, leaves, false},
        {"../launcher.desktop", {}, refused, false},
        {"../run.sh", {}, refused, false},
        {"../tool", {}, refused, false},
        {"../program", {}, refused, false},
        {"../pipe", {}, refused, false},
        {"../missing.pdf", {fileURL(project.root / "missing.pdf")}, "", true},
        {"javascript:alert(1)", {}, "KX-SEC-003: `javascript:` links are not activated.", false},
        {"https://example.com/page", {"https://example.com/page"}, "", false},
    };
    for (const Case& c : cases) {
        // The cases share one set of services, so beeps are counted from here: one more for a
        // refusal, none otherwise.
        const int beeps = services.beeps;
        const Activation activation = activate(view, c.destination);
        EXPECT_EQ(activation.opened, c.opened) << c.destination;
        EXPECT_EQ(activation.tooltip, c.tooltip) << c.destination;
        EXPECT_EQ(activation.alert.has_value(), c.asks) << c.destination;
        EXPECT_EQ(services.beeps, beeps + (c.tooltip.empty() ? 0 : 1)) << c.destination;
    }
}

TEST_F(CanvasLinkActivationTest, TheAlertNamesTheFileAndCancelOpensNothing) {
    Project project;
    Project::write(project.root / "docs" / "report.pdf", "%PDF-1.4\n");
    CanvasServices services;
    CanvasWindow view(services);
    view.open("text");
    view.canvas->setDocumentURL(project.document());
    const Activation cancelled = activate(view, "report.pdf", false);
    // `activate` joins the alert's text and its informative text with a bar.
    EXPECT_EQ(cancelled.alert, "Open \u201Creport.pdf\u201D?|Velto will hand this file to the system.");
    EXPECT_TRUE(cancelled.opened.empty());
    EXPECT_EQ(services.beeps, 0);
}

TEST_F(CanvasLinkActivationTest, FragmentsScrollToTheirHeadingAndUnknownOnesBeep) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = "# Start\n\ntext\n\n## ΟΔΟΣ Two\n\nmore\n";
    view.open(text);
    const uint64_t heading = text.find("##");
    const Activation found = activate(view, "#ΟΔΟΣ-two"); // slugs lowercase each scalar: σ, never ς
    EXPECT_TRUE(found.opened.empty());
    EXPECT_EQ(services.beeps, 0);
    // Offsets are UTF-8 bytes. The heading starts at 15 and, with two bytes for each Greek letter,
    // "more" starts at 32, so the caret must land from 15 up to 31.
    const uint64_t caret = view.document->editPath().selection().focus;
    EXPECT_GE(caret, heading);
    EXPECT_LT(caret, text.find("more"));
    const int beeps = services.beeps;
    activate(view, "#nowhere");
    EXPECT_EQ(services.beeps, beeps + 1);
}

TEST_F(CanvasLinkActivationTest, AnUnsavedDocumentRefusesRelativeLinks) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("[a](notes.md)\n");
    // No document URL was set, so there is no folder to resolve the name against.
    const Activation activation = activate(view, "notes.md");
    EXPECT_TRUE(activation.opened.empty());
    EXPECT_EQ(activation.tooltip, "Unsaved documents cannot resolve relative links.");
}

// A document that reads nothing, so that opening only records the path.
class PlainDocument : public Document {
public:
    // The empty result means success, so opening a file does not fail on its contents.
    std::expected<void, DocumentError> read(const std::string&, const std::string&) override { return {}; }
};

TEST_F(CanvasLinkActivationTest, AMarkdownLinkOpensThroughTheWindowsDocumentController) {
    Project project;
    Project::write(project.root / "notes.md", "# Notes\n");
    CanvasServices services;
    auto window = std::make_unique<QMainWindow>();
    // The window owns the scroll view as its child, so the raw pointers stay usable after the
    // window moves into its controller.
    auto* scrollView = new CanvasScrollView(window.get());
    window->setCentralWidget(scrollView);
    auto* canvas = new VeltoMacCanvasView(nullptr, services.environment());
    scrollView->setCanvas(canvas);
    WindowController windowController(std::move(window));
    DocumentController controller;
    controller.setDocumentFactory([] { return std::make_unique<PlainDocument>(); });
    Document* document = controller.addDocument(std::make_unique<PlainDocument>());
    windowController.setDocument(document);
    windowController.showWindow();
    testing::EditingDocument text("[n](../notes.md)\n");
    canvas->setMode(VeltoMacCanvasView::Mode::rendered);
    canvas->configure(text.sharedEditPath());
    canvas->setDocumentURL(project.document());

    canvas->activateLink("../notes.md");
    // One document was added above and the link adds the second.
    ASSERT_EQ(controller.documents().size(), 2u);
    EXPECT_EQ(controller.documents().back()->fileURL(), (project.root / "notes.md").string());

    canvas->activateLink("ftp://example.com");
    EXPECT_EQ(scrollView->toolTip().toStdString(), "KX-SEC-003: `ftp:` links are not activated.");
    EXPECT_EQ(controller.documents().size(), 2u);
}

} // namespace
} // namespace velto

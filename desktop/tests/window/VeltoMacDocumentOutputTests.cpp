/*
 * Runs the document's output commands (PDF and HTML export, publishing, printing, sharing,
 * outline, writing) with the outside world replaced by recording fakes. A command opens a fake
 * panel, the test answers it through the stored finish callback, the command queues a background
 * job, and finishJobs() runs that job and then the scheduler turn that delivers its result. Alerts
 * collect in scripted.alerts and accumulate until a test clears them, so many checks look at the
 * whole list or at its last entry. The print dialog tests use the standard services instead, with
 * a real dialog and, in one case, a real PDF file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/tests/window/WindowTestSupport.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

// Output services that record what the commands hand over and answer as told.
struct FakeOutput {
    // A save panel that is still open as far as the command knows. Calling finish with a path
    // plays the user's choice, calling it with nullopt plays Cancel. The accessory is a borrowed
    // pointer; the panel that was passed in owns the widget.
    struct Panel {
        std::string name;
        std::string filter;
        QWidget* accessory = nullptr;
        std::function<void(std::optional<std::string>)> finish;
    };
    std::vector<Panel> panels;
    // Background work is held here instead of being started, which lets a test look at the state
    // between the user's choice and the end of the job.
    std::vector<std::function<void()>> jobs;
    struct PDFCall {
        std::string source;
        std::string destination;
        VeltoPDFConfiguration configuration;
    };
    std::vector<PDFCall> pdfCalls;
    // The failure fields are read when a service is called, not when services() is built, so a
    // test can change them between two commands on the same document.
    std::optional<VeltoPDFExportError> pdfFailure;
    std::vector<std::string> htmlDestinations;
    std::optional<VeltoHTMLExportFailure> htmlFailure;
    std::vector<std::string> published;
    std::optional<VeltoHTMLPublishFailure> publishFailure;
    std::vector<std::pair<QPoint, std::string>> shares;
    std::vector<std::pair<QPoint, std::string>> menus;
    int beeps = 0;

    // Each lambda captures this, so the FakeOutput must outlive the documents that hold its
    // services and must not be moved. As a member of the fixture it stays in place for the whole
    // test.
    VeltoMacOutputServices services() {
        VeltoMacOutputServices services;
        services.runInBackground = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        services.exportPDF = [this](const std::string& source, const std::string& destination,
                                    const VeltoPDFConfiguration& configuration,
                                    const std::function<bool()>&) -> std::expected<VeltoPDFExportResult, VeltoPDFExportError> {
            // The call is recorded before the failure is returned, so a failed attempt shows up in
            // the list too. The HTML and publish fakes keep the same order.
            pdfCalls.push_back({source, destination, configuration});
            if (pdfFailure) return std::unexpected(*pdfFailure);
            return VeltoPDFExportResult{};
        };
        services.exportHTML = [this](const std::string&, const QUrl& destination, const EditorHTMLExportStyle&,
                                     const std::optional<VeltoRecoveryBaseIdentity>&, const EditorHTMLExportLimits&,
                                     const std::function<bool()>&) -> std::expected<VeltoHTMLExportResult, VeltoHTMLExportFailure> {
            htmlDestinations.push_back(destination.toLocalFile().toStdString());
            if (htmlFailure) return std::unexpected(*htmlFailure);
            return VeltoHTMLExportResult{};
        };
        services.publish = [this](const VeltoHTMLPublishCommand& command,
                                  const QUrl& page) -> std::expected<void, VeltoHTMLPublishFailure> {
            // Records the command after the page's path has been filled in, that is, the text a
            // shell would get. A command that cannot be expanded leaves a visible marker instead
            // of an empty entry.
            published.push_back(command.expanded(page).value_or("<invalid>"));
            if (publishFailure) return std::unexpected(*publishFailure);
            return {};
        };
        services.runSavePanel = [this](QWidget*, VeltoMacSavePanel& panel,
                                       std::function<void(std::optional<std::string>)> finish) {
            panels.push_back({panel.nameFieldValue, panel.filter, panel.accessory.get(), std::move(finish)});
        };
        services.share = [this](QWidget* content, QPoint at, const std::string& file) {
            // Stores the distance from the content's bottom centre, which makes the expected value
            // independent of the window's size: for a content of 900 x 600 an anchor at (450, 600)
            // is stored as (0, 0).
            shares.emplace_back(at - QPoint(content->width() / 2, content->height()), file);
        };
        services.popUpMenu = [this](QWidget*, QPoint at, QMenu& menu) {
            menus.emplace_back(at, menu.title().toStdString());
        };
        services.beep = [this] { ++beeps; };
        return services;
    }

    // An unchecked cast on the most recent panel. It may be used only after exportHTML() has
    // opened one, since a PDF panel's accessory need not be of this type.
    VeltoHTMLPublishAccessoryView& accessory() { return *static_cast<VeltoHTMLPublishAccessoryView*>(panels.back().accessory); }
    // Takes the list away before running it. A job that queues another one then adds to the fresh
    // list, where it waits for the next call, and does not disturb the loop.
    void runJobs() {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending) job();
    }
};

class OutputTest : public testing::WindowTest {
protected:
    // A document that failed to open is passed on as null, so that the test's own assertion
    // reports it.
    VeltoMacDocument* openWithFakes(const std::string& name, const std::string& text = "# Title\n\nBody\n") {
        VeltoMacDocument* document = openText(name, text);
        if (document) document->setOutputServices(fake.services());
        return document;
    }

    // The alerts shown, as message and informative text.
    std::vector<std::pair<std::string, std::string>> alerts() const {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const DocumentAlert& alert : scripted.alerts) shown.emplace_back(alert.message, alert.informativeText);
        return shown;
    }

    // Both steps are needed, in this order: the jobs produce their results in the background, and
    // the scheduler's turn brings them to the main queue, where alerts are shown.
    void finishJobs() {
        fake.runJobs();
        scheduler->runDue();
    }

    FakeOutput fake;
};

using Alerts = std::vector<std::pair<std::string, std::string>>;

TEST_F(OutputTest, APDFIsExportedFromTheSavedFileInTheLightThemeAndFailuresNameTheError) {
    VeltoMacDocument* document = openWithFakes("notes.md");
    ASSERT_NE(document, nullptr);
    const Alerts unsaved{{"Could not export a PDF.", "Save the document first so the PDF matches what is visible."}};

    // The PDF is made from the saved file: unsaved edits are refused before any panel.
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "unsaved ")));
    // The edit went straight to the edit path, past the canvas, so the canvas has to be told that
    // the bytes changed. The same call follows each undo.
    document->canvas()->bytesDidChange();
    document->exportPDF();
    EXPECT_TRUE(fake.panels.empty());
    EXPECT_EQ(alerts(), unsaved);
    ASSERT_TRUE(document->editPath()->undo());
    document->canvas()->bytesDidChange();
    ASSERT_FALSE(document->isDocumentEdited());

    // ... and edits made while the panel was open, after it.
    document->exportPDF();
    ASSERT_EQ(fake.panels.size(), 1u);
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "later ")));
    document->canvas()->bytesDidChange();
    // The edited state is checked again when the panel is answered. The same alert therefore
    // appears a second time, and no job is queued.
    fake.panels[0].finish(folder / "out.pdf");
    EXPECT_EQ(alerts(), (Alerts{unsaved[0], unsaved[0]}));
    EXPECT_TRUE(fake.jobs.empty());
    ASSERT_TRUE(document->editPath()->undo());
    document->canvas()->bytesDidChange();
    scripted.alerts.clear();

    document->exportPDF();
    // Two panels after three commands: the first export was refused before it opened one.
    ASSERT_EQ(fake.panels.size(), 2u);
    EXPECT_EQ(fake.panels[1].name, "notes.pdf");
    EXPECT_EQ(fake.panels[1].filter, "PDF (*.pdf)");
    fake.panels[1].finish(folder / "out.pdf");
    finishJobs();
    ASSERT_EQ(fake.pdfCalls.size(), 1u);
    EXPECT_EQ(fake.pdfCalls[0].source, folder / "notes.md");
    EXPECT_EQ(fake.pdfCalls[0].destination, folder / "out.pdf");
    const VeltoPDFConfiguration& configuration = fake.pdfCalls[0].configuration;
    EXPECT_EQ(configuration.resolvedThemeName(), VeltoThemeName::veltoLight);
    // The theme is left unset in the configuration, and the light theme is what an unset name
    // resolves to. The dark or custom theme of a window thus has no part in the PDF.
    EXPECT_FALSE(configuration.themeName);
    EXPECT_EQ(configuration.margins, VeltoPDFMargins::printDefault());
    EXPECT_EQ(configuration.chrome, VeltoPDFPageChrome::pageNumbers());
    EXPECT_EQ(configuration.imageDPI, 216);
    EXPECT_EQ(configuration.paper, VeltoPDFPaper::letter);
    EXPECT_TRUE(scripted.alerts.empty()) << "success shows nothing";

    // The arguments turn up in the alert in the same order: resource "pages", observed 9, maximum
    // 8.
    fake.pdfFailure = VeltoPDFExportError::limitExceeded("pages", 9, 8);
    document->exportPDF();
    fake.panels.back().finish(folder / "out.pdf");
    EXPECT_TRUE(scripted.alerts.empty()) << "alerts come from the main queue";
    finishJobs();
    EXPECT_EQ(alerts(), (Alerts{{"Could not export a PDF.", "limitExceeded(resource: \"pages\", observed: 9, maximum: 8)"}}));

    // A cancelled panel does nothing.
    document->exportPDF();
    fake.panels.back().finish(std::nullopt);
    EXPECT_TRUE(fake.jobs.empty());
    document->close();
}

// The two exports refuse an untitled document at different moments: HTML before its panel opens,
// PDF once the panel has been answered. Either way no job is queued, and the alert has the same
// informative text.
TEST_F(OutputTest, AnUntitledDocumentIsRefusedAfterThePDFPanelAndBeforeTheHTMLPanel) {
    VeltoMacDocument* document = openUntitled();
    ASSERT_NE(document, nullptr);
    document->setOutputServices(fake.services());
    document->exportHTML();
    EXPECT_TRUE(fake.panels.empty());
    EXPECT_EQ(alerts(), (Alerts{{"Could not save HTML.", "Save the document first."}}));

    document->exportPDF();
    ASSERT_EQ(fake.panels.size(), 1u);
    EXPECT_EQ(scripted.alerts.size(), 1u) << "not before the panel";
    fake.panels[0].finish(folder / "x.pdf");
    EXPECT_EQ(alerts().back(), (std::pair<std::string, std::string>{"Could not export a PDF.", "Save the document first."}));
    EXPECT_TRUE(fake.jobs.empty());

    document->shareDocument();
    EXPECT_TRUE(fake.shares.empty());
    EXPECT_EQ(fake.beeps, 1) << "sharing an untitled document only beeps";
    document->close();
}

TEST_F(OutputTest, HTMLExportChecksTheDiskAndTheEditsBeforeAndAfterThePanel) {
    VeltoMacDocument* document = openWithFakes("page.md");
    ASSERT_NE(document, nullptr);
    scheduler->runDue();

    // Unsaved changes are refused before any panel.
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "x")));
    document->canvas()->bytesDidChange();
    document->exportHTML();
    EXPECT_TRUE(fake.panels.empty());
    EXPECT_EQ(alerts(), (Alerts{{"Could not save HTML.", "Save the document first so the HTML matches what is visible."}}));
    ASSERT_TRUE(document->editPath()->undo());
    document->canvas()->bytesDidChange();
    ASSERT_FALSE(document->isDocumentEdited());

    // A live-edit attempt in flight: recording nothing, the command asks to
    // wait.
    VeltoMacDocumentTestAccess(*document).attemptState() = document->savedExternalDiskState();
    document->exportHTML();
    EXPECT_EQ(alerts().back().second, "Wait for the current disk update to finish, then try again.");
    EXPECT_FALSE(document->hasExternalFileConflict());
    VeltoMacDocumentTestAccess(*document).attemptState().reset();

    // The panel proposes the name; a valid command is stored even when edits
    // made while the panel was open refuse the export.
    document->exportHTML();
    ASSERT_EQ(fake.panels.size(), 1u);
    EXPECT_EQ(fake.panels[0].name, "page.html");
    EXPECT_EQ(fake.panels[0].filter, "HTML (*.html *.htm)");
    // The user's part in the panel: publishing on, with a command that contains the required
    // @filename. The edit that follows makes the export fail, yet the command must already be in
    // the preferences.
    fake.accessory().publishCheckbox()->setChecked(true);
    fake.accessory().commandField()->setText("scp @filename host:www/");
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "y")));
    document->canvas()->bytesDidChange();
    fake.panels[0].finish(folder / "page.html");
    EXPECT_EQ(VeltoHTMLPublishPreferences::commandTemplate(defaults), "scp @filename host:www/");
    EXPECT_EQ(alerts().back().second, "Save the document first so the HTML matches what is visible.");
    EXPECT_TRUE(fake.jobs.empty());
    document->close();
}

TEST_F(OutputTest, HTMLExportFailuresAreToldRowByRow) {
    // One export from panel to alert. The failures are what the fakes return, alert is the one
    // message expected (none if empty), and publishes says whether the publish service is reached
    // at all.
    struct Row {
        const char* name;
        std::string command; // empty: publishing off
        std::optional<VeltoHTMLExportFailure> exportFailure;
        std::optional<VeltoHTMLPublishFailure> publishFailure;
        std::optional<std::pair<std::string, std::string>> alert;
        bool publishes;
    };
    const VeltoHTMLExportError changed = VeltoHTMLExportError::sourceSnapshotUnavailable(
        "the file changed while its live-edit baseline was captured");
    // An exit status of 2 with a log file. The expected alert takes its text from
    // errorDescription() and adds that the saved page was not removed, since the export itself
    // succeeded.
    const VeltoHTMLPublishFailure status{VeltoHTMLPublishError::failed(2),
                                         QUrl::fromLocalFile(QStringLiteral("/tmp/velto_diag.log")), std::nullopt};
    const Row rows[] = {
        {"exported, no publishing", "", std::nullopt, std::nullopt, std::nullopt, false},
        {"exported and published", "rsync @filename host:", std::nullopt, std::nullopt, std::nullopt, true},
        {"invalid publish command", "rsync host:", std::nullopt, std::nullopt,
         std::pair<std::string, std::string>{"Could not save HTML.", "The publish command must contain @filename."},
         false},
        {"the exporter failed", "rsync @filename host:", changed, std::nullopt,
         std::pair<std::string, std::string>{"Could not save HTML.", changed.errorDescription()}, false},
        {"publishing failed", "rsync @filename host:", std::nullopt, status,
         std::pair<std::string, std::string>{"HTML saved, but publishing failed.",
                                             status.errorDescription() + " The saved HTML page was not removed."},
         true},
    };
    VeltoMacDocument* document = openWithFakes("rows.md");
    ASSERT_NE(document, nullptr);
    for (const Row& row : rows) {
        // All rows share one document and one set of fakes, so the records and failures of the row
        // before have to be reset first.
        scripted.alerts.clear();
        fake.published.clear();
        fake.htmlDestinations.clear();
        fake.htmlFailure = row.exportFailure;
        fake.publishFailure = row.publishFailure;
        document->exportHTML();
        ASSERT_FALSE(fake.panels.empty()) << row.name;
        fake.accessory().publishCheckbox()->setChecked(!row.command.empty());
        fake.accessory().commandField()->setText(QString::fromStdString(row.command));
        // The name has a space and a single quote on purpose, to show that the path is quoted for
        // the shell before it goes into the command.
        fake.panels.back().finish(folder / "out dir's.html");
        finishJobs();
        if (row.alert) {
            EXPECT_EQ(alerts(), Alerts{*row.alert}) << row.name;
        } else {
            EXPECT_TRUE(scripted.alerts.empty()) << row.name;
        }
        EXPECT_EQ(!fake.published.empty(), row.publishes) << row.name;
        if (row.publishes) {
            // Inside single quotes a shell cannot escape a single quote. The quoted text is
            // therefore closed, the quote is added within double quotes, and the text is opened
            // again: dir's becomes 'dir'"'"'s'.
            EXPECT_EQ(fake.published.back(), "rsync '" + std::string(folder / "out dir'\"'\"'s.html") + "' host:")
                << row.name;
        }
        // An invalid command is found before the exporter runs, so no HTML is written for it. In
        // the other rows the exporter is called, even in the one where it fails.
        EXPECT_EQ(fake.htmlDestinations.empty(), row.alert && row.alert->second.find("@filename") != std::string::npos)
            << row.name;
    }
    document->close();
}

TEST_F(OutputTest, ARecordedConflictOnlyBringsTheConflictNoticeBack) {
    VeltoMacDocument* document = openWithFakes("conflict.md");
    ASSERT_NE(document, nullptr);
    // Sets the conflict directly, as if the file had gone missing on disk. The export then shows
    // the conflict notice again in place of an error of its own and opens no panel.
    VeltoMacDocumentTestAccess(*document).externalConflict() = VeltoExternalDiskState::missing();
    document->exportHTML();
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].message, "This file changed on disk.");
    EXPECT_TRUE(fake.panels.empty());
    document->close();
}

// Settings come from three layers: those passed to printOperation() win over the document's print
// info, and the print info wins over the defaults. With copies 1 in the document and 3 in the
// call, the operation gets 3.
TEST_F(OutputTest, PrintingTakesTheCanvasThemeAndTheSettingsOverTheDocumentsPrintInfo) {
    // A customer theme prints in the built-in theme it is based on.
    ASSERT_TRUE(VeltoMacCanvasView::Preference::setActiveCustomTheme(testing::customerTheme(VeltoThemeName::githubLight),
                                                                     services.store.defaults));
    VeltoMacDocument* document = openWithFakes("print.md");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->canvas()->themeSnapshot().identifier, testing::customerTheme().identifier);
    const QString headerAndFooter = QString::fromUtf8(VeltoMacPrintInfo::headerAndFooterKey.data());
    document->printInfo().settings.insert("copies", 1);
    auto operation = document->printOperation({{"copies", 3}});
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->printInfo.settings.value("copies").toInt(), 3);
    EXPECT_TRUE(operation->printInfo.settings.value(headerAndFooter).toBool()) << "on by default";
    EXPECT_EQ(operation->view->theme(), VeltoThemeName::githubLight);
    EXPECT_EQ(operation->jobTitle, "print.md");
    EXPECT_EQ(operation->view->documentURL(), folder / "print.md");

    // Set on the document this time, with nothing passed in the call, to show that the built-in
    // default of true gives way to the document's own setting.
    document->printInfo().settings.insert(headerAndFooter, false);
    EXPECT_FALSE(document->printOperation({})->printInfo.settings.value(headerAndFooter).toBool());

    // Without a canvas: the light product theme and no remote images; without
    // an edit path: not ready.
    auto bare = makeDocument();
    EXPECT_EQ(bare->printOperation({}).error(), VeltoMacPrintError::unavailable());
    EXPECT_EQ(bare->printOperation({}).error().errorDescription(), "This document is not ready to print.");
    // Loading the contents without a window gives the document an edit path and still no canvas,
    // which is enough to print.
    ASSERT_TRUE(bare->loadContents(folder / "print.md", false, false));
    auto canvasless = bare->printOperation({});
    ASSERT_TRUE(canvasless);
    EXPECT_EQ(canvasless->view->theme(), VeltoThemeName::veltoLight);
    EXPECT_EQ(canvasless->view->remoteImageAuthorization(), VeltoRemoteImageAuthorization::withheld);
    document->close();
}

// The print dialog hands its choice over only once it is done with: a job
// that runs the event loop (its progress panel does) must not pull the
// finishing dialog away under itself.
TEST_F(OutputTest, TheStandardPrintDialogHandsItsChoiceOverOnceItIsDone) {
    VeltoMacDocument* document = openText("print.md", "# Title\n");
    ASSERT_NE(document, nullptr);
    QMainWindow* window = document->firstWindow();
    ASSERT_NE(window, nullptr);
    const VeltoMacOutputServices services = VeltoMacOutputServices::standard();
    VeltoMacPrintInfo info{document->printInfo().pageLayout, document->printInfo().settings};
    // Two levels of optional tell three cases apart: the callback has not run yet, it ran without
    // settings, or it ran with them.
    std::optional<std::optional<QVariantMap>> chosen;
    services.runPrintPanel(window, info, [&](std::optional<QVariantMap> settings) {
        chosen = settings;
        // Stands in for a print job that runs the event loop. Deferred deletions are sent
        // explicitly, because processEvents() does not deliver them by itself. If the dialog were
        // still on the call stack here, it would be deleted under its own code.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    auto* dialog = window->findChild<QPrintDialog*>();
    ASSERT_NE(dialog, nullptr);
    // QPointer turns null when the dialog is destroyed, which is how the end of the test shows
    // that the dialog was not leaked.
    const QPointer<QPrintDialog> watched(dialog);
    dialog->accept();
    EXPECT_FALSE(chosen) << "nothing runs while the dialog is finishing";
    // The choice arrives in a later turn of the event loop. The limit of 1000 turns lets a lost
    // callback fail the test instead of hanging it.
    for (int turn = 0; turn < 1000 && !chosen; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->has_value());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    document->close();
}

// The dialog's options tab holds the header-and-footer choice, and its page
// range, collation and paper travel with the settings to the printer; a
// print to a file then holds the chosen pages.
TEST_F(OutputTest, TheDialogsChoicesReachThePrintedFile) {
    // 150 paragraphs fill several pages, so that a second page exists to be chosen.
    std::string text;
    for (int index = 0; index < 150; ++index) text += "Paragraph " + std::to_string(index) + ".\n\n";
    VeltoMacDocument* document = openText("long.md", text);
    ASSERT_NE(document, nullptr);
    QMainWindow* window = document->firstWindow();
    ASSERT_NE(window, nullptr);
    const VeltoMacOutputServices services = VeltoMacOutputServices::standard();
    VeltoMacPrintInfo info{document->printInfo().pageLayout, document->printInfo().settings};
    std::optional<std::optional<QVariantMap>> chosen;
    services.runPrintPanel(window, info, [&](std::optional<QVariantMap> settings) { chosen = settings; });
    auto* dialog = window->findChild<QPrintDialog*>();
    ASSERT_NE(dialog, nullptr);
    QCheckBox* headerAndFooter = nullptr;
    // The box is found by its label, so a change to that text has to be made here as well.
    for (auto* box : dialog->findChildren<QCheckBox*>()) {
        if (box->text() == "Print header and footer") headerAndFooter = box;
    }
    ASSERT_NE(headerAndFooter, nullptr);
    EXPECT_TRUE(headerAndFooter->isChecked()) << "on when the settings do not say";
    headerAndFooter->setChecked(false);
    // The choices are set on the dialog's printer and not through its widgets. done() then closes
    // the dialog as accepted without a call to accept(), and the settings are read from this
    // printer.
    dialog->printer()->setPrintRange(QPrinter::PageRange);
    dialog->printer()->setFromTo(2, 2);
    dialog->printer()->setCollateCopies(false);
    dialog->printer()->setPageSize(QPageSize(QPageSize::A5));
    dialog->done(QDialog::Accepted);
    for (int turn = 0; turn < 1000 && !chosen; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(chosen && *chosen);
    QVariantMap settings = **chosen;
    EXPECT_EQ(settings.value(QString::fromUtf8(VeltoMacPrintInfo::headerAndFooterKey.data())), QVariant(false));
    EXPECT_EQ(settings.value(QString::fromUtf8(VeltoMacPrintInfo::fromPageKey.data())).toInt(), 2);
    EXPECT_EQ(settings.value(QString::fromUtf8(VeltoMacPrintInfo::toPageKey.data())).toInt(), 2);
    EXPECT_EQ(settings.value(QString::fromUtf8(VeltoMacPrintInfo::collatesKey.data())), QVariant(false));

    // This setting sends the print to a file, so no printer is needed.
    settings.insert("VeltoPrintOutputFile", QString::fromStdString(folder / "printed.pdf"));
    auto operation = document->printOperation(settings);
    ASSERT_TRUE(operation) << operation.error().errorDescription();
    EXPECT_EQ(operation->printInfo.pageLayout.pageSize().id(), QPageSize::A5);
    EXPECT_GE(operation->view->semanticPageCount(), 2);
    operation->showsProgressPanel = false;
    EXPECT_TRUE(services.runPrintOperation(window, *operation));
    // Needs the pdfinfo tool on the machine; if it cannot be started, waitForFinished() returns
    // false and the test stops there.
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", {QString::fromStdString(folder / "printed.pdf")});
    ASSERT_TRUE(pdfinfo.waitForFinished(20000));
    const QString output = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // Pages 2 to 2 make one page, although the whole document has at least two. A lost range would
    // print them all.
    EXPECT_TRUE(output.contains(QRegularExpression("Pages:\\s+1\\n"))) << output.toStdString();
    // A5 is 148 x 210 mm, and at 72 points to 25.4 mm that is 420 x 595 points after rounding.
    EXPECT_TRUE(output.contains("420 x 595 pts (A5)")) << output.toStdString();
    document->close();
}

// A print job that cannot finish ends in a message: a print to a file that
// cannot be written reports failure, and the document tells it.
TEST_F(OutputTest, APrintThatCannotFinishIsTold) {
    {
        VeltoMacDocument* printed = openText("file.md", "# Title\n");
        ASSERT_NE(printed, nullptr);
        // The directory "none" is not created, so the output file cannot be opened.
        auto operation = printed->printOperation({{"VeltoPrintOutputFile", QString::fromStdString(folder / "none/out.pdf")}});
        ASSERT_TRUE(operation);
        operation->showsProgressPanel = false;
        EXPECT_FALSE(VeltoMacOutputServices::standard().runPrintOperation(printed->firstWindow(), *operation));
        printed->close();
    }

    VeltoMacDocument* document = openWithFakes("print.md");
    ASSERT_NE(document, nullptr);
    VeltoMacOutputServices services = fake.services();
    // Answers at once with empty settings, as a user would who accepts the panel unchanged. The
    // document then goes straight on to the print operation.
    services.runPrintPanel = [](QWidget*, VeltoMacPrintInfo&, std::function<void(std::optional<QVariantMap>)> chosen) {
        chosen(QVariantMap{});
    };
    int started = 0;
    // Counts the call and reports failure; the comma makes false the returned value.
    services.runPrintOperation = [&](QWidget*, const VeltoMacPrintOperation&) { return ++started, false; };
    document->setOutputServices(services);
    document->printDocument();
    EXPECT_EQ(started, 1);
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].message, "The document could not be printed.");
    document->close();
}

TEST_F(OutputTest, SharingAndTheOutlineOpenAtTheirAnchors) {
    VeltoMacDocument* document = openWithFakes("share.md");
    ASSERT_NE(document, nullptr);
    document->shareDocument();
    ASSERT_EQ(fake.shares.size(), 1u);
    // The fake subtracts the bottom centre, so (0, 0) means that the anchor is exactly there.
    EXPECT_EQ(fake.shares[0].first, QPoint(0, 0)) << "the bottom centre of the content view";
    EXPECT_EQ(fake.shares[0].second, folder / "share.md");
    document->showOutline();
    ASSERT_EQ(fake.menus.size(), 1u);
    EXPECT_EQ(fake.menus[0], (std::pair<QPoint, std::string>{QPoint(12, 0), "Outline"}));
    document->close();
}

TEST_F(OutputTest, WritingOpensItsTargetOnceAndNeverWritesATruncatedSource) {
    // Where no private copy can be made, the text is read from the file itself.
    VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(false, defaults);
    // Refuses each ioctl with an I/O error, which leaves the document without its private
    // snapshot. It is installed before the document opens, because the copy is attempted while
    // opening.
    struct CopyRefused : DocumentFileSystemCalls {
        int ioctl(int, unsigned long, int) override {
            errno = EIO;
            return -1;
        }
    };
    fileSystemCalls = std::make_shared<CopyRefused>();
    VeltoMacDocument* document = openWithFakes("write.md", std::string(20'000, 'a') + "\n");
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->liveEditBaselineIsSnapshot());

    // Any failure to open the target is a permission failure.
    document->setWriteOpenForTesting([](const char*, int, mode_t) {
        // "No space left" is chosen because it is plainly not a permission error, and the caller
        // still gets noPermission().
        errno = ENOSPC;
        return -1;
    });
    const auto refused = document->write(folder / "copy.md", "text/markdown");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), DocumentError::noPermission());
    int seenFlags = 0;
    // Notes the flags and then really opens the file. O_TRUNC clears an existing target at the
    // moment of opening, so opening it a second time during one write could destroy what was
    // already written.
    document->setWriteOpenForTesting([&seenFlags](const char* path, int flags, mode_t mode) {
        seenFlags = flags;
        return ::open(path, flags, mode);
    });
    ASSERT_TRUE(document->write(folder / "copy.md", "text/markdown"));
    EXPECT_EQ(seenFlags, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    // 20,000 letters and the line break.
    EXPECT_EQ(testing::readFile(folder / "copy.md").size(), 20'001u);

    // The file shrinks under its mapping: Save To fails and leaves no copy.
    ASSERT_EQ(::truncate((folder / "write.md").c_str(), 100), 0);
    std::optional<DocumentError> failure;
    document->save(folder / "saved-to.md", "text/markdown", Document::SaveOperation::saveTo,
                   [&failure](std::optional<DocumentError> error) { failure = error; });
    // The completion has already run when save() returns, so no scheduler turn is needed before
    // this check.
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, VeltoMacDocumentSourceReadError::documentError());
    EXPECT_FALSE(std::filesystem::exists(folder / "saved-to.md"));
    document->close();
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// The accessory starts from the stored command, but a stored command does not turn publishing on.
// The export style likewise starts from the window's current one and changes only in what the user
// picks.
TEST_F(OutputTest, TheHTMLPanelsAccessoryPrefillsTheCommandAndChoosesTheStyle) {
    ASSERT_TRUE(VeltoHTMLPublishCommand::make("scp @filename host:"));
    VeltoHTMLPublishPreferences::store(*VeltoHTMLPublishCommand::make("scp @filename host:"), defaults);
    VeltoMacSavePanel panel = VeltoMacDocument::makeHTMLSavePanel("Notes.markdown", defaults);
    EXPECT_EQ(panel.nameFieldValue, "Notes.html");
    auto* accessory = dynamic_cast<VeltoHTMLPublishAccessoryView*>(panel.accessory.get());
    ASSERT_NE(accessory, nullptr);
    EXPECT_EQ(accessory->commandField()->text(), "scp @filename host:");
    // The outer value says that the input is acceptable, the inner one holds the command to run.
    // Outer set and inner empty is the valid case of not publishing.
    ASSERT_TRUE(accessory->acceptedCommand());
    EXPECT_FALSE(*accessory->acceptedCommand()) << "publishing is off until chosen";

    const EditorHTMLExportStyle current(VeltoThemeCatalog::definition(VeltoThemeName::veltoDark), 130);
    EXPECT_EQ(accessory->exportStyle(current), current);
    accessory->themePopup()->setCurrentIndex(accessory->themePopup()->findText("GitHub Light"));
    // Choosing a theme replaces the theme definition alone; the 130 of the current style is
    // carried over.
    EXPECT_EQ(accessory->exportStyle(current),
              EditorHTMLExportStyle(VeltoThemeCatalog::definition(VeltoThemeName::githubLight), 130));
}

} // namespace
} // namespace velto

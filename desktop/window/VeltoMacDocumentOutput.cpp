/*
 * Prints, exports, publishes and shares a document, and pops up its outline menu. Dialogs and the
 * actual output go through outputServices_; the panel callbacks hold the document weakly and check
 * its state again, because it can be edited or closed while a panel is open. Printing works from
 * the edit path's source, while PDF and HTML are made from the saved file and therefore refuse
 * unsaved edits. Both exports run in the background on copied values and post their alerts to the
 * main queue. HTML export also needs the file on disk to match the recorded state, which
 * exportSourceIdentity checks before and after the panel.
 */
#include <QMainWindow>
#include <QPrinter>

#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/canvas/chrome/VeltoMacOutlineMenu.hpp"
#include "desktop/document/VeltoMacDocument.hpp"

namespace velto {

namespace {

constexpr std::string_view pdfFailure = "Could not export a PDF.";
constexpr std::string_view htmlFailure = "Could not save HTML.";
constexpr std::string_view printFailure = "The document could not be printed.";
constexpr std::string_view printFailureSuggestion = "Check the printer or the file chosen in the Print dialog, then try again.";
// The error code of a print job that could not start; the print view's own errors use their kinds.
constexpr int64_t printNotStarted = 100;
constexpr std::string_view saveFirst = "Save the document first.";
constexpr std::string_view waitForDisk = "Wait for the current disk update to finish, then try again.";
constexpr std::string_view saveFirstToMatch = "Save the document first so the HTML matches what is visible.";
constexpr std::string_view saveFirstToMatchPDF = "Save the document first so the PDF matches what is visible.";

// The name without its extension.
std::string stem(const std::string& name) {
    // Only the last extension goes: "notes.md" gives "notes" and "a.tar.gz" gives "a.tar". A name
    // whose only dot comes first, such as ".profile", is kept whole.
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

// Settings are layered, and later layers win: the document's own, a default for headers and
// footers, the caller's, then fixed pagination and centering. Fails when there is no edit path, or
// when the view cannot be made or prepared.
std::expected<VeltoMacPrintOperation, VeltoMacPrintFailure> VeltoMacDocument::printOperation(const QVariantMap& settings) {
    if (!editPath_) return std::unexpected(VeltoMacPrintError::unavailable());
    VeltoMacPrintInfo info{printInfo().pageLayout, printInfo().settings};
    // A document never set up for printing prints on the default printer's paper.
    if (!info.pageLayout.isValid()) info.pageLayout = QPrinter().pageLayout();
    const QString headerAndFooter = QString::fromUtf8(VeltoMacPrintInfo::headerAndFooterKey.data());
    // Inserted only when absent, so a stored false survives. The caller's settings come next and
    // can still override it.
    if (!info.settings.contains(headerAndFooter)) info.settings.insert(headerAndFooter, true);
    for (auto entry = settings.begin(); entry != settings.end(); ++entry) info.settings.insert(entry.key(), entry.value());
    // The paper chosen in the print dialog.
    if (const QVariant layout = info.settings.value(QString::fromUtf8(VeltoMacPrintInfo::pageLayoutKey.data()));
        layout.canConvert<QPageLayout>()) {
        // A missing key yields an invalid QVariant, which does not convert, so the layout chosen
        // above stays in place.
        info.pageLayout = layout.value<QPageLayout>();
    }
    // These four are written after the caller's settings, so they hold whatever the print dialog
    // returned.
    info.settings.insert(QString::fromUtf8(VeltoMacPrintInfo::horizontalPaginationKey.data()), 0);
    info.settings.insert(QString::fromUtf8(VeltoMacPrintInfo::verticalPaginationKey.data()), 0);
    info.settings.insert(QString::fromUtf8(VeltoMacPrintInfo::horizontallyCenteredKey.data()), false);
    info.settings.insert(QString::fromUtf8(VeltoMacPrintInfo::verticallyCenteredKey.data()), false);
    // A customer theme prints in the built-in theme it is based on.
    const VeltoThemeName theme = canvas_ ? canvas_->themeSnapshot().baseTheme : VeltoThemeName::veltoLight;
    // Without a canvas there is no authorization to read, so remote images are withheld.
    const VeltoRemoteImageAuthorization remote =
        canvas_ ? canvas_->remoteImageAuthorization() : VeltoRemoteImageAuthorization::withheld;
    auto view = VeltoMacPrintView::make(*editPath_->source(), info, theme, displayName(), fileURL(), remote);
    if (!view) return std::unexpected(view.error());
    // Preparing here lets a failure reach the caller as an error before any operation exists to be
    // run.
    if (auto prepared = (*view)->prepare(); !prepared) return std::unexpected(prepared.error());
    return VeltoMacPrintOperation{std::move(*view), std::move(info), displayName(), true};
}

void VeltoMacDocument::printDocument() {
    QMainWindow* window = firstWindow();
    if (!window) return;
    // The panel works on a copy and its choices come back as a map, so printing leaves the
    // document's own print info as it was.
    VeltoMacPrintInfo info{printInfo().pageLayout, printInfo().settings};
    outputServices_.runPrintPanel(window, info, [self = QPointer<VeltoMacDocument>(this)](std::optional<QVariantMap> settings) {
        // An empty result ends the job without an alert, as does a document destroyed while the
        // panel was open.
        if (!self || !settings) return;
        auto operation = self->printOperation(*settings);
        if (!operation) {
            self->presentError(
                DocumentError::make("VeltoPrint", operation.error().code(), operation.error().errorDescription()));
            return;
        }
        // Looked up again, because the window seen before the panel opened may be gone by now.
        QMainWindow* window = self->firstWindow();
        // A missing window ends the job quietly. Only an operation that did not start goes on to
        // the alert below.
        if (!window || self->outputServices_.runPrintOperation(window, *operation)) return;
        self->presentError(DocumentError::make("VeltoPrint", printNotStarted, std::string(printFailure),
                                               std::string(printFailureSuggestion)));
    });
}

void VeltoMacDocument::runPageLayout() {
    QMainWindow* window = firstWindow();
    if (!window) return;
    VeltoMacPrintInfo info{printInfo().pageLayout, printInfo().settings};
    outputServices_.runPageSetup(window, info);
    // Only the page layout is copied back; changes made to the settings in the local copy are
    // dropped. The layout is read as soon as runPageSetup returns, so the service has to have
    // filled it in by then.
    printInfo().pageLayout = info.pageLayout;
}

void VeltoMacDocument::shareDocument() {
    QMainWindow* window = firstWindow();
    // Sharing hands over the file itself, so a document without one only beeps, and only when its
    // window is visible.
    if (!fileURL()) {
        if (window && window->isVisible()) outputServices_.beep();
        return;
    }
    QWidget* content = window ? window->centralWidget() : nullptr;
    if (!content) return;
    // The anchor is the middle of the bottom edge: content of 800 by 600 gives the point (400,
    // 600).
    outputServices_.share(content, QPoint(content->width() / 2, content->height()), *fileURL());
}

void VeltoMacDocument::showOutline() {
    QMainWindow* window = firstWindow();
    QWidget* content = window ? window->centralWidget() : nullptr;
    if (!content) return;
    // The content widget owns the menu, and WA_DeleteOnClose frees it earlier, when it closes.
    // Without that attribute, each use would leave another menu behind until the window goes.
    auto* menu = new VeltoMacOutlineMenu(content);
    menu->setTitle(QStringLiteral("Outline"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    outputServices_.popUpMenu(content, QPoint(12, 0), *menu);
}

void VeltoMacDocument::exportPDF() {
    QMainWindow* window = firstWindow();
    if (!window) return;
    // The PDF is made from the saved file, so it must hold what the window shows.
    if (fileURL() && isDocumentEdited())
        return presentAlertSheet(std::string(pdfFailure), std::string(saveFirstToMatchPDF));
    // The callback holds a share of the panel, which keeps it alive after this method returns.
    auto panel = std::make_shared<VeltoMacSavePanel>();
    panel->nameFieldValue = stem(displayName()) + ".pdf";
    panel->filter = std::string(pdfFilter);
    outputServices_.runSavePanel(window, *panel, [self = QPointer<VeltoMacDocument>(this), panel](std::optional<std::string> url) {
        if (!url || !self) return;
        // A document without a file passes the check made before the panel, since that one applies
        // only to saved documents, and is turned away here.
        if (!self->fileURL()) return self->presentAlertSheet(std::string(pdfFailure), std::string(saveFirst));
        // Edits made while the panel was open.
        if (self->isDocumentEdited())
            return self->presentAlertSheet(std::string(pdfFailure), std::string(saveFirstToMatchPDF));
        const std::string source = *self->fileURL();
        VeltoPDFConfiguration configuration;
        // Read before the background job starts, so the job never touches the canvas.
        configuration.remoteImageAuthorization =
            self->canvas_ ? self->canvas_->remoteImageAuthorization() : VeltoRemoteImageAuthorization::withheld;
        // The job gets copies of the paths, the configuration, the export function and the queue.
        // It only carries the document pointer along, and that is tested on the main queue.
        self->outputServices_.runInBackground([self, source, destination = *url, configuration,
                                               exportPDF = self->outputServices_.exportPDF,
                                               mainQueue = self->environment_.mainQueue] {
            auto result = exportPDF(source, destination, configuration, [] { return false; });
            if (result) return;
            // Success is silent. The error is turned into text here, so the queued alert does not
            // depend on the result object.
            mainQueue.async([self, text = result.error().printedForm()] {
                if (self) self->presentAlertSheet(std::string(pdfFailure), text);
            });
        });
    });
}

// A suggested name of "notes.md" becomes "notes.html". The panel owns the accessory view, which
// takes its defaults from the same store the callback later saves the publish command to.
VeltoMacSavePanel VeltoMacDocument::makeHTMLSavePanel(const std::string& suggestedName, UserDefaults& defaults) {
    VeltoMacSavePanel panel;
    panel.nameFieldValue = stem(suggestedName) + ".html";
    panel.filter = std::string(htmlFilter);
    panel.accessory = std::make_unique<VeltoHTMLPublishAccessoryView>(defaults);
    return panel;
}

void VeltoMacDocument::exportHTML() {
    QMainWindow* window = firstWindow();
    if (!window) return;
    if (!fileURL() || !documentPath()) return presentAlertSheet(std::string(htmlFailure), std::string(saveFirst));
    // Called for its effects as well as its answer: it may present a known conflict or start the
    // handling of a change on disk.
    if (!exportSourceIdentity()) {
        // A recorded conflict is being shown to the user already.
        if (!externalFileConflict_) presentAlertSheet(std::string(htmlFailure), std::string(waitForDisk));
        return;
    }
    if (isDocumentEdited()) return presentAlertSheet(std::string(htmlFailure), std::string(saveFirstToMatch));
    auto panel = std::make_shared<VeltoMacSavePanel>(makeHTMLSavePanel(displayName(), defaults()));
    // Watched, not owned, because the panel owns the view. The callback gives up if the view has
    // been destroyed.
    const QPointer<VeltoHTMLPublishAccessoryView> accessory =
        dynamic_cast<VeltoHTMLPublishAccessoryView*>(panel->accessory.get());
    if (!accessory) return;
    outputServices_.runSavePanel(window, *panel, [self = QPointer<VeltoMacDocument>(this), panel,
                                                  accessory](std::optional<std::string> url) {
        if (!url || !self || !accessory) return;
        // There are three outcomes: an error stops the export, an empty command exports without
        // publishing, and a command exports and then publishes.
        auto command = accessory->acceptedCommand();
        if (!command) return self->presentAlertSheet(std::string(htmlFailure), command.error().errorDescription());
        // Remembered even when the export is refused below.
        if (*command) VeltoHTMLPublishPreferences::store(**command, self->defaults());
        // The identity is taken afresh, because the file may have changed while the panel was
        // open. The result of the earlier check was not kept.
        const auto source = self->exportSourceIdentity();
        if (!source) {
            if (!self->externalFileConflict_) self->presentAlertSheet(std::string(htmlFailure), std::string(waitForDisk));
            return;
        }
        if (self->isDocumentEdited()) {
            return self->presentAlertSheet(std::string(htmlFailure), std::string(saveFirstToMatch));
        }
        // Without a canvas, the style comes from the theme resolved from preferences and the
        // system appearance, at 100 percent zoom.
        const EditorHTMLExportStyle current =
            self->canvas_ ? EditorHTMLExportStyle(self->canvas_->themeDefinition(), self->canvas_->metrics().zoomPercent())
                          : EditorHTMLExportStyle(VeltoMacAppearancePreferences::resolvedThemeSnapshot(
                                                      self->defaults(), SystemAppearance::shared().effectiveAppearance())
                                                      .definition,
                                                  100);
        self->runHTMLExport(*source, *url, accessory->exportStyle(current), *command);
    });
}

// Export and publishing run one after the other in a single background job. Publishing starts only
// after the page has been written, and its failure leaves that page in place, as the alert says.
void VeltoMacDocument::runHTMLExport(const HTMLExportSource& source, const std::string& destination,
                                     const EditorHTMLExportStyle& style, std::optional<VeltoHTMLPublishCommand> command) {
    outputServices_.runInBackground([self = QPointer<VeltoMacDocument>(this), source, destination, style,
                                     command = std::move(command), exportHTML = outputServices_.exportHTML,
                                     publish = outputServices_.publish, mainQueue = environment_.mainQueue] {
        const auto tell = [&](std::string message, std::string text) {
            // Both strings are moved into the queued block, since tell returns before the alert is
            // shown.
            mainQueue.async([self, message = std::move(message), text = std::move(text)] {
                if (self) self->presentAlertSheet(message, text);
            });
        };
        const QUrl page = QUrl::fromLocalFile(QString::fromStdString(destination));
        auto exported = exportHTML(source.path, page, style, source.identity, EditorHTMLExportLimits::standard(),
                                   [] { return false; });
        if (!exported) return tell(std::string(htmlFailure), message(exported.error()));
        if (!command) return;
        if (auto published = publish(*command, page); !published) {
            tell("HTML saved, but publishing failed.",
                 published.error().errorDescription() + " The saved HTML page was not removed.");
        }
    });
}

// Gives the path and identity of the saved file only if the disk still matches the recorded state,
// no conflict is recorded and no live edit attempt is pending. Callers use externalFileConflict_
// afterwards to avoid a second alert on top of the conflict one.
std::optional<HTMLExportSource> VeltoMacDocument::exportSourceIdentity() {
    const auto path = documentPath();
    if (!path) return std::nullopt;
    // Without a recorded state of kind file there is no identity to compare or return.
    if (!savedExternalDiskState_ || savedExternalDiskState_->kind() != VeltoExternalDiskState::Kind::file) {
        return std::nullopt;
    }
    if (externalFileConflict_) {
        presentExternalChangeAlert(true);
        return std::nullopt;
    }
    const VeltoExternalDiskState now = VeltoExternalDiskState::inspect(*path);
    // A pending live edit attempt blocks the export even when the two disk states are equal.
    if (now != *savedExternalDiskState_ || liveEditAttemptState_) {
        handleExternalDiskState(now, true);
        return std::nullopt;
    }
    // The state just inspected equals the saved one here, so the saved identity also describes the
    // file as it is now.
    return HTMLExportSource{*path, savedExternalDiskState_->identity()};
}

} // namespace velto

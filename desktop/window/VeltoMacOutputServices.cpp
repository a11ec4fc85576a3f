/*
 * Provides the standard desktop implementations behind the output services: panels, printing, page
 * setup, sharing, export and publishing. Callers go through the table of functions that standard()
 * fills. Printing carries its state in the print info rather than in a shared printer: the print
 * panel is set up from it and reports the accepted choices as a settings map, and the print
 * operation sets up a new printer from the print info it is given. A choice that is missing from
 * that print info therefore has no effect on the job.
 */
#include "desktop/window/VeltoMacOutputServices.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/export/VeltoHTMLPublisher.hpp"
#include "desktop/framework/DocumentInteraction.hpp"
#include "desktop/graphics/VeltoPaintingWork.hpp"
#include "platform/dispatch/GlobalQueues.hpp"

extern char** environ;

namespace velto {

namespace {

// The print panel writes these keys and configure reads them, so both sides must use the same
// ones.
constexpr const char* printerNameSetting = "VeltoPrintPrinterName";
constexpr const char* copiesSetting = "VeltoPrintCopies";
constexpr const char* outputFileSetting = "VeltoPrintOutputFile";

// The installed xdg-email, searched along PATH; none when absent.
std::optional<std::string> emailTool() {
    const char* path = std::getenv("PATH");
    std::string_view remaining = path ? path : "/usr/bin:/bin";
    while (!remaining.empty()) {
        const auto colon = remaining.find(':');
        const std::string_view folder = remaining.substr(0, colon);
        remaining = colon == std::string_view::npos ? std::string_view() : remaining.substr(colon + 1);
        // Only absolute folders are tried, so the result does not depend on the current directory.
        // "/usr/bin::bin:/opt" tries /usr/bin, skips the empty entry and "bin", then tries /opt.
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = std::string(folder) + "/xdg-email";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Starts `xdg-email --attach file` with an argument vector, no shell, and
// reaps it off the main thread.
void emailFile(const std::string& tool, const std::string& file) {
    // The list must end with a null pointer. The file is one argument of its own, so spaces or
    // quotes in its name need no escaping. The casts only satisfy the C signature.
    std::array<char*, 4> arguments{const_cast<char*>(tool.c_str()), const_cast<char*>("--attach"),
                                   const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, so any value but zero means no child was
    // started and there is none to wait for.
    if (::posix_spawn(&child, tool.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
        QApplication::beep();
        return;
    }
    // The wait blocks until the tool exits, which would freeze the interface here. Without it the
    // finished child would remain as a zombie process.
    GlobalQueues::utility().start([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    });
}

void runStandardSavePanel(QWidget* window, VeltoMacSavePanel& panel,
                          std::function<void(std::optional<std::string>)> chosen) {
    // release() gives the accessory away and leaves the panel without one, so a panel value serves
    // a single run.
    runSaveDialog(window, panel.nameFieldValue, panel.filter, panel.accessory.release(), std::move(chosen));
}

QString settingKey(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

void configure(QPrinter& printer, const VeltoMacPrintInfo& printInfo) {
    const QVariant layout = printInfo.settings.value(settingKey(VeltoMacPrintInfo::pageLayoutKey));
    // A layout stored in the settings wins over the print info's own.
    printer.setPageLayout(layout.canConvert<QPageLayout>() ? layout.value<QPageLayout>() : printInfo.pageLayout);
    const int from = printInfo.settings.value(settingKey(VeltoMacPrintInfo::fromPageKey)).toInt();
    const int to = printInfo.settings.value(settingKey(VeltoMacPrintInfo::toPageKey)).toInt();
    // Missing keys read as 0 and leave the range unset. From 3 to 5 sets a range, while 5 to 3 is
    // ignored.
    if (from > 0 && to >= from) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(from, to);
    }
    // Testing for validity tells a stored false from a missing key, which keeps the printer's
    // default.
    if (const QVariant collates = printInfo.settings.value(settingKey(VeltoMacPrintInfo::collatesKey)); collates.isValid()) {
        printer.setCollateCopies(collates.toBool());
    }
    if (const QVariant name = printInfo.settings.value(printerNameSetting); name.isValid()) {
        printer.setPrinterName(name.toString());
    }
    if (const QVariant copies = printInfo.settings.value(copiesSetting); copies.isValid()) {
        printer.setCopyCount(copies.toInt());
    }
    // Print to File: the dialog's PDF file, in place of any printer.
    if (const QVariant file = printInfo.settings.value(outputFileSetting); !file.toString().isEmpty()) {
        // Has to follow setPrinterName, since naming an installed printer switches Qt back to
        // native output.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file.toString());
    }
}

void runStandardPrintPanel(QWidget* window, VeltoMacPrintInfo& printInfo,
                           std::function<void(std::optional<QVariantMap>)> chosen) {
    // Shared with the finished handler, because this function returns while the dialog is still
    // open and the dialog holds only a plain pointer to the printer.
    auto printer = std::make_shared<QPrinter>();
    configure(*printer, printInfo);
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* options = new QWidget;
    // The print dialog uses the widget's window title as the label of the tab.
    options->setWindowTitle(QStringLiteral("Options"));
    auto* headerAndFooter = new QCheckBox(QStringLiteral("Print header and footer"), options);
    const QVariant flag = printInfo.settings.value(settingKey(VeltoMacPrintInfo::headerAndFooterKey));
    // Unticked only for a stored boolean false; a missing value or one of another type counts as
    // on.
    headerAndFooter->setChecked(flag.typeId() == QMetaType::Bool ? flag.toBool() : true);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(headerAndFooter);
    optionsLayout->addStretch();
    dialog->setOptionTabs({options});
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, headerAndFooter, chosen = std::move(chosen)](int result) {
        // Stays empty when the dialog is cancelled. The callback is called then too, so its
        // receiver can tell a cancel from accepted settings.
        std::optional<QVariantMap> settings;
        if (result == QDialog::Accepted) {
            settings.emplace();
            settings->insert(printerNameSetting, printer->printerName());
            settings->insert(copiesSetting, printer->copyCount());
            settings->insert(settingKey(VeltoMacPrintInfo::headerAndFooterKey), headerAndFooter->isChecked());
            settings->insert(settingKey(VeltoMacPrintInfo::pageLayoutKey), QVariant::fromValue(printer->pageLayout()));
            settings->insert(settingKey(VeltoMacPrintInfo::collatesKey), printer->collateCopies());
            // Without a page range both ends are stored as 0, which configure reads as no range.
            const bool ranged = printer->printRange() == QPrinter::PageRange;
            settings->insert(settingKey(VeltoMacPrintInfo::fromPageKey), ranged ? printer->fromPage() : 0);
            settings->insert(settingKey(VeltoMacPrintInfo::toPageKey), ranged ? printer->toPage() : 0);
            // The file key is added just for PDF output; without it configure leaves the named
            // printer in charge.
            if (printer->outputFormat() == QPrinter::PdfFormat)
                settings->insert(outputFileSetting, printer->outputFileName());
        }
        // The dialog is still finishing (and deletes itself once closed): the
        // job starts from the event loop, after the dialog is done with.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [chosen, settings = std::move(settings)] { chosen(settings); },
            Qt::QueuedConnection);
    });
    dialog->open();
}

// Runs the job on the calling thread. False means that the printer was not valid or the expected
// file is missing; a job the user cancelled returns true.
bool runStandardPrintOperation(QWidget* window, const VeltoMacPrintOperation& operation) {
    QPrinter printer;
    configure(printer, operation.printInfo);
    printer.setDocName(QString::fromStdString(operation.jobTitle));
    if (!printer.isValid()) return false;
    // Declared after the printer and so destroyed before it, as its cancel handler refers to the
    // printer.
    std::unique_ptr<QProgressDialog> progress;
    if (operation.showsProgressPanel) {
        // The range 0 to 0 shows a busy indicator until the first progress report brings a total.
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Printing \u201C%1\u201D\u2026")
                                                         .arg(QString::fromStdString(operation.jobTitle)),
                                                     QStringLiteral("Cancel"), 0, 0, window);
        progress->setWindowModality(Qt::WindowModal);
        // Closed below once the job is done, not when the last page is reached.
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        QObject::connect(progress.get(), &QProgressDialog::canceled, progress.get(), [&printer] { printer.abort(); });
        progress->show();
        // The job keeps this thread busy, so events are handled by hand, here and after each
        // report. Otherwise the panel would not repaint and a click on Cancel would not arrive.
        QApplication::processEvents();
    }
    operation.view->print(printer, [&progress](int64_t printed, int64_t total) {
        if (!progress) return;
        progress->setMaximum(static_cast<int>(total));
        progress->setValue(static_cast<int>(printed));
        QApplication::processEvents();
    });
    if (progress) progress->hide();
    // Tested before the file check, because a cancelled job may leave no file and that is not a
    // failure.
    if (printer.printerState() == QPrinter::Aborted) return true;
    // Printed to a file: the job finished only when the file is there.
    return printer.outputFileName().isEmpty() || QFileInfo::exists(printer.outputFileName());
}

void runStandardPageSetup(QWidget* window, VeltoMacPrintInfo& printInfo) {
    QPrinter printer;
    configure(printer, printInfo);
    QPageSetupDialog dialog(&printer, window);
    // exec() blocks until the dialog closes, so the layout is written before this returns.
    // Cancelling leaves the print info as it was.
    if (dialog.exec() == QDialog::Accepted) printInfo.pageLayout = printer.pageLayout();
}

void shareStandard(QWidget* content, QPoint anchor, const std::string& file) {
    auto* menu = new QMenu(content);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Searched anew for each menu, so the entry follows whether the tool is installed at that
    // moment.
    if (const auto tool = emailTool()) {
        menu->addAction(QStringLiteral("Email\u2026"), menu, [tool = *tool, file] { emailFile(tool, file); });
    }
    menu->addAction(QStringLiteral("Show in Folder"), menu, [file] {
        const auto slash = file.rfind('/');
        // "/home/docs/a.md" gives "/home/docs". For "/a.md" the part before the slash would be
        // empty, so the root is used, as it is for a name without a slash.
        const std::string folder = slash == std::string::npos || slash == 0 ? "/" : file.substr(0, slash);
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    });
    // Opens upwards from the anchor.
    const QPoint global = content->mapToGlobal(anchor);
    // Centres the menu on the anchor with its bottom edge there: a 120 by 60 menu at (500, 400) is
    // placed at (440, 340).
    menu->popup(QPoint(global.x() - menu->sizeHint().width() / 2, global.y() - menu->sizeHint().height()));
}

} // namespace

VeltoMacOutputServices VeltoMacOutputServices::standard() {
    VeltoMacOutputServices services;
    // Exports lay out and draw pages: painting work.
    services.runInBackground = [](std::function<void()> work) { VeltoPaintingWork::start(std::move(work)); };
    services.exportPDF = [](const std::string& source, const std::string& destination,
                            const VeltoPDFConfiguration& configuration, const std::function<bool()>& isCancelled) {
        return VeltoMacPDFExporter().exportFile(source, destination, configuration, isCancelled);
    };
    services.exportsPDF = VeltoMacPDFExporter::producesFiles;
    services.exportHTML = [](const std::string& source, const QUrl& destination, const EditorHTMLExportStyle& style,
                             const std::optional<VeltoRecoveryBaseIdentity>& identity,
                             const EditorHTMLExportLimits& limits, const std::function<bool()>& isCancelled) {
        return VeltoMacHTMLExporter().exportFile(source, destination, style, identity, limits, isCancelled);
    };
    services.publish = [](const VeltoHTMLPublishCommand& command, const QUrl& page) {
        // Each call makes its own publisher, so no publisher state carries over from one page to
        // the next.
        return VeltoHTMLPublisher(VeltoHTMLPublisher::standardTimeout, VeltoHTMLPublisher::standardShellPath())
            .publish(command, page);
    };
    services.runSavePanel = runStandardSavePanel;
    services.runPrintPanel = runStandardPrintPanel;
    services.runPrintOperation = runStandardPrintOperation;
    services.runPageSetup = runStandardPageSetup;
    services.share = shareStandard;
    // popup() returns while the menu is still open, so the caller's menu has to outlive this call.
    services.popUpMenu = [](QWidget* content, QPoint at, QMenu& menu) { menu.popup(content->mapToGlobal(at)); };
    services.beep = [] { QApplication::beep(); };
    return services;
}

} // namespace velto

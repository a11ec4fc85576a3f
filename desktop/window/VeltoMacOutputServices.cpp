#include "desktop/window/VeltoMacOutputServices.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QUrl>

#include "desktop/export/VeltoHTMLPublisher.hpp"
#include "desktop/framework/DocumentInteraction.hpp"
#include "platform/dispatch/GlobalQueues.hpp"

extern char** environ;

namespace velto {

namespace {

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
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = std::string(folder) + "/xdg-email";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Starts `xdg-email --attach file` with an argument vector, no shell, and
// reaps it off the main thread.
void emailFile(const std::string& tool, const std::string& file) {
    std::array<char*, 4> arguments{const_cast<char*>(tool.c_str()), const_cast<char*>("--attach"),
                                   const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, tool.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
        QApplication::beep();
        return;
    }
    GlobalQueues::utility().start([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    });
}

void runStandardSavePanel(QWidget* window, VeltoMacSavePanel& panel,
                          std::function<void(std::optional<std::string>)> chosen) {
    runSaveDialog(window, panel.nameFieldValue, panel.filter, panel.accessory.release(), std::move(chosen));
}

void configure(QPrinter& printer, const VeltoMacPrintInfo& printInfo) {
    printer.setPageLayout(printInfo.pageLayout);
    if (const QVariant name = printInfo.settings.value(printerNameSetting); name.isValid()) {
        printer.setPrinterName(name.toString());
    }
    if (const QVariant copies = printInfo.settings.value(copiesSetting); copies.isValid()) {
        printer.setCopyCount(copies.toInt());
    }
    // Print to File: the dialog's PDF file, in place of any printer.
    if (const QVariant file = printInfo.settings.value(outputFileSetting); !file.toString().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file.toString());
    }
}

void runStandardPrintPanel(QWidget* window, VeltoMacPrintInfo& printInfo,
                           std::function<void(std::optional<QVariantMap>)> chosen) {
    auto printer = std::make_shared<QPrinter>();
    configure(*printer, printInfo);
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, chosen = std::move(chosen)](int result) {
        std::optional<QVariantMap> settings;
        if (result == QDialog::Accepted) {
            settings.emplace();
            settings->insert(printerNameSetting, printer->printerName());
            settings->insert(copiesSetting, printer->copyCount());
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

bool runStandardPrintOperation(QWidget* window, const VeltoMacPrintOperation& operation) {
    QPrinter printer;
    configure(printer, operation.printInfo);
    printer.setDocName(QString::fromStdString(operation.jobTitle));
    if (!printer.isValid()) return false;
    std::unique_ptr<QProgressDialog> progress;
    if (operation.showsProgressPanel) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Printing \u201C%1\u201D\u2026")
                                                         .arg(QString::fromStdString(operation.jobTitle)),
                                                     QString(), 0, 0, window);
        progress->setWindowModality(Qt::WindowModal);
        progress->show();
        QApplication::processEvents();
    }
    operation.view->render(printer);
    // Printed to a file: the job finished only when the file is there.
    return printer.outputFileName().isEmpty() || QFileInfo::exists(printer.outputFileName());
}

void runStandardPageSetup(QWidget* window, VeltoMacPrintInfo& printInfo) {
    QPrinter printer;
    configure(printer, printInfo);
    QPageSetupDialog dialog(&printer, window);
    if (dialog.exec() == QDialog::Accepted) printInfo.pageLayout = printer.pageLayout();
}

void shareStandard(QWidget* content, QPoint anchor, const std::string& file) {
    auto* menu = new QMenu(content);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (const auto tool = emailTool()) {
        menu->addAction(QStringLiteral("Email\u2026"), menu, [tool = *tool, file] { emailFile(tool, file); });
    }
    menu->addAction(QStringLiteral("Show in Folder"), menu, [file] {
        const auto slash = file.rfind('/');
        const std::string folder = slash == std::string::npos || slash == 0 ? "/" : file.substr(0, slash);
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    });
    // Opens upwards from the anchor.
    const QPoint global = content->mapToGlobal(anchor);
    menu->popup(QPoint(global.x() - menu->sizeHint().width() / 2, global.y() - menu->sizeHint().height()));
}

} // namespace

VeltoMacOutputServices VeltoMacOutputServices::standard() {
    VeltoMacOutputServices services;
    services.runInBackground = [](std::function<void()> work) { GlobalQueues::userInitiated().start(std::move(work)); };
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
        return VeltoHTMLPublisher(VeltoHTMLPublisher::standardTimeout, VeltoHTMLPublisher::standardShellPath())
            .publish(command, page);
    };
    services.runSavePanel = runStandardSavePanel;
    services.runPrintPanel = runStandardPrintPanel;
    services.runPrintOperation = runStandardPrintOperation;
    services.runPageSetup = runStandardPageSetup;
    services.share = shareStandard;
    services.popUpMenu = [](QWidget* content, QPoint at, QMenu& menu) { menu.popup(content->mapToGlobal(at)); };
    services.beep = [] { QApplication::beep(); };
    return services;
}

} // namespace velto

#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPoint>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include "desktop/export/VeltoHTMLPublishAccessoryView.hpp"
#include "desktop/export/VeltoHTMLPublishCommand.hpp"
#include "desktop/export/VeltoHTMLPublisher.hpp"
#include "desktop/export/VeltoMacHTMLExporter.hpp"
#include "desktop/export/VeltoMacPDFExporter.hpp"
#include "desktop/export/VeltoMacPrintView.hpp"

class QMenu;
class QWidget;

namespace velto {

// A save panel to show: the proposed name, the one file filter and, for an
// HTML export, the publish accessory laid into the panel.
struct VeltoMacSavePanel {
    std::string nameFieldValue;
    std::string filter;
    std::unique_ptr<QWidget> accessory;
};

// A print job ready to run: the prepared print view, its print info and title.
struct VeltoMacPrintOperation {
    std::shared_ptr<VeltoMacPrintView> view;
    VeltoMacPrintInfo printInfo;
    std::string jobTitle;
    bool showsProgressPanel = true;
};

// Where a document's output commands reach the exporters, the publisher, the
// panels and the system. The standard form uses the real services and Qt's
// dialogs; tests replace any of them.
struct VeltoMacOutputServices {
    // Runs a job on the user-initiated global queue, as painting work.
    std::function<void(std::function<void()>)> runInBackground;
    std::function<std::expected<VeltoPDFExportResult, VeltoPDFExportError>(
        const std::string& source, const std::string& destination, const VeltoPDFConfiguration& configuration,
        const std::function<bool()>& isCancelled)>
        exportPDF;
    // Whether `exportPDF` can produce a file; the command is disabled otherwise.
    bool exportsPDF = true;
    std::function<std::expected<VeltoHTMLExportResult, VeltoHTMLExportFailure>(
        const std::string& source, const QUrl& destination, const EditorHTMLExportStyle& style,
        const std::optional<VeltoRecoveryBaseIdentity>& expectedSourceIdentity, const EditorHTMLExportLimits& limits,
        const std::function<bool()>& isCancelled)>
        exportHTML;
    // Runs a publish command for a saved page in the publish shell.
    std::function<std::expected<void, VeltoHTMLPublishFailure>(const VeltoHTMLPublishCommand& command,
                                                               const QUrl& page)>
        publish;
    // A window-modal save panel on `window`; the chosen path, or none.
    std::function<void(QWidget* window, VeltoMacSavePanel& panel, std::function<void(std::optional<std::string>)>)>
        runSavePanel;
    // The print dialog on the print info; the chosen settings, or none,
    // handed over from the event loop once the dialog is done with.
    std::function<void(QWidget* window, VeltoMacPrintInfo& printInfo,
                       std::function<void(std::optional<QVariantMap>)>)>
        runPrintPanel;
    // Runs the job on the printer the settings name; false when it could not
    // start, or when a print to a file left no file.
    std::function<bool(QWidget* window, const VeltoMacPrintOperation& operation)> runPrintOperation;
    std::function<void(QWidget* window, VeltoMacPrintInfo& printInfo)> runPageSetup;
    // The sharing menu for a saved file, opening upwards from `anchor` in `content`.
    std::function<void(QWidget* content, QPoint anchor, const std::string& file)> share;
    // Pops a menu up with no item positioned at `at` in `content`.
    std::function<void(QWidget* content, QPoint at, QMenu& menu)> popUpMenu;
    std::function<void()> beep;

    static VeltoMacOutputServices standard();
};

} // namespace velto

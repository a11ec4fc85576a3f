#include "desktop/window/VeltoMacDocumentWindow.hpp"

#include <memory>

#include <QGuiApplication>
#include <QMainWindow>
#include <QPalette>
#include <QScreen>
#include <QStyle>

#include "desktop/appearance/AppearancePalettes.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacChromeVisibility.hpp"
#include "desktop/framework/WindowController.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/window/VeltoMacDocumentContent.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

namespace {

// The window follows the theme: its light or dark palette, set only when it
// changes, with the theme's background as the window colour.
void applyThemeToWindow(QMainWindow& window, const VeltoThemeDefinition& definition) {
    const bool dark = definition.appearance == VeltoAppearance::dark;
    const char* appearanceProperty = "veltoDarkAppearance";
    const QVariant current = window.property(appearanceProperty);
    QPalette palette = window.palette();
    if (!current.isValid() || current.toBool() != dark) {
        palette = dark ? AppearancePalettes::dark() : AppearancePalettes::light();
        window.setProperty(appearanceProperty, dark);
    }
    palette.setColor(QPalette::Window, VeltoColors::qColor(VeltoColors::color(definition.background)));
    window.setPalette(palette);
}

void installCanvasCallbacks(VeltoMacDocument& document, QMainWindow& window, VeltoMacCanvasView& canvas,
                            UserDefaults& defaults) {
    const QPointer<VeltoMacDocument> weakDocument(&document);
    const QPointer<QMainWindow> weakWindow(&window);
    const QPointer<VeltoMacCanvasView> weakCanvas(&canvas);
    canvas.onChromePreferenceChange = [weakDocument, weakCanvas, &defaults] {
        if (!weakDocument || !weakCanvas) return;
        weakCanvas->applyChromeVisibility(
            VeltoMacChromeVisibility::resolved(weakDocument->isZenMode(), defaults));
    };
    canvas.onFrontMatterChange = [weakDocument](const std::optional<FrontMatterMetadata>& metadata) {
        if (!weakDocument) return;
        std::optional<std::string> title;
        if (metadata) title = metadata->value("title");
        weakDocument->setFrontMatterTitle(std::move(title));
        weakDocument->refreshWindowTitles();
    };
    canvas.setOnThemeChange([weakDocument, weakWindow, weakCanvas](const VeltoThemeDefinition& definition) {
        if (!weakWindow) return;
        applyThemeToWindow(*weakWindow, definition);
        if (weakDocument) weakDocument->toolbarController().applyTheme(definition);
        if (!weakCanvas) return;
        weakCanvas->refreshEditDoneControls();
        weakCanvas->refreshSourceCodeControl();
    });
}

} // namespace

void centreDocumentWindow(QMainWindow& window) {
    QSize size = documentDefaultContentSize;
    if (QWidget* bar = window.menuWidget()) size.rheight() += bar->sizeHint().height();
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(size);
        return;
    }
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen->availableGeometry()));
}

void makeDocumentWindow(VeltoMacDocument& document, const DocumentWindowEnvironment& environment) {
    UserDefaults& defaults = environment.defaults ? *environment.defaults : UserDefaults::standard();
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QString::fromStdString(document.displayName()));

    auto* content = new VeltoMacDocumentContent(window.get());
    content->resize(documentDefaultContentSize);
    auto* scroll = new CanvasScrollView(content);
    scroll->resize(documentDefaultContentSize);
    auto* canvas = new VeltoMacCanvasView(scroll, environment.canvas);
    canvas->resize(documentDefaultContentSize);
    scroll->setCanvas(canvas);
    window->setCentralWidget(content);
    centreDocumentWindow(*window);
    document.setCanvas(canvas);

    const VeltoMacChromeVisibility chrome =
        VeltoMacChromeVisibility::resolved(document.isZenMode(), defaults);
    canvas->applyChromeVisibility(chrome);
    installCanvasCallbacks(document, *window, *canvas, defaults);

    if (document.fileURL()) {
        canvas->setDocumentURL(document.fileURL());
    } else if (!document.untitledBackingPath()) {
        canvas->setDocumentURL(document.documentPath());
    } else {
        canvas->setDocumentURL(std::nullopt);
    }

    if (QToolBar* toolbar = document.toolbarController().makeToolbar()) window->addToolBar(toolbar);
    document.toolbarController().setZenMode(document.isZenMode());
    document.toolbarController().applyChromeVisibility(chrome);

    canvas->applyAppearancePreferences();
    if (document.editPath()) {
        canvas->configure(document.editPath());
        document.attachCanvasCallbacks(*canvas);
    }
    if (document.recoveredUnsavedEdits()) document.updateChangeCount(Document::ChangeType::done);
    if (auto status = document.statusMessage()) canvas->setToolTip(QString::fromStdString(*status));
    canvas->setFocus();

    switch (document.utf8AdmissionStatus().kind) {
    case VeltoMacDocument::UTF8AdmissionStatus::Kind::pending: document.startUTF8Validation(); break;
    case VeltoMacDocument::UTF8AdmissionStatus::Kind::valid: document.refreshEditability(); break;
    case VeltoMacDocument::UTF8AdmissionStatus::Kind::invalid: break;
    }

    auto controller = std::make_unique<WindowController>(std::move(window));
    document.addWindowController(std::move(controller));
    document.refreshWindowTitles();

    const QPointer<VeltoMacDocument> weakDocument(&document);
    environment.mainQueue.async([weakDocument] {
        if (!weakDocument) return;
        if (auto path = weakDocument->documentPath(); path && weakDocument->savedExternalDiskState())
            weakDocument->adoptDiskIdentity(*path, false, true);
        weakDocument->presentExternalChangeAlert(false);
    });
}

} // namespace velto

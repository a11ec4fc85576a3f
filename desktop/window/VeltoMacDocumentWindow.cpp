/*
 * Assembles a document's window and wires its canvas to the document, the toolbar and the
 * overlays. The build resolves the chrome visibility once and hands the same value to document,
 * content, canvas and toolbar, then connects the callbacks, configures the canvas and gives the
 * window to a controller. The update notice and the check for outside changes wait for a later
 * main-queue turn. The canvas callbacks share one theme box, which the theme callback rewrites
 * before it redraws the overlays.
 */
#include "desktop/window/VeltoMacDocumentWindow.hpp"

#include <memory>

#include <QGuiApplication>
#include <QMainWindow>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

#include "desktop/appearance/AppearancePalettes.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"
#include "desktop/framework/WindowController.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/window/VeltoMacDocumentContent.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

namespace {

// The theme the overlays are drawn in, shared by the canvas callbacks.
using ThemeBox = std::shared_ptr<VeltoTheme>;

VeltoTheme themeOf(const VeltoMacCanvasView& canvas) { return VeltoTheme::fromSnapshot(canvas.themeSnapshot(), 1.0, false); }

bool modeAllowsBadge(VeltoMacCanvasView::Mode mode) { return mode != VeltoMacCanvasView::Mode::sourceCode; }

// The window follows the theme: its light or dark palette, set only when it
// changes, with the theme's background as the window colour.
void applyThemeToWindow(QMainWindow& window, const VeltoThemeDefinition& definition) {
    const bool dark = definition.appearance == VeltoAppearance::dark;
    const char* appearanceProperty = "veltoDarkAppearance";
    const QVariant current = window.property(appearanceProperty);
    QPalette palette = window.palette();
    // No recorded value means the window has not been themed yet, so the first call installs a
    // full palette. While the appearance stays the same, the present palette is kept and just its
    // window colour is replaced.
    if (!current.isValid() || current.toBool() != dark) {
        palette = dark ? AppearancePalettes::dark() : AppearancePalettes::light();
        window.setProperty(appearanceProperty, dark);
    }
    palette.setColor(QPalette::Window, VeltoColors::qColor(VeltoColors::color(definition.background)));
    window.setPalette(palette);
}

void installCanvasCallbacks(VeltoMacDocument& document, QMainWindow& window, VeltoMacCanvasView& canvas,
                            VeltoMacDocumentContent& content, const ThemeBox& box) {
    // The canvas keeps these callbacks beyond this call, so they hold guarded pointers that become
    // null when their object is destroyed, and each callback tests them before use.
    const QPointer<VeltoMacDocument> weakDocument(&document);
    const QPointer<QMainWindow> weakWindow(&window);
    const QPointer<VeltoMacCanvasView> weakCanvas(&canvas);
    const QPointer<VeltoMacDocumentContent> weakContent(&content);
    canvas.onChromePreferenceChange = [weakDocument] {
        if (weakDocument) weakDocument->refreshChromeVisibility();
    };
    canvas.onTokenEstimateChange = [weakCanvas, weakContent, box](const std::string& text) {
        if (!weakCanvas || !weakContent) return;
        weakContent->updateTokenEstimate(text, *box, modeAllowsBadge(weakCanvas->mode()));
    };
    canvas.onModeChange = [weakCanvas, weakContent, box](VeltoMacCanvasView::Mode mode) {
        if (!weakCanvas || !weakContent) return;
        // The text has not changed; it is sent again because the new mode may change whether the
        // badge is allowed.
        weakContent->updateTokenEstimate(weakCanvas->tokenEstimateTextForTesting(), *box, modeAllowsBadge(mode));
    };
    canvas.onLiveEditConflictAction = [weakDocument](int64_t index, VeltoMacLiveEditConflictAction action) {
        if (weakDocument) weakDocument->resolveLiveEditConflict(index, action);
    };
    canvas.onFrontMatterChange = [weakDocument](const std::optional<FrontMatterMetadata>& metadata) {
        if (!weakDocument) return;
        // Stays empty when there is no front matter, and is passed on even then, so a title from
        // earlier front matter does not linger. It has to be set before the window titles are
        // refreshed.
        std::optional<std::string> title;
        if (metadata) title = metadata->value("title");
        weakDocument->setFrontMatterTitle(std::move(title));
        weakDocument->refreshWindowTitles();
    };
    canvas.setOnThemeChange([weakDocument, weakWindow, weakCanvas, weakContent,
                             box](const VeltoThemeDefinition& definition) {
        // Comes first because the toast and the token estimate below are drawn from the box. The
        // targets are tested one by one, since one may be gone while others remain.
        if (weakCanvas) *box = themeOf(*weakCanvas);
        if (weakWindow) applyThemeToWindow(*weakWindow, definition);
        if (weakDocument) weakDocument->toolbarController().applyTheme(definition);
        if (weakContent) weakContent->applyUpdateToastTheme(*box);
        if (!weakCanvas) return;
        if (weakContent) {
            weakContent->updateTokenEstimate(weakCanvas->tokenEstimateTextForTesting(), *box,
                                             modeAllowsBadge(weakCanvas->mode()));
        }
        weakCanvas->refreshEditDoneControls();
        weakCanvas->refreshSourceCodeControl();
    });
}

} // namespace

void centreDocumentWindow(QMainWindow& window) {
    // Bars take their height from the window, so it is added to the content's. With no menu bar
    // and a top toolbar 40 high, 760 by 640 becomes 760 by 680.
    QSize size = documentDefaultContentSize;
    if (QWidget* bar = window.menuWidget()) size.rheight() += bar->sizeHint().height();
    // Only direct children count, which leaves out toolbars nested inside the content.
    for (QToolBar* toolbar : window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (window.toolBarArea(toolbar) == Qt::TopToolBarArea) size.rheight() += toolbar->sizeHint().height();
    }
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // Without a screen there is nothing to centre on, so the window just gets its size.
    if (!screen) {
        window.resize(size);
        return;
    }
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen->availableGeometry()));
}

void cascadeDocumentWindow(QMainWindow& window, const QMainWindow& previous) {
    const QPoint offset(documentCascadeOffset, documentCascadeOffset);
    QPoint topLeft = previous.geometry().topLeft() + offset;
    if (QScreen* screen = previous.screen() ? previous.screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Passing the middle on either axis is enough. On a 1920 by 1080 area at the origin the
        // centre is (959, 539): a previous window at (940, 300) would lead to (968, 328), so the
        // new one goes to (28, 28) instead.
        if (topLeft.x() > available.center().x() || topLeft.y() > available.center().y())
            topLeft = available.topLeft() + offset;
    }
    window.move(topLeft);
}

void makeDocumentWindow(VeltoMacDocument& document, const DocumentWindowEnvironment& environment) {
    // A part given in the environment wins over the document's own. The coordinator has one more
    // fallback, the shared one, so the reference below is always bound.
    UserDefaults& defaults = environment.defaults ? *environment.defaults : document.userDefaults();
    VeltoUpdateCoordinator* given = environment.updates ? environment.updates : document.updateCoordinator();
    VeltoUpdateCoordinator& updates = given ? *given : VeltoUpdateCoordinator::shared();
    // Owned here until the controller takes it near the end. Moving the pointer does not move the
    // window, so the raw widget pointers made below stay usable afterwards.
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QString::fromStdString(document.displayName()));

    auto* content = new VeltoMacDocumentContent(defaults, window.get());
    content->resize(documentDefaultContentSize);
    auto* scroll = new CanvasScrollView(content);
    scroll->resize(documentDefaultContentSize);
    auto* canvas = new VeltoMacCanvasView(scroll, environment.canvas);
    canvas->resize(documentDefaultContentSize);
    scroll->setCanvas(canvas);
    content->installTokenEstimateOverlay();
    content->installUpdateToast();
    content->updateToast().setCoordinator(&updates);
    window->setCentralWidget(content);
    document.setCanvas(canvas);

    const VeltoMacChromeVisibility chrome = VeltoMacChromeVisibility::resolved(document.isZenMode(), defaults);
    document.setChromeVisibility(chrome);
    content->applyChromeVisibility(chrome);
    canvas->applyChromeVisibility(chrome);
    // Made from the canvas's current theme before the callbacks are installed, so that even the
    // first of them finds a theme to draw in.
    const auto box = std::make_shared<VeltoTheme>(themeOf(*canvas));
    installCanvasCallbacks(document, *window, *canvas, *content, box);

    // The file URL comes first, then the document's path. A document with an untitled backing path
    // and no file URL gives the canvas no URL, so the backing path is not passed off as its
    // location.
    if (document.fileURL()) {
        canvas->setDocumentURL(document.fileURL());
    } else if (!document.untitledBackingPath()) {
        canvas->setDocumentURL(document.documentPath());
    } else {
        canvas->setDocumentURL(std::nullopt);
    }

    // The toolbar has to be in the window before centring, which adds up the heights of the top
    // toolbars.
    if (QToolBar* toolbar = document.toolbarController().makeToolbar()) window->addToolBar(Qt::TopToolBarArea, toolbar);
    document.toolbarController().setZenMode(document.isZenMode());
    document.toolbarController().applyChromeVisibility(chrome);
    centreDocumentWindow(*window);

    canvas->applyAppearancePreferences();
    if (document.editPath()) {
        canvas->configure(document.editPath());
        document.attachCanvasCallbacks(*canvas);
    }
    // Recovered edits count as a change from the start, although nothing has been typed in this
    // window.
    if (document.recoveredUnsavedEdits()) document.updateChangeCount(Document::ChangeType::done);
    if (auto status = document.statusMessage()) canvas->setToolTip(QString::fromStdString(*status));
    canvas->setFocus();

    // A pending check is started and a valid result refreshes the editability at once; an invalid
    // one triggers neither.
    switch (document.utf8AdmissionStatus().kind) {
    case VeltoMacDocument::UTF8AdmissionStatus::Kind::pending: document.startUTF8Validation(); break;
    case VeltoMacDocument::UTF8AdmissionStatus::Kind::valid: document.refreshEditability(); break;
    case VeltoMacDocument::UTF8AdmissionStatus::Kind::invalid: break;
    }

    // The local window pointer is empty after this move, so later steps must not use it.
    auto controller = std::make_unique<WindowController>(std::move(window));
    document.addWindowController(std::move(controller));
    document.refreshWindowTitles();

    const QPointer<VeltoMacDocument> weakDocument(&document);
    // The document or its content may be closed before this turn comes, hence the guarded
    // pointers. The coordinator is held by reference and must still exist then.
    environment.mainQueue.async([weakDocument, content = QPointer<VeltoMacDocumentContent>(content), box, &updates] {
        if (!weakDocument) return;
        if (auto notice = updates.claimLaunchNotice(); notice && content) content->showUpdateNotice(*notice, *box);
        // Needs both a path and a recorded disk state; the alert step after it runs either way.
        if (auto path = weakDocument->documentPath(); path && weakDocument->savedExternalDiskState())
            weakDocument->adoptDiskIdentity(*path, false, true);
        weakDocument->presentExternalChangeAlert(false);
    });
}

} // namespace velto

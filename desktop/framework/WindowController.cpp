/*
 * Ties a main window to its document and turns a user's close into the document's close question.
 * The event filter holds back the close until canClose answers, while closeWindow sets closing_ so
 * its own close event passes through unasked.
 */
#include "desktop/framework/WindowController.hpp"

#include <QCloseEvent>

#include "desktop/framework/Document.hpp"

namespace velto {

namespace {
constexpr const char* controllerProperty = "veltoWindowController";
}

WindowController::WindowController(std::unique_ptr<QMainWindow> window) : window_(window.release()) {
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    // Stored as a QObject pointer, which of() reads back and casts; a window without the property
    // gives null.
    window_->setProperty(controllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    window_->installEventFilter(this);
}

WindowController::~WindowController() { delete window_.data(); }

WindowController* WindowController::of(const QWidget* window) {
    if (!window) return nullptr;
    return dynamic_cast<WindowController*>(window->property(controllerProperty).value<QObject*>());
}

void WindowController::showWindow() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void WindowController::closeWindow() {
    if (!window_) return;
    closing_ = true;
    window_->close();
    closing_ = false;
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
    // The close is refused for now; if the answer allows it and the document still exists, the
    // document closes itself.
    if (watched == window_ && event->type() == QEvent::Close && !closing_ && document_) {
        event->ignore();
        document_->canClose([document = document_](bool closes) {
            if (closes && document) document->close();
        });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velto

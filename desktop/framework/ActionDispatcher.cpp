#include "desktop/framework/ActionDispatcher.hpp"

#include <QApplication>
#include <QMainWindow>

#include "desktop/framework/Document.hpp"
#include "desktop/framework/WindowController.hpp"

namespace velto {

namespace {

constexpr const char* actionNameProperty = "veltoActionName";
constexpr const char* actionTargetProperty = "veltoActionTarget";

ActionResponder* answering(ActionResponder* responder, std::string_view name) {
    return responder && responder->respondsToAction(name) ? responder : nullptr;
}

} // namespace

void ActionDispatcher::setActionName(QAction& action, std::string_view name) {
    action.setProperty(actionNameProperty, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

std::string ActionDispatcher::actionName(const QAction& action) {
    return action.property(actionNameProperty).toString().toStdString();
}

void ActionDispatcher::setTarget(QAction& action, QObject* target) {
    action.setProperty(actionTargetProperty, QVariant::fromValue(target));
}

void ActionDispatcher::install(QAction& action) {
    QObject::connect(&action, &QAction::triggered, &action, [this, pointer = QPointer<QAction>(&action)] {
        if (pointer) perform(*pointer);
    });
}

void ActionDispatcher::installMenu(QMenu& menu) {
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, pointer = QPointer<QMenu>(&menu)] {
        if (!pointer) return;
        for (QAction* action : pointer->actions()) {
            if (!action->isSeparator() && !action->menu()) validate(*action);
        }
    });
}

ActionResponder* ActionDispatcher::responderFor(const QAction& action) const {
    const std::string name = actionName(action);
    if (auto* target = action.property(actionTargetProperty).value<QObject*>()) {
        return answering(dynamic_cast<ActionResponder*>(target), name);
    }
    QWidget* window = QApplication::activeWindow();
    if (window) {
        QWidget* contentView = nullptr;
        if (auto* main = qobject_cast<QMainWindow*>(window)) contentView = main->centralWidget();
        for (QWidget* widget = window->focusWidget(); widget && widget != window; widget = widget->parentWidget()) {
            if (auto* found = answering(dynamic_cast<ActionResponder*>(widget), name)) return found;
            if (widget == contentView) break;
        }
        if (WindowController* windowController = WindowController::of(window)) {
            if (auto* found = answering(windowController, name)) return found;
            if (auto* found = answering(windowController->document(), name)) return found;
        }
    }
    return answering(application_, name);
}

bool ActionDispatcher::validate(QAction& action) const {
    ActionResponder* responder = responderFor(action);
    const bool valid = responder && responder->validateAction(action);
    action.setEnabled(valid);
    return valid;
}

bool ActionDispatcher::perform(QAction& action) const {
    ActionResponder* responder = responderFor(action);
    if (!responder || !responder->validateAction(action)) {
        action.setEnabled(false);
        return false;
    }
    responder->performAction(actionName(action), action);
    return true;
}

} // namespace velto

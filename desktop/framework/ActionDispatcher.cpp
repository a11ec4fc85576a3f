/*
 * Routes a triggered action to the object that can handle it and keeps actions enabled or disabled
 * to match. The action carries its name and an optional target as dynamic properties; responderFor
 * reads them, and both validation and performing go through it, so they follow the same search.
 * Actions are validated when their menu opens, when a key press may be their shortcut, and again
 * just before they run. An application-wide event filter provides the key presses and remembers
 * where the focus was before a menu took it.
 */
#include "desktop/framework/ActionDispatcher.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>

#include <algorithm>

#include "desktop/framework/Document.hpp"
#include "desktop/framework/WindowController.hpp"

namespace velto {

namespace {

constexpr const char* actionNameProperty = "veltoActionName";
constexpr const char* actionTargetProperty = "veltoActionTarget";

// Null passes through as null, so callers can hand over the result of a failed cast or an absent
// document without a check.
ActionResponder* answering(ActionResponder* responder, std::string_view name) {
    return responder && responder->respondsToAction(name) ? responder : nullptr;
}

// A key press that may be a shortcut: one with Ctrl, Alt or Meta, or one
// that types no printable text (function keys, Escape, Delete...).
bool mayBeShortcut(const QKeyEvent& event) {
    // Shift is left out because Shift with a letter merely types text.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return true;
    const QString text = event.text();
    // F5 gives no text and Escape gives a control character, so both count; a plain "a" is
    // printable and does not, which spares validation during ordinary typing.
    return text.isEmpty() || !text.front().isPrint();
}

// Whether a shortcut may be what the key press names. Without Shift the key
// and modifiers must be equal; with Shift the key may be the shifted symbol
// of the shortcut's key ("+" for "=") or the other way round, so any key
// with the same other modifiers may be meant.
bool mayMatch(const QKeySequence& shortcut, const QKeyEvent& event) {
    if (shortcut.isEmpty()) return false;
    // Only the first chord of a multi-key shortcut is compared.
    const QKeyCombination wanted = shortcut[0];
    // Keys on the number pad carry an additional modifier that would spoil the comparison.
    const Qt::KeyboardModifiers pressed = event.modifiers() & ~Qt::KeypadModifier;
    if ((wanted.keyboardModifiers() & ~Qt::ShiftModifier) != (pressed & ~Qt::ShiftModifier)) return false;
    // Ctrl+Shift+= may mean a "Ctrl++" shortcut, so with Shift held all shortcuts with Ctrl pass.
    // A wrong guess only costs one more validation.
    if (pressed & Qt::ShiftModifier) return true;
    return wanted.keyboardModifiers() == pressed && wanted.key() == event.key();
}

} // namespace

// Sees every key before Qt matches it against the shortcuts (the focus
// object is offered a ShortcutOverride first, through the application's
// event filters), and remembers the last widget outside the menus that took
// the focus.
class ActionDispatcher::KeyWatcher : public QObject {
public:
    explicit KeyWatcher(ActionDispatcher& dispatcher) : dispatcher_(dispatcher) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // Menus and menu bars are passed over, so the remembered widget is still the one to
            // return to after they close.
            if (widget && !qobject_cast<QMenuBar*>(widget) && !qobject_cast<QMenu*>(widget))
                dispatcher_.lastFocus_ = widget;
        }
        if (event->type() != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
        const auto& key = *static_cast<QKeyEvent*>(event);
        // This has to happen before the event goes on: Qt ignores the shortcut of a disabled
        // action, so an outdated state would swallow the key press.
        if (mayBeShortcut(key)) dispatcher_.validateShortcuts(key);
        return QObject::eventFilter(watched, event);
    }

private:
    ActionDispatcher& dispatcher_;
};

ActionDispatcher::ActionDispatcher() = default;

ActionDispatcher::~ActionDispatcher() {
    // The application object may already be gone at this point, and then there is no filter to
    // remove.
    if (keyWatcher_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(keyWatcher_.get());
}

void ActionDispatcher::setActionName(QAction& action, std::string_view name) {
    // The length is passed because a string view need not end in a null character.
    action.setProperty(actionNameProperty, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

std::string ActionDispatcher::actionName(const QAction& action) {
    return action.property(actionNameProperty).toString().toStdString();
}

void ActionDispatcher::setTarget(QAction& action, QObject* target) {
    // The target is held as a bare pointer, so it must outlive its use by the action or be reset.
    // Setting null brings back the search from the focus widget.
    action.setProperty(actionTargetProperty, QVariant::fromValue(target));
}

void ActionDispatcher::install(QAction& action) {
    std::erase_if(installed_, [](const QPointer<QAction>& each) { return each.isNull(); });
    installed_.emplace_back(&action);
    // The filter is created by the first install that finds an application object; installs before
    // that only record the action.
    if (!keyWatcher_ && QCoreApplication::instance()) {
        keyWatcher_ = std::make_unique<KeyWatcher>(*this);
        QCoreApplication::instance()->installEventFilter(keyWatcher_.get());
    }
    // The action is the context object, so the connection ends with it. The dispatcher is captured
    // directly and must outlive the installed actions.
    QObject::connect(&action, &QAction::triggered, &action, [this, pointer = QPointer<QAction>(&action)] {
        if (pointer) perform(*pointer);
    });
}

void ActionDispatcher::installMenu(QMenu& menu) {
    QObject::connect(&menu, &QMenu::aboutToHide, &menu, [this] {
        // Queued, because the menu is still open while it announces that it will hide; the focus
        // can be judged only once it has closed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { returnFocusFromMenuBar(); }, Qt::QueuedConnection);
    });
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, pointer = QPointer<QMenu>(&menu)] {
        if (!pointer) return;
        for (QAction* action : pointer->actions()) {
            // An entry that opens a submenu has no action of its own to validate.
            if (!action->isSeparator() && !action->menu()) validate(*action);
        }
    });
}

ActionResponder* ActionDispatcher::responderFor(const QAction& action) const {
    const std::string name = actionName(action);
    // An explicit target is final: if it does not answer to the name, the result is null and the
    // focus chain is not searched.
    if (auto* target = action.property(actionTargetProperty).value<QObject*>()) {
        return answering(dynamic_cast<ActionResponder*>(target), name);
    }
    QWidget* window = QApplication::activeWindow();
    if (window) {
        QWidget* contentView = nullptr;
        if (auto* main = qobject_cast<QMainWindow*>(window)) contentView = main->centralWidget();
        // Walks from the focus widget up through its parents, so the innermost responder wins. The
        // window itself is not asked here.
        for (QWidget* widget = window->focusWidget(); widget && widget != window; widget = widget->parentWidget()) {
            if (auto* found = answering(dynamic_cast<ActionResponder*>(widget), name)) return found;
            // Tested after the content view was asked, so that view can answer but nothing above
            // it can.
            if (widget == contentView) break;
        }
        if (WindowController* windowController = WindowController::of(window)) {
            if (auto* found = answering(windowController, name)) return found;
            if (auto* found = answering(windowController->document(), name)) return found;
        }
    }
    // The application responder comes last and is the only candidate when no window is active.
    return answering(application_, name);
}

bool ActionDispatcher::validate(QAction& action) const {
    ActionResponder* responder = responderFor(action);
    const bool valid = responder && responder->validateAction(action);
    action.setEnabled(valid);
    return valid;
}

void ActionDispatcher::returnFocusFromMenuBar() {
    auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget());
    // An open popup means the user has moved on to another menu, so the focus must stay in the
    // bar.
    if (!bar || QApplication::activePopupWidget()) return;
    // Escape ends the bar's keyboard navigation.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &escape);
    // Focus goes back only within the bar's own window, and only if the remembered widget still
    // exists.
    if (lastFocus_ && lastFocus_->window() == bar->window()) lastFocus_->setFocus(Qt::MenuBarFocusReason);
}

void ActionDispatcher::validateShortcuts(const QKeyEvent& event) {
    for (const QPointer<QAction>& action : installed_) {
        // Deleted actions stay in the list as null pointers until the next install removes them.
        if (!action) continue;
        const QList<QKeySequence> shortcuts = action->shortcuts();
        if (std::ranges::any_of(shortcuts, [&](const QKeySequence& each) { return mayMatch(each, event); }))
            validate(*action);
    }
}

bool ActionDispatcher::perform(QAction& action) const {
    ActionResponder* responder = responderFor(action);
    // Validated again because things may have changed since the menu opened or the key was
    // pressed; a refusal also updates the enabled state.
    if (!responder || !responder->validateAction(action)) {
        action.setEnabled(false);
        return false;
    }
    responder->performAction(actionName(action), action);
    return true;
}

} // namespace velto

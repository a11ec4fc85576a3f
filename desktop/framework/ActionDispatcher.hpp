#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include "desktop/framework/ActionResponder.hpp"

namespace velto {

// The stand-in for the responder chain. Each menu or toolbar action carries
// an action name ("toggleZenMode:") and a represented value (its data). A
// triggered action goes to its target when it has one; otherwise to the first
// object of the active window's chain that answers it: the focus widget and
// its parents up to the window's central widget, the window controller, the
// document, the application. That object validates the action before a menu
// shows, before a key that may be a shortcut is matched, and before the
// action runs; an action nobody answers is disabled.
class ActionDispatcher {
public:
    ActionDispatcher();
    ~ActionDispatcher();
    ActionDispatcher(const ActionDispatcher&) = delete;
    ActionDispatcher& operator=(const ActionDispatcher&) = delete;

    static void setActionName(QAction& action, std::string_view name);
    static std::string actionName(const QAction& action);
    // A fixed receiver that must be an ActionResponder.
    static void setTarget(QAction& action, QObject* target);

    void setApplicationResponder(ActionResponder* responder) { application_ = responder; }

    // Routes the action's triggering through `perform`; while the action has
    // a shortcut, it is validated whenever a key is pressed that may be one,
    // so the shortcut answers as its menu item would at that moment.
    void install(QAction& action);
    // Validates the menu's actions whenever it is about to show; once it
    // closes, a menu bar left holding the focus gives it back to the text.
    void installMenu(QMenu& menu);

    // The object that answers the action, or none.
    ActionResponder* responderFor(const QAction& action) const;
    // Enables or disables the action; true when it may run.
    bool validate(QAction& action) const;
    // Validates and, when valid, performs; true when performed.
    bool perform(QAction& action) const;
    // Validates every installed action whose shortcut the key press may be.
    void validateShortcuts(const QKeyEvent& event);

private:
    class KeyWatcher;

    // A menu closed with Escape leaves its menu bar holding the keyboard
    // focus (Qt's keyboard navigation), where keys and shortcuts would no
    // longer reach the text; once no menu is open, the focus goes back to
    // the widget of that window that had it last.
    void returnFocusFromMenuBar();

    ActionResponder* application_ = nullptr;
    std::vector<QPointer<QAction>> installed_;
    std::unique_ptr<KeyWatcher> keyWatcher_;
    QPointer<QWidget> lastFocus_;
};

} // namespace velto

#pragma once

#include <string_view>

#include <QAction>

namespace velto {

// An object in the action chain: it answers the actions it knows, may
// validate them (enable, check, retitle the action) and performs them.
class ActionResponder {
public:
    virtual ~ActionResponder() = default;
    virtual bool respondsToAction(std::string_view action) const = 0;
    // Whether the action may run now; may also set its check state and title.
    virtual bool validateAction(QAction& /*item*/) { return true; }
    virtual void performAction(std::string_view action, QAction& item) = 0;
};

} // namespace velto

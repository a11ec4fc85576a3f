#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QObject>

#include "desktop/framework/ActionResponder.hpp"

namespace velto {

// A fixed receiver of one menu action that calls `perform`. Without a
// function it answers nothing, so its items stay disabled.
class VeltoMenuTarget : public QObject, public ActionResponder {
public:
    VeltoMenuTarget(std::string action, std::function<void()> perform)
        : action_(std::move(action)), perform_(std::move(perform)) {}

    bool respondsToAction(std::string_view action) const override { return perform_ && action == action_; }
    void performAction(std::string_view, QAction&) override { perform_(); }

private:
    std::string action_;
    std::function<void()> perform_;
};

} // namespace velto

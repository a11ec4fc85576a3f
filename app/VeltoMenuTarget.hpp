#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QObject>

#include "desktop/framework/ActionResponder.hpp"

namespace velto {

// A fixed receiver of one menu action that calls `perform`. Without a
// function it answers nothing, so its items stay disabled; with an
// `isAvailable` check its items are enabled only while the check holds.
class VeltoMenuTarget : public QObject, public ActionResponder {
public:
    VeltoMenuTarget(std::string action, std::function<void()> perform, std::function<bool()> isAvailable = {})
        : action_(std::move(action)), perform_(std::move(perform)), isAvailable_(std::move(isAvailable)) {}

    bool respondsToAction(std::string_view action) const override { return perform_ && action == action_; }
    bool validateAction(QAction&) override { return !isAvailable_ || isAvailable_(); }
    void performAction(std::string_view, QAction&) override { perform_(); }

private:
    std::string action_;
    std::function<void()> perform_;
    std::function<bool()> isAvailable_;
};

} // namespace velto

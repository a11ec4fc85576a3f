#pragma once

#include <functional>

#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// The document of a canvas's window, as the canvas asks it before leaving
// the view mode: the completion hears whether editing may start, at once
// or later; with `explains` a refusal is explained to the user.
class VeltoMacEditingGate {
public:
    virtual ~VeltoMacEditingGate() = default;
    virtual void requestEditing(VeltoMacCanvasView::Mode mode, bool explains,
                                const std::function<void(bool)>& completion) = 0;
};

} // namespace velto

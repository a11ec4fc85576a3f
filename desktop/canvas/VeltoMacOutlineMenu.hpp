#pragma once

#include <QMenu>

namespace velto {

// The outline menu of a document: one action per heading, its source
// offset (an unsigned 64-bit value) in the action's data. Filled by the
// commands that build it; empty until then.
class VeltoMacOutlineMenu : public QMenu {
public:
    using QMenu::QMenu;
};

} // namespace velto

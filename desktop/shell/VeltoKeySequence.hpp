#pragma once

#include <QKeySequence>
#include <Qt>

#include <optional>

#include "desktop/shell/VeltoKeyChord.hpp"

namespace velto {

// The chord's modifiers as Qt flags: command is Ctrl, option Alt, shift
// Shift and control Meta.
Qt::KeyboardModifiers modifierMask(const VeltoKeyChord::Modifiers& modifiers);

// The chord as a key sequence: the unshifted key with Shift as a modifier.
// No chord gives an empty sequence.
QKeySequence keySequence(const std::optional<VeltoKeyChord>& chord);

} // namespace velto

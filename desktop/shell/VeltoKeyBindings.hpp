#pragma once

#include <optional>
#include <vector>

#include "desktop/shell/VeltoAppCommand.hpp"
#include "desktop/shell/VeltoKeyChord.hpp"
#include "editor/commands/EditorCommand.hpp"

namespace velto {

// The one compiled-in source of default shortcuts: a row per command, read by
// the command's ordinal.
namespace VeltoKeyBindings {

// Every application command has a chord.
std::optional<VeltoKeyChord> binding(VeltoAppCommand command);
// An editor command's chord, or none when it has no default shortcut.
std::optional<VeltoKeyChord> binding(EditorCommand command);
// Chords that run an application command besides its binding, in order;
// its menu item shows only the binding.
std::vector<VeltoKeyChord> additionalBindings(VeltoAppCommand command);

} // namespace VeltoKeyBindings

} // namespace velto

#pragma once

#include <optional>
#include <span>
#include <vector>

#include "editor/commands/EditorCommand.hpp"
#include "editor/commands/EditorCommandDescriptor.hpp"

namespace velto {

// The constant catalog menus and the format bar are built from. Each table is
// made once, on first use, and never changes.
namespace EditorCommandCatalog {

// The 32 descriptors in catalog order.
std::span<const EditorCommandDescriptor> all();

// The descriptors of one section, in catalog order.
std::vector<EditorCommandDescriptor> descriptors(EditorCommandDescriptor::Section section);

// The first descriptor of `command` in catalog order; every command has one.
std::optional<EditorCommandDescriptor> descriptor(EditorCommand command);

// The format bar's groups, shown with a gap between them, and the same flattened.
std::span<const std::vector<EditorCommand>> barCommandGroups();
std::span<const EditorCommand> barCommands();

std::span<const EditorCommand> paragraphPopupCommands();
std::span<const EditorCommand> listPopupCommands();
std::span<const EditorCommand> moreCommands();

// The format bar list button's command until the user picks another.
inline constexpr EditorCommand defaultListCommand = EditorCommand::orderedList;

} // namespace EditorCommandCatalog

} // namespace velto

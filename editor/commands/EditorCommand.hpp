/*
 * Gives every editor command a stable text name and a way back from it. rawValue maps a command to
 * its name through a switch, and editorCommandFromRawValue reverses that by trying each entry of
 * allEditorCommands, so the two directions share one set of names. The hash is built on the same
 * name. A new command therefore has to be added to the enum, the array with its size, and the
 * switch.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace velto {

// The formatting commands the editor offers in its menus, format bar,
// context menu and shortcuts. The raw value is the case name; menus carry it.
enum class EditorCommand : uint8_t {
    // The first enumerator has the value 0, so a value-initialised EditorCommand is heading1. An
    // array declared longer than its list of entries would be padded with it silently.
    heading1,
    heading2,
    heading3,
    heading4,
    heading5,
    heading6,
    paragraph,
    increaseHeadingLevel,
    decreaseHeadingLevel,
    codeFence,
    mathBlock,
    quote,
    orderedList,
    unorderedList,
    taskList,
    toggleTaskStatus,
    indentList,
    outdentList,
    table,
    callout,
    insertParagraphBefore,
    insertParagraphAfter,
    linkReference,
    horizontalRule,
    strong,
    emphasis,
    strikethrough,
    inlineCode,
    inlineMath,
    hyperlink,
    image,
    clearFormat,
};

// Every command in declaration order.
inline constexpr std::array<EditorCommand, 32> allEditorCommands{
    EditorCommand::heading1,
    EditorCommand::heading2,
    EditorCommand::heading3,
    EditorCommand::heading4,
    EditorCommand::heading5,
    EditorCommand::heading6,
    EditorCommand::paragraph,
    EditorCommand::increaseHeadingLevel,
    EditorCommand::decreaseHeadingLevel,
    EditorCommand::codeFence,
    EditorCommand::mathBlock,
    EditorCommand::quote,
    EditorCommand::orderedList,
    EditorCommand::unorderedList,
    EditorCommand::taskList,
    EditorCommand::toggleTaskStatus,
    EditorCommand::indentList,
    EditorCommand::outdentList,
    EditorCommand::table,
    EditorCommand::callout,
    EditorCommand::insertParagraphBefore,
    EditorCommand::insertParagraphAfter,
    EditorCommand::linkReference,
    EditorCommand::horizontalRule,
    EditorCommand::strong,
    EditorCommand::emphasis,
    EditorCommand::strikethrough,
    EditorCommand::inlineCode,
    EditorCommand::inlineMath,
    EditorCommand::hyperlink,
    EditorCommand::image,
    EditorCommand::clearFormat,
};

// The views refer to string literals and stay valid for the whole run. Changing a name here
// changes what menus carry and what the reverse lookup accepts.
constexpr std::string_view rawValue(EditorCommand command) {
    switch (command) {
    case EditorCommand::heading1: return "heading1";
    case EditorCommand::heading2: return "heading2";
    case EditorCommand::heading3: return "heading3";
    case EditorCommand::heading4: return "heading4";
    case EditorCommand::heading5: return "heading5";
    case EditorCommand::heading6: return "heading6";
    case EditorCommand::paragraph: return "paragraph";
    case EditorCommand::increaseHeadingLevel: return "increaseHeadingLevel";
    case EditorCommand::decreaseHeadingLevel: return "decreaseHeadingLevel";
    case EditorCommand::codeFence: return "codeFence";
    case EditorCommand::mathBlock: return "mathBlock";
    case EditorCommand::quote: return "quote";
    case EditorCommand::orderedList: return "orderedList";
    case EditorCommand::unorderedList: return "unorderedList";
    case EditorCommand::taskList: return "taskList";
    case EditorCommand::toggleTaskStatus: return "toggleTaskStatus";
    case EditorCommand::indentList: return "indentList";
    case EditorCommand::outdentList: return "outdentList";
    case EditorCommand::table: return "table";
    case EditorCommand::callout: return "callout";
    case EditorCommand::insertParagraphBefore: return "insertParagraphBefore";
    case EditorCommand::insertParagraphAfter: return "insertParagraphAfter";
    case EditorCommand::linkReference: return "linkReference";
    case EditorCommand::horizontalRule: return "horizontalRule";
    case EditorCommand::strong: return "strong";
    case EditorCommand::emphasis: return "emphasis";
    case EditorCommand::strikethrough: return "strikethrough";
    case EditorCommand::inlineCode: return "inlineCode";
    case EditorCommand::inlineMath: return "inlineMath";
    case EditorCommand::hyperlink: return "hyperlink";
    case EditorCommand::image: return "image";
    case EditorCommand::clearFormat: return "clearFormat";
    }
    // Reached only by a value outside the enumerators; a command missing from the switch would
    // also end here and share heading1's name.
    return "heading1";
}

// The command whose raw value is exactly `raw` (letter case counts), or none.
constexpr std::optional<EditorCommand> editorCommandFromRawValue(std::string_view raw) {
    // A linear search over 32 entries, usable in constant expressions. A command left out of the
    // array could never be found by its name, even with a case in the switch.
    for (EditorCommand command : allEditorCommands) {
        if (rawValue(command) == raw) return command;
    }
    return std::nullopt;
}

} // namespace velto

// Lets commands be keys in unordered containers. Equal commands have equal names and so equal
// hashes, as those containers require. Being a specialization of a standard template, it stands
// outside the velto namespace.
template <>
struct std::hash<velto::EditorCommand> {
    std::size_t operator()(velto::EditorCommand command) const noexcept {
        return std::hash<std::string_view>{}(velto::rawValue(command));
    }
};

/*
 * Holds the value type for one catalog entry, a text form for its section, and hashes for both, so
 * they can serve as keys in unordered containers. The section's hash goes through its text form,
 * and the descriptor's hash combines the four fields that equality compares.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/commands/EditorCommand.hpp"
#include "markdown/base/Hash.hpp"

namespace velto {

// One entry of the command catalog: the title users see, the menu section it
// belongs to, and whether menus put a separator before it.
struct EditorCommandDescriptor {
    enum class Section : uint8_t {
        paragraph,
        format,
    };

    EditorCommand command = EditorCommand::heading1;
    std::string title;
    Section section = Section::paragraph;
    bool startsGroup = false;

    friend bool operator==(const EditorCommandDescriptor&, const EditorCommandDescriptor&) = default;
};

constexpr std::string_view rawValue(EditorCommandDescriptor::Section section) {
    // Everything but format reads as "paragraph", so a new section needs a branch here and one in
    // the parser below.
    return section == EditorCommandDescriptor::Section::format ? "format" : "paragraph";
}

constexpr std::optional<EditorCommandDescriptor::Section> editorCommandSectionFromRawValue(std::string_view raw) {
    // Matching is exact: other casing or empty text gives nothing, not a default section.
    if (raw == "paragraph") return EditorCommandDescriptor::Section::paragraph;
    if (raw == "format") return EditorCommandDescriptor::Section::format;
    return std::nullopt;
}

} // namespace velto

template <>
struct std::hash<velto::EditorCommandDescriptor::Section> {
    std::size_t operator()(velto::EditorCommandDescriptor::Section section) const noexcept {
        return std::hash<std::string_view>{}(velto::rawValue(section));
    }
};

template <>
struct std::hash<velto::EditorCommandDescriptor> {
    std::size_t operator()(const velto::EditorCommandDescriptor& descriptor) const noexcept {
        // Must not take in anything operator== ignores, or equal descriptors could hash
        // differently.
        return velto::hashValues(descriptor.command, descriptor.title, descriptor.section, descriptor.startsGroup);
    }
};

/*
 * Holds the fixed tables that describe the commands and arrange them for the format bar and the
 * popups. The descriptor table has one entry for each command and is both listed and searched,
 * while the bar and popup lists hold bare commands whose descriptors can be looked up through
 * descriptor(). All tables have static storage, so the spans handed out stay valid after the call
 * returns.
 */
#include "editor/commands/EditorCommandCatalog.hpp"

#include <array>

namespace velto::EditorCommandCatalog {

namespace {

using C = EditorCommand;
using Section = EditorCommandDescriptor::Section;

// The order of the entries is the order in which all() and descriptors() give them, and it differs
// from the enum's: table, for example, comes before mathBlock. The texts are separate from the raw
// values, so horizontalRule reads "Horizontal Line".
std::vector<EditorCommandDescriptor> makeCatalog() {
    constexpr Section paragraph = Section::paragraph;
    constexpr Section format = Section::format;
    return {
        {C::heading1, "Heading 1", paragraph, false},
        {C::heading2, "Heading 2", paragraph, false},
        {C::heading3, "Heading 3", paragraph, false},
        {C::heading4, "Heading 4", paragraph, false},
        {C::heading5, "Heading 5", paragraph, false},
        {C::heading6, "Heading 6", paragraph, false},
        {C::paragraph, "Paragraph", paragraph, true},
        {C::increaseHeadingLevel, "Increase Heading Level", paragraph, true},
        {C::decreaseHeadingLevel, "Decrease Heading Level", paragraph, false},
        {C::table, "Table", paragraph, true},
        {C::mathBlock, "Math Block", paragraph, false},
        {C::codeFence, "Code Fence", paragraph, false},
        {C::callout, "Callout", paragraph, false},
        {C::quote, "Quote", paragraph, true},
        {C::orderedList, "Ordered List", paragraph, true},
        {C::unorderedList, "Unordered List", paragraph, false},
        {C::taskList, "Task List", paragraph, false},
        {C::toggleTaskStatus, "Toggle Task Status", paragraph, false},
        {C::indentList, "Indent List", paragraph, false},
        {C::outdentList, "Outdent List", paragraph, false},
        {C::insertParagraphBefore, "Insert Paragraph Before", paragraph, true},
        {C::insertParagraphAfter, "Insert Paragraph After", paragraph, false},
        {C::linkReference, "Link Reference", paragraph, true},
        {C::horizontalRule, "Horizontal Line", paragraph, true},
        {C::strong, "Strong", format, false},
        {C::emphasis, "Emphasis", format, false},
        {C::inlineCode, "Precise", format, false},
        {C::strikethrough, "Strike", format, false},
        {C::inlineMath, "Inline Math", format, false},
        {C::hyperlink, "Hyperlink", format, true},
        {C::image, "Image", format, false},
        {C::clearFormat, "Clear Format", format, true},
    };
}

const std::vector<EditorCommandDescriptor>& catalog() {
    // Built on the first call and kept from then on; C++ makes this initialisation happen once
    // even when threads race for it.
    static const std::vector<EditorCommandDescriptor> table = makeCatalog();
    return table;
}

// The single source of the bar's layout: barCommandGroups() shows it grouped and barCommands()
// flattens it.
const std::vector<std::vector<EditorCommand>>& groups() {
    static const std::vector<std::vector<EditorCommand>> table = {
        {C::strong, C::emphasis, C::inlineCode, C::hyperlink, C::quote},
        {C::image},
    };
    return table;
}

} // namespace

std::span<const EditorCommandDescriptor> all() { return catalog(); }

// Returns copies of the matching entries in catalog order, which the caller may change without
// touching the table.
std::vector<EditorCommandDescriptor> descriptors(Section section) {
    std::vector<EditorCommandDescriptor> result;
    for (const EditorCommandDescriptor& entry : catalog()) {
        if (entry.section == section) result.push_back(entry);
    }
    return result;
}

// Searches from the front and returns a copy of the first match.
std::optional<EditorCommandDescriptor> descriptor(EditorCommand command) {
    for (const EditorCommandDescriptor& entry : catalog()) {
        if (entry.command == command) return entry;
    }
    return std::nullopt;
}

std::span<const std::vector<EditorCommand>> barCommandGroups() { return groups(); }

std::span<const EditorCommand> barCommands() {
    // The lambda runs once, when the static is initialised. Deriving the list from groups() keeps
    // the flat order in step with the grouped one: strong, emphasis, inlineCode, hyperlink, quote,
    // image.
    static const std::vector<EditorCommand> flattened = [] {
        std::vector<EditorCommand> result;
        for (const auto& group : groups()) result.insert(result.end(), group.begin(), group.end());
        return result;
    }();
    return flattened;
}

std::span<const EditorCommand> paragraphPopupCommands() {
    // The array must be static, as the returned span only points at it and would dangle with a
    // local one. The stated size has to change along with the entries.
    static constexpr std::array<EditorCommand, 9> table{C::heading1, C::heading2, C::heading3,
                                                        C::heading4, C::heading5, C::heading6,
                                                        C::paragraph, C::codeFence, C::quote};
    return table;
}

std::span<const EditorCommand> listPopupCommands() {
    static constexpr std::array<EditorCommand, 3> table{C::orderedList, C::unorderedList, C::taskList};
    return table;
}

std::span<const EditorCommand> moreCommands() {
    // Mixes both sections: clearFormat belongs to format, the other three to paragraph.
    static constexpr std::array<EditorCommand, 4> table{C::insertParagraphBefore, C::insertParagraphAfter,
                                                        C::clearFormat, C::table};
    return table;
}

} // namespace velto::EditorCommandCatalog

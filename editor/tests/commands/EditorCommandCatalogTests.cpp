/*
 * Pins the fixed tables of editor commands: their raw names, their order, the two sections with
 * their titles, and the lists offered in the bar and popups. The expectations are written out in
 * full, so adding, removing or moving a command has to be matched here. The counts hang together:
 * 24 paragraph entries and 8 format entries make up the 32 distinct names.
 */
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/EditorCommandCatalog.hpp"

namespace velto {
namespace {

using C = EditorCommand;
using Section = EditorCommandDescriptor::Section;

// Lookup by name is case sensitive and has no fallback, so a wrong capital or an empty name gives
// no command.
TEST(EditorCommandCatalogTests, RawValuesAreCaseNamesMatchedExactly) {
    EXPECT_EQ(editorCommandFromRawValue("strikethrough"), C::strikethrough);
    EXPECT_EQ(rawValue(C::inlineCode), "inlineCode");
    EXPECT_EQ(editorCommandFromRawValue("Strikethrough"), std::nullopt);
    EXPECT_EQ(editorCommandFromRawValue("HEADING1"), std::nullopt);
    EXPECT_EQ(editorCommandFromRawValue(""), std::nullopt);
    // A set counts distinct names, so the size check below notices a new command, a missing one
    // and a name used twice.
    std::unordered_set<std::string> names;
    for (C command : allEditorCommands) {
        EXPECT_EQ(editorCommandFromRawValue(rawValue(command)), command);
        names.insert(std::string(rawValue(command)));
    }
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(allEditorCommands.front(), C::heading1);
    EXPECT_EQ(allEditorCommands.back(), C::clearFormat);
    // Section names follow the same exact matching as command names.
    EXPECT_EQ(editorCommandSectionFromRawValue("format"), Section::format);
    EXPECT_EQ(editorCommandSectionFromRawValue("Format"), std::nullopt);
}

TEST(EditorCommandCatalogTests, SectionsKeepCatalogOrder) {
    const auto paragraph = EditorCommandCatalog::descriptors(Section::paragraph);
    const auto format = EditorCommandCatalog::descriptors(Section::format);
    // Asserted before front() and back(), which must not be called on an empty sequence.
    ASSERT_EQ(paragraph.size(), 24u);
    ASSERT_EQ(format.size(), 8u);
    EXPECT_EQ(paragraph.front().title, "Heading 1");
    EXPECT_EQ(paragraph.back().title, "Horizontal Line");
    EXPECT_EQ(format.front().title, "Strong");
    EXPECT_EQ(format.back().title, "Clear Format");

    // The catalog is one sequence with the paragraph section first: it runs up to horizontalRule,
    // and strong opens the format section.
    std::vector<C> order;
    for (const auto& entry : EditorCommandCatalog::all()) order.push_back(entry.command);
    const std::vector<C> expected{
        C::heading1, C::heading2, C::heading3, C::heading4, C::heading5, C::heading6, C::paragraph,
        C::increaseHeadingLevel, C::decreaseHeadingLevel, C::table, C::mathBlock, C::codeFence, C::callout,
        C::quote, C::orderedList, C::unorderedList, C::taskList, C::toggleTaskStatus, C::indentList,
        C::outdentList, C::insertParagraphBefore, C::insertParagraphAfter, C::linkReference, C::horizontalRule,
        C::strong, C::emphasis, C::inlineCode, C::strikethrough, C::inlineMath, C::hyperlink, C::image,
        C::clearFormat};
    EXPECT_EQ(order, expected);

    // The flag marks where a new group begins within a section. The first entries of the two
    // sections, heading1 and strong, do not carry it, so code that splits by this flag alone must
    // also split at the section change.
    std::vector<C> groupStarts;
    for (const auto& entry : EditorCommandCatalog::all()) {
        if (entry.startsGroup) groupStarts.push_back(entry.command);
    }
    EXPECT_EQ(groupStarts, (std::vector<C>{C::paragraph, C::increaseHeadingLevel, C::table, C::quote,
                                           C::orderedList, C::insertParagraphBefore, C::linkReference,
                                           C::horizontalRule, C::hyperlink, C::clearFormat}));
}

TEST(EditorCommandCatalogTests, EveryCommandHasOneDescriptor) {
    for (C command : allEditorCommands) {
        auto entry = EditorCommandCatalog::descriptor(command);
        // Stops the test before the dereference below if a command has no descriptor, and names
        // that command in the message.
        ASSERT_TRUE(entry.has_value()) << rawValue(command);
        EXPECT_EQ(entry->command, command);
    }
    // Titles are independent of raw names: inlineCode is shown as "Precise" and strikethrough as
    // "Strike", so neither can be derived from the other.
    EXPECT_EQ(EditorCommandCatalog::descriptor(C::inlineCode),
              (EditorCommandDescriptor{C::inlineCode, "Precise", Section::format, false}));
    EXPECT_EQ(EditorCommandCatalog::descriptor(C::strikethrough)->title, "Strike");
}

TEST(EditorCommandCatalogTests, Groupings) {
    // Copies a span into a vector, because std::span has no equality operator.
    auto list = [](auto span) { return std::vector<C>(span.begin(), span.end()); };
    const auto groups = EditorCommandCatalog::barCommandGroups();
    ASSERT_EQ(groups.size(), 2u);
    // The bar does not follow the catalog's sections: quote belongs to the paragraph section but
    // sits beside the inline styles.
    EXPECT_EQ(groups[0], (std::vector<C>{C::strong, C::emphasis, C::inlineCode, C::hyperlink, C::quote}));
    EXPECT_EQ(groups[1], (std::vector<C>{C::image}));
    // The flat list has to be the groups joined in order, here five commands and then one.
    EXPECT_EQ(list(EditorCommandCatalog::barCommands()),
              (std::vector<C>{C::strong, C::emphasis, C::inlineCode, C::hyperlink, C::quote, C::image}));
    EXPECT_EQ(list(EditorCommandCatalog::paragraphPopupCommands()),
              (std::vector<C>{C::heading1, C::heading2, C::heading3, C::heading4, C::heading5, C::heading6,
                              C::paragraph, C::codeFence, C::quote}));
    EXPECT_EQ(list(EditorCommandCatalog::listPopupCommands()),
              (std::vector<C>{C::orderedList, C::unorderedList, C::taskList}));
    // This order is its own as well: clearFormat comes before table, though the catalog has them
    // the other way round.
    EXPECT_EQ(list(EditorCommandCatalog::moreCommands()),
              (std::vector<C>{C::insertParagraphBefore, C::insertParagraphAfter, C::clearFormat, C::table}));
    // The default is also the first entry of the list popup.
    EXPECT_EQ(EditorCommandCatalog::defaultListCommand, C::orderedList);
}

} // namespace
} // namespace velto

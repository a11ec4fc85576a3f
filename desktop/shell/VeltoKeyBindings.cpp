#include "desktop/shell/VeltoKeyBindings.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace velto {
namespace {

// A table row; an empty key means no chord. No row uses control (Meta on
// Linux, which desktops keep for themselves), and none is the shifted form
// of another: Ctrl+Shift+= is Ctrl++ on most layouts.
struct Row {
    std::string_view key;
    int64_t modifiers;
};

constexpr int64_t cmd = VeltoKeyChord::Modifiers::commandBit;
constexpr int64_t opt = VeltoKeyChord::Modifiers::optionBit;
constexpr int64_t shift = VeltoKeyChord::Modifiers::shiftBit;

constexpr std::array<Row, veltoAppCommandCount> appRows{{
    {",", cmd},               // settings
    {"h", cmd},               // hideApplication
    {"h", cmd | opt},         // hideOtherApplications
    {"q", cmd},               // quit
    {"n", cmd},               // newDocument
    {"o", cmd},               // openDocument
    {"s", cmd},               // save
    {"s", cmd | shift},       // saveAs
    {"e", cmd | shift},       // exportPDF
    {"p", cmd | shift},       // pageSetup
    {"p", cmd},               // printDocument
    {"w", cmd},               // closeWindow
    {"z", cmd},               // undo
    {"z", cmd | shift},       // redo
    {"x", cmd},               // cut
    {"c", cmd},               // copy
    {"v", cmd},               // paste
    {"c", cmd | shift},       // copySource
    {"v", cmd | shift},       // pasteAsPlainText
    {"a", cmd},               // selectAll
    {"f", cmd},               // find
    {"g", cmd},               // findNext
    {"g", cmd | shift},       // findPrevious
    {"g", cmd | opt},         // findAll
    {"f", cmd | opt},         // findAndReplace
    {";", cmd | shift},       // showSpellingAndGrammar
    {";", cmd},               // checkVisibleProse
    {"/", cmd},               // sourceCodeMode
    {"=", cmd},               // zoomIn
    {"-", cmd},               // zoomOut
    {"0", cmd},               // actualSize
    {"z", cmd | opt},         // zenMode
    {"t", cmd | opt},         // showToolbar
    {"F11", 0},               // enterFullScreen
    {"m", cmd},               // minimize
    {"f", cmd | opt | shift}, // sendFeedback
}};

constexpr std::array<Row, allEditorCommands.size()> editorRows{{
    {"1", cmd},           // heading1
    {"2", cmd},           // heading2
    {"3", cmd},           // heading3
    {"4", cmd},           // heading4
    {"5", cmd},           // heading5
    {"6", cmd},           // heading6
    {"", 0},              // paragraph
    {"=", cmd | opt},     // increaseHeadingLevel
    {"-", cmd | opt},     // decreaseHeadingLevel
    {"", 0},              // codeFence
    {"b", cmd | opt},     // mathBlock
    {"q", cmd | opt},     // quote
    {"o", cmd | opt},     // orderedList
    {"u", cmd | opt},     // unorderedList
    {"x", cmd | opt},     // taskList
    {"", 0},              // toggleTaskStatus
    {"]", cmd},           // indentList
    {"[", cmd},           // outdentList
    {"", 0},              // table
    {"", 0},              // callout
    {"", 0},              // insertParagraphBefore
    {"", 0},              // insertParagraphAfter
    {"", 0},              // linkReference
    {"", 0},              // horizontalRule
    {"b", cmd},           // strong
    {"i", cmd},           // emphasis
    {"`", cmd | shift},   // strikethrough
    {"`", cmd},           // inlineCode
    {"", 0},              // inlineMath
    {"k", cmd},           // hyperlink
    {"", 0},              // image
    {"\\", cmd},          // clearFormat
}};

// Further chords that run a command: the keys Linux programs also answer.
struct AdditionalRow {
    VeltoAppCommand command;
    Row row;
};

constexpr AdditionalRow additionalRows[] = {
    {VeltoAppCommand::zoomIn, {"+", cmd}},
};

std::optional<VeltoKeyChord> chord(const Row& row) {
    if (row.key.empty()) return std::nullopt;
    return VeltoKeyChord{std::string(row.key), VeltoKeyChord::Modifiers(row.modifiers)};
}

} // namespace

std::optional<VeltoKeyChord> VeltoKeyBindings::binding(VeltoAppCommand command) {
    return chord(appRows[static_cast<std::size_t>(command)]);
}

std::optional<VeltoKeyChord> VeltoKeyBindings::binding(EditorCommand command) {
    return chord(editorRows[static_cast<std::size_t>(command)]);
}

std::vector<VeltoKeyChord> VeltoKeyBindings::additionalBindings(VeltoAppCommand command) {
    std::vector<VeltoKeyChord> chords;
    for (const AdditionalRow& additional : additionalRows)
        if (additional.command == command) chords.push_back(*chord(additional.row));
    return chords;
}

} // namespace velto

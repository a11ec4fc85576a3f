/*
 * Lists the application commands and builds, at compile time, an array that holds each of them.
 */
#pragma once

#include <array>
#include <cstdint>

namespace velto {

// The application commands that carry a default key chord.
enum class VeltoAppCommand : uint8_t {
    settings,
    hideApplication,
    hideOtherApplications,
    quit,
    newDocument,
    openDocument,
    save,
    saveAs,
    exportPDF,
    pageSetup,
    printDocument,
    closeWindow,
    undo,
    redo,
    cut,
    copy,
    paste,
    copySource,
    pasteAsPlainText,
    selectAll,
    find,
    findNext,
    findPrevious,
    findAll,
    findAndReplace,
    showSpellingAndGrammar,
    checkVisibleProse,
    sourceCodeMode,
    zoomIn,
    zoomOut,
    actualSize,
    zenMode,
    showToolbar,
    enterFullScreen,
    minimize,
    sendFeedback,
};

// Must equal the number of enumerators: a smaller count drops the last commands from the array, a
// larger one adds values that have no name.
inline constexpr std::size_t veltoAppCommandCount = 36;

// Every application command in declaration order.
inline constexpr std::array<VeltoAppCommand, veltoAppCommandCount> allVeltoAppCommands = [] {
    std::array<VeltoAppCommand, veltoAppCommandCount> all{};
    // The cast relies on enumerators numbered from zero without gaps: 0 is settings and 35 is
    // sendFeedback.
    for (std::size_t index = 0; index < all.size(); ++index) all[index] = static_cast<VeltoAppCommand>(index);
    return all;
}();

} // namespace velto

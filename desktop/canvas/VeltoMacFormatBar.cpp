/*
 * Turns button identifiers into callbacks and positions the bar within its host. dispatch resolves
 * an identifier as an editor command, an auxiliary action or a table command, and calls the
 * matching callback if it is set. place computes the frame with placedFrame and converts it to the
 * parent's coordinates.
 */
#include "desktop/canvas/VeltoMacFormatBar.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "editor/commands/EditorCommandCatalog.hpp"

namespace velto {

namespace {

constexpr double bottomMargin = 18;
constexpr std::string_view auxiliaryPrefix = "aux:";
constexpr std::string_view tablePrefix = "table:";
constexpr std::string_view hideToolbar = "hideToolbar";

// The auxiliary actions other than "hideToolbar" and the action each sends.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> auxiliaryActions{{
    {"sourceCode", "toggleSourceCodeMode:"},
    {"copy", "copy:"},
    {"paste", "paste:"},
    {"copyAsMarkdown", "copyAsMarkdown:"},
    {"copyAsPlainText", "copyAsPlainText:"},
    {"copyAsRichText", "copyAsRichText:"},
    {"copyAsHTMLSource", "copyAsHTMLSource:"},
    {"pasteAsPlainText", "pasteAsPlainText:"},
    {"pasteAsMarkdownSource", "pasteAsMarkdownSource:"},
    {"deleteBlock", "deleteCurrentBlock:"},
}};

bool isListCommand(EditorCommand command) {
    return std::ranges::find(EditorCommandCatalog::listPopupCommands(), command) !=
           EditorCommandCatalog::listPopupCommands().end();
}

} // namespace

VeltoMacFormatBar::VeltoMacFormatBar(const QRectF& frame, QWidget* parent)
    : QWidget(parent), preferredListCommand_(EditorCommandCatalog::defaultListCommand) {
    // Only a zero width selects the default frame; the height is not examined.
    setGeometry((frame.width() == 0 ? defaultFrame : frame).toRect());
}

// An 800 by 600 flipped host with a fitting width of 200 gives a width of 260, x = 400 - 130 = 270
// and y = 600 - 30 - 18 = 552.
QRectF VeltoMacFormatBar::placedFrame(const QRectF& bounds, bool flipped, double fittingWidth) {
    const double width = std::max(fittingWidth, minimumWidth);
    const double y = flipped ? bounds.bottom() - height - bottomMargin : bounds.top() + bottomMargin;
    return {bounds.center().x() - width / 2, y, width, height};
}

void VeltoMacFormatBar::dispatch(std::string_view identifier, bool fromListButton) {
    if (const std::optional<EditorCommand> command = editorCommandFromRawValue(identifier)) {
        // Remembered before the callback runs, so onCommand already sees the new preference. A
        // command sent from the list button counts even when it is not in the list popup.
        if (fromListButton || isListCommand(*command)) preferredListCommand_ = *command;
        if (onCommand) onCommand(*command);
        return;
    }
    if (identifier.starts_with(auxiliaryPrefix)) {
        const std::string_view rest = identifier.substr(auxiliaryPrefix.size());
        // Hiding the bar has its own callback, so it is handled before the table of actions sent
        // to the application.
        if (rest == hideToolbar) {
            if (onHideToolbar) onHideToolbar();
            return;
        }
        const auto found = std::ranges::find(auxiliaryActions, rest, &std::pair<std::string_view, std::string_view>::first);
        if (found != auxiliaryActions.end()) {
            // The action name views a string literal from the table, so it stays valid after this
            // call.
            if (onResponderAction) onResponderAction(found->second);
            return;
        }
    }
    if (identifier.starts_with(tablePrefix)) {
        // An unknown table command gives no value and is ignored.
        if (const auto command = tableEditCommandFromRawValue(identifier.substr(tablePrefix.size())))
            if (onTableCommand) onTableCommand(*command);
    }
}

void VeltoMacFormatBar::refresh() {
    ++refreshCount_;
    if (activeParagraph) activeParagraph();
    if (activeList) activeList();
}

void VeltoMacFormatBar::place(QWidget* host) {
    // The QPointer clears itself if the host is destroyed. A null host is stored too, but leaves
    // the geometry as it was.
    host_ = host;
    if (host == nullptr) return;
    // Qt widgets are flipped: y grows downwards.
    const QRect frame = placedFrame(QRectF(host->rect()), true, minimumWidth).toRect();
    QWidget* parent = parentWidget();
    // The frame is in host coordinates while setGeometry expects the parent's, so a differing
    // parent needs the trip through global coordinates. Only the origin is mapped; the size stays
    // the same.
    const QPoint origin = parent == nullptr || parent == host ? frame.topLeft()
                                                              : parent->mapFromGlobal(host->mapToGlobal(frame.topLeft()));
    setGeometry(QRect(origin, frame.size()));
}

} // namespace velto

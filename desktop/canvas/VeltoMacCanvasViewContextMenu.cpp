/*
 * Builds the context menu for a text offset, shows it at the pointer or the caret, and handles its
 * link items. contextMenuEvent finds the offset, contextMenu assembles the items, and a chosen
 * item goes through ActionDispatcher back to this canvas as a named action. What an action needs
 * later, a link destination or a command's raw value, travels in the item's data as a QString.
 * lookUpRange stands apart and gives the trimmed text to look up at an offset.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>

#include <algorithm>
#include <array>

#include "desktop/canvas/chrome/VeltoMacShortcutTooltip.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingBridge.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "editor/commands/EditorCommandCatalog.hpp"

namespace velto {

// The menu of a secondary click: corrections, link items, the clipboard
// actions and the editor's commands. Every item is an action of the canvas
// sent through the dispatcher, without a shortcut.

namespace {

// The order here is the order in the menu. Separators are not listed, as they come from
// startsGroup in the command's descriptor.
constexpr std::array paragraphCommands{
    EditorCommand::heading1,     EditorCommand::heading2,     EditorCommand::heading3,
    EditorCommand::heading4,     EditorCommand::heading5,     EditorCommand::heading6,
    EditorCommand::paragraph,    EditorCommand::increaseHeadingLevel, EditorCommand::decreaseHeadingLevel,
    EditorCommand::mathBlock,    EditorCommand::codeFence,    EditorCommand::callout,
    EditorCommand::quote,        EditorCommand::orderedList,  EditorCommand::unorderedList,
    EditorCommand::taskList,     EditorCommand::toggleTaskStatus, EditorCommand::indentList,
    EditorCommand::outdentList,
};
constexpr std::array formatCommands{
    EditorCommand::strong,     EditorCommand::emphasis,  EditorCommand::inlineCode, EditorCommand::strikethrough,
    EditorCommand::inlineMath, EditorCommand::hyperlink, EditorCommand::clearFormat,
};
constexpr std::array insertCommands{
    EditorCommand::table,         EditorCommand::image,          EditorCommand::insertParagraphBefore,
    EditorCommand::insertParagraphAfter, EditorCommand::linkReference, EditorCommand::horizontalRule,
};

// Adds a separator only behind a real item, so a menu never starts with one and repeated calls do
// not double it.
void endGroup(QMenu& menu) {
    const QList<QAction*> actions = menu.actions();
    if (!actions.isEmpty() && !actions.back()->isSeparator()) menu.addSeparator();
}

// The parent owns the menu, so submenus created under another menu are deleted with it. Tooltips
// have to be switched on because QMenu does not show them by default.
QMenu* makeMenu(const QString& title, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    menu->setToolTipsVisible(true);
    // Validated each time it is about to show, as the main menu's items are.
    // Items without an action name (the corrections) keep their own state.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->menu() == nullptr && !ActionDispatcher::actionName(*action).empty())
                ActionDispatcher().validate(*action);
    });
    return menu;
}

} // namespace

QMenu* VeltoMacCanvasView::contextMenu(uint64_t offset) {
    std::optional<std::string> destination;
    const auto link = std::ranges::find_if(spans_, [offset](const SyntaxSpan& span) {
        // The end is excluded here: a link at 5..9 is hit by offsets 5 to 8, but a click at 9,
        // just behind it, gets no link items.
        return !span.role && span.kind.category() == MarkdownKindCategory::link && span.range.lowerBound <= offset &&
               offset < span.range.upperBound;
    });
    if (link != spans_.end()) destination = linkDestination(offset);

    QMenu* menu = makeMenu(QStringLiteral("Editor"), this);
    // Makes an action that names its method and targets this canvas. The action is also the
    // context object of its connection, so the connection ends with it.
    auto item = [this](QMenu& into, const QString& title, std::string_view action, const QVariant& data = {}) {
        QAction* added = into.addAction(title);
        ActionDispatcher::setActionName(*added, action);
        ActionDispatcher::setTarget(*added, this);
        added->setData(data);
        QObject::connect(added, &QAction::triggered, added, [added] { ActionDispatcher().perform(*added); });
        return added;
    };

    // Cleared first so that no menu from an earlier click stays recorded when there are no
    // corrections this time.
    contextTextCheckingMenu_ = nullptr;
    if (textCheckingBridge_) {
        if (QMenu* corrections = textCheckingBridge_->correctionsMenu(offset)) {
            contextTextCheckingMenu_ = corrections;
            // Adding an action to a second menu does not move its ownership. The corrections menu
            // still owns these, so it has to live as long as they are shown.
            for (QAction* correction : corrections->actions()) menu->addAction(correction);
            endGroup(*menu);
        }
    }
    // The desktop offers no look-up or search services to add here.

    const QVariant linkData = destination ? QVariant(QString::fromStdString(*destination)) : QVariant();
    if (destination) {
        item(*menu, QStringLiteral("Open Link"), "openContextLink:", linkData);
        endGroup(*menu);
    }
    item(*menu, QStringLiteral("Cut"), "cut:");
    item(*menu, QStringLiteral("Copy"), "copy:");
    // Carries the same data as Open Link, so both act on the link as it was when the menu was
    // built.
    if (destination) item(*menu, QStringLiteral("Copy Link Address"), "copyContextLinkAddress:", linkData);
    item(*menu, QStringLiteral("Paste"), "paste:");
    QMenu* flavours = makeMenu(QStringLiteral("Copy / Paste As…"), menu);
    item(*flavours, QStringLiteral("Copy as Markdown"), "copyAsMarkdown:");
    item(*flavours, QStringLiteral("Copy as Plain Text"), "copyAsPlainText:");
    item(*flavours, QStringLiteral("Copy as Rich Text"), "copyAsRichText:");
    item(*flavours, QStringLiteral("Copy as HTML Source"), "copyAsHTMLSource:");
    flavours->addSeparator();
    item(*flavours, QStringLiteral("Paste as Plain Text"), "pasteAsPlainText:");
    item(*flavours, QStringLiteral("Paste as Literal Markdown Source"), "pasteAsMarkdownSource:");
    menu->addMenu(flavours);
    endGroup(*menu);

    // One submenu per command list. A command without a catalog descriptor is left out.
    auto commandSubmenu = [&](const QString& title, std::span<const EditorCommand> commands) {
        QMenu* submenu = makeMenu(title, menu);
        for (EditorCommand command : commands) {
            const auto descriptor = EditorCommandCatalog::descriptor(command);
            if (!descriptor) continue;
            // Called before the item is added, so the separator lands above it; a group start at
            // the top of the submenu adds none.
            if (descriptor->startsGroup) endGroup(*submenu);
            const QString name = QString::fromStdString(descriptor->title);
            // The raw value must be stored as a QString, since commandRawValue accepts no other
            // type when performEditorCommand reads it back.
            QAction* added = item(*submenu, name, "performEditorCommand:",
                                  QString::fromUtf8(velto::rawValue(command).data(), static_cast<qsizetype>(velto::rawValue(command).size())));
            added->setToolTip(windowShortcutTooltip(*this, name, command));
        }
        menu->addMenu(submenu);
    };
    commandSubmenu(QStringLiteral("Paragraph"), paragraphCommands);
    commandSubmenu(QStringLiteral("Format"), formatCommands);
    commandSubmenu(QStringLiteral("Insert"), insertCommands);
    return menu;
}

void VeltoMacCanvasView::contextMenuEvent(QContextMenuEvent* event) {
    std::optional<uint64_t> offset;
    QPoint at = event->pos();
    // A menu opened by key belongs to the caret, so the event's position is replaced. Without an
    // edit path or a visible caret rectangle, no menu opens.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard: below the caret.
        if (!editPath_) return;
        const uint64_t caret = editPath_->selection().focus;
        const std::optional<QRectF> rect = caretRect(caret);
        if (!rect) return;
        at = rect->bottomLeft().toPoint();
        offset = caret;
    } else {
        // The local variable hides the method of the same name, hence the explicit this.
        offset = this->offset(QPointF(event->pos()));
    }
    // No text position means no menu, and the event is left unaccepted.
    if (!offset) return;
    QMenu* menu = contextMenu(*offset);
    // popup returns at once, so the menu must outlive this call; the attribute deletes it when it
    // closes instead of leaving one behind per click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(at));
    event->accept();
}

namespace {

// The type check turns away items whose data was never set, which hold an invalid QVariant.
std::optional<std::string> linkDestinationOf(QObject* sender) {
    const auto* item = qobject_cast<const QAction*>(sender);
    if (item == nullptr || item->data().typeId() != QMetaType::QString) return std::nullopt;
    return item->data().toString().toStdString();
}

} // namespace

void VeltoMacCanvasView::openContextLink(QObject* sender) {
    if (const auto destination = linkDestinationOf(sender)) activateLink(*destination);
}

void VeltoMacCanvasView::copyContextLinkAddress(QObject* sender) {
    const auto destination = linkDestinationOf(sender);
    // An empty address is dropped here so that it does not overwrite what the clipboard holds.
    if (!destination || destination->empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(*destination));
}

// No value means there is nothing usable at the offset; an empty string means the range was fine
// but held only blanks.
std::optional<std::string> VeltoMacCanvasView::lookUpRange(uint64_t offset) const {
    if (!editPath_) return std::nullopt;
    constexpr uint64_t maximumLookUpBytes = 4096;
    const ByteRange selected = editPath_->selection().range();
    // The first match wins: the selection if it covers the offset, then the innermost link as a
    // whole, then the word. With 10..20 selected, offset 20 is outside and goes on to the link and
    // word.
    const ByteRange range = [&] {
        if (!selected.isEmpty() && selected.lowerBound <= offset && offset < selected.upperBound) return selected;
        if (const SyntaxSpan* link = innermostNode(offset, {MarkdownKindCategory::link})) return link->range;
        return wordRange(offset);
    }();
    // The reversed case is tested first because the subtraction is unsigned and would wrap to a
    // huge number. Exactly 4096 bytes still pass, and the limit applies to the source range before
    // visibleText is called.
    if (range.upperBound < range.lowerBound || range.upperBound - range.lowerBound > maximumLookUpBytes)
        return std::nullopt;
    const std::string text = visibleText(range);
    constexpr std::string_view blank = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(blank);
    if (first == std::string::npos) return std::string();
    // Keeps what lies between the first and last non-blank bytes: two spaces, "word" and one space
    // give first 2 and last 5, so 5 - 2 + 1 = 4 bytes.
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

} // namespace velto

/*
 * Builds a floating row of Qt controls and turns clicks and menu choices into callbacks to its
 * host. Most controls carry a text identifier, and their signals go through `dispatch`, which
 * decides which callback gets the choice. In the other direction, `refresh` asks the provider
 * callbacks for the current state, compares it with the state last shown and updates the controls
 * only on a difference. That remembered state, `shown_`, links the two paths: `dispatch` clears
 * it, so the next `refresh` cannot skip its work. Construction builds the controls, and `place`
 * later sets the bar's position and width.
 */
#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QToolButton>

#include "desktop/canvas/chrome/VeltoMacFormatBarControls.hpp"
#include "desktop/canvas/chrome/VeltoMacShortcutTooltip.hpp"
#include "desktop/canvas/zen/VeltoMacZenAccessible.hpp"
#include "editor/commands/EditorCommandCatalog.hpp"

namespace velto {

namespace {

// Together with the bar's height of 30 this makes up the 48 of `documentBottomOcclusion`; change
// them together.
constexpr double bottomMargin = 18;
// The prefixes keep auxiliary and table actions apart from the raw values of editor commands. For
// "aux:copy", `dispatch` cuts off the four characters of the prefix and looks up "copy", which
// sends "copy:".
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

constexpr double configuredSymbolSide = 12.5;
constexpr char identifierProperty[] = "identifier";

// A command without a case here gets the question mark, so a command newly added to the bar or the
// list menu needs its own case.
std::string_view symbolName(EditorCommand command) {
    switch (command) {
    case EditorCommand::quote: return "text.quote";
    case EditorCommand::orderedList: return "list.number";
    case EditorCommand::unorderedList: return "list.bullet";
    case EditorCommand::taskList: return "checklist";
    case EditorCommand::table: return "tablecells";
    case EditorCommand::callout: return "exclamationmark.bubble";
    case EditorCommand::strong: return "bold";
    case EditorCommand::emphasis: return "italic";
    case EditorCommand::inlineCode: return "chevron.left.forwardslash.chevron.right";
    case EditorCommand::inlineMath: return "function";
    case EditorCommand::hyperlink: return "link";
    case EditorCommand::image: return "photo";
    default: return "questionmark";
    }
}

constexpr double menuSymbolSide = 16;

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Falls back to the raw value when the catalog has no descriptor, so a control always has some
// title.
QString descriptorTitle(EditorCommand command) {
    const auto descriptor = EditorCommandCatalog::descriptor(command);
    return descriptor ? QString::fromStdString(descriptor->title) : toQString(rawValue(command));
}

// The parent owns the menu and also matters later: `retintSymbols` finds menus through the widget
// tree and picks the symbol size by their parent. The title is what a submenu shows in the menu
// that contains it.
QMenu* makeMenu(QWidget* parent, const QString& title = {}) {
    auto* menu = new QMenu(title, parent);
    // QMenu does not show the tooltips of its actions unless this is switched on.
    menu->setToolTipsVisible(true);
    QFont font = menu->font();
    font.setPointSizeF(14);
    menu->setFont(font);
    return menu;
}

void makeInline(QToolButton& button) {
    button.setAutoRaise(true);
    button.setFocusPolicy(Qt::NoFocus);
}

} // namespace

VeltoMacFormatBar::VeltoMacFormatBar(const QRectF& frame, QWidget* parent)
    : QWidget(parent), preferredListCommand_(EditorCommandCatalog::defaultListCommand) {
    // Only the width is tested: a frame with width 0 is replaced whole by `defaultFrame`, its
    // position included.
    setGeometry((frame.width() == 0 ? defaultFrame : frame).toRect());
    VeltoMacZenAccessible::installFactory();
    build();
}

// Lays the controls out from left to right: paragraph styles, command groups, list styles, More.
// The helpers append to `stack_`, so it must be set before the first of them runs.
void VeltoMacFormatBar::build() {
    auto* frame = new QHBoxLayout(this);
    frame->setSpacing(0);
    frame->setContentsMargins(0, 0, 0, 0);
    // The controls are created with the bar as parent, but adding them to this view's layout makes
    // them children of the view. Hiding or moving the view therefore takes all of them along.
    stackView_ = new QWidget(this);
    frame->addWidget(stackView_);
    auto* stack = new QHBoxLayout(stackView_);
    stack->setSpacing(1);
    stack->setContentsMargins(11, 0, 11, 0);
    stack->setAlignment(Qt::AlignVCenter);
    stack_ = stack;
    buildParagraphButton();
    addDivider();
    // Dividers go between groups only: three groups get two here, besides the one after the
    // paragraph menu and the one before More. The list button follows the last group without a
    // divider.
    bool first = true;
    for (const std::vector<EditorCommand>& group : EditorCommandCatalog::barCommandGroups()) {
        if (!first) addDivider();
        first = false;
        for (EditorCommand command : group)
            if (EditorCommandCatalog::descriptor(command)) addCommandButton(command);
    }
    buildListButton();
    addDivider();
    buildMoreButton();
}

std::vector<QWidget*> VeltoMacFormatBar::contentViews() const {
    if (stackView_ == nullptr) return {};
    return {stackView_};
}

void VeltoMacFormatBar::addDivider() { stack_->addWidget(new VeltoMacFormatDivider(this)); }

void VeltoMacFormatBar::addCommandButton(EditorCommand command) {
    auto* button = new VeltoMacFormatButton(this);
    makeInline(*button);
    const QString title = descriptorTitle(command);
    button->setObjectName(toQString(rawValue(command)));
    button->setToolTip(windowShortcutTooltip(*this, title, command));
    button->setAccessibleName(title);
    button->setProperty(symbolNameProperty, toQString(symbolName(command)));
    // Without a drawable symbol the button shows its title as text instead.
    if (tintSymbol(*button, *button, configuredSymbolSide)) {
        button->setIconSize(QSize(13, 13));
    } else {
        button->setText(title);
    }
    button->setFixedWidth(25);
    button->setMinimumHeight(22);
    // Clicks go through `dispatch` rather than straight to `onCommand`, so that `shown_` is
    // cleared and a list command also updates the list button.
    connect(button, &QToolButton::clicked, this, [this, command] { dispatch(rawValue(command), false); });
    stack_->addWidget(button);
    // The map orders the buttons by command value, not by their place on the bar. `readProviders`
    // and `refresh` both rely on that order.
    commandButtons_[command] = button;
}

void VeltoMacFormatBar::buildParagraphButton() {
    auto* combo = new QComboBox(this);
    combo->setFocusPolicy(Qt::NoFocus);
    combo->setFrame(false);
    QFont font = combo->font();
    font.setPointSizeF(11.5);
    combo->setFont(font);
    for (EditorCommand command : EditorCommandCatalog::paragraphPopupCommands()) {
        const auto descriptor = EditorCommandCatalog::descriptor(command);
        if (!descriptor) continue;
        // The count check prevents a separator at the very top. Separators occupy an index of
        // their own, so item indexes do not match positions in the catalog's list.
        if (descriptor->startsGroup && combo->count() > 0) combo->insertSeparator(combo->count());
        const QString title = QString::fromStdString(descriptor->title);
        combo->addItem(title, toQString(rawValue(command)));
        combo->setItemData(combo->count() - 1, windowShortcutTooltip(*this, title, command), Qt::ToolTipRole);
    }
    // `activated` fires only when the user chooses an item. `selectParagraph` can therefore set
    // the index during a refresh without sending a command.
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        const QVariant identifier = combo->itemData(index);
        if (identifier.typeId() == QMetaType::QString) dispatch(identifier.toString().toStdString(), false);
    });
    // Must be set before `selectParagraph`, which works on this member.
    paragraphButton_ = combo;
    selectParagraph(EditorCommand::paragraph);
    stack_->addWidget(combo);
}

void VeltoMacFormatBar::buildListButton() {
    auto* button = new VeltoMacLitPopUpButton(this);
    makeInline(*button);
    button->setPopupMode(QToolButton::InstantPopup);
    // The button is the menu's direct parent, by which `retintSymbols` recognises the list menu
    // and keeps its smaller symbols.
    QMenu* menu = makeMenu(button);
    for (EditorCommand command : EditorCommandCatalog::listPopupCommands()) {
        if (!EditorCommandCatalog::descriptor(command)) continue;
        const QString title = descriptorTitle(command);
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        item->setData(toQString(rawValue(command)));
        item->setToolTip(windowShortcutTooltip(*this, title, command));
        item->setProperty(symbolNameProperty, toQString(symbolName(command)));
        tintSymbol(*item, *menu, configuredSymbolSide);
        connect(item, &QAction::triggered, this, [this, command] { dispatch(rawValue(command), true); });
    }
    button->setMenu(menu);
    button->setFixedWidth(40);
    button->setMinimumHeight(22);
    listButton_ = button;
    // Needs both the menu and `listButton_` in place, because it checks the matching item and
    // takes the tooltip from it.
    showListCommand(preferredListCommand_, false);
    stack_->addWidget(button);
}

// An empty title means the catalog's title. A command the catalog does not know still gets an
// item, but a disabled one with no identifier and no connection.
QAction* VeltoMacFormatBar::commandItem(QMenu& menu, EditorCommand command, const QString& title) {
    const auto descriptor = EditorCommandCatalog::descriptor(command);
    if (!descriptor) {
        QAction* item = menu.addAction(title.isEmpty() ? toQString(rawValue(command)) : title);
        item->setEnabled(false);
        return item;
    }
    const QString shown = title.isEmpty() ? QString::fromStdString(descriptor->title) : title;
    QAction* item = menu.addAction(shown);
    item->setData(toQString(rawValue(command)));
    item->setToolTip(windowShortcutTooltip(*this, shown, command));
    connect(item, &QAction::triggered, this, [this, command] { dispatch(rawValue(command), false); });
    return item;
}

QAction* VeltoMacFormatBar::auxiliaryItem(QMenu& menu, const QString& title, std::string_view action,
                                          std::string_view symbol) {
    QAction* item = menu.addAction(title);
    // The identifier is an owned string that the lambda copies, since the connection outlives this
    // call and a view might not.
    const std::string identifier = std::string(auxiliaryPrefix) + std::string(action);
    item->setData(QString::fromStdString(identifier));
    item->setToolTip({});
    if (!symbol.empty()) {
        item->setProperty(symbolNameProperty, toQString(symbol));
        tintSymbol(*item, menu, menuSymbolSide);
    }
    connect(item, &QAction::triggered, this, [this, identifier] { dispatch(identifier, false); });
    return item;
}

void VeltoMacFormatBar::buildMoreButton() {
    auto* button = new QToolButton(this);
    makeInline(*button);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAccessibleName(QStringLiteral("More"));
    button->setProperty(symbolNameProperty, QStringLiteral("ellipsis"));
    moreButton_ = button;
    if (!tintSymbol(*button, *button, menuSymbolSide)) button->setText(QString(QChar(0x2026)));
    QMenu* menu = makeMenu(button);
    auxiliaryItem(*menu, QStringLiteral("Source Code Mode"), "sourceCode");
    menu->addSeparator();
    commandItem(*menu, EditorCommand::insertParagraphBefore);
    commandItem(*menu, EditorCommand::insertParagraphAfter);
    menu->addSeparator();
    auxiliaryItem(*menu, QStringLiteral("Copy"), "copy", "doc.on.doc");
    auxiliaryItem(*menu, QStringLiteral("Paste"), "paste", "clipboard");
    QMenu* copyPaste = makeMenu(menu, QStringLiteral("Copy / Paste As…"));
    auxiliaryItem(*copyPaste, QStringLiteral("Copy as Markdown"), "copyAsMarkdown");
    auxiliaryItem(*copyPaste, QStringLiteral("Copy as Plain Text"), "copyAsPlainText");
    auxiliaryItem(*copyPaste, QStringLiteral("Copy as Rich Text"), "copyAsRichText");
    auxiliaryItem(*copyPaste, QStringLiteral("Copy as HTML Source"), "copyAsHTMLSource");
    copyPaste->addSeparator();
    auxiliaryItem(*copyPaste, QStringLiteral("Paste as Plain Text"), "pasteAsPlainText");
    auxiliaryItem(*copyPaste, QStringLiteral("Paste as Literal Markdown Source"), "pasteAsMarkdownSource");
    menu->addMenu(copyPaste);
    commandItem(*menu, EditorCommand::clearFormat);
    menu->addSeparator();
    QMenu* table = makeMenu(menu, QStringLiteral("Table"));
    commandItem(*table, EditorCommand::table, QStringLiteral("Insert Table"));
    table->addSeparator();
    // Starts empty so that no separator precedes the first command. One is added at each change of
    // group: commands in groups A, A, B give a single separator, before B. Commands of one group
    // must therefore stand together in `allTableEditCommands`.
    std::optional<TableEditCommandGroup> lastGroup;
    for (TableEditCommand command : allTableEditCommands) {
        if (lastGroup && *lastGroup != group(command)) table->addSeparator();
        lastGroup = group(command);
        QAction* item = table->addAction(toQString(title(command)));
        const std::string identifier = std::string(tablePrefix) + std::string(rawValue(command));
        item->setData(QString::fromStdString(identifier));
        connect(item, &QAction::triggered, this, [this, identifier] { dispatch(identifier, false); });
    }
    menu->addMenu(table);
    auxiliaryItem(*menu, QStringLiteral("Delete Block"), "deleteBlock", "trash");
    menu->addSeparator();
    auxiliaryItem(*menu, QStringLiteral("Hide Toolbar"), hideToolbar);
    button->setMenu(menu);
    stack_->addWidget(button);
}

VeltoMacFormatButton* VeltoMacFormatBar::commandButton(EditorCommand command) const {
    const auto found = commandButtons_.find(command);
    return found == commandButtons_.end() ? nullptr : found->second;
}

// A command that is not in the menu leaves the selection, tooltip and accessible name as they
// were.
void VeltoMacFormatBar::selectParagraph(EditorCommand command) {
    const int index = paragraphButton_->findData(toQString(rawValue(command)));
    if (index < 0) return;
    paragraphButton_->setCurrentIndex(index);
    const QString title = paragraphButton_->itemText(index);
    const QString tip = paragraphButton_->itemData(index, Qt::ToolTipRole).toString();
    paragraphButton_->setToolTip(tip.isEmpty() ? title : tip);
    paragraphButton_->setAccessibleName(QStringLiteral("Paragraph style: ") + title);
}

// Ignores a command that is not a list style or has no descriptor, so the button keeps its last
// valid style. `lit` tells whether the caret's list state is active, not which style is shown.
void VeltoMacFormatBar::showListCommand(EditorCommand command, bool lit) {
    if (!isListCommand(command) || !EditorCommandCatalog::descriptor(command)) return;
    const QString raw = toQString(rawValue(command));
    const QString title = descriptorTitle(command);
    listButton_->setProperty(symbolNameProperty, toQString(symbolName(command)));
    tintSymbol(*listButton_, *listButton_, configuredSymbolSide);
    QString tip;
    for (QAction* item : listButton_->menu()->actions()) {
        const bool shown = item->data().toString() == raw;
        if (shown && tip.isEmpty()) tip = item->toolTip();
        // Choosing a checkable item toggles it, so every item is set again here to leave just the
        // shown style checked. `setChecked` does not emit `triggered`, so this sends no command.
        item->setChecked(shown);
    }
    listButton_->setToolTip(tip.isEmpty() ? title : tip);
    listButton_->setAccessibleName(QStringLiteral("List: ") + title);
    listButton_->setLit(lit);
}

void VeltoMacFormatBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) retintSymbols();
}

void VeltoMacFormatBar::retintSymbols() {
    // A palette change can arrive before `build` has created these buttons.
    if (listButton_ == nullptr || moreButton_ == nullptr) return; // still being built
    // The buttons take the bar's colours, which reach them only after this event.
    for (const auto& [command, button] : commandButtons_) tintSymbol(*button, *this, configuredSymbolSide);
    tintSymbol(*listButton_, *this, configuredSymbolSide);
    tintSymbol(*moreButton_, *this, menuSymbolSide);
    // Menus are windows of their own, in their own colours.
    for (QMenu* menu : findChildren<QMenu*>()) {
        const double side = menu->parentWidget() == listButton_ ? configuredSymbolSide : menuSymbolSide;
        for (QAction* item : menu->actions()) tintSymbol(*item, *menu, side);
    }
}

void VeltoMacFormatBar::paintEvent(QPaintEvent*) {
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.96f);
    paintFloatingPanel(*this, 15, fill);
}

// In bounds of 800 by 600 at the origin, a flipped bar with a fitting width of 500 gets x = 400 -
// 250 = 150 and y = 600 - 30 - 18 = 552. Unflipped, y is 18. A fitting width of 200 is raised to
// 260.
QRectF VeltoMacFormatBar::placedFrame(const QRectF& bounds, bool flipped, double fittingWidth) {
    const double width = std::max(fittingWidth, minimumWidth);
    const double y = flipped ? bounds.bottom() - height - bottomMargin : bounds.top() + bottomMargin;
    return {bounds.center().x() - width / 2, y, width, height};
}

// Tries the identifier as an editor command first, then by prefix. An unset callback means the
// choice has no effect outside the bar.
void VeltoMacFormatBar::dispatch(std::string_view identifier, bool fromListButton) {
    // A click or a choice changes its control before it arrives here: the
    // next refresh sets every control again.
    shown_.reset();
    if (const std::optional<EditorCommand> command = editorCommandFromRawValue(identifier)) {
        // A list command chosen elsewhere on the bar becomes the preferred one too, not only a
        // choice from the list button.
        if (fromListButton || isListCommand(*command)) {
            preferredListCommand_ = *command;
            // Read before the command runs, so this is the state at the time of the choice; the
            // next refresh shows the result.
            const bool inList = activeList && activeList().has_value();
            showListCommand(*command, inList);
        }
        // Called last, so a refresh started from inside the callback already sees the new
        // preferred list command and the cleared `shown_`.
        if (onCommand) onCommand(*command);
        return;
    }
    if (identifier.starts_with(auxiliaryPrefix)) {
        const std::string_view rest = identifier.substr(auxiliaryPrefix.size());
        if (rest == hideToolbar) {
            if (onHideToolbar) onHideToolbar();
            return;
        }
        const auto found = std::ranges::find(auxiliaryActions, rest, &std::pair<std::string_view, std::string_view>::first);
        if (found != auxiliaryActions.end()) {
            if (onResponderAction) onResponderAction(found->second);
            return;
        }
    }
    if (identifier.starts_with(tablePrefix)) {
        if (const auto command = tableEditCommandFromRawValue(identifier.substr(tablePrefix.size())))
            if (onTableCommand) onTableCommand(*command);
    }
}

// Collects the state without touching a control, so that `refresh` can compare it first. Unset
// providers count as a plain paragraph, no inline state and no list.
VeltoMacFormatBar::Shown VeltoMacFormatBar::readProviders() const {
    Shown shown;
    shown.paragraph = activeParagraph ? activeParagraph() : EditorCommand::paragraph;
    shown.buttons.reserve(commandButtons_.size());
    for (const auto& entry : commandButtons_) {
        const EditorCommand command = entry.first;
        ButtonShown button;
        // Quote is a paragraph style, so its light follows the paragraph and it stays enabled.
        // Image and hyperlink skip both branches and stay enabled and unlit.
        if (command == EditorCommand::quote) {
            button.lit = shown.paragraph == EditorCommand::quote;
        } else if (command != EditorCommand::image && command != EditorCommand::hyperlink) {
            const std::optional<bool> state = inlineState ? inlineState(command) : std::nullopt;
            // The two flags are independent: no inline state disables the button, while
            // `inlineContainment`, when set, alone decides the light. A state of false with
            // containment true gives an enabled, lit button.
            button.lit = inlineContainment ? inlineContainment(command) : state.value_or(false);
            button.enabled = state.has_value();
        }
        shown.buttons.push_back(button);
    }
    const std::optional<EditorCommand> list = activeList ? activeList() : std::nullopt;
    // Outside a list the button shows the preferred style unlit; inside one it shows the active
    // style lit.
    shown.list = list.value_or(preferredListCommand_);
    shown.listLit = list.has_value();
    return shown;
}

void VeltoMacFormatBar::refresh() {
    // Counts every call, including those that return early because nothing changed.
    ++refreshCount_;
    Shown next = readProviders();
    // Typing mostly leaves the block and the inline state as they were.
    if (shown_ == next) return;
    selectParagraph(next.paragraph);
    // The states carry no command of their own. They match the buttons only because both loops
    // walk the same map in the same order.
    auto state = next.buttons.begin();
    for (const auto& [command, button] : commandButtons_) {
        button->setEnabled(state->enabled);
        // Must come before `setChecked`, which a button that is not checkable ignores. A checkable
        // button also toggles itself on a click, which is why `dispatch` clears `shown_`.
        button->setCheckable(true);
        button->setChecked(state->lit);
        button->setLit(state->lit);
        ++state;
    }
    showListCommand(next.list, next.listLit);
    shown_ = std::move(next);
}

// A null host is only remembered, and the bar stays where it is. `host_` becomes null by itself
// when the host is destroyed.
void VeltoMacFormatBar::place(QWidget* host) {
    host_ = host;
    if (host == nullptr) return;
    // Qt widgets are flipped: y grows downwards.
    const double fitting = stack_ != nullptr ? stack_->sizeHint().width() : 0;
    const QRect frame = placedFrame(QRectF(host->rect()), true, fitting).toRect();
    QWidget* parent = parentWidget();
    // The frame is in the host's coordinates, but `setGeometry` expects the parent's. With the
    // host at (20, 40) inside the parent, a corner at (150, 552) becomes (170, 592). No conversion
    // is made when the host is the parent or there is no parent.
    const QPoint origin = parent == nullptr || parent == host ? frame.topLeft()
                                                              : parent->mapFromGlobal(host->mapToGlobal(frame.topLeft()));
    setGeometry(QRect(origin, frame.size()));
}

} // namespace velto

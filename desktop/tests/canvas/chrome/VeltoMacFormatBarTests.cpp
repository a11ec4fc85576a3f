/*
 * Exercises the format bar from its frame arithmetic to its painted icons. Some tests call
 * dispatch with an identifier and others drive the real pop-up, buttons and menus; both compare
 * what reaches the bar's callbacks, which the tests replace with recording lambdas. State flows
 * the other way through provider functions, whose answers the tests change before calling refresh
 * and reading the controls again. Rows and menus are flattened to strings, so one comparison
 * covers their order, separators and identifiers.
 */
#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"

#include <string>
#include <vector>

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QMenuBar>
#include <QMenu>
#include <QToolButton>

#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/canvas/chrome/VeltoMacConstructControl.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/canvas/chrome/VeltoMacFormatBarControls.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

namespace velto {
namespace {

class FormatBarTest : public testing::CanvasTest {};

TEST_F(FormatBarTest, AnEmptyRectangleGivesTheDefaultFrameUntilPlaced) {
    // An empty rectangle is swapped for a 460 by 30 frame at the origin, while a rectangle with a
    // size is taken as it is, position included.
    VeltoMacFormatBar bar(QRectF{});
    EXPECT_EQ(bar.geometry(), QRect(0, 0, 460, 30));
    VeltoMacFormatBar sized(QRectF(5, 6, 300, 30));
    EXPECT_EQ(sized.geometry(), QRect(5, 6, 300, 30));
}

TEST_F(FormatBarTest, PlacementCentresTheBarAboveTheBottomEdge) {
    const QRectF host(0, 0, 800, 600);
    // With a host of 800 by 600 and a fitting width of 300, x is (800 - 300) / 2 = 250 and y is
    // 600 - 30 - 18 = 552.
    EXPECT_EQ(VeltoMacFormatBar::placedFrame(host, true, 300), QRectF(250, 552, 300, 30));
    // The flag says whether y grows downwards in the host. When it doesn't, the bottom edge is at
    // y = 0, so the same 18 point gap gives y = 18.
    EXPECT_EQ(VeltoMacFormatBar::placedFrame(host, false, 300), QRectF(250, 18, 300, 30));
    // A fitting width of 200 is raised to the minimum of 260, and centring uses the raised width:
    // (800 - 260) / 2 = 270.
    EXPECT_EQ(VeltoMacFormatBar::placedFrame(host, true, 200), QRectF(270, 552, 260, 30));

    QWidget window;
    window.resize(800, 600);
    // The window owns the bar through Qt's parent link, so the test must not delete it.
    auto* bar = new VeltoMacFormatBar(QRectF{}, &window);
    bar->place(&window);
    // The width depends on the fonts and style in use, so the expected frame is worked out from
    // the row's own size hint and not from a fixed number.
    const double fitting = bar->stack()->sizeHint().width();
    EXPECT_EQ(bar->geometry(), VeltoMacFormatBar::placedFrame(QRectF(window.rect()), true, fitting).toRect());
}

TEST_F(FormatBarTest, IdentifiersReachTheirCallbackOnce) {
    VeltoMacFormatBar bar(QRectF{});
    std::vector<std::string> calls;
    // Each callback writes its own kind in front of the value, so an identifier that reaches the
    // wrong callback, or two of them, fails the comparison.
    bar.onCommand = [&](EditorCommand command) { calls.push_back("command " + std::string(rawValue(command))); };
    bar.onResponderAction = [&](std::string_view action) { calls.push_back("action " + std::string(action)); };
    bar.onTableCommand = [&](TableEditCommand command) { calls.push_back("table " + std::string(rawValue(command))); };
    bar.onHideToolbar = [&] { calls.push_back("hide"); };
    // The prefix chooses the family and the rest must belong to that family: "table:sourceCode"
    // and "aux:deleteColumn" do nothing, though each remainder is valid under the other prefix. An
    // identifier with no prefix is an editor command, matched with its case, so "Strong" is
    // ignored. Action names come from a mapping and not just from an added colon:
    // "aux:deleteBlock" sends "deleteCurrentBlock:".
    const struct {
        std::string_view identifier;
        std::vector<std::string> calls;
    } cases[] = {
        {"strong", {"command strong"}},
        {"aux:hideToolbar", {"hide"}},
        {"aux:pasteAsPlainText", {"action pasteAsPlainText:"}},
        {"aux:deleteBlock", {"action deleteCurrentBlock:"}},
        {"aux:sourceCode", {"action toggleSourceCodeMode:"}},
        {"table:deleteColumn", {"table deleteColumn"}},
        {"table:", {}},
        {"table:sourceCode", {}},
        {"aux:", {}},
        {"aux:deleteColumn", {}},
        {"aux:table:deleteColumn", {}},
        {"Strong", {}},
        {"", {}},
    };
    for (const auto& entry : cases) {
        // Without this, calls from the case before would remain and the cases that expect no call
        // could not pass.
        calls.clear();
        bar.dispatch(entry.identifier, false);
        EXPECT_EQ(calls, entry.calls) << entry.identifier;
    }
}

TEST_F(FormatBarTest, AListChoiceBecomesThePreferredListStyle) {
    VeltoMacFormatBar bar(QRectF{});
    // Ordered is the starting preference, before the user has chosen a list.
    EXPECT_EQ(bar.preferredListCommand(), EditorCommand::orderedList);
    bar.dispatch("taskList", false); // no callback: nothing is performed, the choice is kept
    EXPECT_EQ(bar.preferredListCommand(), EditorCommand::taskList);
    // A command that is not a list style must leave the remembered style alone.
    bar.dispatch("strong", false);
    EXPECT_EQ(bar.preferredListCommand(), EditorCommand::taskList);
    // The choice is kept whichever value the second argument has; the task list above was chosen
    // with false.
    bar.dispatch("unorderedList", true);
    EXPECT_EQ(bar.preferredListCommand(), EditorCommand::unorderedList);
}

// Names the widgets in layout order. The paragraph, list and more controls are recognised by
// pointer and the others by object name. Each layout item must hold a widget: a spacer would give
// a null pointer here, which the last branch dereferences.
QStringList rowNames(const VeltoMacFormatBar& bar) {
    QStringList names;
    for (int index = 0; index < bar.stack()->count(); ++index) {
        const QWidget* widget = bar.stack()->itemAt(index)->widget();
        names << (widget == bar.paragraphButton() ? "paragraph"
                  : widget == bar.listButton()    ? "list"
                  : widget == bar.moreButton()    ? "more"
                                                  : widget->objectName());
    }
    return names;
}

// Titles of a menu's items, "-" for a separator, with the identifier after "=".
QStringList items(const QMenu& menu) {
    QStringList result;
    for (const QAction* item : menu.actions()) {
        // An item without data, such as one that opens a submenu, gives its title alone, so a
        // missing "=" in an expected list means that the item carries no identifier.
        if (item->isSeparator()) result << "-";
        else if (item->data().isValid()) result << item->text() + "=" + item->data().toString();
        else result << item->text();
    }
    return result;
}

// Joining the list into one string lets a failed comparison print both sequences in readable form.
std::string joined(const QStringList& list) { return list.join(" | ").toStdString(); }

// Gives the submenu of the first item that has both this title and a menu, or null if there is
// none, so callers that can't be sure of the title must check before dereferencing.
const QMenu* submenu(const QMenu& menu, const QString& title) {
    for (const QAction* item : menu.actions())
        if (item->menu() != nullptr && item->text() == title) return item->menu();
    return nullptr;
}

TEST_F(FormatBarTest, TheRowAndItsMenusInOrder) {
    VeltoMacFormatBar bar(QRectF{});
    EXPECT_EQ(joined(rowNames(bar)), joined(QStringList{"paragraph", "formatBarDivider", "strong", "emphasis", "inlineCode",
                                          "hyperlink", "quote", "formatBarDivider", "image", "list",
                                          "formatBarDivider", "more"}));
    // With no focus policy, a click on a control leaves the keyboard focus where it was, so the
    // text being edited keeps it.
    for (int index = 0; index < bar.stack()->count(); ++index)
        EXPECT_EQ(bar.stack()->itemAt(index)->widget()->focusPolicy(), Qt::NoFocus) << index;
    EXPECT_EQ(bar.commandButton(EditorCommand::strong)->accessibleName(), "Strong");
    EXPECT_EQ(bar.commandButton(EditorCommand::strong)->property("symbolName").toString(), "bold");
    EXPECT_EQ(bar.commandButton(EditorCommand::strong)->width(), 25);

    QStringList paragraph;
    for (int index = 0; index < bar.paragraphButton()->count(); ++index) {
        const QString text = bar.paragraphButton()->itemText(index);
        // The pop-up's separators are rows with empty text, and they take up an index like other
        // rows.
        paragraph << (text.isEmpty() ? "-" : text + "=" + bar.paragraphButton()->itemData(index).toString());
    }
    EXPECT_EQ(joined(paragraph), joined(QStringList{"Heading 1=heading1", "Heading 2=heading2", "Heading 3=heading3",
                                      "Heading 4=heading4", "Heading 5=heading5", "Heading 6=heading6", "-",
                                      "Paragraph=paragraph", "Code Fence=codeFence", "-", "Quote=quote"}));
    // A new bar already shows "Paragraph", at index 7, and not the first row, though refresh has
    // not been called.
    EXPECT_EQ(bar.paragraphButton()->currentText(), "Paragraph");
    EXPECT_EQ(bar.paragraphButton()->accessibleName(), "Paragraph style: Paragraph");

    EXPECT_EQ(joined(items(*bar.listButton()->menu())), joined(QStringList{"Ordered List=orderedList",
                                                             "Unordered List=unorderedList", "Task List=taskList"}));
    // With no list provider set, the symbol stands for the preferred style, which starts as
    // ordered. The button is unlit because nothing reports a list at the caret.
    EXPECT_EQ(bar.listButton()->property("symbolName").toString(), "list.number");
    EXPECT_EQ(bar.listButton()->accessibleName(), "List: Ordered List");
    EXPECT_FALSE(bar.listButton()->isLit());

    const QMenu& more = *bar.moreButton()->menu();
    // QMenu hides the tooltips of its items unless this is turned on.
    EXPECT_TRUE(more.toolTipsVisible());
    EXPECT_EQ(bar.moreButton()->accessibleName(), "More");
    EXPECT_EQ(joined(items(more)), joined(QStringList{"Source Code Mode=aux:sourceCode", "-",
                                       "Insert Paragraph Before=insertParagraphBefore",
                                       "Insert Paragraph After=insertParagraphAfter", "-", "Copy=aux:copy",
                                       "Paste=aux:paste", "Copy / Paste As…", "Clear Format=clearFormat", "-", "Table",
                                       "Delete Block=aux:deleteBlock", "-", "Hide Toolbar=aux:hideToolbar"}));
    ASSERT_NE(submenu(more, "Copy / Paste As…"), nullptr);
    EXPECT_EQ(joined(items(*submenu(more, "Copy / Paste As…"))),
              joined(QStringList{"Copy as Markdown=aux:copyAsMarkdown", "Copy as Plain Text=aux:copyAsPlainText",
                           "Copy as Rich Text=aux:copyAsRichText", "Copy as HTML Source=aux:copyAsHTMLSource", "-",
                           "Paste as Plain Text=aux:pasteAsPlainText",
                           "Paste as Literal Markdown Source=aux:pasteAsMarkdownSource"}));
    ASSERT_NE(submenu(more, "Table"), nullptr);
    // "Insert Table" carries the plain identifier "table", so it counts as an editor command; the
    // items below it have the "table:" prefix and go to the table callback.
    EXPECT_EQ(joined(items(*submenu(more, "Table"))),
              joined(QStringList{"Insert Table=table", "-", "Add Row Above=table:addRowAbove",
                           "Add Row Below=table:addRowBelow", "Delete Row=table:deleteRow",
                           "Move Row Up=table:moveRowUp", "Move Row Down=table:moveRowDown", "-",
                           "Add Column Before=table:addColumnBefore", "Add Column After=table:addColumnAfter",
                           "Delete Column=table:deleteColumn", "Move Column Left=table:moveColumnLeft",
                           "Move Column Right=table:moveColumnRight", "-", "Align Left=table:alignLeft",
                           "Align Center=table:alignCenter", "Align Right=table:alignRight", "-",
                           "Copy Table as Tabular Text=table:copyTabular",
                           "Paste Tabular Text=table:pasteTabular"}));
}

TEST_F(FormatBarTest, EachChoiceDispatchesOnce) {
    VeltoMacFormatBar bar(QRectF{});
    std::vector<std::string> calls;
    bar.onCommand = [&](EditorCommand command) { calls.emplace_back(rawValue(command)); };
    bar.onResponderAction = [&](std::string_view action) { calls.emplace_back(action); };
    bar.onTableCommand = [&](TableEditCommand command) { calls.emplace_back(rawValue(command)); };
    // Changing the index of a QComboBox from code does not emit activated, so the signal is
    // emitted by hand to stand for a user's choice.
    emit bar.paragraphButton()->activated(bar.paragraphButton()->findData("heading2"));
    bar.commandButton(EditorCommand::emphasis)->click();
    // Index 1 is the unordered list, the second of the three styles.
    bar.listButton()->menu()->actions()[1]->trigger();
    // Separators count as actions: 0 is Insert Table, 1 a separator, 2 and 3 add rows, and 4 is
    // Delete Row. A new item above it shifts this index.
    submenu(*bar.moreButton()->menu(), "Table")->actions()[4]->trigger();
    // Counted the same way, index 5 is Copy, after Source Code Mode, a separator, the two
    // paragraph insertions and another separator.
    bar.moreButton()->menu()->actions()[5]->trigger();
    // The three callbacks share one vector, so a control that dispatched twice would make it
    // longer than five entries.
    EXPECT_EQ(calls, (std::vector<std::string>{"heading2", "emphasis", "unorderedList", "deleteRow", "copy:"}));
}

TEST_F(FormatBarTest, RefreshFollowsTheProviders) {
    VeltoMacFormatBar bar(QRectF{});
    // Refresh must work with no provider set. The inline styles are then disabled because their
    // state is unknown, while quote, hyperlink and image stay enabled but unlit.
    bar.refresh();
    EXPECT_EQ(bar.paragraphButton()->currentText(), "Paragraph");
    for (EditorCommand command : {EditorCommand::strong, EditorCommand::emphasis, EditorCommand::inlineCode})
        EXPECT_FALSE(bar.commandButton(command)->isEnabled());
    for (EditorCommand command : {EditorCommand::quote, EditorCommand::hyperlink, EditorCommand::image}) {
        EXPECT_TRUE(bar.commandButton(command)->isEnabled());
        EXPECT_FALSE(bar.commandButton(command)->isLit());
    }

    // The providers capture these two variables by reference, so assigning to them moves the
    // caret's context as far as the bar can tell; the controls show it after a refresh.
    EditorCommand paragraph = EditorCommand::heading3;
    std::optional<EditorCommand> list;
    bar.activeParagraph = [&] { return paragraph; };
    bar.activeList = [&] { return list; };
    // Three answers are possible: nullopt disables the button, as for inline code here, while true
    // and false both leave it enabled.
    bar.inlineState = [](EditorCommand command) -> std::optional<bool> {
        if (command == EditorCommand::inlineCode) return std::nullopt;
        return command == EditorCommand::strong;
    };
    bar.inlineContainment = [](EditorCommand command) { return command == EditorCommand::emphasis; };
    bar.refresh();
    EXPECT_EQ(bar.paragraphButton()->currentText(), "Heading 3");
    EXPECT_TRUE(bar.commandButton(EditorCommand::strong)->isEnabled());
    // Strong has the state true but is not contained, and emphasis is the reverse. Only emphasis
    // lights up, so the light follows inlineContainment and not inlineState.
    EXPECT_FALSE(bar.commandButton(EditorCommand::strong)->isLit());
    EXPECT_TRUE(bar.commandButton(EditorCommand::emphasis)->isLit());
    EXPECT_FALSE(bar.commandButton(EditorCommand::inlineCode)->isEnabled());

    paragraph = EditorCommand::quote;
    bar.refresh();
    EXPECT_EQ(bar.paragraphButton()->currentText(), "Quote");
    // The quote button is lit by the active paragraph kind, so the pop-up and the button change
    // together.
    EXPECT_TRUE(bar.commandButton(EditorCommand::quote)->isLit());
    paragraph = EditorCommand::table; // not in the pop-up: the selection stays
    bar.refresh();
    EXPECT_EQ(bar.paragraphButton()->currentText(), "Quote");

    // The count of repaints caused by the lit look must not move when a refresh finds the same
    // state, so that frequent refreshes cost no drawing.
    const int repaints = bar.commandButton(EditorCommand::emphasis)->litRepaintsForTesting();
    bar.refresh();
    EXPECT_EQ(bar.commandButton(EditorCommand::emphasis)->litRepaintsForTesting(), repaints);

    // The bar paints with a lit button in it.
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency means that an alpha above zero at the tested point was put
    // there by the rendering.
    image.fill(Qt::transparent);
    bar.render(&image);
    // The button is 25 wide, so 12 across is its middle column, and 3 down is near its top edge.
    const QPoint inside = bar.commandButton(EditorCommand::emphasis)->geometry().topLeft() + QPoint(12, 3);
    EXPECT_GT(qAlpha(image.pixel(inside)), 0);

    // No list is active at this point, so the button shows the preferred style just chosen and
    // stays unlit.
    bar.dispatch("taskList", true);
    bar.refresh();
    EXPECT_EQ(bar.listButton()->property("symbolName").toString(), "checklist");
    EXPECT_FALSE(bar.listButton()->isLit());
    // An active list wins over the preferred style: the task list was chosen last, yet the bullet
    // symbol appears, lit, and only that item is checked.
    list = EditorCommand::unorderedList;
    bar.refresh();
    EXPECT_EQ(bar.listButton()->property("symbolName").toString(), "list.bullet");
    EXPECT_TRUE(bar.listButton()->isLit());
    QStringList checked;
    for (const QAction* item : bar.listButton()->menu()->actions())
        if (item->isChecked()) checked << item->text();
    EXPECT_EQ(checked, QStringList{"Unordered List"});
}

// A click toggles its button and a choice moves the pop-up before the
// command runs; a command that changes nothing leaves the providers' answers
// as they were, and the next refresh shows them again.
TEST_F(FormatBarTest, AControlChangedByTheUserShowsTheStateAgainAtTheNextRefresh) {
    VeltoMacFormatBar bar(QRectF{});
    // These providers return constants, which plays the part of a command that changes nothing in
    // the text.
    bar.activeParagraph = [] { return EditorCommand::heading2; };
    bar.activeList = [] { return std::optional<EditorCommand>(); };
    bar.inlineState = [](EditorCommand) -> std::optional<bool> { return false; };
    bar.inlineContainment = [](EditorCommand) { return false; };
    bar.refresh();
    VeltoMacFormatButton* strong = bar.commandButton(EditorCommand::strong);
    strong->click();
    // The click must really have toggled the button, or the check after the refresh would prove
    // nothing.
    ASSERT_TRUE(strong->isChecked());
    bar.refresh();
    EXPECT_FALSE(strong->isChecked());

    QComboBox* paragraph = bar.paragraphButton();
    const int quote = paragraph->findData(QStringLiteral("quote"));
    ASSERT_GE(quote, 0);
    // The index moves first and the signal follows, the order in which QComboBox itself handles a
    // user's choice.
    paragraph->setCurrentIndex(quote);
    emit paragraph->activated(quote);
    bar.refresh();
    EXPECT_EQ(paragraph->currentText(), "Heading 2");

    // The list pull-down shows a choice at once, lit only inside a list.
    for (QAction* item : bar.listButton()->menu()->actions())
        if (item->data().toString() == "taskList") item->trigger();
    EXPECT_EQ(bar.listButton()->property("symbolName").toString(), "checklist");
    bar.refresh();
    // The provider reports no list, so the refresh has nothing to put in place of the chosen style
    // and keeps its symbol.
    EXPECT_EQ(bar.listButton()->property("symbolName").toString(), "checklist");
    EXPECT_FALSE(bar.listButton()->isLit());
}

TEST_F(FormatBarTest, TheSymbolsShownHaveIconsAndTheOthersFallBack) {
    for (std::string_view name : {"text.quote", "list.number", "list.bullet", "checklist", "bold", "italic", "link",
                                  "photo", "ellipsis", "doc.on.doc", "clipboard", "trash", "text.alignleft",
                                  "text.aligncenter", "text.alignright", "chevron.left.forwardslash.chevron.right"})
        EXPECT_TRUE(VeltoMacChrome::symbolImage(name, Qt::black, 12.5)) << name;
    // These names yield no image, so a caller must test the result before using it.
    for (std::string_view name : {"tablecells", "function", "questionmark"})
        EXPECT_FALSE(VeltoMacChrome::symbolImage(name, Qt::black, 12.5)) << name;
    VeltoMacFormatBar bar(QRectF{});
    EXPECT_FALSE(bar.commandButton(EditorCommand::strong)->icon().isNull());
    // A button that has its symbol shows the icon alone; text beside it would widen the button.
    EXPECT_TRUE(bar.commandButton(EditorCommand::strong)->text().isEmpty());
    EXPECT_FALSE(bar.moreButton()->icon().isNull());
}

// The colour of an icon's opaque pixels; invalid when it has none.
QColor symbolColour(const QIcon& icon) {
    // The icon's edges are blended with transparency, so only a pixel with full alpha holds the
    // exact colour. The loops use the image's own size, which can exceed 26 on a display with a
    // higher pixel ratio.
    const QImage image = icon.pixmap(QSize(26, 26)).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() == 255) return pixel;
    return {};
}

// A theme change recolours the window: the symbols follow, so light symbols
// never stay on a light bar nor dark ones on a dark bar. Menus keep their own
// colours, and their items' symbols take those.
TEST_F(FormatBarTest, SymbolsFollowTheColoursOfTheirSurface) {
    VeltoMacFormatBar bar(QRectF{});
    VeltoMacConstructControl control(QRectF{});
    // The light label comes first and the dark one second, on the same widgets, so the second
    // round also proves that icons drawn earlier are replaced.
    for (const QColor label : {QColor(0xe8, 0xe8, 0xea), QColor(0x1d, 0x1d, 0x1f)}) {
        SCOPED_TRACE(label.name().toStdString());
        QPalette palette = bar.palette();
        palette.setColor(QPalette::WindowText, label);
        // There is no refresh after this: the palette change alone must redraw the symbols.
        bar.setPalette(palette);
        control.setPalette(palette);
        // The casts give the braced list one element type, which the loop needs because the
        // buttons have different classes.
        for (QToolButton* button : {static_cast<QToolButton*>(bar.commandButton(EditorCommand::strong)),
                                    static_cast<QToolButton*>(bar.commandButton(EditorCommand::hyperlink)),
                                    static_cast<QToolButton*>(bar.listButton()), bar.moreButton(),
                                    control.alignmentButton(TableColumnAlignment::center)}) {
            EXPECT_EQ(symbolColour(button->icon()), label) << button->property("symbolName").toString().toStdString();
        }
        QMenu* menu = bar.listButton()->menu();
        // The expected colour is read from the menu's own palette, since the label colour set on
        // the bar is not the one its items must use.
        const QColor menuLabel = menu->palette().color(QPalette::WindowText);
        for (const QAction* item : menu->actions()) EXPECT_EQ(symbolColour(item->icon()), menuLabel);
    }
}

// A refresh draws the list symbol only when the symbol or its colour
// changed; the icon always shows the list shown.
TEST_F(FormatBarTest, TheListSymbolIsDrawnAgainOnlyWhenItChanges) {
    VeltoMacFormatBar bar(QRectF{});
    std::optional<EditorCommand> list = EditorCommand::orderedList;
    bar.activeList = [&] { return list; };
    const auto iconImage = [&] { return bar.listButton()->icon().pixmap(QSize(26, 26)).toImage(); };
    bar.refresh();
    // QIcon gives a new cache key when it is built anew, so an equal key shows that the icon was
    // left alone.
    const qint64 numbered = bar.listButton()->icon().cacheKey();
    const QImage numberedImage = iconImage();
    bar.refresh();
    EXPECT_EQ(bar.listButton()->icon().cacheKey(), numbered) << "the same symbol again";
    list = EditorCommand::unorderedList;
    bar.refresh();
    // The pictures are compared here and not the keys: a new key would only show that something
    // was drawn, not that the symbol differs.
    EXPECT_NE(iconImage(), numberedImage) << "the bullet symbol";
    list = EditorCommand::orderedList;
    bar.refresh();
    EXPECT_EQ(iconImage(), numberedImage);
}

TEST_F(FormatBarTest, TooltipsCarryTheMainMenusShortcuts) {
    QWidget window;
    auto* menuBar = new QMenuBar(&window);
    QMenu* format = menuBar->addMenu("Format");
    QAction* strong = format->addAction("Strong");
    // The action name and the data together mark this item as the one for the strong command; its
    // title plays no part in that pairing that the test relies on.
    ActionDispatcher::setActionName(*strong, "performEditorCommand:");
    strong->setData(QString("strong"));
    strong->setShortcut(QKeySequence("Ctrl+B"));
    // The menu is complete before the bar is built, because the tooltip is read straight after
    // construction with no refresh between.
    auto* bar = new VeltoMacFormatBar(QRectF{}, &window);
    const QString tip = bar->commandButton(EditorCommand::strong)->toolTip();
    // Only the title and the two spaces are compared, as the way a shortcut is written differs
    // between platforms.
    EXPECT_TRUE(tip.startsWith("Strong  ")) << tip.toStdString();
    // No menu item stands for emphasis, so its tooltip is the bare title without trailing spaces.
    EXPECT_EQ(bar->commandButton(EditorCommand::emphasis)->toolTip(), "Emphasis");
}

} // namespace
} // namespace velto

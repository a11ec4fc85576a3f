/*
 * Checks the canvas's context menu: which items it offers at an offset, what data they carry, and
 * how a right-click brings spelling corrections into it. Some tests ask the canvas for a menu
 * directly and own the result; others send a real context-menu event, after which the open menu is
 * looked up among the canvas's children and closed again. Menus are compared as one line of joined
 * titles, so a changed title, order or separator fails the comparison. The remaining tests cover
 * copying a link's address and choosing the text to look up.
 */
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "desktop/canvas/textchecking/VeltoMacTextCheckingBridge.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;

class CanvasContextMenuTest : public testing::CanvasTest {};

// Titles, "-" for a separator.
std::string outline(const QMenu& menu) {
    // Lists one level only: a submenu appears as its title, and its contents need an outline of
    // their own.
    QStringList titles;
    for (const QAction* item : menu.actions()) titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return titles.join(" | ").toStdString();
}

// Matches the title exactly and passes over plain items, which have no menu. Returns null when
// nothing matches.
const QMenu* submenu(const QMenu& menu, const QString& title) {
    for (const QAction* item : menu.actions())
        if (item->menu() != nullptr && item->text() == title) return item->menu();
    return nullptr;
}

// Descends into submenus, so one call on the top menu covers the whole tree.
void expectNoShortcuts(const QMenu& menu) {
    for (const QAction* item : menu.actions()) {
        EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
        if (item->menu() != nullptr) expectNoShortcuts(*item->menu());
    }
}

TEST_F(CanvasContextMenuTest, PlainWordsAndLinksGiveTheirItems) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = "plain words and [a link](https://example.com/x) after\n";
    view.open(text);
    const uint64_t linkStart = text.find('[');
    // The offset just past the closing parenthesis. The link's range is half-open, so the last
    // case expects the plain menu here while two bytes into the link gives the link items.
    const uint64_t linkEnd = text.find(')') + 1;
    const struct {
        uint64_t offset;
        std::string items;
    } cases[] = {
        {2, "Cut | Copy | Paste | Copy / Paste As… | - | Paragraph | Format | Insert"},
        {linkStart + 2,
         "Open Link | - | Cut | Copy | Copy Link Address | Paste | Copy / Paste As… | - | Paragraph | Format | Insert"},
        {linkEnd, "Cut | Copy | Paste | Copy / Paste As… | - | Paragraph | Format | Insert"},
    };
    for (const auto& entry : cases) {
        // The caller owns the menu returned, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(view.canvas->contextMenu(entry.offset));
        EXPECT_EQ(outline(*menu), entry.items) << entry.offset;
        expectNoShortcuts(*menu);
    }
    std::unique_ptr<QMenu> menu(view.canvas->contextMenu(linkStart + 2));
    for (const QAction* item : menu->actions()) {
        if (item->text() == "Open Link" || item->text() == "Copy Link Address") {
            // The destination travels in the item's data, which is where copying the link address
            // reads it from when the item is chosen.
            EXPECT_EQ(item->data().toString(), "https://example.com/x");
        }
    }
    // QMenu shows no tool tips unless asked to, so the items' tips would otherwise stay hidden.
    EXPECT_TRUE(menu->toolTipsVisible());
}

TEST_F(CanvasContextMenuTest, ARightClickOnAMisspelledWordPutsItsCorrectionsFirst) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = "a wrod here\n";
    view.open(text);
    const ByteRange mark{2, 6}; // "wrod"

    // Belongs to the test and is only lent to the canvas. It holds five actions, the separator
    // included, which is the count relied on below.
    QMenu corrections(QStringLiteral("Corrections"));
    corrections.addAction(QStringLiteral("word"));
    corrections.addAction(QStringLiteral("ward"));
    corrections.addSeparator();
    corrections.addAction(QStringLiteral("Ignore Spelling"));
    corrections.addAction(QStringLiteral("Learn Spelling"));
    // Records the offsets the provider is asked about, to show that a right-click asks once and at
    // the clicked position.
    std::vector<uint64_t> asked;
    ASSERT_NE(view.canvas->textCheckingBridge(), nullptr);
    view.canvas->textCheckingBridge()->setCorrectionsProvider([&](uint64_t offset) -> QMenu* {
        asked.push_back(offset);
        // Half-open like the mark: offsets 2 to 5 give the corrections, and 6 already gives null,
        // meaning no corrections.
        return mark.lowerBound <= offset && offset < mark.upperBound ? &corrections : nullptr;
    });

    const std::string plainItems = "Cut | Copy | Paste | Copy / Paste As… | - | Paragraph | Format | Insert";
    const struct {
        const char* name;
        uint64_t offset;
        std::string items;
        bool keepsCorrections;
    } cases[] = {
        {"inside the mark", 3, "word | ward | - | Ignore Spelling | Learn Spelling | - | " + plainItems, true},
        {"another word", 8, plainItems, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        asked.clear();
        const auto rect = view.canvas->caretRect(entry.offset);
        ASSERT_TRUE(rect);
        // The click is aimed at the caret's rectangle for the offset, so the canvas has to turn
        // the point back into that same offset.
        const QPoint at = rect->center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.canvas->mapToGlobal(at));
        QApplication::sendEvent(view.canvas, &event);

        QMenu* shown = nullptr;
        // Sending the event returns with the menu still open, so it can be found as the visible
        // direct child.
        for (QMenu* open : view.canvas->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            if (open->isVisible()) shown = open;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(outline(*shown), entry.items);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front(), entry.offset);
        if (entry.keepsCorrections) {
            EXPECT_EQ(view.canvas->contextTextCheckingMenuForTesting(), &corrections);
            // The corrections' own items, so choosing one performs its action;
            // validating the canvas's items leaves them as their menu made them.
            EXPECT_EQ(shown->actions().mid(0, 5), corrections.actions());
            for (const QAction* correction : corrections.actions())
                EXPECT_TRUE(correction->isEnabled()) << correction->text().toStdString();
        } else {
            EXPECT_EQ(view.canvas->contextTextCheckingMenuForTesting(), nullptr);
        }
        expectNoShortcuts(*shown);
        // Closed before the next case, because the search above takes whichever child menu is
        // visible.
        shown->close();
        QApplication::processEvents();
    }
    EXPECT_EQ(corrections.actions().size(), 5); // closing the context menu leaves them alone
    // The provider captures locals by reference, and those locals are destroyed before the
    // canvas's window, so it is removed first.
    view.canvas->textCheckingBridge()->setCorrectionsProvider({});
}

TEST_F(CanvasContextMenuTest, CommandSubmenusAndFlavours) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("word\n");
    std::unique_ptr<QMenu> menu(view.canvas->contextMenu(1));
    EXPECT_EQ(outline(*submenu(*menu, "Format")),
              "Strong | Emphasis | Precise | Strike | Inline Math | - | Hyperlink | - | Clear Format");
    EXPECT_EQ(outline(*submenu(*menu, "Paragraph")),
              "Heading 1 | Heading 2 | Heading 3 | Heading 4 | Heading 5 | Heading 6 | - | Paragraph | - | "
              "Increase Heading Level | Decrease Heading Level | Math Block | Code Fence | Callout | - | Quote | - | "
              "Ordered List | Unordered List | Task List | Toggle Task Status | Indent List | Outdent List");
    EXPECT_EQ(outline(*submenu(*menu, "Insert")),
              "Table | Image | - | Insert Paragraph Before | Insert Paragraph After | - | Link Reference | - | "
              "Horizontal Line");
    EXPECT_EQ(outline(*submenu(*menu, "Copy / Paste As…")),
              "Copy as Markdown | Copy as Plain Text | Copy as Rich Text | Copy as HTML Source | - | "
              "Paste as Plain Text | Paste as Literal Markdown Source");
    // The selector name and the raw value together are what performing the action needs; a wrong
    // value in either would leave the item without effect.
    const QAction* strong = submenu(*menu, "Format")->actions().front();
    EXPECT_EQ(ActionDispatcher::actionName(*strong), "performEditorCommand:");
    EXPECT_EQ(strong->data().toString(), "strong");
    EXPECT_FALSE(strong->toolTip().isEmpty());
}

TEST_F(CanvasContextMenuTest, CopyLinkAddressWritesOnlyAGivenDestination) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("[empty]() and [full](b.md)\n");
    // A known text to start from, so that a write of an empty address would show as a change.
    QApplication::clipboard()->setText("before");
    QAction item;
    item.setData(QString());
    view.canvas->copyContextLinkAddress(&item);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    // A missing sender is treated like an empty address: nothing is written.
    view.canvas->copyContextLinkAddress(nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    item.setData(QString("b.md"));
    view.canvas->copyContextLinkAddress(&item);
    EXPECT_EQ(QApplication::clipboard()->text(), "b.md");
}

TEST_F(CanvasContextMenuTest, ARightClickKeepsTheSelection) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("first words\n\nsecond words\n");
    view.canvas->moveSelection(EditorSelection{0, 5});
    // Offset 15 is inside "second", well away from the selection from 0 to 5, where a click could
    // have moved the caret.
    const auto rect = view.canvas->caretRect(15);
    ASSERT_TRUE(rect);
    const QPoint at = rect->center().toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.canvas->mapToGlobal(at));
    QApplication::sendEvent(view.canvas, &event);
    EXPECT_EQ(view.document->editPath().selection(), (EditorSelection{0, 5}));
    // The event left a menu open; it is closed here so that it does not outlast the test.
    for (QMenu* open : view.canvas->findChildren<QMenu*>()) open->close();
}

// The order of choice is the selection when it holds the offset, then the link's text, then the
// word. An empty string and nullopt are different answers: the first is a selection that trims to
// nothing, the second one that is too long.
TEST_F(CanvasContextMenuTest, LookUpTextIsTheSelectionTheLinkOrTheWord) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = "plain words and [a link](https://example.com/x) after\n";
    view.open(text);
    const uint64_t linkStart = text.find('[');
    EXPECT_EQ(view.canvas->lookUpRange(8), "words");
    EXPECT_EQ(view.canvas->lookUpRange(linkStart + 3), "a link");
    // Covers "plain words " with its trailing space, so the first expectation also needs the trim.
    view.canvas->moveSelection(EditorSelection{0, 12});
    EXPECT_EQ(view.canvas->lookUpRange(3), "plain words"); // the selection holds the offset, trimmed
    EXPECT_EQ(view.canvas->lookUpRange(12), "and");      // its upper bound is outside it
    view.canvas->moveSelection(EditorSelection{5, 6});
    EXPECT_EQ(view.canvas->lookUpRange(5), ""); // a selected space trims to nothing

    std::string longText;
    while (longText.size() < 5000) longText += "many words ";
    view.open(longText + "\n");
    // One byte over the limit, and the next selection exactly on it, so the limit itself is still
    // allowed.
    view.canvas->moveSelection(EditorSelection{0, 4097});
    EXPECT_EQ(view.canvas->lookUpRange(10), std::nullopt); // more than 4,096 bytes
    view.canvas->moveSelection(EditorSelection{0, 4096});
    EXPECT_TRUE(view.canvas->lookUpRange(10).has_value());
}

} // namespace
} // namespace velto

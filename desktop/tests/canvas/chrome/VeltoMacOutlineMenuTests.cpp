/*
 * Follows the outline menu from Markdown text to a moved caret. Filler::fill scans the document
 * behind an edit path and adds one item per heading, or a placeholder; an attached filler does so
 * each time the menu is about to show. Each heading item stores a byte offset and an action name,
 * and triggering it sends the jump to the canvas. Titles are also tested directly, with the
 * scanner run by hand.
 */
#include "desktop/canvas/chrome/VeltoMacOutlineMenu.hpp"

#include <string>

#include <QAction>
#include <QMenu>

#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/indexes/HeadingOutlineScanner.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using testing::EditingDocument;

class OutlineMenuTest : public testing::CanvasTest {};

QStringList texts(const QMenu& menu) {
    QStringList result;
    for (const QAction* action : menu.actions()) result << action->text();
    return result;
}

// Only the texts are returned, because the document and the menu both end with this function.
QStringList filled(std::string_view text) {
    EditingDocument document(text);
    QMenu menu;
    VeltoMacOutlineMenu::Filler::fill(menu, &document.editPath());
    return texts(menu);
}

TEST_F(OutlineMenuTest, PlaceholdersForNoDocumentAndNoHeadings) {
    QMenu menu;
    VeltoMacOutlineMenu::Filler::fill(menu, nullptr);
    EXPECT_EQ(texts(menu), QStringList{"No Document"});
    // The placeholder has no action name, so choosing it can't start a jump.
    EXPECT_TRUE(ActionDispatcher::actionName(*menu.actions().front()).empty());

    // A filler with no way to the front document, as before the application sets it.
    VeltoMacOutlineMenu::Filler filler;
    filler.attach(menu);
    // Attaching only hooks up the signal; emitting it by hand fills the menu without opening it on
    // screen.
    emit menu.aboutToShow();
    EXPECT_EQ(texts(menu), QStringList{"No Document"});

    EXPECT_EQ(filled("plain text\n\n- list\n"), QStringList{"No Headings"});
}

TEST_F(OutlineMenuTest, TheScannersCapEndsWithANote) {
    std::string text;
    // 4100 headings exceed the cap of 4096, so the menu holds 4096 headings, the last being H4095,
    // plus the note: 4097 items.
    for (int index = 0; index < 4100; ++index) text += "# H" + std::to_string(index) + "\n";
    const QStringList items = filled(text);
    ASSERT_EQ(items.size(), 4097);
    EXPECT_EQ(items[4095], "H4095");
    EXPECT_EQ(items.back(), "More headings not shown");
}

TEST_F(OutlineMenuTest, TitlesAreCutAt128BytesAndKeepTheirWhiteSpace) {
    const std::string exact(128, 'a');
    const std::string over(129, 'b');
    // "é" takes bytes 127 and 128, so the cut falls inside it.
    const std::string straddling = std::string(127, 'c') + "\xC3\xA9" + "d";
    // The limit counts UTF-8 bytes: 128 letters stay whole and 129 lose one and gain an ellipsis.
    // A cut inside "é" leaves a lone first byte, which decodes to U+FFFD. A line break within a
    // heading becomes a space, and outer blanks go while the inner double space stays.
    const struct {
        std::string source;
        QString title;
    } cases[] = {
        {"# " + exact + "\n", QString::fromStdString(exact)},
        {"# " + over + "\n", QString::fromStdString(std::string(128, 'b')) + QChar(0x2026)},
        {"# " + straddling + "\n", QString::fromStdString(std::string(127, 'c')) + QChar(0xFFFD) + QChar(0x2026)},
        {"Two\nlines\n===\n", "Two lines"},
        {"#  spaced  out \n", "spaced  out"},
        {"#\n", "(empty heading)"},
    };
    for (const auto& entry : cases) {
        BufferMarkdownSource source(testing::bytes(entry.source));
        const ContainerEngine engine(FeatureRegistry::registeredFeatures());
        CheckpointStore store;
        const HeadingOutline outline = HeadingOutlineScanner().scan(source, engine, store);
        // The next line reads the first entry, so the test stops here if the scan found none.
        ASSERT_EQ(outline.entries.size(), 1u) << entry.source;
        EXPECT_EQ(VeltoMacOutlineMenu::title(outline.entries[0], source), entry.title) << entry.source;
    }
    // Built by hand to reach the empty case without the scanner: the content range starts and ends
    // at 3, just after "## ".
    HeadingOutlineEntry emptyContent{2, ByteRange{0, 4}, ByteRange{3, 3}};
    BufferMarkdownSource source(testing::bytes("## \n"));
    EXPECT_EQ(VeltoMacOutlineMenu::title(emptyContent, source), "(empty heading)");
}

TEST_F(OutlineMenuTest, MenuTextEscapesMnemonicsAndTabsAndIndentsByLevel) {
    const QString em(QChar(0x2003));
    // Qt reads a single "&" as a mnemonic and a tab as the start of the shortcut column, so the
    // first is doubled and the second becomes a space. Each level below the first adds two em
    // spaces, hence four for level 3.
    EXPECT_EQ(filled("# Salt & Pepper\n\n### Tab\there\n"),
              (QStringList{"Salt && Pepper", em + em + em + em + "Tab here"}));
    EditingDocument document("# One\n\n###### Six\n");
    QMenu menu;
    VeltoMacOutlineMenu::Filler::fill(menu, &document.editPath());
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->property(VeltoMacOutlineMenu::indentationLevelProperty).toLongLong(), 0);
    // The property counts from zero, so a level 6 heading has 5.
    EXPECT_EQ(menu.actions()[1]->property(VeltoMacOutlineMenu::indentationLevelProperty).toLongLong(), 5);
    for (const QAction* action : menu.actions()) EXPECT_TRUE(action->shortcut().isEmpty());
}

TEST_F(OutlineMenuTest, ChoosingAHeadingJumpsToTheHeadingsStart) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Intro\n\n## Second\n");
    view.window.activateWindow();
    // The item names an action and holds no link to the canvas, so the canvas gets the focus
    // before the item is triggered.
    view.canvas->setFocus();
    QApplication::setActiveWindow(&view.window);
    QMenu menu;
    VeltoMacOutlineMenu::Filler::fill(menu, &view.document->editPath());
    ASSERT_EQ(menu.actions().size(), 1);
    QAction& heading = *menu.actions().front();
    // The heading starts at 7; its text at 10.
    EXPECT_EQ(heading.data().typeId(), QMetaType::ULongLong);
    // "Intro" and two line breaks take bytes 0 to 6, which puts the first "#" at 7.
    EXPECT_EQ(heading.data().toULongLong(), 7u);
    EXPECT_EQ(ActionDispatcher::actionName(heading), VeltoMacOutlineMenu::jumpAction);
    heading.trigger();
    // The canvas puts the caret past the hidden "## " markers.
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(10));
}

TEST_F(OutlineMenuTest, EachOpeningScansTheCurrentText) {
    EditingDocument document("# First\n");
    VeltoMacOutlineMenu::Filler filler;
    // The source is a function, asked for the edit path when needed; the document is declared
    // first and so outlives the filler that refers to it.
    filler.setEditPathSource([&] { return document.sharedEditPath(); });
    QMenu menu;
    filler.attach(menu);
    emit menu.aboutToShow();
    EXPECT_EQ(texts(menu), QStringList{"First"});
    const uint64_t end = document.editPath().source()->byteCount();
    ASSERT_TRUE(document.editPath().apply(EditPlan{{testing::edit(end, end, "\n## Added\n")},
                                                   EditorSelection::caret(end)}));
    emit menu.aboutToShow();
    // The exact list also shows that the second opening replaced the earlier items and did not add
    // to them.
    EXPECT_EQ(texts(menu), (QStringList{"First", QString(2, QChar(0x2003)) + "Added"}));
}

} // namespace
} // namespace velto

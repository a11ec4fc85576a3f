/*
 * Checks the accessibility tree that a canvas offers through Qt: the elements made from its
 * layout, their roles and texts, their parents and children, frames, presses and rotors. The
 * canvas keeps a cache that holds the elements in document order; a new layout replaces them, so a
 * pointer or an id is only good until then. Columns are no part of the document and are
 * synthesized for each table next to the elements. Each test opens a document in a window, reads
 * the tree and compares it with the canvas's own layout or source.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QAccessible>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityCache.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityColumn.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityElement.hpp"
#include "desktop/canvas/accessibility/VeltoMacCanvasAccessible.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;
using Rotor = VeltoMacCanvasView::AccessibilityRotor;
using Search = VeltoMacCanvasView::AccessibilityRotorSearch;
using Direction = VeltoMacCanvasView::AccessibilitySearchDirection;
using Role = VeltoMacAccessibilityConfiguration::Role;
using Case = EditorAccessibilityElement::Role::Case;

// The factory has to be installed before a test asks Qt for a canvas's interface, since Qt finds
// the interface through it. The helper returns the elements of one kind in document order; the
// cache owns them, so its result must be fetched again after a layout.
class CanvasAccessibilityElementsTest : public testing::CanvasTest {
protected:
    void SetUp() override { VeltoMacCanvasAccessible::installFactory(); }

    static std::vector<VeltoMacAccessibilityElement*> elementsOf(VeltoMacCanvasView& canvas, Case kind) {
        std::vector<VeltoMacAccessibilityElement*> found;
        for (auto* element : canvas.accessibilityCache().elements())
            if (element->record().role.kind() == kind) found.push_back(element);
        return found;
    }
};

// The expected table in the next test lists this document's elements in order and by index, so a
// construct added or moved here shifts the indices used there.
const char* const everyConstruct = "# Title\n"
                                   "\n"
                                   "Text with a [link](https://example.com) here.\n"
                                   "\n"
                                   "- item one\n"
                                   "- [x] done task\n"
                                   "- [ ] open task\n"
                                   "\n"
                                   "> quoted\n"
                                   "\n"
                                   "> [!WARNING]\n"
                                   "> Careful.\n"
                                   "\n"
                                   "```\n"
                                   "code line\n"
                                   "```\n"
                                   "\n"
                                   "---\n"
                                   "\n"
                                   "| A | B |\n"
                                   "|---|---|\n"
                                   "| 1 | 2 |\n"
                                   "\n"
                                   "![alt text](pic.png)\n"
                                   "\n"
                                   "$x^2$\n";

TEST_F(CanvasAccessibilityElementsTest, EveryConstructAnswersItsRoleTextsAndQtRole) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(everyConstruct, Mode::view);
    struct Expected {
        const char* roleText;
        QAccessible::Role qtRole;
        const char* name;
        const char* value;
        const char* description;
    };
    // A parent comes before its children, and a paragraph before the link inside it. Shown content
    // is reported as the value, while containers, tasks, links and images carry a name. An image
    // and a formula each have a text element in front of their own. Row numbers count the header
    // as row 1, so the first body cell is 2.1.
    const Expected expected[] = {
        {"heading 1", QAccessible::Heading, "", "Title", "heading level 1"},
        {"text", QAccessible::StaticText, "", "Text with a link here.", ""},
        {"link", QAccessible::Link, "link", "", ""},
        {"unordered list", QAccessible::List, "Unordered list", "", ""},
        {"list item", QAccessible::ListItem, "", "", "list item"},
        {"text", QAccessible::StaticText, "", "item one", ""},
        {"checked task", QAccessible::CheckBox, "done task", "", ""}, // the box itself is the check state
        {"text", QAccessible::StaticText, "", "done task", ""},
        {"unchecked task", QAccessible::CheckBox, "open task", "", ""},
        {"text", QAccessible::StaticText, "", "open task", ""},
        {"quote", QAccessible::Grouping, "Quotation", "", "quotation"},
        {"text", QAccessible::StaticText, "", "quoted", ""},
        {"callout", QAccessible::Grouping, "Warning callout", "", "callout"},
        {"text", QAccessible::StaticText, "", "Careful.", ""},
        {"code", QAccessible::StaticText, "", "code line", "code block"},
        {"rule", QAccessible::Separator, "", "", "separator"},
        {"table", QAccessible::Table, "Markdown table", "", ""},
        {"table header row", QAccessible::Row, "Header row", "", ""},
        {"table header 1", QAccessible::Cell, "", "A", "column header"},
        {"table header 2", QAccessible::Cell, "", "B", "column header"},
        {"table row 2", QAccessible::Row, "Row 2", "", ""},
        {"table cell 2.1", QAccessible::Cell, "", "1", ""},
        {"table cell 2.2", QAccessible::Cell, "", "2", ""},
        {"text", QAccessible::StaticText, "", "alt text", ""},
        {"image", QAccessible::Graphic, "alt text", "", ""},
        {"text", QAccessible::StaticText, "", "x^2", ""},
        {"math", QAccessible::StaticText, "", "x^2", "mathematical expression"},
    };
    const auto roles = view.canvas->accessibilityElementRoles();
    const auto& elements = view.canvas->accessibilityCache().elements();
    // Both lists are indexed together with the expected table below, so a difference in length has
    // to stop the test here.
    ASSERT_EQ(roles.size(), std::size(expected));
    ASSERT_EQ(elements.size(), std::size(expected));
    for (std::size_t index = 0; index < roles.size(); ++index) {
        SCOPED_TRACE(index);
        const Expected& e = expected[index];
        VeltoMacAccessibilityElement* element = elements[index];
        EXPECT_EQ(roles[index], e.roleText);
        // The role is checked twice, as the canvas's own text and as Qt's role, because several
        // texts share one Qt role: plain text, code and math are all StaticText.
        EXPECT_EQ(element->role(), e.qtRole);
        EXPECT_EQ(element->text(QAccessible::Name), QString::fromUtf8(e.name));
        EXPECT_EQ(element->text(QAccessible::Value), QString::fromUtf8(e.value));
        EXPECT_EQ(element->text(QAccessible::Description), QString::fromUtf8(e.description));
        // Reachable through Qt by its registered id.
        EXPECT_EQ(QAccessible::accessibleInterface(QAccessible::uniqueId(element)), element);
    }
    // What only the configuration or the state carries.
    const auto& heading = elements[0]->configuration();
    EXPECT_EQ(heading.role, Role::heading);
    EXPECT_EQ(heading.subrole, "AXHeadingLevel1");
    // Elements 6 and 8 are the two tasks; the configuration's value holds the check state that Qt
    // reads through state().
    EXPECT_EQ(elements[6]->configuration().value, VeltoMacAccessibilityConfiguration::Value(true));
    EXPECT_EQ(elements[8]->configuration().value, VeltoMacAccessibilityConfiguration::Value(false));
    EXPECT_TRUE(elements[6]->state().checkable);
    EXPECT_TRUE(elements[6]->state().checked);
    EXPECT_FALSE(elements[8]->state().checked);
    // Element 15 is the rule and the only one checked to be disabled; the table after it shows
    // that this doesn't carry over.
    EXPECT_FALSE(elements[15]->configuration().enabled);
    EXPECT_TRUE(elements[15]->state().disabled);
    EXPECT_FALSE(elements[16]->state().disabled);
    // An index range is a start and a length, counted from zero with the header as row 0. The cell
    // called 2.1 is therefore row 1, length 1, and column 0, length 1.
    EXPECT_EQ(elements[21]->configuration().rowIndexRange, (VeltoMacAccessibilityConfiguration::IndexRange{1, 1}));
    EXPECT_EQ(elements[21]->configuration().columnIndexRange, (VeltoMacAccessibilityConfiguration::IndexRange{0, 1}));
    // Only tasks and links can be pressed.
    EXPECT_NE(elements[2]->actionInterface(), nullptr);
    EXPECT_NE(elements[6]->actionInterface(), nullptr);
    EXPECT_EQ(elements[0]->actionInterface(), nullptr);
}

TEST_F(CanvasAccessibilityElementsTest, TheTreeIsKeptUntilTheNextLayoutAndThenReleased) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("# One\n\nA paragraph.\n", Mode::rendered);
    auto& canvas = *view.canvas;
    // The address shows that repeated calls return the same cache and don't build a new one.
    VeltoMacAccessibilityCache* first = &canvas.accessibilityCache();
    const std::vector<VeltoMacAccessibilityElement*> before = first->elements();
    ASSERT_FALSE(before.empty());
    // The id has to be taken now: after the relayout the elements in the old vector no longer
    // exist, and only the vector's size is read.
    const QAccessible::Id id = QAccessible::uniqueId(before.front());
    EXPECT_EQ(&canvas.accessibilityCache(), first);
    EXPECT_EQ(canvas.accessibilityCache().elements(), before);
    EXPECT_EQ(canvas.accessibilityChildren(), first->roots());

    canvas.relayoutCurrentBand();
    const auto& after = canvas.accessibilityCache();
    // The cache notes the layout it was built for, and this number is how a stale tree can be told
    // from a current one.
    EXPECT_EQ(after.generation(), canvas.layoutCount());
    ASSERT_EQ(after.elements().size(), before.size());
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr); // the old elements are gone
    EXPECT_EQ(QAccessible::accessibleInterface(QAccessible::uniqueId(after.elements().front())),
              after.elements().front());
}

TEST_F(CanvasAccessibilityElementsTest, TheCanvasHasItsRootsAsChildrenAndElementsTheirRecordsChildren) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Some [link](x) text.\n\n- one\n- two\n", Mode::rendered);
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view.canvas);
    ASSERT_NE(canvas, nullptr);
    const auto& roots = view.canvas->accessibilityChildren();
    // At least, not exactly: the canvas may have further children after its roots, and the loop
    // checks only the first ones.
    ASSERT_GE(canvas->childCount(), static_cast<int>(roots.size()));
    for (std::size_t index = 0; index < roots.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(canvas->child(static_cast<int>(index)), roots[index]);
        EXPECT_EQ(canvas->indexOfChild(roots[index]), static_cast<int>(index));
        EXPECT_EQ(roots[index]->parent(), canvas);
    }
    // A link inside a paragraph hangs below it; a list holds its items.
    const auto links = elementsOf(*view.canvas, Case::link);
    ASSERT_EQ(links.size(), 1u);
    QAccessibleInterface* paragraph = links[0]->parent();
    // If the link hung directly below the canvas, the checks that follow would be looking at the
    // wrong parent.
    ASSERT_NE(paragraph, canvas);
    EXPECT_EQ(paragraph->role(), QAccessible::StaticText);
    // Goes through the index and back, so child and indexOfChild have to use the same order.
    EXPECT_EQ(paragraph->child(paragraph->indexOfChild(links[0])), links[0]);
    const auto lists = elementsOf(*view.canvas, Case::list);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->childCount(), 2);
    EXPECT_EQ(lists[0]->child(1)->role(), QAccessible::ListItem);
}

TEST_F(CanvasAccessibilityElementsTest, SourceCodeModeHasOneCodeElementPerLine) {
    CanvasServices services;
    // Tall enough for more than 256 lines to be laid out, which is needed to reach the element
    // cap; the ASSERT_GE below makes sure of it.
    CanvasWindow view(services, {800, 20000});
    std::string text = "| a | b |\n|---|---|\n| 1 | 2 |\n";
    for (int line = 0; line < 300; ++line) text += "line " + std::to_string(line) + "\n";
    view.open(text, Mode::sourceCode);
    auto& canvas = *view.canvas;
    const auto& cache = canvas.accessibilityCache();
    const auto& lines = canvas.layoutResult()->lines;
    ASSERT_GE(lines.size(), 256u);
    // The document has 303 lines of text, but the tree stops at 256 elements and says so through
    // the truncated flag.
    ASSERT_EQ(cache.elements().size(), 256u);
    EXPECT_TRUE(cache.result().truncated);
    // The first three lines look like a table, but in this mode they are plain code lines, so no
    // columns are made for them.
    EXPECT_TRUE(cache.supplementary().empty());
    for (std::size_t index = 0; index < cache.elements().size(); ++index) {
        SCOPED_TRACE(index);
        const auto* element = cache.elements()[index];
        EXPECT_EQ(element->record().role.kind(), Case::code);
        EXPECT_EQ(element->record().sourceRange, lines[index].sourceRange);
        EXPECT_EQ(element->configuration().roleDescription, "code block");
    }
    EXPECT_EQ(cache.elements()[0]->text(QAccessible::Value), "| a | b |");
    EXPECT_EQ(cache.elements()[3]->text(QAccessible::Value), "line 0");
}

TEST_F(CanvasAccessibilityElementsTest, ATableHasRowsCellsAndSynthesizedColumns) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("| A | B | C |\n|---|---|---|\n| a1 | b1 | c1 |\n| a2 | b2 | c2 |\n", Mode::view);
    auto& canvas = *view.canvas;
    const auto tables = elementsOf(canvas, Case::table);
    ASSERT_EQ(tables.size(), 1u);
    VeltoMacAccessibilityElement& table = *tables[0];
    const auto rows = elementsOf(canvas, Case::tableRow);
    // One header row and two body rows; the delimiter line makes no row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(table.rows(), rows);
    EXPECT_EQ(table.children(), rows);
    EXPECT_EQ(table.header(), rows[0]);
    // The table's columns are the cache's supplementary elements themselves, compared by pointer,
    // and not copies of them.
    ASSERT_EQ(table.columns(), canvas.accessibilityCache().supplementary());
    ASSERT_EQ(table.columns().size(), 3u);
    canvas.accessibilityChildren(); // refreshes the column frames
    // Indexed by column first and then by row, because each column lists its cells from top to
    // bottom, the header included.
    const char* const cells[3][3] = {{"A", "a1", "a2"}, {"B", "b1", "b2"}, {"C", "c1", "c2"}};
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const VeltoMacAccessibilityColumn& made = *table.columns()[static_cast<std::size_t>(column)];
        EXPECT_EQ(made.label(), "Column " + std::to_string(column + 1));
        EXPECT_EQ(made.text(QAccessible::Name), QString::fromStdString(made.label()));
        EXPECT_EQ(made.role(), QAccessible::Column);
        EXPECT_EQ(made.parent(), &table);
        ASSERT_EQ(made.cells().size(), 3u);
        // A column has no rectangle in the layout; its frame is the union of its cells' frames,
        // built up here in the same way.
        QRectF united;
        for (int row = 0; row < 3; ++row) {
            const auto* cell = made.cells()[static_cast<std::size_t>(row)];
            EXPECT_EQ(cell->text(QAccessible::Value), cells[column][row]);
            united = united.united(cell->accessibilityFrame());
        }
        EXPECT_EQ(made.frame(), united);
        EXPECT_FALSE(made.frame().isEmpty());
    }
    // Qt's table and cell interfaces over the same tree.
    QAccessibleTableInterface* grid = table.tableInterface();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->columnDescription(1), "Column 2");
    // Row and column count from zero with the header as row 0, so (2, 1) is the second body row
    // and the second column, "b2".
    QAccessibleInterface* b2 = grid->cellAt(2, 1);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->text(QAccessible::Value), "b2");
    QAccessibleTableCellInterface* cell = b2->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowIndex(), 2);
    EXPECT_EQ(cell->columnIndex(), 1);
    EXPECT_EQ(cell->rowExtent(), 1);
    EXPECT_EQ(cell->table(), &table);
    // A body cell names the header of its own column, and a header cell has none above it, so its
    // list is empty.
    const auto headers = cell->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0]->text(QAccessible::Value), "B");
    EXPECT_TRUE(grid->cellAt(0, 1)->tableCellInterface()->columnHeaderCells().isEmpty());
    // Rows run from 0 to 2; an index beyond them gives null and not some other cell.
    EXPECT_EQ(grid->cellAt(3, 0), nullptr);
}

TEST_F(CanvasAccessibilityElementsTest, PressingATaskNeedsAnEditingModeAndALinkIsActivated) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = "Intro [link](x).\n\n- [ ] open task\n";
    view.open(text, Mode::view);
    auto& canvas = *view.canvas;
    auto tasks = elementsOf(canvas, Case::task);
    ASSERT_EQ(tasks.size(), 1u);
    // View mode doesn't allow edits, so the press is refused and must leave both the text and the
    // caret as they were.
    EXPECT_FALSE(tasks[0]->accessibilityPerformPress());
    EXPECT_EQ(canvas.sourceText({0, text.size()}), text);
    EXPECT_EQ(canvas.editPath()->selection(), EditorSelection::caret(0));

    canvas.setMode(Mode::rendered);
    // Fetched again, because a layout releases the elements held before it.
    tasks = elementsOf(canvas, Case::task);
    ASSERT_EQ(tasks.size(), 1u);
    // Kept as a number, since the element may be gone once the press has changed the document.
    const uint64_t start = tasks[0]->record().sourceRange.lowerBound;
    const bool pressed = tasks[0]->accessibilityPerformPress();
    // The answer is the toggle command's; when it acts, the box has turned
    // and the caret stands where the command put it.
    const std::string after = canvas.sourceText({0, canvas.editPath()->source()->byteCount()});
    EXPECT_TRUE(pressed);
    EXPECT_NE(after.find("[x]"), std::string::npos);
    EXPECT_GT(canvas.editPath()->selection().focus, start);

    // A link is activated in any mode; other roles refuse.
    const auto links = elementsOf(canvas, Case::link);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0]->accessibilityPerformPress());
    // A text element offers no press, so the call has to report failure without doing anything.
    EXPECT_FALSE(elementsOf(canvas, Case::text)[0]->accessibilityPerformPress());
    // Qt's press action runs the same press.
    canvas.moveSelection(EditorSelection::caret(0));
    // The first press changed the source, so the pointers from before it can't be used here.
    tasks = elementsOf(canvas, Case::task);
    tasks[0]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The second press clears the mark set by the first, which restores the original text exactly,
    // byte for byte.
    EXPECT_EQ(canvas.sourceText({0, canvas.editPath()->source()->byteCount()}), text) << "the box turned back";
}

TEST_F(CanvasAccessibilityElementsTest, ElementsOutlivingTheirCanvasAnswerNothing) {
    CanvasServices services;
    // Held by pointer so that the canvas can be destroyed in the middle of the test while the
    // services, which it uses, stay alive.
    auto view = std::make_unique<CanvasWindow>(services);
    view->open("[link](x)\n", Mode::rendered);
    // Held outside the tree: the element the tree made, copied.
    const auto links = elementsOf(*view->canvas, Case::link);
    ASSERT_EQ(links.size(), 1u);
    // Built by the test from copies of the record and configuration, so it isn't owned by the
    // cache and isn't released with it.
    VeltoMacAccessibilityElement orphan(view->canvas, links[0]->record(), links[0]->configuration());
    EXPECT_TRUE(orphan.isValid());
    view.reset();
    // After the canvas is gone every call has to notice this first: the frame is empty, the press
    // fails and the parent is null.
    EXPECT_FALSE(orphan.isValid());
    EXPECT_EQ(orphan.accessibilityFrame(), QRectF());
    EXPECT_FALSE(orphan.accessibilityPerformPress());
    EXPECT_EQ(orphan.parent(), nullptr);
}

TEST_F(CanvasAccessibilityElementsTest, RotorsFindTheNextAndPreviousItemOfTheirKind) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = "# INTRODUCTION\n\nSee [first](a), [second](b) and [third](c).\n\n## Usage\n";
    view.open(text, Mode::view);
    auto& canvas = *view.canvas;
    EXPECT_EQ(canvas.accessibilityCustomRotors(),
              (std::vector<Rotor>{Rotor::heading, Rotor::link, Rotor::list, Rotor::table, Rotor::image}));
    const auto links = elementsOf(canvas, Case::link);
    ASSERT_EQ(links.size(), 3u);
    // A search names its current item by the start of that item's source range, so these offsets
    // serve both as input and as expected result.
    const auto at = [&](std::size_t index) { return static_cast<int64_t>(links[index]->record().sourceRange.lowerBound); };

    struct Query {
        const char* name;
        Rotor rotor;
        Search search;
        std::optional<std::string> label; // none: no result
        std::optional<int64_t> location;
    };
    // There is no wrapping: backward from the first link finds nothing. Without a current item a
    // search starts at the first or, going backward, at the last. Location 1 is the start of no
    // link and counts as no current item. The filter ignores letter case and the white space
    // around it, so "  intro\n" finds INTRODUCTION, and "THI" passes over "second" to reach
    // "third".
    const Query cases[] = {
        {"next from the first link", Rotor::link, {at(0), Direction::next, ""}, "second", at(1)},
        {"previous from the last link", Rotor::link, {at(2), Direction::previous, ""}, "second", at(1)},
        {"previous from the first link", Rotor::link, {at(0), Direction::previous, ""}, std::nullopt, {}},
        {"next without a current item", Rotor::link, {std::nullopt, Direction::next, ""}, "first", at(0)},
        {"previous without a current item", Rotor::link, {std::nullopt, Direction::previous, ""}, "third", at(2)},
        {"an unknown location starts over", Rotor::link, {int64_t{1}, Direction::next, ""}, "first", at(0)},
        {"a lower-case filter", Rotor::heading, {std::nullopt, Direction::next, "  intro\n"}, "INTRODUCTION", 0},
        {"a filter skipping items", Rotor::link, {at(0), Direction::next, "THI"}, "third", at(2)},
        {"a filter matching nothing", Rotor::heading, {std::nullopt, Direction::next, "absent"}, std::nullopt, {}},
        {"no items of the kind", Rotor::table, {std::nullopt, Direction::next, ""}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = canvas.rotor(c.rotor, c.search);
        // Either both have a value or neither has; the continue below then skips the cases that
        // expect none.
        ASSERT_EQ(result.has_value(), c.label.has_value());
        if (!result) continue;
        EXPECT_EQ(result->label, c.label);
        EXPECT_EQ(result->targetRange.location, c.location);
    }
    const auto heading = canvas.rotor(Rotor::heading, {std::nullopt, Direction::next, ""});
    ASSERT_TRUE(heading);
    // The heading line is 14 characters, "# " and 12 letters, and its line feed makes 15, so the
    // target covers the whole line and not just the title that serves as label.
    EXPECT_EQ(heading->targetRange, (VeltoMacCanvasView::AccessibilityRange{0, 15}));
}

TEST_F(CanvasAccessibilityElementsTest, FramesFollowTheLayoutAndAScrolledWideTable) {
    CanvasServices services;
    // A narrow window and 40 columns make the table wider than its viewport, without which it
    // couldn't be scrolled sideways.
    CanvasWindow view(services, {500, 600});
    std::string header = "|", rule = "|", row = "|";
    for (int column = 0; column < 40; ++column) {
        header += " h" + std::to_string(column) + " |";
        rule += "---|";
        row += " c" + std::to_string(column) + " |";
    }
    view.open("Before.\n\n" + header + "\n" + rule + "\n" + row + "\n\n---\n", Mode::view);
    auto& canvas = *view.canvas;
    const EditorTableFrame frame = canvas.layoutResult()->tables.at(0);
    // The 40 points scrolled below need room; if the table fitted, the frames would not move.
    ASSERT_LT(frame.viewportWidth, frame.width);
    const auto cells = elementsOf(canvas, Case::tableCell);
    ASSERT_FALSE(cells.empty());
    const auto& cell = cells.back()->record();
    const double clip = view.scrollView->clipOriginY();
    // Records store positions in units of 1/65536, so 98304 stands for 1.5. The horizontal origin
    // is the table's own, while the vertical position adds the top margin and subtracts how far
    // the view is scrolled.
    const QRectF expected(canvas.tableOriginX(frame) + cell.x / 65536.0, canvas.topMargin() + cell.y / 65536.0 - clip,
                          cell.width / 65536.0, cell.height / 65536.0);
    const QRectF resting = cells.back()->accessibilityFrame();
    // Frames are in screen coordinates, so the canvas position is mapped with mapToGlobal; the
    // size needs no mapping.
    EXPECT_EQ(resting, QRectF(canvas.mapToGlobal(expected.topLeft()), expected.size()));
    // Qt wants whole numbers, and the aligned rectangle is the smallest one that still contains
    // the exact frame.
    EXPECT_EQ(cells.back()->rect(), resting.toAlignedRect());

    EXPECT_DOUBLE_EQ(canvas.scrollTableForTesting(frame.blockRange, 40), 40);
    // The same element is asked again, with no new tree: its frame is worked out at the time of
    // the call, so it follows the table's scroll offset. Content scrolled by 40 moves 40 to the
    // left and keeps its size.
    const QRectF scrolled = cells.back()->accessibilityFrame();
    EXPECT_DOUBLE_EQ(scrolled.left(), resting.left() - 40);
    EXPECT_EQ(scrolled.size(), resting.size());

    // A rule spans the column whatever its record's width.
    const auto rules = elementsOf(canvas, Case::rule);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_DOUBLE_EQ(rules[0]->accessibilityFrame().width(), canvas.columnWidth());
}

TEST_F(CanvasAccessibilityElementsTest, AnEmptyCanvasHasAnEmptyTree) {
    CanvasServices services;
    CanvasWindow view(services);
    auto& canvas = *view.canvas;
    // No document has been opened, yet asking for the cache must work and give an empty,
    // untruncated result, and a rotor search must find nothing.
    const auto& cache = canvas.accessibilityCache();
    EXPECT_TRUE(cache.elements().empty());
    EXPECT_TRUE(cache.result().elements.empty());
    EXPECT_FALSE(cache.result().truncated);
    EXPECT_TRUE(canvas.accessibilityElementRoles().empty());
    EXPECT_EQ(canvas.rotor(Rotor::heading, {}), std::nullopt);
}

} // namespace
} // namespace velto

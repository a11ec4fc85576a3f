/*
 * Checks formulas and diagrams that the canvas shows as drawn panels in place of their source: how
 * clicks, typing and caret motion treat them as one unit, which blocks can scroll sideways, and
 * how a formula that fails to render reports why. The tests find a block's laid-out line by its
 * source offset, aim at a point inside that line's box, and compare the caret with the two ends of
 * the line's source range. The layout must exist before a line is looked up, so the document is
 * opened first, and the failure test also lets later work settle.
 */
#include <QAccessible>
#include <QHelpEvent>
#include <QToolTip>

#include "desktop/canvas/CanvasRichBlocks.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityCache.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityElement.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/canvas/MouseTestSupport.hpp"

namespace velto {
namespace {

using testing::CanvasMouse;
using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;
using Motion = VeltoMacCanvasView::Motion;

class CanvasRichBlocksTest : public testing::CanvasTest {
protected:
    // Shared by the views a test opens, unlike the text, layout and selection, which belong to
    // each window.
    CanvasServices services;

    // The laid-out line of the block that starts at `start`.
    static std::optional<EditorDisplayLine> blockLine(const CanvasWindow& view, uint64_t start) {
        // The first match wins, so a block laid out as several lines yields its top one. The line
        // is returned as a copy and describes the layout at the time of the call; the layout
        // result is dereferenced unchecked, so a document must be open.
        for (const EditorDisplayLine& line : view.canvas->layoutResultForTesting()->lines)
            if (line.blockRange.lowerBound == start) return line;
        return std::nullopt;
    }
    // A point inside a line's box at a fraction of its width, at mid-height.
    static QPointF inside(const CanvasWindow& view, const EditorDisplayLine& line, double fraction) {
        // Line widths and positions are fixed point, 65536 to one unit, while the origin and
        // margin are already in view units. A fraction of 0.5 gives the middle of the box. The
        // result is in document coordinates and does not allow for scrolling.
        return {view.canvas->originX(line) + fraction * line.width / 65536.0,
                view.canvas->topMargin() + (line.y + line.height / 2) / 65536.0};
    }
    static std::string text(const CanvasWindow& view) {
        const MarkdownSource& source = *view.document->editPath().source();
        return source.readText({0, source.byteCount()});
    }
};

//                                    8              24
constexpr std::string_view formula = "Before\n\n$$\\frac{1}{2}$$\n\nAfter\n";
// "Before" is six bytes and two line feeds follow, so the formula starts at 8. The failing formula
// further down has the same lead-in and reuses this offset.
constexpr uint64_t formulaStart = 8;

TEST_F(CanvasRichBlocksTest, ClicksAndTypingNeverReachAFormulasHiddenSource) {
    const struct {
        const char* label;
        double fraction;
        bool atStart;
    } clicks[] = {
        {"the left half takes the start", 0.2, true},
        {"the right half takes the end", 0.8, false},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.label);
        CanvasWindow view(services);
        view.open(formula);
        const auto line = blockLine(view, formulaStart);
        ASSERT_TRUE(line);
        // Without a range here the formula would be showing as plain text, and the expectations
        // about its edges would not be testing a panel.
        ASSERT_TRUE(CanvasRichBlocks::range(*view.canvas, *line));
        const ByteRange block = line->sourceRange;
        CanvasMouse mouse{*view.canvas};
        mouse.click(inside(view, *line, c.fraction));
        // The box is split at its middle: a click at 0.2 of the width gives the lower bound of the
        // source range, one at 0.8 the upper.
        const uint64_t expected = c.atStart ? block.lowerBound : block.upperBound;
        EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(expected));
        // The caret stands at that edge of the panel, over its whole height.
        const auto caret = view.canvas->caretRect(expected);
        ASSERT_TRUE(caret);
        EXPECT_NEAR(caret->center().x(),
                    view.canvas->originX(*line) + (c.atStart ? 0 : line->width / 65536.0), 1.0);
        EXPECT_NEAR(caret->height(), line->height / 65536.0, 0.01);
        view.canvas->insertText("Q");
        // The "Q" has to land outside the delimiters. Had the caret been anywhere within the
        // hidden source, the letter would split this string and the search would fail.
        EXPECT_NE(text(view).find("$$\\frac{1}{2}$$"), std::string::npos) << text(view);
    }
}

TEST_F(CanvasRichBlocksTest, TheCaretStepsOverAFormulaAsOneUnit) {
    CanvasWindow view(services);
    view.open(formula);
    const auto line = blockLine(view, formulaStart);
    ASSERT_TRUE(line);
    const ByteRange block = line->sourceRange;
    view.canvas->moveSelection(EditorSelection::caret(block.lowerBound));
    view.canvas->performMotion(Motion::right, false);
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(block.upperBound));
    view.canvas->performMotion(Motion::left, false);
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(block.lowerBound));

    // The source-code mode shows the source, so the caret walks through it.
    view.canvas->setMode(Mode::sourceCode);
    view.canvas->moveSelection(EditorSelection::caret(block.lowerBound));
    view.canvas->performMotion(Motion::right, false);
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(block.lowerBound + 1));
}

TEST_F(CanvasRichBlocksTest, OnlyCodeShownAsTextScrollsSideways) {
    std::string wide = "graph LR\n";
    // The twelve nodes and "End" form one line of 473 characters, far wider than the window. The
    // diagram and the code share this body, so their differing fences alone account for the
    // different result.
    for (int node = 0; node < 12; ++node)
        wide += "N" + std::to_string(node) + "[A label long enough to be wide] --> ";
    wide += "End\n";
    const std::string diagram = "```mermaid\n" + wide + "```\n";
    const std::string code = "```\n" + wide + "```\n";
    CanvasWindow view(services);
    view.open(diagram + "\n" + code);
    const auto diagramLine = blockLine(view, 0);
    // One line feed separates the two blocks, so the code's fence starts one byte after the
    // diagram's text ends.
    const auto codeLine = blockLine(view, diagram.size() + 1);
    ASSERT_TRUE(diagramLine && codeLine);
    ASSERT_TRUE(CanvasRichBlocks::range(*view.canvas, *diagramLine));
    EXPECT_FALSE(view.canvas->tableViewportGeometry(diagramLine->blockRange)) << "a diagram has no scroller";
    EXPECT_TRUE(view.canvas->tableViewportGeometry(codeLine->blockRange)) << "wide code still scrolls";
}

TEST_F(CanvasRichBlocksTest, AFailedFormulaSaysWhyInItsToolTipAndToAssistiveTechnologies) {
    CanvasWindow view(services);
    view.open("Before\n\n$$\n\\foo{x}\n$$\n\nAfter\n");
    // The failure is read after the canvas's later work has run, since the block may not have its
    // final state straight after opening.
    services.settleLaterWork();
    const auto line = blockLine(view, formulaStart);
    ASSERT_TRUE(line);
    const auto failure = CanvasRichBlocks::failureAt(*view.canvas, line->sourceRange.lowerBound);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message.starts_with("KX-SYN-201: ")) << failure->message;

    const QPointF point = inside(view, *line, 0.5);
    // Help events carry widget coordinates, so the scrolled distance is taken off the document
    // point.
    const QPoint local(static_cast<int>(point.x()), static_cast<int>(point.y() - view.canvas->clipOriginY()));
    QHelpEvent help(QEvent::ToolTip, local, view.canvas->mapToGlobal(local));
    QApplication::sendEvent(view.canvas, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), failure->message);
    // Qt keeps one tool tip for the whole application, so it is hidden here rather than left for a
    // later test to find.
    QToolTip::hideText();

    // The expectations in the loop run just for math elements. Without this flag a cache holding
    // none would pass unnoticed.
    bool described = false;
    for (const auto* element : view.canvas->accessibilityCache().elements())
        if (element->record().role.kind() == EditorAccessibilityElement::Role::Case::math) {
            EXPECT_EQ(element->configuration().help, failure->accessibilityDescription);
            EXPECT_TRUE(element->configuration().help->starts_with("Math source fallback. KX-SYN-201: "));
            described = true;
        }
    EXPECT_TRUE(described);
}

} // namespace
} // namespace velto

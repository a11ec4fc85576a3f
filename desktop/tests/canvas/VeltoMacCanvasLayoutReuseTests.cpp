#include <QImage>
#include <QPainter>

#include <cmath>

#include <random>

#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "editor/editing/EditorTypingCommands.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;

class CanvasLayoutReuseTest : public testing::CanvasTest {};

// Mixed blocks: headings, wrapping and long paragraphs, tight, loose, task
// and nested lists, nested quotes, tables, fences, footnotes, reference
// links, rules and HTML.
std::string generatedDocument(std::mt19937& random, std::size_t bytes) {
    std::string text;
    for (std::size_t block = 0; text.size() < bytes; ++block) {
        const std::string n = std::to_string(block);
        switch (random() % 12) {
        case 0: text += "## Heading " + n + "\n\n"; break;
        case 1:
            text += "Paragraph " + n + " has **strong**, *emphasised*, `code` and a [link](https://example.com/" + n +
                    ") in a sentence long enough to wrap at least once in the column.\n\n";
            break;
        case 2:
            text += "Long " + n;
            for (int sentence = 0; sentence < 30; ++sentence) text += " runs on with *some* words and `code` again.";
            text += "\n\n";
            break;
        case 3: text += "- tight " + n + "\n- second\n  - nested\n    - deeper\n\n"; break;
        case 4: text += "1. loose " + n + "\n\n2. second\n\n   more of it\n\n"; break;
        case 5: text += "> quoted " + n + "\n> more\n>\n> > nested quote\n\n"; break;
        case 6: text += "| a | b " + n + " |\n|---|---|\n| 1 | two |\n| three | 4 |\n\n"; break;
        case 7: text += "```\nint value = " + n + ";\n\nreturn value;\n```\n\n"; break;
        case 8: text += "A note[^n" + n + "] here.\n\n[^n" + n + "]: The note " + n + ".\n\n"; break;
        case 9: text += "See [ref " + n + "][r" + n + "] and [missing][nowhere].\n\n[r" + n + "]: https://x.org\n\n"; break;
        case 10: text += "- [ ] task " + n + "\n- [x] done\n\n---\n\n"; break;
        case 11: text += "<div>\nhtml " + n + "\n</div>\n\nAfter <b>html</b>.\n\n"; break;
        }
    }
    return text;
}

EditPlan replacement(ByteRange range, std::string_view text) {
    return EditorTypingCommands::literalReplacement(range, std::vector<uint8_t>(text.begin(), text.end()),
                                                    EditorSelection::caret(range.lowerBound + text.size()),
                                                    UndoCoalescingClass::typing);
}

// An edit inside the laid-out band: typed bytes, Return, a pasted block, a
// deleted line or byte, a heading or list marker at a line start, a fence.
EditPlan randomEdit(std::mt19937& random, const std::string& text, ByteRange band) {
    const uint64_t span = std::max<uint64_t>(band.count(), 1);
    const uint64_t at = std::min<uint64_t>(band.lowerBound + random() % span, text.size());
    const uint64_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1) == std::string::npos
                                   ? 0
                                   : text.rfind('\n', at == 0 ? 0 : at - 1) + 1;
    const uint64_t lineEnd = std::min<uint64_t>(text.find('\n', at) == std::string::npos ? text.size()
                                                                                        : text.find('\n', at) + 1,
                                                text.size());
    // Definitions in the band: removing one unresolves links and footnotes
    // in blocks the edit does not touch.
    const uint64_t definition = text.find("\n[", band.lowerBound);
    switch (random() % 11) {
    case 9: return replacement({lineStart, lineStart}, "[nowhere]: https://n.org\n\n[^n1]: Defined.\n\n");
    case 10:
        if (definition < band.upperBound && definition + 1 < text.size()) {
            const uint64_t end = text.find('\n', definition + 1);
            return replacement({definition + 1, end == std::string::npos ? text.size() : end + 1}, "");
        }
        return replacement({at, at}, "[^n1] ");
    case 0: return replacement({at, at}, "x");
    case 1: return replacement({at, at}, "\n");
    case 2: return replacement({lineStart, lineStart}, "Pasted **block** with a [link](https://p.org).\n\n- one\n- two\n\n");
    case 3: return replacement({lineStart, lineEnd}, "");
    case 4: return replacement({lineStart, lineStart}, "# ");
    case 5: return replacement({lineStart, lineStart}, "- ");
    case 6: return replacement({lineStart, lineStart}, "```\n");
    case 7: return replacement({at, std::min<uint64_t>(at + 1, text.size())}, "");
    default: return replacement({at, at}, "word ");
    }
}

QImage viewport(VeltoMacCanvasView& canvas) {
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF visible = canvas.visibleRect();
    painter.translate(0, -visible.top());
    canvas.draw(painter, visible);
    return image;
}

// Two canvases take the same edits; one keeps the blocks an edit left alone,
// the other lays every band out whole.
struct Twins {
    explicit Twins(const std::string& text, uint64_t caret) {
        for (CanvasWindow* view : {&reusing, &whole}) {
            view->open(text);
            view->canvas->moveSelection(EditorSelection::caret(caret));
            view->canvas->selectionDidChange();
            view->canvas->finishSeekingForTesting();
        }
        whole.canvas->layoutReuseDisabledForTesting = true;
        // The reusing canvas shows a steady caret.
        reusing.activate();
        reusing.canvas->setCaretBlinkElapsedForTesting(0.1);
    }

    // Applies `plan` to both; answers the blocks the reusing canvas copied.
    std::size_t apply(const EditPlan& plan) {
        reusing.canvas->takePaintedRegionForTesting();
        EXPECT_EQ(reusing.canvas->applyEditPlan(plan), whole.canvas->applyEditPlan(plan));
        EXPECT_EQ(whole.canvas->layoutReuseForTesting().copiedCount(), 0u);
        const std::size_t copied = reusing.canvas->layoutReuseForTesting().copiedCount();
        // Discovery of definitions and footnotes, as the main queue runs it
        // once typing pauses.
        reusingServices.scheduler().advance(1);
        wholeServices.scheduler().advance(1);
        EXPECT_EQ(whole.canvas->layoutReuseForTesting().copiedCount(), 0u);
        return copied;
    }

    // Layouts, badges and pixels agree.
    void expectSame(const std::string& label) {
        ASSERT_EQ(reusing.document->text(), whole.document->text()) << label;
        const auto& kept = reusing.canvas->layoutResultForTesting();
        const auto& laidOut = whole.canvas->layoutResultForTesting();
        ASSERT_EQ(kept.has_value(), laidOut.has_value()) << label;
        ASSERT_EQ(kept->lines.size(), laidOut->lines.size()) << label;
        for (std::size_t line = 0; line < kept->lines.size(); ++line)
            ASSERT_EQ(kept->lines[line], laidOut->lines[line]) << label << " line " << line;
        ASSERT_TRUE(*kept == *laidOut) << label;
        ASSERT_TRUE(reusing.canvas->listBadges() == whole.canvas->listBadges()) << label;
        ASSERT_EQ(viewport(*reusing.canvas), viewport(*whole.canvas)) << label;
        // What the edit repainted, caret included, shows what a whole
        // repaint shows.
        const QImage partial = reusing.shown();
        ASSERT_FALSE(partial.isNull()) << label;
        int64_t painted = 0;
        lastPainted = reusing.canvas->takePaintedRegionForTesting();
        for (const QRect& piece : lastPainted) painted += static_cast<int64_t>(piece.width()) * piece.height();
        if (painted < int64_t{reusing.canvas->width()} * reusing.canvas->height()) ++partialRepaints;
        ASSERT_TRUE(reusing.canvas->caretPresentationForTesting()->isVisible) << label;
        reusing.canvas->update();
        ASSERT_EQ(testing::differingPixels(partial, reusing.shown()), 0) << label;
    }

    CanvasServices reusingServices;
    CanvasServices wholeServices;
    CanvasWindow reusing{reusingServices};
    CanvasWindow whole{wholeServices};
    int partialRepaints = 0; // checks that followed an edit repainting less than the view
    QRegion lastPainted;     // what the last checked edit repainted
};

TEST_F(CanvasLayoutReuseTest, EditsKeepTheLayoutAndPixelsOfAWholeLayout) {
    std::size_t copied = 0;
    int partialRepaints = 0;
    for (const uint32_t seed : {7u, 21u, 1234u}) {
        std::mt19937 random(seed);
        const std::string text = generatedDocument(random, 24 * 1024);
        Twins twins(text, text.size() / 2);
        for (int step = 0; step < 40; ++step) {
            const auto& before = twins.reusing.canvas->layoutResultForTesting();
            ASSERT_TRUE(before.has_value());
            const std::string label = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            copied += twins.apply(randomEdit(random, twins.reusing.document->text(), before->coveredRange));
            twins.expectSame(label);
            if (HasFatalFailure()) return;
            // A letter typed where the caret now stands, in view.
            const uint64_t caret = twins.reusing.canvas->editPath()->selection().focus;
            twins.apply(replacement({caret, caret}, "x"));
            twins.expectSame(label + " then typed");
            if (HasFatalFailure()) return;
        }
        partialRepaints += twins.partialRepaints;
    }
    // The comparison means something only when blocks were copied and
    // edits left pixels in place.
    EXPECT_GT(copied, 100u);
    EXPECT_GT(partialRepaints, 10);
}

// Keys typed at the end of a short document repaint the lines they change
// and the caret, not the empty view below the text; the pixels are those of
// a whole repaint. (A key that makes the text taller repaints more.)
TEST_F(CanvasLayoutReuseTest, KeysAtTheEndRepaintTheirLinesAndNotTheEmptyViewBelow) {
    int checked = 0;
    for (const char* ending : {"Last paragraph", "# Heading", "> quoted", "- item", "```\ncode", "| a |\n|---|\n| b",
                               "Two lines\nof text"}) {
        const std::string text = std::string("First paragraph.\n\n") + ending;
        Twins twins(text, text.size());
        const auto textBottom = [&] {
            const auto& lines = twins.reusing.canvas->layoutResultForTesting()->lines;
            return twins.reusing.canvas->topMargin() + static_cast<double>(lines.back().y + lines.back().height) / 65536.0 -
                   twins.reusing.scrollView->clipOriginY();
        };
        for (const char* key : {"x", " ", "\n", "y", "\n\n", "z"}) {
            const std::string label = std::string(ending) + " then " + (key[0] == '\n' ? "Return" : key);
            const double bottomBefore = textBottom();
            const uint64_t caret = twins.reusing.canvas->editPath()->selection().focus;
            twins.apply(replacement({caret, caret}, key));
            twins.expectSame(label);
            if (HasFatalFailure()) return;
            if (std::abs(textBottom() - bottomBefore) > 0.5) continue;
            ASSERT_LT(textBottom() + 40, twins.reusing.canvas->height()) << label;
            EXPECT_LT(twins.lastPainted.boundingRect().bottom(), textBottom() + 40) << label;
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

// An edit in one block that changes how another, untouched block reads:
// a definition that resolves or unresolves its links and footnotes.
TEST_F(CanvasLayoutReuseTest, DefinitionsEditedElsewhereReachUntouchedBlocks) {
    struct Case {
        const char* text;
        const char* find; // where the edit goes
        const char* removed;
        const char* inserted;
    };
    const std::string filler = "Filler paragraph that stays as it is.\n\n";
    for (const Case& c : {Case{"See [missing][nowhere] here.\n\n", "END", "", "[nowhere]: https://n.org\n"},
                          Case{"A note[^a] here.\n\n", "END", "", "[^a]: Defined.\n"},
                          Case{"See [ref][r] here.\n\n[r]: https://x.org\n\n", "[r]:", "[r]: https://x.org\n", ""},
                          Case{"A note[^b] here.\n\n[^b]: Gone.\n\n", "[^b]:", "[^b]: Gone.\n", ""}}) {
        const std::string text = c.text + filler + filler + "END\n";
        Twins twins(text, 0);
        const uint64_t at = text.find(c.find);
        twins.apply(replacement({at, at + std::string_view(c.removed).size()}, c.inserted));
        twins.expectSame(c.text);
        // A second edit far from both blocks copies the untouched ones.
        const uint64_t end = twins.reusing.document->text().size();
        twins.apply(replacement({end, end}, "x"));
        twins.expectSame(std::string(c.text) + " then typed");
    }
}

// Badge texts are shaped once and drawn every frame: a new zoom or theme
// draws them as a canvas opened with it does.
TEST_F(CanvasLayoutReuseTest, ShapedListBadgesFollowZoomAndTheme) {
    const std::string text = "1. one\n2. two\n\n- bullet\n  - nested\n    - deeper\n\n- [ ] task\n- [x] done\n\n"
                             "10. ten\n11. eleven\n";
    struct Case {
        int64_t zoom;
        VeltoThemeName theme;
    };
    for (const Case& c : {Case{150, VeltoThemeName::githubLight}, Case{100, VeltoThemeName::githubDark}}) {
        CanvasServices drawnServices;
        CanvasWindow drawn(drawnServices);
        drawn.open(text);
        viewport(*drawn.canvas);
        VeltoMacCanvasPreference::setZoomPercent(c.zoom, drawnServices.store.defaults);
        VeltoMacCanvasPreference::setThemeName(c.theme, drawnServices.store.defaults);
        VeltoMacCanvasPreference::setFollowsSystemAppearance(false, drawnServices.store.defaults);
        drawn.canvas->applyAppearancePreferences();

        CanvasServices freshServices;
        VeltoMacCanvasPreference::setZoomPercent(c.zoom, freshServices.store.defaults);
        VeltoMacCanvasPreference::setThemeName(c.theme, freshServices.store.defaults);
        VeltoMacCanvasPreference::setFollowsSystemAppearance(false, freshServices.store.defaults);
        CanvasWindow fresh(freshServices);
        fresh.canvas->applyAppearancePreferences();
        fresh.open(text);
        ASSERT_EQ(drawn.canvas->metricsForTesting(), fresh.canvas->metricsForTesting()) << c.zoom;
        EXPECT_EQ(viewport(*drawn.canvas), viewport(*fresh.canvas)) << c.zoom;
    }
}

} // namespace
} // namespace velto

/*
 * Checks the format bar in three respects: where its frame lands in a host, which callback an
 * identifier reaches, and which list style it remembers. Identifiers are plain editor commands,
 * names after "aux:" or names after "table:", and dispatch accepts a name only within its own
 * group. The static frame calculation is tested with fixed numbers first, then against what place
 * gives a real widget from the fitting width of its stack.
 */
#include "desktop/canvas/VeltoMacFormatBar.hpp"

#include <string>
#include <vector>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"

namespace velto {
namespace {

class FormatBarTest : public testing::CanvasTest {};

TEST_F(FormatBarTest, AnEmptyRectangleGivesTheDefaultFrameUntilPlaced) {
    VeltoMacFormatBar bar(QRectF{});
    EXPECT_EQ(bar.geometry(), QRect(0, 0, 460, 30));
    // A rectangle that is not empty is kept as given; 460 by 30 only replaces an empty one.
    VeltoMacFormatBar sized(QRectF(5, 6, 300, 30));
    EXPECT_EQ(sized.geometry(), QRect(5, 6, 300, 30));
}

TEST_F(FormatBarTest, PlacementCentresTheBarAboveTheBottomEdge) {
    const QRectF host(0, 0, 800, 600);
    // At width 300, x is (800 - 300) / 2 = 250 and y is 600 - 30 - 18 = 552. With the flag false y
    // is 18, the same gap counted from the other edge. Width 200 is raised to 260, so x becomes
    // (800 - 260) / 2 = 270.
    EXPECT_EQ(VeltoMacFormatBar::placedFrame(host, true, 300), QRectF(250, 552, 300, 30));
    EXPECT_EQ(VeltoMacFormatBar::placedFrame(host, false, 300), QRectF(250, 18, 300, 30));
    EXPECT_EQ(VeltoMacFormatBar::placedFrame(host, true, 200), QRectF(270, 552, 260, 30));

    QWidget window;
    window.resize(800, 600);
    auto* bar = new VeltoMacFormatBar(QRectF{}, &window);
    bar->place(&window);
    const double fitting = bar->stack()->sizeHint().width();
    EXPECT_EQ(bar->geometry(), VeltoMacFormatBar::placedFrame(QRectF(window.rect()), true, fitting).toRect());
}

TEST_F(FormatBarTest, IdentifiersReachTheirCallbackOnce) {
    VeltoMacFormatBar bar(QRectF{});
    std::vector<std::string> calls;
    bar.onCommand = [&](EditorCommand command) { calls.push_back("command " + std::string(rawValue(command))); };
    bar.onResponderAction = [&](std::string_view action) { calls.push_back("action " + std::string(action)); };
    bar.onTableCommand = [&](TableEditCommand command) { calls.push_back("table " + std::string(rawValue(command))); };
    bar.onHideToolbar = [&] { calls.push_back("hide"); };
    // A name from another group, a bare prefix, a doubled prefix or another letter case must call
    // nothing, so "table:sourceCode" and "Strong" expect an empty list.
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
        calls.clear();
        bar.dispatch(entry.identifier, false);
        EXPECT_EQ(calls, entry.calls) << entry.identifier;
    }
}

TEST_F(FormatBarTest, AListChoiceBecomesThePreferredListStyle) {
    VeltoMacFormatBar bar(QRectF{});
    EXPECT_EQ(bar.preferredListCommand(), EditorCommand::orderedList);
    bar.dispatch("taskList", false); // no callback: nothing is performed, the choice is kept
    EXPECT_EQ(bar.preferredListCommand(), EditorCommand::taskList);
    // A command that is no list style leaves the remembered one alone.
    bar.dispatch("strong", false);
    EXPECT_EQ(bar.preferredListCommand(), EditorCommand::taskList);
    bar.dispatch("unorderedList", true);
    EXPECT_EQ(bar.preferredListCommand(), EditorCommand::unorderedList);
}

} // namespace
} // namespace velto

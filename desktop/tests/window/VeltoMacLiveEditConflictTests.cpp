/*
 * Drives a real document and its canvas through the life of live edit conflicts: ranges where the
 * user's unsaved text and the text on disk disagree. The fixture opens a small file and plants two
 * conflicts in the document, which the canvas then shows as markers, a summary button and a
 * popover with three choices. Tests act through those widgets or by typing, then read back the
 * document's text, its conflict list and the canvas's copy of that list, which must agree.
 * Conflicts are addressed by their place in the list, so markers are fetched again after a choice
 * instead of being kept.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>

#include "desktop/tests/window/WindowTestSupport.hpp"

namespace velto {
namespace {

using Action = VeltoMacLiveEditConflictAction;

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A document with two conflicts, "beta" and the empty place before "delta",
// handed over as an adoption would.
class LiveEditConflictTest : public testing::WindowTest {
protected:
    // Byte offsets used throughout: "beta" is [6, 10), the two line ends are 16 and 17, "delta" is
    // [18, 23), and the text is 32 bytes long. It is pure ASCII, so bytes and characters count the
    // same.
    static constexpr std::string_view text = "alpha beta gamma\n\ndelta epsilon\n";

    void SetUp() override {
        WindowTest::SetUp();
        document = openText("notes.md", std::string(text));
        ASSERT_NE(document, nullptr);
        canvas = document->canvas();
        ASSERT_NE(canvas, nullptr);
        // Planted directly, so no local edit stands behind these two conflicts. Tests that need
        // Use Disk to succeed must type their own change first.
        document->setLiveEditConflictsForTesting({
            {ByteRange{6, 10}, bytes("beta"), bytes("BETA")},
            {ByteRange{18, 18}, {}, bytes("omega ")},
        });
    }

    void TearDown() override {
        // A fatal failure in SetUp skips the test body but still runs TearDown, so the document
        // may be null here.
        if (document) document->close();
        // The closed popover goes with its deferred deletion, before the
        // application's end can meet its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Presses a marker, then the popover's button of that title.
    void choose(QPushButton& marker, const QString& title) {
        // A failed ASSERT below leaves only this helper; the calling test carries on to its own
        // checks.
        marker.click();
        QWidget* popover = canvas->liveEditConflictPopoverForTesting();
        ASSERT_NE(popover, nullptr);
        ASSERT_TRUE(popover->isVisible());
        QPushButton* choice = nullptr;
        // Buttons are found by their visible title, so renaming a choice in the popover must be
        // matched in these tests.
        for (QPushButton* button : popover->findChildren<QPushButton*>())
            if (button->text() == title) choice = button;
        ASSERT_NE(choice, nullptr) << title.toStdString();
        choice->click();
        // Lets events posted by the click run before the popover is looked up again; by then the
        // canvas must no longer report one.
        QApplication::processEvents();
        EXPECT_EQ(canvas->liveEditConflictPopoverForTesting(), nullptr);
    }

    // The text of the notice on the canvas, if one is there.
    QString noticeText() const {
        // The cast gives null both for no feedback view and for one that is not a label, so either
        // case reads as an empty string.
        const auto* label = qobject_cast<const QLabel*>(canvas->liveEditFeedbackViewForTesting());
        return label ? label->text() : QString();
    }

    std::string documentText() const {
        // Asks the document for its edit path at each call, because taking the disk's text may put
        // a new path in place of the old one.
        const auto& source = *document->editPath()->source();
        const auto all = source.readBytes({0, source.byteCount()});
        return {all.begin(), all.end()};
    }

    // Neither pointer is owned here: the document comes through the controller that WindowTest
    // keeps, and the canvas comes from the document.
    VeltoMacDocument* document = nullptr;
    VeltoMacCanvasView* canvas = nullptr;
};

TEST_F(LiveEditConflictTest, MarkersSummaryAndPopoverShowBothVersions) {
    const auto markers = canvas->liveEditConflictMarkersForTesting();
    ASSERT_EQ(markers.size(), 2u);
    for (QPushButton* marker : markers) {
        EXPECT_EQ(marker->text(), "Conflict");
        EXPECT_EQ(marker->accessibleName(), "External edit conflicts here");
        // With no focus policy a click on the marker leaves the keyboard focus where it was, so
        // typing is not interrupted.
        EXPECT_EQ(marker->focusPolicy(), Qt::NoFocus);
    }
    // Each marker sits level with its own line, the second lower down.
    EXPECT_LT(markers[0]->geometry().center().y(), markers[1]->geometry().center().y());
    EXPECT_LE(markers[0]->geometry().right(), canvas->width());

    QPushButton* summary = canvas->liveEditConflictSummaryForTesting();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(canvas->liveEditConflictSummaryVisibleForTesting());
    EXPECT_EQ(summary->text(), "2 Conflicts");
    EXPECT_EQ(summary->accessibleName(), "2 unresolved live edit conflicts");

    // Pressing the first marker must open the popover for the first conflict, "beta" against
    // "BETA".
    markers[0]->click();
    QWidget* popover = canvas->liveEditConflictPopoverForTesting();
    ASSERT_NE(popover, nullptr);
    QStringList panes;
    for (const QPlainTextEdit* pane : popover->findChildren<QPlainTextEdit*>()) {
        EXPECT_TRUE(pane->isReadOnly());
        panes << pane->toPlainText();
    }
    // The order matters as well as the content: the user's version comes first and the disk's
    // second. Later tests rely on it when they read pane 0 or pane 1.
    EXPECT_EQ(panes, (QStringList{"beta", "BETA"}));
    QStringList choices;
    for (const QPushButton* button : popover->findChildren<QPushButton*>()) choices << button->text();
    EXPECT_EQ(choices, (QStringList{"Keep Mine", "Use Disk", "Edit Merge"}));
    popover->close();
}

TEST_F(LiveEditConflictTest, TheSummaryVisitsEachConflictInTurn) {
    QPushButton* summary = canvas->liveEditConflictSummaryForTesting();
    ASSERT_NE(summary, nullptr);
    std::vector<uint64_t> carets;
    // One click more than there are conflicts, to show that the walk wraps round.
    for (int click = 0; click < 3; ++click) {
        summary->click();
        carets.push_back(document->editPath()->selection().focus);
    }
    // The caret lands on the start of each range: 6, then 18, then back to 6. The empty range at
    // 18 is visited like the other.
    EXPECT_EQ(carets, (std::vector<uint64_t>{6, 18, 6}));
    // The summary stays in the viewport's top right corner, below the notices.
    const QRectF viewport = canvas->visibleRect();
    // The summary is placed 44 below the viewport's top; taking off the clip origin turns that
    // into the widget's own y.
    EXPECT_EQ(summary->y(), static_cast<int>(viewport.top() + 44 - canvas->clipOriginY()));
    // QRect::right() is left + width - 1, hence the + 1 to get the true edge. It should lie 12
    // inside the viewport, give or take one for rounding.
    EXPECT_NEAR(summary->geometry().right() + 1, viewport.right() - 12, 1);
}

TEST_F(LiveEditConflictTest, LongVersionsAreCutWithAnEllipsis) {
    // The unsaved text is read from the document; the disk text is cut at
    // 2,048 bytes, splitting a two-byte character.
    std::vector<uint8_t> disk{'a'};
    // One byte for "a" and 1,100 pairs make 2,201 bytes. The leading single byte puts the pairs at
    // odd offsets, so a cut at an even offset falls inside a pair.
    for (int index = 0; index < 1100; ++index) disk.insert(disk.end(), {0xC3, 0xA9});
    // Replaces the two conflicts from SetUp, so marker 0 now stands for this one.
    document->setLiveEditConflictsForTesting({{ByteRange{0, 5}, bytes("alpha"), disk}});
    canvas->liveEditConflictMarkersForTesting().at(0)->click();
    QWidget* popover = canvas->liveEditConflictPopoverForTesting();
    ASSERT_NE(popover, nullptr);
    const auto panes = popover->findChildren<QPlainTextEdit*>();
    ASSERT_EQ(panes.size(), 2);
    EXPECT_EQ(panes[0]->toPlainText(), "alpha");
    const QString shown = panes[1]->toPlainText();
    // Of the 2,048 bytes kept, 1 is "a" and 2,047 remain: 1,023 whole characters and one lone lead
    // byte, which decodes to U+FFFD. The ellipsis follows on a line of its own.
    EXPECT_EQ(shown, "a" + QString(1023, QChar(0xE9)) + QChar(0xFFFD) + "\n\u2026");
    popover->close();
}

TEST_F(LiveEditConflictTest, KeepMineResolvesOnlyThatConflictAndKeepsTheText) {
    // The second conflict goes first, so the one left keeps both its place 0 and its range.
    choose(*canvas->liveEditConflictMarkersForTesting().at(1), "Keep Mine");
    ASSERT_EQ(document->liveEditConflicts().size(), 1u);
    EXPECT_EQ(document->liveEditConflicts()[0].range, (ByteRange{6, 10}));
    // The canvas holds its own list; it has to follow each change of the document's.
    EXPECT_EQ(canvas->liveEditConflicts(), document->liveEditConflicts());
    EXPECT_EQ(canvas->liveEditConflictMarkerCountForTesting(), 1u);
    EXPECT_EQ(canvas->liveEditConflictSummaryForTesting()->text(), "1 Conflict");
    // Keep Mine only drops the conflict from the list. The user's text is already in the document,
    // so no byte changes.
    EXPECT_EQ(documentText(), text);

    // The last one: markers and summary go, and the status names no conflict.
    choose(*canvas->liveEditConflictMarkersForTesting().at(0), "Keep Mine");
    EXPECT_TRUE(document->liveEditConflicts().empty());
    EXPECT_EQ(canvas->liveEditConflictMarkerCountForTesting(), 0u);
    EXPECT_FALSE(canvas->liveEditConflictSummaryVisibleForTesting());
    EXPECT_FALSE(canvas->toolTip().contains("conflict"));
    EXPECT_EQ(documentText(), text);
}

TEST_F(LiveEditConflictTest, EditMergeSelectsTheRegionAndKeepsTheConflict) {
    choose(*canvas->liveEditConflictMarkersForTesting().at(0), "Edit Merge");
    // Edit Merge selects the conflict's whole range, so the next typed text replaces it.
    EXPECT_EQ(document->editPath()->selection().range(), (ByteRange{6, 10}));
    EXPECT_EQ(canvas->toolTip(), "Edit the selected region, then choose Keep Mine to mark it resolved or Use Disk "
                                 "to discard it.");
    EXPECT_EQ(document->liveEditConflicts().size(), 2u);
    EXPECT_EQ(documentText(), text);

    // Typing over the selection stays inside the region; the later one moves.
    canvas->setMode(VeltoMacCanvasView::Mode::rendered);
    canvas->insertText("BETA!");
    // Five bytes replace four, so everything behind the region shifts by one: the first range ends
    // at 11 instead of 10, and the empty one moves from 18 to 19.
    EXPECT_EQ(documentText(), "alpha BETA! gamma\n\ndelta epsilon\n");
    ASSERT_EQ(document->liveEditConflicts().size(), 2u);
    EXPECT_EQ(document->liveEditConflicts()[0].range, (ByteRange{6, 11}));
    EXPECT_EQ(document->liveEditConflicts()[1].range, (ByteRange{19, 19}));
    // The stored version stays as it was handed over, even though the range now covers "BETA!".
    // What the user has now must be read from the document through the range.
    EXPECT_EQ(document->liveEditConflicts()[0].mine, bytes("beta"));
    EXPECT_EQ(canvas->liveEditConflicts(), document->liveEditConflicts());
    EXPECT_EQ(canvas->liveEditConflictMarkerCountForTesting(), 2u);
}

// After Edit Merge the region is what the user types there, one key at a
// time, growing at its end; the popover shows it, and Keep Mine keeps it while
// Use Disk puts the disk's word in its place.
TEST_F(LiveEditConflictTest, EditMergeThenTypingMakesTheTypedWordTheRegion) {
    // Both rounds run on the same document, so the first has to leave the opening text behind for
    // the second.
    for (const QString& choice : {QStringLiteral("Keep Mine"), QStringLiteral("Use Disk")}) {
        SCOPED_TRACE(choice.toStdString());
        canvas->setMode(VeltoMacCanvasView::Mode::rendered);
        // The range is a location and a length, not two ends: {6, 4} selects [6, 10), "beta".
        canvas->setAccessibilitySelectedTextRange({6, 4});
        canvas->insertText("MINEWORD");
        // "MINEWORD" is eight bytes, so the region is [6, 14). The disk's side is the word it
        // replaced, which gives Use Disk a real local change to undo.
        document->setLiveEditConflictsForTesting({{ByteRange{6, 14}, bytes("MINEWORD"), bytes("beta")}});
        choose(*canvas->liveEditConflictMarkersForTesting().at(0), "Edit Merge");
        // The first key replaces the selected eight bytes, leaving [6, 7). The other five are
        // typed at the region's end and must extend it one byte at a time, to [6, 12).
        for (const char* letter : {"M", "e", "r", "g", "e", "d"}) canvas->insertText(letter);
        ASSERT_EQ(documentText(), "alpha Merged gamma\n\ndelta epsilon\n");
        ASSERT_EQ(document->liveEditConflicts().size(), 1u);
        EXPECT_EQ(document->liveEditConflicts()[0].range, (ByteRange{6, 12}));

        canvas->liveEditConflictMarkersForTesting().at(0)->click();
        QWidget* popover = canvas->liveEditConflictPopoverForTesting();
        ASSERT_NE(popover, nullptr);
        // Shows the typed word and not "MINEWORD", the version stored with the conflict.
        EXPECT_EQ(popover->findChildren<QPlainTextEdit*>().at(0)->toPlainText(), "Merged");
        popover->close();
        // The popover is closed and its events are run first, so that choose() starts from a
        // marker with nothing open.
        QApplication::processEvents();

        choose(*canvas->liveEditConflictMarkersForTesting().at(0), choice);
        EXPECT_TRUE(document->liveEditConflicts().empty());
        EXPECT_EQ(documentText(), choice == "Keep Mine" ? "alpha Merged gamma\n\ndelta epsilon\n"
                                                         : "alpha beta gamma\n\ndelta epsilon\n");
        EXPECT_EQ(noticeText().contains("Could not apply"), false);
        // Only Keep Mine leaves "Merged" at [6, 12); Use Disk has already put "beta" back.
        if (choice == "Keep Mine") {
            // Back to the opening text for the next round.
            canvas->setAccessibilitySelectedTextRange({6, 6});
            canvas->insertText("beta");
            ASSERT_EQ(documentText(), text);
        }
    }
}

TEST_F(LiveEditConflictTest, UseDiskPutsTheDiskTextBackAndKeepsTheOtherConflict) {
    // Two local changes, each the user's side of a conflict.
    canvas->setMode(VeltoMacCanvasView::Mode::rendered);
    // Takes two ends and turns them into the location and length the selection call wants: (18,
    // 23) becomes {18, 5}.
    const auto type = [&](uint64_t lower, uint64_t upper, std::string_view replacement) {
        canvas->setAccessibilitySelectedTextRange({static_cast<int64_t>(lower), static_cast<int64_t>(upper - lower)});
        canvas->insertText(replacement);
    };
    // Four bytes for four, so "delta" still starts at 18 for the next call. That one puts six
    // bytes over five, which makes the second region [18, 24).
    type(6, 10, "mine");
    type(18, 23, "DELTA!");
    ASSERT_EQ(documentText(), "alpha mine gamma\n\nDELTA! epsilon\n");
    document->setLiveEditConflictsForTesting({
        {ByteRange{6, 10}, bytes("mine"), bytes("beta")},
        {ByteRange{18, 24}, bytes("DELTA!"), bytes("delta")},
    });
    // Both are taken before the choice, to tell afterwards what was replaced and what was left
    // alone.
    const auto journal = document->editRecovery();
    const auto disk = document->savedExternalDiskState();

    choose(*canvas->liveEditConflictMarkersForTesting().at(0), "Use Disk");
    EXPECT_EQ(documentText(), "alpha beta gamma\n\nDELTA! epsilon\n");
    ASSERT_EQ(document->liveEditConflicts().size(), 1u);
    // The adoption's wash gives way at once to the count of what is left.
    ASSERT_TRUE(canvas->liveEditFeedbackForTesting());
    EXPECT_EQ(canvas->liveEditFeedbackForTesting()->kind, VeltoMacLiveEditFeedbackSnapshot::Kind::localConflict);
    // The feedback now points at the conflict that is left, not at the bytes just restored.
    EXPECT_EQ(canvas->liveEditFeedbackForTesting()->changedRange, (ByteRange{18, 24}));
    EXPECT_EQ(noticeText(), "1 local conflict");
    EXPECT_EQ(document->liveEditConflicts()[0], (EditorLiveConflict{{18, 24}, bytes("DELTA!"), bytes("delta")}));
    EXPECT_EQ(canvas->liveEditConflicts(), document->liveEditConflicts());
    EXPECT_EQ(canvas->liveEditConflictMarkerCountForTesting(), 1u);
    EXPECT_EQ(canvas->editPath(), document->editPath());
    // Two changes were typed and one was given back to the disk's version, so only "DELTA!" still
    // counts as local.
    EXPECT_EQ(document->liveEditTracker().localChanges().size(), 1u);
    EXPECT_EQ(document->savedExternalDiskState(), disk);
    EXPECT_NE(document->editRecovery(), nullptr);
    // The text changed under the recovery journal, so a new one must stand in its place, while the
    // known disk state stays equal. The document is still edited because of "DELTA!".
    EXPECT_NE(document->editRecovery(), journal);
    EXPECT_TRUE(document->isDocumentEdited());

    // A conflict no local change stands for cannot be rebuilt.
    document->setLiveEditConflictsForTesting({{ByteRange{0, 5}, bytes("alpha"), bytes("ALPHA")}});
    choose(*canvas->liveEditConflictMarkersForTesting().at(0), "Use Disk");
    EXPECT_EQ(document->liveEditConflicts().size(), 1u);
    EXPECT_EQ(documentText(), "alpha beta gamma\n\nDELTA! epsilon\n");
}

TEST_F(LiveEditConflictTest, UseDiskAfterTheFileChangedAgainChangesNothing) {
    // The stream is a temporary, closed at the end of this statement, so the new bytes are in the
    // file before the button is pressed.
    std::ofstream(*document->documentPath(), std::ios::app) << "more\n";
    choose(*canvas->liveEditConflictMarkersForTesting().at(0), "Use Disk");
    ASSERT_TRUE(canvas->liveEditFeedbackForTesting());
    EXPECT_EQ(canvas->liveEditFeedbackForTesting()->kind, VeltoMacLiveEditFeedbackSnapshot::Kind::pausedConflict);
    EXPECT_EQ(noticeText(), "Disk changed again — review the newest version first");
    // The refusal is complete: not even the chosen conflict is dropped, so the user can choose
    // again later.
    EXPECT_EQ(document->liveEditConflicts().size(), 2u);
    EXPECT_EQ(documentText(), text);
}

TEST_F(LiveEditConflictTest, ReadingTheFileAgainTakesTheMarkersAway) {
    // Reads the same path again. The conflict ranges belong to the text before the read, so both
    // lists have to be emptied.
    ASSERT_TRUE(document->read(*document->documentPath(), "text/markdown"));
    EXPECT_TRUE(document->liveEditConflicts().empty());
    EXPECT_TRUE(canvas->liveEditConflicts().empty());
    EXPECT_EQ(canvas->liveEditConflictMarkerCountForTesting(), 0u);
    EXPECT_FALSE(canvas->liveEditConflictSummaryVisibleForTesting());
}

TEST_F(LiveEditConflictTest, AMarkerFromBeforeTheListShrankOpensNothing) {
    QPushButton* stale = canvas->liveEditConflictMarkersForTesting().at(1);
    // The marker may or may not be deleted when the list shrinks. QPointer turns null if it is, so
    // the test accepts either outcome without touching a dead widget.
    const QPointer<QPushButton> kept(stale);
    document->resolveLiveEditConflict(1, Action::keepMine);
    // An index past the end and a negative one must both be ignored; only the first call removes a
    // conflict.
    document->resolveLiveEditConflict(5, Action::keepMine);
    document->resolveLiveEditConflict(-1, Action::editMerge);
    EXPECT_EQ(document->liveEditConflicts().size(), 1u);
    if (kept) {
        // The marker was made for place 1, which no longer exists in a list of one.
        canvas->showLiveEditConflictPopover(*kept);
        EXPECT_EQ(canvas->liveEditConflictPopoverForTesting(), nullptr);
    }
}

} // namespace
} // namespace velto

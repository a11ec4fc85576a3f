/*
 * Checks the shortcuts that VeltoKeyBindings gives to application and editor commands, and how
 * they become Qt key sequences. A command goes through binding() to an optional chord, and
 * keySequence() turns that chord into what Qt matches; two tables of expected rows pin both ends.
 * Further tests pool the commands of both enums to look for clashes, for zoom presses answered by
 * another command and for shortcuts that need Meta. The last two cover the modifier set and its
 * mapping to Qt. The tests share only constant tables, so they can run in any order.
 */
#include "desktop/shell/VeltoKeyBindings.hpp"
#include "desktop/shell/VeltoKeySequence.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <unordered_set>

namespace velto {
namespace {

using Modifiers = VeltoKeyChord::Modifiers;
using App = VeltoAppCommand;
using Editor = EditorCommand;

struct AppRow {
    App command;
    const char* key;
    // Bit set of modifiers: 1 is command, 2 option, 4 shift and 8 control. A 5 is therefore
    // command with shift, which reaches Qt as Ctrl+Shift.
    int64_t modifiers;
    // Expected PortableText form, which is not translated, so the comparison does not depend on
    // the language of the machine.
    const char* sequence;
};

// Rows stand in the order of allVeltoAppCommands because the test walks both by one index. A
// command added to that list needs its row at the same position.
const AppRow appTable[] = {
    {App::settings, ",", 1, "Ctrl+,"},
    {App::hideApplication, "h", 1, "Ctrl+H"},
    {App::hideOtherApplications, "h", 3, "Ctrl+Alt+H"},
    {App::quit, "q", 1, "Ctrl+Q"},
    {App::newDocument, "n", 1, "Ctrl+N"},
    {App::openDocument, "o", 1, "Ctrl+O"},
    {App::save, "s", 1, "Ctrl+S"},
    {App::saveAs, "s", 5, "Ctrl+Shift+S"},
    {App::exportPDF, "e", 5, "Ctrl+Shift+E"},
    {App::pageSetup, "p", 5, "Ctrl+Shift+P"},
    {App::printDocument, "p", 1, "Ctrl+P"},
    {App::closeWindow, "w", 1, "Ctrl+W"},
    {App::undo, "z", 1, "Ctrl+Z"},
    {App::redo, "z", 5, "Ctrl+Shift+Z"},
    {App::cut, "x", 1, "Ctrl+X"},
    {App::copy, "c", 1, "Ctrl+C"},
    {App::paste, "v", 1, "Ctrl+V"},
    {App::copySource, "c", 5, "Ctrl+Shift+C"},
    {App::pasteAsPlainText, "v", 5, "Ctrl+Shift+V"},
    {App::selectAll, "a", 1, "Ctrl+A"},
    {App::find, "f", 1, "Ctrl+F"},
    {App::findNext, "g", 1, "Ctrl+G"},
    {App::findPrevious, "g", 5, "Ctrl+Shift+G"},
    {App::findAll, "g", 3, "Ctrl+Alt+G"},
    {App::findAndReplace, "f", 3, "Ctrl+Alt+F"},
    {App::showSpellingAndGrammar, ";", 5, "Ctrl+Shift+;"},
    {App::checkVisibleProse, ";", 1, "Ctrl+;"},
    {App::sourceCodeMode, "/", 1, "Ctrl+/"},
    {App::zoomIn, "=", 1, "Ctrl+="},
    {App::zoomOut, "-", 1, "Ctrl+-"},
    {App::actualSize, "0", 1, "Ctrl+0"},
    {App::zenMode, "z", 3, "Ctrl+Alt+Z"},
    {App::showToolbar, "t", 3, "Ctrl+Alt+T"},
    {App::enterFullScreen, "F11", 0, "F11"},
    {App::minimize, "m", 1, "Ctrl+M"},
    {App::sendFeedback, "f", 7, "Ctrl+Alt+Shift+F"},
};

struct EditorRow {
    Editor command;
    const char* key; // nullptr: no chord
    // Not read when key is nullptr, because the test moves on to the next row first.
    int64_t modifiers;
    const char* sequence;
};

// Rows are looked up by command, so their order is free, but their number must equal
// allEditorCommands.size(). Commands without a shortcut are listed too, so that one gaining a
// chord unexpectedly fails the test.
const EditorRow editorTable[] = {
    {Editor::heading1, "1", 1, "Ctrl+1"},
    {Editor::heading2, "2", 1, "Ctrl+2"},
    {Editor::heading3, "3", 1, "Ctrl+3"},
    {Editor::heading4, "4", 1, "Ctrl+4"},
    {Editor::heading5, "5", 1, "Ctrl+5"},
    {Editor::heading6, "6", 1, "Ctrl+6"},
    {Editor::paragraph, nullptr, 0, ""},
    {Editor::increaseHeadingLevel, "=", 3, "Ctrl+Alt+="},
    {Editor::decreaseHeadingLevel, "-", 3, "Ctrl+Alt+-"},
    {Editor::codeFence, nullptr, 0, ""},
    {Editor::mathBlock, "b", 3, "Ctrl+Alt+B"},
    {Editor::quote, "q", 3, "Ctrl+Alt+Q"},
    {Editor::orderedList, "o", 3, "Ctrl+Alt+O"},
    {Editor::unorderedList, "u", 3, "Ctrl+Alt+U"},
    {Editor::taskList, "x", 3, "Ctrl+Alt+X"},
    {Editor::toggleTaskStatus, nullptr, 0, ""},
    {Editor::indentList, "]", 1, "Ctrl+]"},
    {Editor::outdentList, "[", 1, "Ctrl+["},
    {Editor::table, nullptr, 0, ""},
    {Editor::callout, nullptr, 0, ""},
    {Editor::insertParagraphBefore, nullptr, 0, ""},
    {Editor::insertParagraphAfter, nullptr, 0, ""},
    {Editor::linkReference, nullptr, 0, ""},
    {Editor::horizontalRule, nullptr, 0, ""},
    {Editor::strong, "b", 1, "Ctrl+B"},
    {Editor::emphasis, "i", 1, "Ctrl+I"},
    {Editor::strikethrough, "`", 5, "Ctrl+Shift+`"},
    {Editor::inlineCode, "`", 1, "Ctrl+`"},
    {Editor::inlineMath, nullptr, 0, ""},
    {Editor::hyperlink, "k", 1, "Ctrl+K"},
    {Editor::image, nullptr, 0, ""},
    {Editor::clearFormat, "\\", 1, "Ctrl+\\"},
};

TEST(VeltoKeyBindings, EveryApplicationCommandHasItsRowAndSequence) {
    // Has to stop the test on a mismatch, since the loop indexes both tables with one counter and
    // could otherwise read past the end of the shorter one.
    ASSERT_EQ(std::size(appTable), allVeltoAppCommands.size());
    for (std::size_t index = 0; index < std::size(appTable); ++index) {
        const AppRow& row = appTable[index];
        SCOPED_TRACE(row.sequence);
        EXPECT_EQ(allVeltoAppCommands[index], row.command) << "declaration order";
        const auto chord = VeltoKeyBindings::binding(row.command);
        // An ASSERT rather than an EXPECT, because the checks below dereference the optional.
        ASSERT_TRUE(chord.has_value());
        EXPECT_EQ(chord->key, row.key);
        EXPECT_EQ(chord->modifiers.rawValue, row.modifiers);
        // Covers the whole path from command to shortcut text. For saveAs, "s" with 5 must come
        // out as "Ctrl+Shift+S", so letters are expected in upper case although the chord's key is
        // lower case.
        EXPECT_EQ(keySequence(chord).toString(QKeySequence::PortableText).toStdString(), row.sequence);
    }
}

TEST(VeltoKeyBindings, EditorCommandsHaveTheirRowOrNone) {
    ASSERT_EQ(std::size(editorTable), allEditorCommands.size());
    int bound = 0;
    for (const EditorRow& row : editorTable) {
        SCOPED_TRACE(std::string(rawValue(row.command)));
        const auto chord = VeltoKeyBindings::binding(row.command);
        if (!row.key) {
            EXPECT_FALSE(chord.has_value());
            // A missing chord must give an empty sequence, so the result of binding() can be
            // passed to keySequence() without testing it first.
            EXPECT_TRUE(keySequence(chord).isEmpty());
            continue;
        }
        ++bound;
        ASSERT_TRUE(chord.has_value());
        EXPECT_EQ(chord->key, row.key);
        EXPECT_EQ(chord->modifiers.rawValue, row.modifiers);
        EXPECT_EQ(keySequence(chord).toString(QKeySequence::PortableText).toStdString(), row.sequence);
    }
    // Guards the table itself: 21 of its rows carry a key. Together with the 36 application rows
    // they make the 57 chords counted in the next test, so a new shortcut changes both numbers.
    EXPECT_EQ(bound, 21);
}

// No chord is bound twice across both tables, neither as a chord nor as the
// key sequence it reaches Qt as; only the full-screen function key lacks
// command, and only sendFeedback has three modifiers.
TEST(VeltoKeyBindings, ChordsAndSequencesAreDistinctAcrossBothTables) {
    std::vector<VeltoKeyChord> chords;
    // Dereferenced without a test because each application command must have a chord, as the first
    // test asserts; editor commands may have none and are filtered below.
    for (App command : allVeltoAppCommands) chords.push_back(*VeltoKeyBindings::binding(command));
    for (Editor command : allEditorCommands)
        if (auto chord = VeltoKeyBindings::binding(command)) chords.push_back(*chord);

    std::unordered_set<VeltoKeyChord> distinctChords(chords.begin(), chords.end());
    // Held apart from the chords because two different chords could still map to the same Qt key
    // and modifiers, and then Qt could not tell the shortcuts apart.
    std::set<int> distinctSequences;
    int withoutCommand = 0, withThree = 0;
    for (const VeltoKeyChord& chord : chords) {
        const QKeySequence sequence = keySequence(chord);
        // A QKeySequence can hold several key presses in a row. Requiring one makes sequence[0]
        // valid and the whole of the shortcut.
        ASSERT_EQ(sequence.count(), 1);
        // toCombined() packs key and modifiers into one int, which gives the set a simple value to
        // order and compare.
        distinctSequences.insert(sequence[0].toCombined());
        if (!chord.modifiers.contains(Modifiers::command())) ++withoutCommand;
        // Each modifier is one bit, so the number of set bits is the number of modifiers: 7 is
        // binary 111 and counts as three. The cast is needed because std::popcount takes only
        // unsigned types.
        if (std::popcount(static_cast<uint64_t>(chord.modifiers.rawValue)) == 3) ++withThree;
    }
    EXPECT_EQ(chords.size(), 57u);
    EXPECT_EQ(distinctChords.size(), 57u);
    EXPECT_EQ(distinctSequences.size(), 57u);
    EXPECT_EQ(withoutCommand, 1);
    EXPECT_EQ(withThree, 1);
    EXPECT_EQ(*VeltoKeyBindings::binding(App::sendFeedback), (VeltoKeyChord{"f", {7}}));
}

// These commands share a key and differ only in modifiers: z is used with 1, 5 and 3, f with 1, 3
// and 7. Equality and hash must take the modifiers into account, or the second insert into the set
// would be refused.
TEST(VeltoKeyBindings, FamiliesOfOneKeyAreDistinctChords) {
    struct Family {
        const char* key;
        std::vector<App> commands;
    };
    const Family families[] = {
        {"z", {App::undo, App::redo, App::zenMode}},
        {"f", {App::find, App::findAndReplace, App::sendFeedback}},
    };
    for (const Family& family : families) {
        std::unordered_set<VeltoKeyChord> seen;
        for (App command : family.commands) {
            const auto chord = VeltoKeyBindings::binding(command);
            EXPECT_EQ(chord->key, family.key);
            EXPECT_TRUE(seen.insert(*chord).second);
        }
    }
}

// Modifiers combine into one bit set, so the listing order leaves no trace: both chords hold 1 + 2
// + 8 = 11. Equal chords must also hash alike, or the unordered sets in the tests above would keep
// duplicates.
TEST(VeltoKeyBindings, EqualityAndHashIgnoreTheOrderMembersAreListed) {
    const VeltoKeyChord a{"f", {Modifiers::command(), Modifiers::option(), Modifiers::control()}};
    const VeltoKeyChord b{"f", {Modifiers::control(), Modifiers::command(), Modifiers::option()}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<VeltoKeyChord>{}(a), std::hash<VeltoKeyChord>{}(b));
    EXPECT_NE(a, (VeltoKeyChord{"f", Modifiers::command()}));
    EXPECT_NE(a, (VeltoKeyChord{"g", a.modifiers}));
}

// Uses the enumerator's number as a label; it identifies the command both in failure traces and in
// the set of answering commands.
std::string nameOf(App command) { return "app " + std::to_string(static_cast<int>(command)); }

// Every sequence a command answers: its binding, then its additional chords.
std::vector<std::pair<std::string, QKeySequence>> allSequences() {
    // A command with additional chords appears several times under the same name, so callers that
    // want distinct commands must collapse the names, as the zoom test does with a set.
    std::vector<std::pair<std::string, QKeySequence>> sequences;
    for (App command : allVeltoAppCommands) {
        const std::string name = nameOf(command);
        sequences.emplace_back(name, keySequence(VeltoKeyBindings::binding(command)));
        for (const VeltoKeyChord& chord : VeltoKeyBindings::additionalBindings(command))
            sequences.emplace_back(name, keySequence(chord));
    }
    for (Editor command : allEditorCommands)
        if (auto chord = VeltoKeyBindings::binding(command))
            sequences.emplace_back(std::string(rawValue(command)), keySequence(chord));
    return sequences;
}

// The sequences a key press may match on a US layout, as Qt tries them: the
// key with all its modifiers and, for a shifted symbol, the unshifted key
// with Shift as well as the symbol without it.
std::vector<QKeySequence> pressed(Qt::KeyboardModifiers modifiers, Qt::Key key) {
    // Pairs of an unshifted key and the symbol it gives with Shift. Only keys listed here get a
    // second candidate, so a test that presses another shifted symbol key needs its pair added.
    static const std::pair<Qt::Key, Qt::Key> shifted[] = {
        {Qt::Key_Equal, Qt::Key_Plus},       {Qt::Key_Minus, Qt::Key_Underscore},
        {Qt::Key_QuoteLeft, Qt::Key_AsciiTilde}, {Qt::Key_Semicolon, Qt::Key_Colon},
        {Qt::Key_0, Qt::Key_ParenRight},     {Qt::Key_BracketLeft, Qt::Key_BraceLeft},
    };
    std::vector<QKeySequence> sequences{QKeySequence(QKeyCombination(modifiers, key))};
    // Shift is dropped from the second candidate because the symbol already includes it:
    // Ctrl+Shift with Key_Equal also yields Ctrl with Key_Plus.
    if (modifiers & Qt::ShiftModifier)
        for (const auto& [base, symbol] : shifted)
            if (base == key) sequences.emplace_back(QKeyCombination(modifiers & ~Qt::ShiftModifier, symbol));
    return sequences;
}

// Ctrl++ (Ctrl+Shift+= on a US layout) and Ctrl+= zoom in, Ctrl+- zooms out,
// Ctrl+0 resets; no other command answers those presses.
TEST(VeltoKeyBindings, ZoomKeysReachOnlyTheZoomCommands) {
    struct Press {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        App command;
    };
    const Press presses[] = {
        {"Ctrl+=", Qt::ControlModifier, Qt::Key_Equal, App::zoomIn},
        {"Ctrl++", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Equal, App::zoomIn},
        {"Ctrl+-", Qt::ControlModifier, Qt::Key_Minus, App::zoomOut},
        {"Ctrl+0", Qt::ControlModifier, Qt::Key_0, App::actualSize},
    };
    const auto sequences = allSequences();
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        // A set, so a command that matches through both its binding and an additional chord counts
        // once.
        std::set<std::string> answering;
        for (const QKeySequence& candidate : pressed(press.modifiers, press.key))
            for (const auto& [name, sequence] : sequences)
                if (sequence == candidate) answering.insert(name);
        // Comparing whole sets catches a press that nobody answers as well as one that a second
        // command answers. Ctrl+Shift+= can reach zoomIn only through an additional chord, since
        // its main binding is Ctrl+= without Shift.
        EXPECT_EQ(answering, std::set<std::string>{nameOf(press.command)});
    }
}

// Desktops keep the Super (Meta) key for themselves: no shortcut needs it.
TEST(VeltoKeyBindings, NoShortcutNeedsMeta) {
    for (const auto& [name, sequence] : allSequences()) {
        SCOPED_TRACE(name);
        // Also fails for an empty sequence, which has no element 0 to inspect below.
        ASSERT_EQ(sequence.count(), 1);
        EXPECT_FALSE(sequence[0].keyboardModifiers() & Qt::MetaModifier);
    }
}

// The operands are 3 (command, option) and 6 (option, shift), which overlap in option alone. Union
// gives 7, intersection 2, symmetric difference 5, and subtracting 6 from 3 leaves 1.
TEST(VeltoKeyChordModifiers, SetAlgebra) {
    const Modifiers cmdOpt{Modifiers::command(), Modifiers::option()};
    const Modifiers optShift{Modifiers::option(), Modifiers::shift()};
    EXPECT_EQ(cmdOpt.unioned(optShift).rawValue, 7);
    EXPECT_EQ(cmdOpt.intersection(optShift).rawValue, 2);
    EXPECT_EQ(cmdOpt.symmetricDifference(optShift).rawValue, 5);
    EXPECT_EQ(cmdOpt.subtracting(optShift).rawValue, 1);
    EXPECT_TRUE(Modifiers::command().isSubset(cmdOpt));
    EXPECT_FALSE(optShift.isSubset(cmdOpt));
    EXPECT_TRUE(Modifiers::control().isDisjoint(cmdOpt));
    EXPECT_FALSE(optShift.isDisjoint(cmdOpt));
    // The mutating calls take the raw value from 0 to 4, then 12, then 8, which leaves control
    // alone.
    Modifiers set;
    EXPECT_TRUE(set.isEmpty());
    set.insert(Modifiers::shift());
    set.formUnion(Modifiers::control());
    set.remove(Modifiers::shift());
    EXPECT_EQ(set, Modifiers::control());
}

// The names cross over here: command becomes Qt's ControlModifier, while control becomes
// MetaModifier. A chord that used control would therefore break NoShortcutNeedsMeta. The value 15
// sets all four bits and checks that the mappings add up.
TEST(VeltoKeySequence, ModifierMaskMapsEachMember) {
    const struct {
        Modifiers modifiers;
        Qt::KeyboardModifiers mask;
    } cases[] = {
        {{}, Qt::NoModifier},
        {Modifiers::command(), Qt::ControlModifier},
        {Modifiers::option(), Qt::AltModifier},
        {Modifiers::shift(), Qt::ShiftModifier},
        {Modifiers::control(), Qt::MetaModifier},
        {{15}, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier},
    };
    for (const auto& c : cases) EXPECT_EQ(modifierMask(c.modifiers), c.mask) << c.modifiers.rawValue;
}

} // namespace
} // namespace velto

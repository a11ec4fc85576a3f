/*
 * Drives text checking on a canvas from opened text to marks, menus, the spelling panel and edits,
 * with time that moves only when a test advances it. The usual path is: open a text, advance the
 * scheduler past the quiet period, let a checker answer, run the due work, then read the bridge's
 * marks. Most steps of that order matter, because a request goes out only after the delay and its
 * answer is read only after runDue(). One group of tests looks at the projection alone, the prose
 * copied out of the source with its offset mapping. The others use either a scripted checker, for
 * exact timing and results, or the real one with an English dictionary, which works in real time.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/canvas/textchecking/VeltoMacSpellingPanel.hpp"
#include "desktop/canvas/textchecking/VeltoMacSubstitutionsPanel.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "platform/spelling/VeltoSpellChecker.hpp"

namespace velto::testing {
namespace {

using Projection = VeltoMacTextCheckingProjection;
using Choice = VeltoMacTextCheckingPreferences::Choice;

// A checker answering only when told, from another thread.
class ScriptedChecker final : public VeltoSpellChecker {
public:
    // The base class gets a dictionary folder that does not exist and an environment lookup that
    // finds nothing, so what a test sees comes from the overrides below.
    ScriptedChecker() : VeltoSpellChecker("/nonexistent", [](std::string_view) { return std::nullopt; }) {}

    // Keeps the request instead of working on it, so it stays in flight until answer() is called.
    // The text is kept because tests compute result ranges from it, and the types because they
    // show which kinds of checking were asked for.
    void requestChecking(std::u16string text, NSRange, uint64_t types, int64_t, Completion completion) override {
        requests.push_back({std::move(text), types, std::move(completion)});
    }
    // The synchronous path used while typing. It returns the same preset results whatever the
    // text, range or types, so only the bridge's own conditions decide whether a substitution is
    // applied.
    std::vector<VeltoTextCheckingResult> check(std::u16string_view, NSRange, uint64_t, int64_t) override {
        return typingAnswer;
    }
    void ignoreWord(const std::string& word, int64_t) override { ignored.push_back(word); }
    std::vector<VeltoTextCheckingResult> typingAnswer;
    std::vector<std::string> ignored;
    // Answers the oldest unanswered request on another thread.
    void answer(std::vector<VeltoTextCheckingResult> results) {
        // A fatal assertion leaves only this function, not the calling test, so the test goes on
        // and fails at its next expectation.
        ASSERT_LT(answered, requests.size());
        // The completion is copied out before it runs. If it led to a new request, the vector
        // could grow and move its elements while a stored completion was still executing.
        auto completion = requests[answered++].completion;
        // Joining at once means the completion has finished on the other thread when answer()
        // returns, and the captured references stay valid. Tests still call runDue() afterwards
        // before they look at marks.
        std::thread([&] { completion(std::move(results)); }).join();
    }
    struct Request {
        std::u16string text;
        uint64_t types;
        Completion completion;
    };
    std::vector<Request> requests;
    // Index of the next request to answer. It never passes requests.size(), and the difference
    // between the two is the number of requests still in flight.
    std::size_t answered = 0;
};

// Builds a spelling result (type 2) for the first occurrence of the word, in UTF-16 units. In
// "Helo wrold there", "wrold" gives location 5 and length 5. The word must occur in the text,
// since a failed search would turn into location -1.
VeltoTextCheckingResult spellingAt(const std::u16string& text, std::u16string_view word) {
    return {2, {static_cast<int64_t>(text.find(word)), static_cast<int64_t>(word.size())}, {}, std::nullopt};
}

class TextCheckingProjectionTest : public CanvasTest {};

class TextCheckingTest : public CanvasTest {
protected:
    CanvasServices services;
    TextCheckingTest() {
        // Spelling is off in a new store, so it is turned on here, before a test opens its first
        // window. Tests that need it off or need other choices set them on the same store.
        services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::spelling), PropertyList(true));
    }
    CanvasEnvironment checkingEnvironment(std::shared_ptr<VeltoSpellChecker> checker) {
        auto environment = services.environment();
        // The canvas clock follows the manual scheduler, converted from seconds to whole
        // nanoseconds, so 0.3 s reads as 300,000,000. Without it the delays and the clock would
        // run on different times.
        environment.clock = [scheduler = services.store.scheduler] {
            return static_cast<uint64_t>(scheduler->now() * 1e9);
        };
        environment.spellChecker = std::move(checker);
        return environment;
    }
    // Builds a normal canvas window, then swaps its canvas for one whose environment holds the
    // given checker. The text is opened last so that it is loaded with the new canvas in place.
    // Windows made in one test share the store, the scheduler and, if the test passes it twice,
    // the checker.
    std::unique_ptr<CanvasWindow> window(std::shared_ptr<VeltoSpellChecker> checker, std::string_view text) {
        auto view = std::make_unique<CanvasWindow>(services);
        view->canvas->deleteLater();
        view->canvas = new VeltoMacCanvasView(nullptr, checkingEnvironment(std::move(checker)));
        view->scrollView->setCanvas(view->canvas);
        view->open(text);
        return view;
    }
    ManualScheduler& scheduler() { return services.scheduler(); }
};

// Returns the projection by value, and the window and its services are gone by the time the caller
// reads it. The tests therefore also depend on the projection holding its own string and units.
Projection projectionOf(std::string_view text) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(text);
    return view.canvas->makeTextCheckingProjection();
}

TEST_F(TextCheckingProjectionTest, ProseIsCopiedAndJoinedWhileEverythingElseIsLeftOut) {
    struct Case {
        std::string text;
        std::u16string expected;
    };
    const std::string longAddress = "https://example.com/" + std::string(70, 'a');
    const Case cases[] = {
        {"```\ncode only\n```\n", u""},
        {"---\ntitle: front matter\n---\n", u""},
        {"One two.\n\nThree four.\n", u"One two.\nThree four."},
        {"A paragraph that is wrapped\nover two lines.\n", u"A paragraph that is wrapped\nover two lines."},
        {"Some **bold** text.\n", u"Some  bold  text."},
        {"See www.example.com now.\n", u"See   now."},
        {"Mail me@example.org today.\n", u"Mail   today."},
        {"Go " + longAddress + " there.\n", u"Go \n there."},
        {"Use `code` here.\n", u"Use   here."},
        {"An ![image alt](x.png) here.\n", u"An   here."},
        {"Text <!-- a comment --> more.\n", u"Text   more."},
        {"Math $x + y$ ok.\n", u"Math   ok."},
        {"[label]: https://example.com\n", u""},
    };
    // Each case opens its own window. An empty string with exceededLimit false means there was no
    // prose, which is different from the empty string of a projection that went over its limits.
    for (const auto& c : cases) {
        const auto projection = projectionOf(c.text);
        EXPECT_EQ(projection.string, c.expected) << c.text;
        EXPECT_FALSE(projection.exceededLimit) << c.text;
    }
}

TEST_F(TextCheckingProjectionTest, AccentsAndEmojiGetAByteTableAndSurrogateMiddlesMapToNothing) {
    // In UTF-16 the text is "Caf" at 0 to 2, é at 3, a space at 4, the emoji at 5 and 6, a space
    // at 7 and "ok" at 8 and 9. In bytes é takes 3 and 4 and the emoji 6 to 9, so from é on the
    // two counts drift apart.
    const auto projection = projectionOf("Caf\xC3\xA9 \xF0\x9F\x98\x80 ok\n");
    ASSERT_EQ(projection.units.size(), 1u);
    const auto& unit = projection.units[0];
    // With characters of more than one byte, adding an offset to the start of the unit would give
    // the wrong byte, so the unit has to carry a table.
    ASSERT_TRUE(unit.byteBoundaryByUTF16);
    EXPECT_EQ(projection.string, u"Caf\u00e9 \U0001F600 ok");
    EXPECT_EQ(unit.sourceOffset(4), unit.sourceRange.lowerBound + 5);  // after é (2 bytes)
    EXPECT_EQ(unit.sourceOffset(6), std::nullopt);                      // between the emoji's two units
    // Unit 7 is the space after the emoji: 3 letters, 2 bytes of é, 1 space and 4 bytes of emoji
    // come before it, which makes 10.
    EXPECT_EQ(unit.sourceOffset(7), unit.sourceRange.lowerBound + 10);
    EXPECT_EQ(unit.sourceOffset(-1), std::nullopt);
    // Offsets outside the unit give nothing rather than being clamped to its ends.
    EXPECT_EQ(unit.sourceOffset(unit.checkedRange.length + 1), std::nullopt);
    EXPECT_EQ(Projection::checkedOffset(unit.sourceRange.lowerBound + 4, projection.units), std::nullopt);  // inside é
    EXPECT_EQ(Projection::checkedOffset(unit.sourceRange.lowerBound + 5, projection.units), 4);
}

TEST_F(TextCheckingProjectionTest, RangesMapOnlyInsideOneUnit) {
    // The checked text is "One two." at 0 to 8, a line break at 8 and "Three four." from 9 to 20.
    // The source has two line breaks between the paragraphs, so the second one starts at byte 10,
    // one more than its checked offset.
    const auto projection = projectionOf("One two.\n\nThree four.\n");
    ASSERT_EQ(projection.units.size(), 2u);
    EXPECT_EQ(Projection::sourceRange(4, 3, projection.units), (ByteRange{4, 7}));
    // Checked 9 to 14 is "Three". Its unit starts at checked 9 and byte 10, so the result is bytes
    // 10 to 15.
    EXPECT_EQ(Projection::sourceRange(9, 5, projection.units), (ByteRange{10, 15}));
    // Checked 4 to 12 starts in the first unit and ends in the second. No single source range
    // stands for it without taking in the blank line, so the mapping refuses.
    EXPECT_EQ(Projection::sourceRange(4, 8, projection.units), std::nullopt);  // across the units
    EXPECT_EQ(Projection::sourceRange(NSNotFound, 0, projection.units), std::nullopt);
    EXPECT_EQ(Projection::sourceRange(0, -1, projection.units), std::nullopt);
    // The range would end at 25, while the second unit ends at 20.
    EXPECT_EQ(Projection::sourceRange(15, 10, projection.units), std::nullopt);  // past the unit
    EXPECT_EQ(Projection::checkedOffset(9, projection.units), std::nullopt);     // the blank line
}

TEST_F(TextCheckingProjectionTest, AnEmptyVisibleRectConsidersEveryLine) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(fillerParagraphs(6000));
    const auto& lines = view.canvas->layoutResult()->lines;
    const auto inViewport = view.canvas->makeTextCheckingProjection();
    // The default QRectF is empty and stands for no band at all, so every laid out line is
    // considered. makeTextCheckingProjection() above takes only what lies around the visible part,
    // which is why it has fewer units.
    const auto everything = Projection::build({*view.document->sharedEditPath()->source(), lines, view.canvas->spans(),
                                               view.canvas->runTable(), QRectF(), view.canvas->topMargin()});
    EXPECT_GT(everything.units.size(), inViewport.units.size());
}

TEST_F(TextCheckingProjectionTest, MoreThanItsUnitsOrBytesGiveAnExceededProjection) {
    // Paragraphs of 200 words of five units each, in a window tall enough for
    // its band to hold them all; the words' bytes differ.
    const auto paragraphs = [](const std::string& word, std::size_t count) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            for (int words = 0; words < 200; ++words) text += word + " ";
            text += "\n\n";
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool exceeded;
    };
    // The first two cases lie on either side of the unit limit. The last two use a word of four
    // characters with three bytes each, so a paragraph takes 200 x 13 = 2,600 bytes. Fourteen of
    // them go over on bytes with only 13,999 units, which shows that either limit is enough.
    const Case cases[] = {
        {"15,999 units", paragraphs("abcd", 16), false},
        {"16,999 units", paragraphs("abcd", 17), true},
        {"13,999 units in 36,400 bytes", paragraphs("\xE8\xAA\x9E\xE8\xAA\x9E\xE8\xAA\x9E\xE8\xAA\x9E", 14), true},
        {"9,999 units in 26,000 bytes", paragraphs("\xE8\xAA\x9E\xE8\xAA\x9E\xE8\xAA\x9E\xE8\xAA\x9E", 10), false},
    };
    for (const auto& c : cases) {
        CanvasServices services;
        CanvasWindow view(services, QSize(1200, 16000));
        view.open(c.text);
        // Runs before the lines, spans and run table are read below, so that the projection is
        // built from this pass over the tall window.
        view.canvas->reparseBand(std::nullopt, view.canvas->visibleTopAnchor());
        const auto projection =
            Projection::build({*view.document->sharedEditPath()->source(), view.canvas->layoutResult()->lines,
                               view.canvas->spans(), view.canvas->runTable(), QRectF(), view.canvas->topMargin()});
        EXPECT_EQ(projection.exceededLimit, c.exceeded) << c.name;
        // Going over a limit yields no text at all, not a shortened one. The generation is still
        // filled in, so the caller can tell which source the refusal belongs to.
        EXPECT_EQ(projection.string.empty(), c.exceeded) << c.name;
        EXPECT_EQ(projection.sourceGeneration, view.document->sharedEditPath()->source()->generation()) << c.name;
    }
}

TEST_F(TextCheckingTest, SpellingIsCheckedAfterAQuietPeriodAndDrawnOnlyWhenRendered) {
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "Helo wrold there\n");
    // Opening the text starts the quiet period. After 0.1 s it is still running, and by 0.3 s the
    // request must have gone out.
    scheduler().advance(0.1);
    EXPECT_TRUE(checker->requests.empty());
    scheduler().advance(0.2);
    ASSERT_EQ(checker->requests.size(), 1u);
    const auto text = checker->requests[0].text;
    EXPECT_EQ(text, u"Helo wrold there");
    // The types are bits: 2 is spelling and 4 is grammar, so with grammar off only 2 is asked for.
    EXPECT_EQ(checker->requests[0].types, 2u);
    checker->answer({spellingAt(text, u"wrold")});
    // The answer arrived on another thread. Running the due work hands it to the canvas, and until
    // then there may be no marks.
    scheduler().runDue();
    const auto marks = view->canvas->textCheckingMarks({0, 17});
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].sourceRange, (ByteRange{5, 10}));
    EXPECT_EQ(marks[0].message, "Possible misspelling");
    // Source code mode shows no marks, and the change takes effect without waiting for another
    // check.
    view->canvas->setMode(VeltoMacCanvasView::Mode::sourceCode);
    EXPECT_TRUE(view->canvas->textCheckingMarks({0, 17}).empty());
}

TEST_F(TextCheckingTest, ScrollingPushesTheCheckBackAndOneRequestIsInFlightAtATime) {
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, fillerParagraphs(20000));
    // Each viewport change restarts the quiet period, so a full second of steps 0.1 s apart sends
    // nothing. The 0.15 s after the loop brings the time since the last change to 0.25 s, which is
    // enough.
    for (int step = 0; step < 10; ++step) {
        view->canvas->textCheckingBridge()->viewportDidChange();
        scheduler().advance(0.1);
    }
    EXPECT_TRUE(checker->requests.empty());
    scheduler().advance(0.15);
    ASSERT_EQ(checker->requests.size(), 1u);
    auto* bridge = view->canvas->textCheckingBridge();
    // Both calls come while the first request is unanswered. Neither sends a second one, even
    // after a second has passed, but the need for a new check is remembered.
    bridge->scheduleCheck(true, nullptr, 0);
    bridge->viewportDidChange();
    scheduler().advance(1);
    EXPECT_EQ(checker->requests.size(), 1u);
    checker->answer({});  // stale: the revision moved on
    scheduler().runDue();
    // The two calls made during the wait lead to one follow-up request, not two, and it starts
    // only once the stale answer is in.
    EXPECT_EQ(checker->requests.size(), 2u);
    EXPECT_EQ(bridge->maximumConcurrentRequestCount(), 1);
}

TEST_F(TextCheckingTest, GrammarOffDropsGrammarMarksAtOnceAndCrossParagraphIssuesSplit) {
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::grammar), PropertyList(true));
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "One two.\n\nThree wrold.\n");
    scheduler().advance(0.3);
    ASSERT_EQ(checker->requests.size(), 1u);
    EXPECT_EQ(checker->requests[0].types, 6u);
    // The result covers checked 4 to 14, "two." and "Three" with the line break between them.
    // Ranges in the details count from the start of the result, so 0 to 10 is all of it.
    VeltoTextCheckingResult grammar{4, {4, 10}, {{{0, 10}, "Split issue", {"fix"}}}, std::nullopt};
    checker->answer({grammar, spellingAt(checker->requests[0].text, u"wrold")});
    scheduler().runDue();
    const auto& marks = view->canvas->textCheckingBridge()->allMarks();
    // The grammar issue becomes one mark for each paragraph, bytes 4 to 8 and 10 to 15, and the
    // misspelling is the third. Both halves keep the message, but the replacement is dropped,
    // because it was meant for the whole range and not for a part.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].kind, VeltoMacTextCheckingMarkKind::grammar);
    EXPECT_EQ(marks[0].sourceRange, (ByteRange{4, 8}));
    EXPECT_EQ(marks[1].sourceRange, (ByteRange{10, 15}));
    EXPECT_EQ(marks[1].message, "Split issue");
    EXPECT_TRUE(marks[0].replacements.empty());
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::grammar), PropertyList(false));
    // Marks of a kind that was turned off go at once, with no new answer from the checker. The
    // spelling mark from the same answer stays.
    view->canvas->textCheckingBridge()->applyPreferences(0);
    ASSERT_EQ(view->canvas->textCheckingBridge()->allMarks().size(), 1u);
    EXPECT_EQ(view->canvas->textCheckingBridge()->allMarks()[0].kind, VeltoMacTextCheckingMarkKind::spelling);
}

TEST_F(TextCheckingTest, BothOffRemovesMarksWhileAForcedCheckStillChecksSpelling) {
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "Helo wrold\n");
    scheduler().advance(0.3);
    checker->answer({spellingAt(checker->requests[0].text, u"wrold")});
    scheduler().runDue();
    auto* bridge = view->canvas->textCheckingBridge();
    ASSERT_EQ(bridge->allMarks().size(), 1u);
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::spelling), PropertyList(false));
    bridge->applyPreferences(0);
    EXPECT_TRUE(bridge->allMarks().empty());
    // With both kinds off, even a full second brings no automatic request.
    scheduler().advance(1);
    EXPECT_EQ(checker->requests.size(), 1u);
    // A forced check sends its request before it returns, with no scheduler step. With both
    // choices off it falls back to spelling, type 2.
    bridge->scheduleCheck(true, nullptr, 0);
    ASSERT_EQ(checker->requests.size(), 2u);
    EXPECT_EQ(checker->requests[1].types, 2u);
}

TEST_F(TextCheckingTest, ModeChangesAndEditsMakeAnswersStaleAndMarksFollowEdits) {
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "Helo wrold there\n");
    scheduler().advance(0.3);
    ASSERT_EQ(checker->requests.size(), 1u);
    // The request is in flight when the mode changes. Its answer fits the text, which has not
    // changed, but it must still be dropped, since it was asked for in another mode.
    view->canvas->setMode(VeltoMacCanvasView::Mode::view);
    view->canvas->textCheckingBridge()->applyPreferences(0);
    checker->answer({spellingAt(checker->requests[0].text, u"wrold")});
    scheduler().runDue();
    EXPECT_TRUE(view->canvas->textCheckingBridge()->allMarks().empty());

    view->canvas->setMode(VeltoMacCanvasView::Mode::rendered);
    view->canvas->textCheckingBridge()->applyPreferences(0);
    scheduler().advance(0.3);
    ASSERT_EQ(checker->requests.size(), 2u);
    const auto text = checker->requests[1].text;
    checker->answer({spellingAt(text, u"Helo"), spellingAt(text, u"wrold")});
    scheduler().runDue();
    ASSERT_EQ(view->canvas->textCheckingBridge()->allMarks().size(), 2u);
    // Stands for one byte inserted at offset 2 and is given to the bridge directly, so the
    // document itself does not change. The edit falls inside "Helo" at 0 to 4, whose mark is
    // dropped. "wrold" lies after it and moves from 5 to 10 to 6 to 11.
    view->canvas->textCheckingBridge()->apply(EditShift{{2, 2}, 1, 0});  // typing inside "Helo"
    const auto& marks = view->canvas->textCheckingBridge()->allMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].sourceRange, (ByteRange{6, 11}));
}

TEST_F(TextCheckingTest, TooManyResultsGiveNoMarksAndOneNoticePerGeneration) {
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "Helo wrold\n");
    scheduler().advance(0.3);
    auto* bridge = view->canvas->textCheckingBridge();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(checker->requests.size(), static_cast<std::size_t>(round + 1));
        // 2,049 copies of one result are too many, and the bridge publishes none of them rather
        // than the first ones.
        checker->answer(std::vector<VeltoTextCheckingResult>(2049, spellingAt(u"Helo", u"Helo")));
        scheduler().runDue();
        EXPECT_TRUE(bridge->allMarks().empty());
        // Shown for the first answer only: the generation is the same.
        EXPECT_EQ(view->canvas->toolTip().contains("KX-LIM-028"), round == 0);
        // Cleared so that a second notice would be seen if it were shown. The forced check then
        // asks again about the same source generation.
        view->canvas->setToolTip(QString());
        bridge->scheduleCheck(true, nullptr, 0);
    }
}

TEST_F(TextCheckingTest, ABandWithoutProsePublishesEmptyWithoutAsking) {
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "```\nlet x = 1\n```\n");
    scheduler().advance(0.5);
    EXPECT_TRUE(checker->requests.empty());
    // A code block gives no units, so the bridge publishes the empty projection itself and never
    // asks the checker.
    EXPECT_TRUE(view->canvas->textCheckingBridge()->projection().units.empty());
}

TEST_F(TextCheckingProjectionTest, EverythingIsOffOnAFreshStoreAndRawValuesAreExact) {
    CanvasServices fresh;
    const UserDefaults& defaults = fresh.store.defaults;
    for (const Choice choice : VeltoMacTextCheckingPreferences::allChoices)
        EXPECT_FALSE(VeltoMacTextCheckingPreferences::isEnabled(choice, defaults));
    // Raw values are matched exactly, so a capital letter or an empty name gives nothing. Action
    // names work the same way: without its final colon, the grammar action below toggles nothing.
    EXPECT_EQ(VeltoMacTextCheckingPreferences::fromRawValue("Spelling"), std::nullopt);
    EXPECT_EQ(VeltoMacTextCheckingPreferences::fromRawValue("smartDashes"), Choice::smartDashes);
    EXPECT_EQ(VeltoMacTextCheckingPreferences::fromRawValue(""), std::nullopt);
    EXPECT_EQ(VeltoMacTextCheckingPreferences::accessibilityIdentifier(Choice::smartQuotes),
              "VeltoSettingsTextCheckingSmartQuotes");
    EXPECT_EQ(VeltoMacTextCheckingPreferences::toggledBy("toggleAutomaticTextReplacement:"), Choice::textReplacement);
    EXPECT_EQ(VeltoMacTextCheckingPreferences::toggledBy("toggleGrammarChecking"), std::nullopt);
}

// Sends an action the way a menu item would. It returns false without performing anything if the
// canvas does not respond to the action, so a test can assert that it did.
bool performTextCheckingAction(VeltoMacCanvasView& canvas, std::string_view action) {
    QAction item;
    ActionDispatcher::setActionName(item, action);
    if (!canvas.respondsToAction(action)) return false;
    canvas.performAction(action, item);
    return true;
}

// A new QAction starts unchecked, so a true result means that validateAction() set the mark from
// the current preferences.
bool isChecked(VeltoMacCanvasView& canvas, std::string_view action) {
    QAction item;
    ActionDispatcher::setActionName(item, action);
    canvas.validateAction(item);
    return item.isChecked();
}

TEST_F(TextCheckingTest, TogglingGrammarFromTheMenuDropsItsMarksInEveryWindow) {
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::grammar), PropertyList(true));
    const auto checker = std::make_shared<ScriptedChecker>();
    auto first = window(checker, "One one wrold.\n");
    auto second = window(checker, "One one wrold.\n");
    scheduler().advance(0.3);
    ASSERT_EQ(checker->requests.size(), 2u);
    // Both windows use one checker, which answers in the order of asking, so each window gets its
    // own answer. The single runDue() after the loop covers both.
    for (int answer = 0; answer < 2; ++answer) {
        const auto text = checker->requests[static_cast<std::size_t>(answer)].text;
        checker->answer({{4, {0, 7}, {{{0, 7}, "Repeated word", {"One"}}}, std::nullopt}, spellingAt(text, u"wrold")});
    }
    scheduler().runDue();
    ASSERT_EQ(first->canvas->textCheckingBridge()->allMarks().size(), 2u);
    ASSERT_EQ(second->canvas->textCheckingBridge()->allMarks().size(), 2u);
    EXPECT_TRUE(isChecked(*first->canvas, "toggleGrammarChecking:"));

    // The toggle is sent to the first window only. It changes the shared store, and the loop below
    // checks that the second window dropped its grammar mark as well, without a new check.
    ASSERT_TRUE(performTextCheckingAction(*first->canvas, "toggleGrammarChecking:"));
    EXPECT_FALSE(VeltoMacTextCheckingPreferences::isEnabled(Choice::grammar, services.store.defaults));
    for (auto* view : {first.get(), second.get()}) {
        const auto& marks = view->canvas->textCheckingBridge()->allMarks();
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].kind, VeltoMacTextCheckingMarkKind::spelling);
        EXPECT_FALSE(isChecked(*view->canvas, "toggleGrammarChecking:"));
    }
    first->canvas->setMode(VeltoMacCanvasView::Mode::view);
    EXPECT_TRUE(first->canvas->textCheckingMarks({0, 15}).empty());

    ASSERT_TRUE(performTextCheckingAction(*second->canvas, "toggleAutomaticDashSubstitution:"));
    EXPECT_TRUE(VeltoMacTextCheckingPreferences::isEnabled(Choice::smartDashes, services.store.defaults));
    // The dash choice was toggled through the second window, and the first one shows it too, since
    // both read the same store.
    EXPECT_TRUE(isChecked(*first->canvas, "toggleAutomaticDashSubstitution:"));
}

TEST_F(TextCheckingTest, CheckingNowChecksSpellingAtOnceEvenWhenItIsOff) {
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::spelling), PropertyList(false));
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "Helo wrold\n");
    scheduler().advance(1);
    EXPECT_TRUE(checker->requests.empty());
    // The request is there as soon as the action returns, with no time advanced, although a second
    // of waiting brought none.
    ASSERT_TRUE(performTextCheckingAction(*view->canvas, "checkSpellingAndGrammar:"));
    ASSERT_EQ(checker->requests.size(), 1u);
    EXPECT_EQ(checker->requests[0].types, 2u);
}

TEST_F(TextCheckingTest, ShowSubstitutionsHandsOverToThePresenterWhenTheCanvasChecksText) {
    int shown = 0;
    VeltoMacSubstitutionsPanel::setPresenter([&] { ++shown; });
    auto view = window(std::make_shared<ScriptedChecker>(), "Text\n");
    QAction item;
    ActionDispatcher::setActionName(item, "showSubstitutions:");
    EXPECT_TRUE(view->canvas->validateAction(item));
    ASSERT_TRUE(performTextCheckingAction(*view->canvas, "showSubstitutions:"));
    EXPECT_EQ(shown, 1);
    // The presenter is set for the whole panel class and holds a reference to the local counter,
    // so it must be taken away before the test ends. The action sent after that must leave the
    // counter as it was.
    VeltoMacSubstitutionsPanel::setPresenter(nullptr);
    performTextCheckingAction(*view->canvas, "showSubstitutions:");
    EXPECT_EQ(shown, 1);
}

TEST_F(TextCheckingTest, LookUpHandsTheWordAtTheCaretToTheDefinitionHook) {
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "Alpha  beta\n");
    VeltoMacCanvasView& canvas = *view->canvas;
    QAction item;
    ActionDispatcher::setActionName(item, "lookUpSelection:");
    // Offset 2 is inside "Alpha". An empty selection is enough, since the word around the caret is
    // used.
    canvas.moveSelection(EditorSelection(2, 2));
    EXPECT_FALSE(canvas.validateAction(item)) << "no definition hook on this platform";
    std::vector<std::pair<std::string, QPointF>> shown;
    canvas.onShowDefinition = [&](const std::string& text, QPointF point) { shown.emplace_back(text, point); };
    EXPECT_TRUE(canvas.validateAction(item));
    ASSERT_TRUE(performTextCheckingAction(canvas, "lookUpSelection:"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Alpha");
    const auto caret = canvas.caretRect(2);
    ASSERT_TRUE(caret);
    // The hook gets the lower left corner of the caret, so that a definition can open under the
    // text.
    EXPECT_EQ(shown[0].second, QPointF(caret->left(), caret->bottom()));
    // Offset 6 lies between the two spaces and touches neither word. With a single space the caret
    // would always touch a word on one side.
    canvas.moveSelection(EditorSelection(6, 6));
    EXPECT_FALSE(canvas.validateAction(item));
    performTextCheckingAction(canvas, "lookUpSelection:");
    EXPECT_EQ(shown.size(), 1u) << "white space has nothing to look up";
}

// A real checker that reads its language only from the fixed answer for LANG, so the machine's own
// settings do not change results. Tests that use it need an en_US dictionary in that folder.
std::shared_ptr<VeltoSpellChecker> englishChecker() {
    return std::make_shared<VeltoSpellChecker>("/usr/share/hunspell", [](std::string_view name) {
        return name == "LANG" ? std::optional<std::string>("en_US.UTF-8") : std::nullopt;
    });
}

// The count is the total since the bridge was made, not the number of further requests, so a
// second check waits for 2. The checker works in real time while the scheduler stands still, hence
// the real deadline of 60 s. Running out of time is not reported here; the expectations that
// follow fail instead.
void waitForCompletedRequests(VeltoMacTextCheckingBridge& bridge, ManualScheduler& scheduler, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bridge.completedRequestCount() < count && std::chrono::steady_clock::now() < deadline) {
        scheduler.runDue();
        std::this_thread::yield();
    }
    scheduler.runDue();
}

// A missing menu gives an empty list, so comparisons need no separate null test, and separators
// appear as "--" to make their place visible.
std::vector<std::string> titles(const QMenu* menu) {
    std::vector<std::string> result;
    if (menu == nullptr) return result;
    for (const QAction* action : menu->actions())
        result.push_back(action->isSeparator() ? "--" : action->text().toStdString());
    return result;
}

// Returns null if no item has the title. The menu itself must not be null, and callers trigger the
// result directly, so the item has to be there.
QAction* itemTitled(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    return nullptr;
}

std::string sourceOf(VeltoMacCanvasView& canvas) {
    return canvas.sourceText({0, canvas.editPath()->source()->byteCount()});
}

TEST_F(TextCheckingTest, CorrectionsOfferGuessesAndAChosenGuessIsOneUndoableEdit) {
    auto view = window(englishChecker(), "Helo wrold there\n");
    VeltoMacCanvasView& canvas = *view->canvas;
    auto& bridge = *canvas.textCheckingBridge();
    scheduler().advance(0.3);
    waitForCompletedRequests(bridge, scheduler(), 1);
    ASSERT_EQ(bridge.allMarks().size(), 2u);
    // "wrold" covers bytes 5 to 10. Offset 7 is inside it and 10 is its end, and both must open
    // the same menu, because a caret just after a word still belongs to it.
    for (uint64_t offset : {uint64_t{7}, uint64_t{10}}) {
        const auto items = titles(bridge.correctionsMenu(offset));
        ASSERT_GE(items.size(), 4u) << offset;
        EXPECT_EQ(items[0], "world") << offset;
        // Two commands and a separator follow the guesses, so at most 11 items means at most 8
        // guesses.
        EXPECT_LE(items.size(), 11u);
        EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()),
                  (std::vector<std::string>{"--", "Ignore Spelling", "Learn Spelling"}));
    }
    EXPECT_EQ(bridge.correctionsMenu(4)->title(), "Corrections") << "the end of \"Helo\"";
    // Offset 12 is inside "there", which is spelled correctly and has no menu.
    EXPECT_EQ(bridge.correctionsMenu(12), nullptr);

    QMenu* menu = bridge.correctionsMenu(7);
    itemTitled(menu, "world")->trigger();
    EXPECT_EQ(sourceOf(canvas), "Helo world there\n");
    // The caret lands after the replaced word, at byte 10, since "world" is as long as "wrold".
    EXPECT_EQ(canvas.editPath()->selection(), EditorSelection(10, 10));
    EXPECT_EQ(bridge.correctionsMenu(1), nullptr) << "nothing until the next publish";
    canvas.undo();
    EXPECT_EQ(sourceOf(canvas), "Helo wrold there\n");
}

TEST_F(TextCheckingTest, IgnoringAWordClearsItHereButNotInAnotherDocument) {
    const auto checker = englishChecker();
    auto first = window(checker, "The wrold and the wrold\n");
    auto second = window(checker, "The wrold\n");
    scheduler().advance(0.3);
    auto& bridge = *first->canvas->textCheckingBridge();
    auto& other = *second->canvas->textCheckingBridge();
    waitForCompletedRequests(bridge, scheduler(), 1);
    waitForCompletedRequests(other, scheduler(), 1);
    ASSERT_EQ(bridge.allMarks().size(), 2u);
    // Ignoring starts a new check by itself, so the test only waits for the second completion.
    // Both occurrences must go, not just the one whose menu was used.
    itemTitled(bridge.correctionsMenu(5), "Ignore Spelling")->trigger();
    waitForCompletedRequests(bridge, scheduler(), 2);
    EXPECT_TRUE(bridge.allMarks().empty());
    // The other window shares the checker and is asked again, so its remaining mark shows that the
    // ignored word is kept for each document and not for the checker as a whole.
    other.checkNow(nullptr);
    waitForCompletedRequests(other, scheduler(), 2);
    EXPECT_EQ(other.allMarks().size(), 1u);
}

TEST_F(TextCheckingTest, GrammarMarksOfferOnlyTheirCorrections) {
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::grammar), PropertyList(true));
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "One one and two two\n");
    scheduler().advance(0.3);
    checker->answer({{4, {0, 7}, {{{0, 7}, "Repeated word", {"One"}}}, std::nullopt},
                     {4, {12, 7}, {{{0, 7}, "Repeated word", {}}}, std::nullopt}});
    scheduler().runDue();
    auto& bridge = *view->canvas->textCheckingBridge();
    ASSERT_EQ(bridge.allMarks().size(), 2u);
    EXPECT_EQ(titles(bridge.correctionsMenu(2)), (std::vector<std::string>{"One"}));
    // This issue came without replacements, so there is nothing to offer and no menu. Ignore and
    // Learn belong to spelling marks, which is why the first menu holds only "One".
    EXPECT_EQ(bridge.correctionsMenu(14), nullptr);
    itemTitled(bridge.correctionsMenu(2), "One")->trigger();
    // The replacement covers the whole marked range, bytes 0 to 7, so "One one" becomes "One".
    EXPECT_EQ(sourceOf(*view->canvas), "One and two two\n");
}

TEST_F(TextCheckingTest, ARangeFromAnEarlierProjectionOfTheSameGenerationChangesNothing) {
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::grammar), PropertyList(true));
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "Helo wrold\n");
    auto& bridge = *view->canvas->textCheckingBridge();
    const auto answer = [&] {
        const auto text = checker->requests.back().text;
        checker->answer({spellingAt(text, u"Helo"),
                         {4, {5, 5}, {{{0, 5}, "Misspelt", {"world"}}}, std::nullopt}});
        scheduler().runDue();
    };
    scheduler().advance(0.3);
    answer();
    // Both menus are opened before the new check and used after it, so opening another menu or
    // publishing new marks must not destroy them.
    QMenu* grammar = bridge.correctionsMenu(7);
    QMenu* spelling = bridge.correctionsMenu(2);
    ASSERT_NE(grammar, nullptr);
    ASSERT_NE(spelling, nullptr);
    const uint64_t generation = view->canvas->editPath()->source()->generation();
    bridge.checkNow(nullptr);  // as a scroll would: a new projection of the same generation
    answer();
    ASSERT_EQ(view->canvas->editPath()->source()->generation(), generation);
    // The source generation is unchanged and the marks look the same, but the menus belong to the
    // earlier projection. The replacement must leave the text alone, and the ignore must not reach
    // the checker.
    itemTitled(grammar, "world")->trigger();
    itemTitled(spelling, "Ignore Spelling")->trigger();
    EXPECT_EQ(sourceOf(*view->canvas), "Helo wrold\n");
    EXPECT_TRUE(checker->ignored.empty());

    itemTitled(bridge.correctionsMenu(7), "world")->trigger();
    EXPECT_EQ(sourceOf(*view->canvas), "Helo world\n") << "a menu of the current projection applies";
}

TEST_F(TextCheckingTest, SmartQuotesReplaceATypedStraightQuote) {
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::smartQuotes), PropertyList(true));
    auto view = window(englishChecker(), "Say hi\n");
    VeltoMacCanvasView& canvas = *view->canvas;
    canvas.moveSelection(EditorSelection(4, 4));
    // After a space the quote opens. The curly quote takes three bytes where the typed one took
    // one, so the end of "hi" is 4 + 3 + 2 = 9, where the caret goes next.
    canvas.insertText("\"");
    EXPECT_EQ(sourceOf(canvas), "Say \u201Chi\n");
    canvas.moveSelection(EditorSelection(9, 9));
    canvas.insertText("'");
    EXPECT_EQ(sourceOf(canvas), "Say \u201Chi\u2019\n");
}

TEST_F(TextCheckingTest, ACorrectionAppliesOnlyNearTheCaretAndNeverWhileComposingOrViewing) {
    services.store.defaults.set(VeltoMacTextCheckingPreferences::key(Choice::automaticCorrection), PropertyList(true));
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "teh cat\n");
    VeltoMacCanvasView& canvas = *view->canvas;
    // The correction covers 0 to 3 and the caret is at 7, four units further on, which is too far.
    // At 4 the distance is one, the space just typed.
    canvas.moveSelection(EditorSelection(7, 7));
    checker->typingAnswer = {{512, {0, 3}, {}, u"the"}};  // ends four units before the caret
    canvas.textCheckingBridge()->applyTypingSubstitutions(" ");
    EXPECT_EQ(sourceOf(canvas), "teh cat\n");
    // The caret is put at 4 again before each of the next attempts, so it is the mode or the
    // composition that stops the correction and not the distance.
    canvas.moveSelection(EditorSelection(4, 4));
    canvas.setMode(VeltoMacCanvasView::Mode::view);
    canvas.textCheckingBridge()->applyTypingSubstitutions(" ");
    EXPECT_EQ(sourceOf(canvas), "teh cat\n");
    canvas.setMode(VeltoMacCanvasView::Mode::rendered);
    canvas.moveSelection(EditorSelection(4, 4));
    // Starts a composition. Replacing text under an input method would break it, so nothing may
    // change until unmarkText() ends it.
    canvas.setMarkedText("x");
    const std::string composing = sourceOf(canvas);
    canvas.textCheckingBridge()->applyTypingSubstitutions(" ");
    EXPECT_EQ(sourceOf(canvas), composing);
    canvas.unmarkText();
    canvas.moveSelection(EditorSelection(4, 4));
    canvas.textCheckingBridge()->applyTypingSubstitutions(" ");
    // Only the start is compared, because what the ended composition leaves behind is not the
    // point here.
    EXPECT_TRUE(sourceOf(canvas).starts_with("the ")) << sourceOf(canvas);
}

TEST_F(TextCheckingTest, TypingCorrectsAndReplacesTheWordASpaceEnds) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    const auto folder = std::filesystem::temp_directory_path() / ("velto-typing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the checker is made.
    std::ofstream(folder / "TextReplacements.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>omw</key><string>on my way</string></dict></plist>\n";
    const auto checker = std::make_shared<VeltoSpellChecker>(
        "/usr/share/hunspell",
        [](std::string_view name) { return name == "LANG" ? std::optional<std::string>("en_US.UTF-8") : std::nullopt; },
        std::string(), (folder / "TextReplacements.plist").string());
    // The folder goes right after construction, so the replacements must have been read by the
    // constructor and later typing cannot depend on the file.
    std::filesystem::remove_all(folder);
    auto view = window(checker, "Go\n");
    VeltoMacCanvasView& canvas = *view->canvas;
    // Types one character at a time and runs due work after each, as real typing would. Inserting
    // the whole string at once would not end each word with its own space.
    const auto type = [&](std::string_view text) {
        for (const char c : text) {
            canvas.insertText(std::string(1, c));
            scheduler().runDue();
        }
    };
    canvas.moveSelection(EditorSelection(2, 2));
    type(" teh omw ");
    EXPECT_EQ(sourceOf(canvas), "Go teh omw \n") << "both off";
    for (const Choice choice : {Choice::automaticCorrection, Choice::textReplacement})
        services.store.defaults.set(VeltoMacTextCheckingPreferences::key(choice), PropertyList(true));
    type("teh omw ");
    EXPECT_EQ(sourceOf(canvas), "Go teh omw the on my way \n");
    // The first round left the caret at 11. "the " adds 4 and "on my way " adds 10, which gives
    // 25.
    EXPECT_EQ(canvas.editPath()->selection(), EditorSelection(25, 25));
    canvas.undo();
    // The undo takes back only the last replacement. The typed "omw " returns, and the earlier
    // change from "teh" to "the" stays.
    EXPECT_EQ(sourceOf(canvas), "Go teh omw the omw \n") << "one undo restores what was typed";
}

TEST_F(TextCheckingTest, TheTestingAccessorsFollowAForcedCheck) {
    const auto checker = std::make_shared<ScriptedChecker>();
    auto view = window(checker, "Helo wrold\n");
    VeltoMacCanvasView& canvas = *view->canvas;
    scheduler().advance(0.3);
    EXPECT_FALSE(canvas.textCheckingIsIdleForTesting()) << "a request in flight";
    checker->answer({});
    scheduler().runDue();
    EXPECT_TRUE(canvas.textCheckingIsIdleForTesting());
    bool completed = false;
    canvas.checkTextNowForTesting([&] { completed = true; });
    // Works without a scheduler step because the forced check has already sent its request. The
    // callback runs only once the answer has been handled.
    checker->answer({spellingAt(checker->requests.back().text, u"wrold")});
    scheduler().runDue();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(canvas.textCheckingIsIdleForTesting());
    // Two requests were made and both were answered, never with more than one in flight.
    EXPECT_EQ(canvas.textCheckingRequestCountsForTesting(), (std::array<int, 3>{2, 2, 1}));
    EXPECT_EQ(canvas.textCheckingProjectionForTesting().string, u"Helo wrold");
    EXPECT_TRUE(canvas.applyTextCheckingReplacementForTesting({5, 5}, "world"));
    EXPECT_EQ(sourceOf(canvas), "Helo world\n");
    // The replacement before it changed the source, so ranges of that projection no longer apply,
    // even for a word the edit did not touch.
    EXPECT_FALSE(canvas.applyTextCheckingReplacementForTesting({0, 4}, "Hello")) << "the source moved on";
}

// Kept at namespace scope so that the hook set on the shared panel can reach it without capturing
// a local of the test.
std::vector<std::pair<std::string, std::string>> panelSent;

// If no button has the title, nothing happens, and the expectation after the call has to notice
// it.
void clickPanelButton(const QString& title) {
    for (QPushButton* button : VeltoMacSpellingPanel::shared().findChildren<QPushButton*>())
        if (button->text() == title) button->click();
}

// The value travels as the item's data, the way the panel hands over a chosen word. Unlike
// performTextCheckingAction(), it does not ask first whether the canvas responds.
void sendToCanvas(VeltoMacCanvasView& canvas, std::string_view action, const std::string& value) {
    QAction item;
    ActionDispatcher::setActionName(item, action);
    item.setData(QString::fromStdString(value));
    canvas.performAction(action, item);
}

TEST_F(TextCheckingTest, ThePanelShowsTheFirstMisspellingAndChangesOnlyTheWordItShows) {
    auto view = window(englishChecker(), "Helo wrold\n");
    VeltoMacCanvasView& canvas = *view->canvas;
    auto& bridge = *canvas.textCheckingBridge();
    VeltoMacSpellingPanel& panel = VeltoMacSpellingPanel::shared();
    // Collects what the panel sends instead of passing it on, so the test decides when the canvas
    // receives an action and can check that nothing was sent.
    panel.sendForTesting = [](std::string_view action, const std::string& value) {
        panelSent.emplace_back(action, value);
    };
    // No marks exist yet, so the action first starts a check, and the panel fills in when that one
    // completes. The canvas also selects the word shown, bytes 0 to 4.
    sendToCanvas(canvas, "showSpellingAndGrammar:", {});
    waitForCompletedRequests(bridge, scheduler(), 1);
    EXPECT_EQ(panel.word(), "Helo");
    EXPECT_EQ(canvas.editPath()->selection(), EditorSelection(0, 4));
    ASSERT_GT(panel.guessesForTesting().count(), 0);

    // Removes a guess that may have been selected beforehand, since Change must send nothing
    // without one.
    panel.guessesForTesting().clearSelection();
    clickPanelButton("Change");
    EXPECT_TRUE(panelSent.empty()) << "no guess selected";
    const auto hello = panel.guessesForTesting().findItems("Hello", Qt::MatchExactly);
    ASSERT_FALSE(hello.empty());
    panel.guessesForTesting().setCurrentItem(hello.front());
    clickPanelButton("Change");
    ASSERT_EQ(panelSent.size(), 1u);
    EXPECT_EQ(panelSent[0], (std::pair<std::string, std::string>{"changeSpelling:", "Hello"}));
    // The click was only recorded, so the edit happens here. The canvas takes the new word from
    // the value and the word to replace from what the panel last showed.
    sendToCanvas(canvas, panelSent[0].first, panelSent[0].second);
    EXPECT_EQ(sourceOf(canvas), "Hello wrold\n");

    sendToCanvas(canvas, "showSpellingAndGrammar:", {});  // marks moved: checks first
    waitForCompletedRequests(bridge, scheduler(), 2);
    EXPECT_EQ(panel.word(), "wrold");
    bridge.checkNow(nullptr);  // as a scroll would: a new projection of the same generation
    waitForCompletedRequests(bridge, scheduler(), 3);
    sendToCanvas(canvas, "changeSpelling:", "world");
    sendToCanvas(canvas, "ignoreSpelling:", {});
    EXPECT_EQ(sourceOf(canvas), "Hello wrold\n");
    // Ignoring a word would start another check, as it does from the menu. No pending check and a
    // count still at 3 show that the outdated request had no effect.
    EXPECT_TRUE(bridge.hasPendingCheck() == false && bridge.completedRequestCount() == 3) << "nothing ignored";
    // The panel is shared by the whole process, so the hook is removed and the panel hidden for
    // the tests that run after this one.
    panel.sendForTesting = nullptr;
    panel.hide();
}

TEST_F(TextCheckingTest, TheRealCheckerFindsMisspellingsInTheDocument) {
    auto checker = englishChecker();
    // Stops here if no dictionary was found, instead of failing later with an empty list of marks
    // that says nothing about the cause.
    ASSERT_TRUE(checker->hasDictionary());
    auto view = window(checker, "Helo *wrold*, see `cde` and www.exampel.com there.\n");
    scheduler().advance(0.3);
    auto* bridge = view->canvas->textCheckingBridge();
    waitForCompletedRequests(*bridge, scheduler(), 1);
    std::vector<ByteRange> ranges;
    for (const auto& mark : bridge->allMarks()) ranges.push_back(mark.sourceRange);
    // "wrold" starts at byte 6 because the asterisk takes byte 5, so the range leaves the markup
    // out. The code and the misspelled web address give no marks, as neither is part of the
    // checked text.
    EXPECT_EQ(ranges, (std::vector<ByteRange>{{0, 4}, {6, 11}}));
}

} // namespace
} // namespace velto::testing

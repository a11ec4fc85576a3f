/*
 * Checks the index of link reference definitions through its whole life: discovery, lookup, edits
 * and repeated discovery. Discovery reads windows from the frontier on and stores definitions
 * under normalized labels. An edit must be applied to the index, and to the checkpoint store if
 * one is used, before discovery runs again on the new source. Until then the index holds what
 * survived the edit, with its offsets shifted. The tests compare the outcome with hand-counted
 * ranges, with the document's text or with an index built in one pass.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "markdown/features/LinkSyntax.hpp"
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"
#include "markdown/tests/indexes/IndexTestSupport.hpp"

namespace velto {
namespace {

using testing::indexEngine;
using testing::sourceOf;
using Definition = ReferenceDefinitionIndex::Definition;
using Unknown = ReferenceDefinitionIndex::Unknown;

// Passed as the callback that discovery asks whether to go on; this one never stops it.
const auto always = [] { return true; };

// A document that is edited: its text, a source of it, and the shift of the
// last edit.
struct Document {
    explicit Document(std::string initial) : text(std::move(initial)), source(sourceOf(text)) {}

    // Replaces `count` bytes at `at` and answers the shift.
    EditShift replace(uint64_t at, uint64_t count, const std::string& replacement) {
        // The returned range is in offsets of the text before the edit, and the delta is negative
        // when the text shrinks, hence the casts before the subtraction. Replacing 3 bytes at 500
        // with nothing gives the range 500 to 503 and the delta -3. The index must receive this
        // shift before it sees the new source.
        text.replace(at, count, replacement);
        source = sourceOf(text);
        ++generation;
        return EditShift{ByteRange{at, at + count},
                         static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(count), generation};
    }

    // Must stay declared before the source: members are initialized in this order, and the
    // constructor builds the source from this string.
    std::string text;
    std::unique_ptr<BufferMarkdownSource> source;
    uint64_t generation = 0;
};

// With no labels, discovery runs to the end of the text; with labels, it may stop as soon as they
// are known. The invariants are checked after each run, so a broken index fails here and not at a
// later lookup.
bool discover(const Document& document, ReferenceDefinitionIndex& index, CheckpointStore* checkpoints = nullptr,
              const std::unordered_set<std::string>& labels = {}) {
    const bool result =
        ReferenceDefinitionScanner().discover(labels, *document.source, indexEngine(), index, checkpoints, always);
    index.checkInvariants();
    return result;
}

// Lets `windows` windows through, then stops.
std::function<bool()> windowBudget(int windows) {
    // The counter is shared because copying a std::function copies its closure, and each copy
    // would otherwise count on its own. A budget of 1 answers true once and false from then on.
    auto left = std::make_shared<int>(windows);
    return [left] { return (*left)-- > 0; };
}

// Folds both kinds of unknown into an empty optional, so tests that care whether an answer is
// settled call lookup themselves.
std::optional<Definition> resolved(const ReferenceDefinitionIndex& index, const std::string& label) {
    const auto answer = index.lookup(label);
    if (const auto* definition = std::get_if<Definition>(&answer)) {
        return *definition;
    }
    return std::nullopt;
}

// The destination text of a label's definition, or "-" when unknown.
std::string destinationOf(const Document& document, const ReferenceDefinitionIndex& index,
                          const std::string& label) {
    const auto definition = resolved(index, label);
    if (!definition) {
        return "-";
    }
    return document.text.substr(definition->destination.lowerBound, definition->destination.count());
}

// The bracketed word looks like a reference but defines nothing, so filler adds no entries. With a
// four-digit number a paragraph is 58 bytes, so 3000 of them come to over 160,000 bytes.
std::string filler(std::size_t paragraphs) {
    std::string text;
    for (std::size_t index = 0; index < paragraphs; ++index) {
        text += "Filler paragraph " + std::to_string(index) + " with a [reference] and more words.\n\n";
    }
    return text;
}

TEST(ReferenceDefinitionIndex, Definitions) {
    using R = std::optional<ByteRange>;
    // A definition lists its normalized label, block range, destination and title. In the first
    // row the block is 0 to 16 with its line feed, the destination 7 to 11, and the title 12 to 15
    // with its quotes. Angle brackets are left out of the destination, so "<>" gives the empty
    // range 6 to 6. In a block quote the block starts at 2, after the quote marker.
    const struct {
        std::string label;
        std::string text;
        std::string key;
        std::optional<Definition> definition;
    } cases[] = {
        {"destination and title", "[foo]: /url \"t\"\n", "foo", Definition{"foo", {0, 16}, {7, 11}, R{{12, 15}}}},
        {"label normalized", "[Foo  BAR]: /u\n", "foo bar", Definition{"foo bar", {0, 15}, {12, 14}, {}}},
        {"angle destination", "[a]: <b c>\n", "a", Definition{"a", {0, 11}, {6, 9}, {}}},
        {"empty angle destination", "[a]: <>\n", "a", Definition{"a", {0, 8}, {6, 6}, {}}},
        {"title on the next line", "[a]: /u\n'x'\n", "a", Definition{"a", {0, 12}, {5, 7}, R{{8, 11}}}},
        {"destination on the next line", "[a]:\n/u\n", "a", Definition{"a", {0, 8}, {5, 7}, {}}},
        {"inside a block quote", "> [q]: /q\n", "q", Definition{"q", {2, 10}, {7, 9}, {}}},
        {"reference links are no definitions", "[a][b] and [c]\n", "b", std::nullopt},
        {"no definition in code", "```\n[a]: /u\n```\n", "a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Document document(c.text);
        ReferenceDefinitionIndex index;
        EXPECT_TRUE(discover(document, index));
        EXPECT_TRUE(index.reachedEnd());
        EXPECT_EQ(resolved(index, c.key), c.definition);
    }
}

TEST(ReferenceDefinitionIndex, LookupSettlesOnlyAtTheEnd) {
    Document document("[early]: /e\n\n" + filler(3000) + "[late]: /l\n");
    ASSERT_GT(document.text.size(), 2 * ContainerEngine::windowChunkBytes);
    ReferenceDefinitionIndex index;
    // The flag in Unknown tells whether the answer is settled. False means that a definition may
    // still turn up, true that the whole text was read and has none.
    EXPECT_EQ(index.lookup("early"), ReferenceDefinitionIndex::Answer{Unknown{false}});

    // One window is let through, which reaches the first definition but not the last. Discovery
    // answers false because it was stopped with text still to read, yet what it found can already
    // be looked up.
    EXPECT_FALSE(ReferenceDefinitionScanner().discover({}, *document.source, indexEngine(), index, nullptr,
                                                       windowBudget(1)));
    EXPECT_EQ(destinationOf(document, index, "early"), "/e");
    EXPECT_EQ(index.lookup("late"), ReferenceDefinitionIndex::Answer{Unknown{false}});
    EXPECT_FALSE(index.reachedEnd());
    EXPECT_GT(index.frontier(), 0u);

    EXPECT_TRUE(discover(document, index));
    EXPECT_TRUE(index.reachedEnd());
    EXPECT_EQ(index.frontier(), document.text.size());
    EXPECT_EQ(destinationOf(document, index, "late"), "/l");
    EXPECT_EQ(index.lookup("nowhere"), ReferenceDefinitionIndex::Answer{Unknown{true}});
}

TEST(ReferenceDefinitionIndex, DemandedLabelsStopDiscovery) {
    Document document("[a]: /a\n\n" + filler(3000) + "[b]: /b\n");
    ReferenceDefinitionIndex index;
    // True here means that the demanded labels are known, not that the text was read to its end.
    EXPECT_TRUE(discover(document, index, nullptr, {"a"}));
    const uint64_t frontier = index.frontier();
    EXPECT_LT(frontier, document.text.size()) << "stopped once 'a' was known";

    int asked = 0;
    // The callback is asked once even though the label is already known and no window is parsed,
    // so a count of callback calls is not a count of windows.
    EXPECT_TRUE(ReferenceDefinitionScanner().discover({"a"}, *document.source, indexEngine(), index, nullptr, [&] {
        ++asked;
        return true;
    }));
    EXPECT_EQ(index.frontier(), frontier) << "nothing parsed when every label is known";
    EXPECT_EQ(asked, 1);

    // A callback that refuses at once leaves the frontier where it was, and the answer is false
    // because 'b' is still unknown.
    EXPECT_FALSE(ReferenceDefinitionScanner().discover({"b"}, *document.source, indexEngine(), index, nullptr,
                                                       [] { return false; }));
    EXPECT_EQ(index.frontier(), frontier);

    EXPECT_TRUE(discover(document, index, nullptr, {"a", "b"}));
    EXPECT_EQ(destinationOf(document, index, "b"), "/b");
}

TEST(ReferenceDefinitionIndex, EmptyDocument) {
    Document document("");
    ReferenceDefinitionIndex index;
    EXPECT_TRUE(discover(document, index));
    // Discovery succeeds on an empty text, but the end does not count as reached and lookups stay
    // unsettled. A loop that waits for reachedEnd would not finish here; the result of discover is
    // the one to go by.
    EXPECT_FALSE(index.reachedEnd());
    EXPECT_EQ(index.lookup("a"), ReferenceDefinitionIndex::Answer{Unknown{false}});
}

TEST(ReferenceDefinitionIndex, FirstDefinitionWins) {
    Document document("[a]: /first\n\n[a]: /second\n");
    ReferenceDefinitionIndex index;
    discover(document, index);
    EXPECT_EQ(destinationOf(document, index, "a"), "/first");

    // An edit inside the first drops it; discovery then finds it again and it
    // replaces the later one.
    index.apply(document.replace(6, 5, "FIRST"));
    // The later definition does not step in, because it was not kept beside the first. The label
    // stays unknown until discovery has run again.
    EXPECT_EQ(destinationOf(document, index, "a"), "-");
    discover(document, index);
    EXPECT_EQ(destinationOf(document, index, "a"), "/FIRST");

    // A definition typed above the stored one is met after it and still wins.
    Document typedAbove("text\n\n[a]: /late\n");
    ReferenceDefinitionIndex other;
    discover(typedAbove, other);
    // The inserted text is 13 bytes long, so the stored definition moves from 6 to 19. The capital
    // A normalizes to the same key, and on the next pass the definition with the earlier start
    // takes the label.
    other.apply(typedAbove.replace(0, 0, "[A]: /early\n\n"));
    EXPECT_EQ(destinationOf(typedAbove, other, "a"), "/late") << "shifted with the edit";
    discover(typedAbove, other);
    EXPECT_EQ(destinationOf(typedAbove, other, "a"), "/early");
}

TEST(ReferenceDefinitionIndex, Capacity) {
    std::string text;
    // The loop runs up to and including the maximum, so it writes one label more than fits: l0 to
    // l16384, where the last finds no room. The extra [l0] at the end repeats a label that is
    // already held.
    for (int64_t index = 0; index <= ReferenceDefinitionIndex::maximumDefinitions; ++index) {
        text += "[l" + std::to_string(index) + "]: /d\n";
    }
    Document document(text + "[l0]: /later\n");
    ReferenceDefinitionIndex index;
    discover(document, index);
    EXPECT_EQ(index.count(), ReferenceDefinitionIndex::maximumDefinitions);
    EXPECT_TRUE(index.atCapacity());
    EXPECT_TRUE(index.reachedEnd());
    // The end was reached, but a full index cannot rule out that it dropped this label, so the
    // answer must not be settled.
    EXPECT_EQ(index.lookup("l16384"), ReferenceDefinitionIndex::Answer{Unknown{false}}) << "dropped, so unsettled";
    EXPECT_EQ(destinationOf(document, index, "l0"), "/d");

    // At capacity, a definition of a held label that starts earlier still replaces it.
    index.apply(document.replace(0, 0, "[l5]: /earlier\n"));
    EXPECT_TRUE(index.atCapacity());
    discover(document, index);
    EXPECT_EQ(destinationOf(document, index, "l5"), "/earlier");
    EXPECT_EQ(index.count(), ReferenceDefinitionIndex::maximumDefinitions);
}

TEST(ReferenceDefinitionIndex, EditsDropTouchedDefinitions) {
    // 0         1         2         3
    // 0123456789012345678901234567890123456
    // "[ab]: /dest 'title'\n\nafter\n"
    const std::string text = "[ab]: /dest 'title'\n\nafter\n";
    // The block is 0 to 20, with the label text at 1 to 3, the destination at 6 to 11 and the
    // title at 12 to 19. The first row replaces "b" with "b" and still drops the definition, since
    // an edit counts by its range and not by whether the text differs. An insertion at 0 touches
    // only the edge, so the definition is kept and shifted.
    const struct {
        const char* label;
        uint64_t at;
        uint64_t count;
        const char* replacement;
        bool kept;
    } cases[] = {
        {"inside the label", 2, 1, "b", false},
        {"inside the destination", 8, 1, "E", false},
        {"inside the title", 14, 0, "x", false},
        {"between destination and title", 11, 1, "  ", false},
        {"after the block", 21, 0, "x", true},
        {"before the block", 0, 0, "x\n\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Document document(text);
        ReferenceDefinitionIndex index;
        discover(document, index);
        ASSERT_TRUE(resolved(index, "ab"));
        index.apply(document.replace(c.at, c.count, c.replacement));
        EXPECT_EQ(resolved(index, "ab").has_value(), c.kept);
        discover(document, index);
        EXPECT_TRUE(resolved(index, "ab").has_value()) << "found again";
        const auto definition = *resolved(index, "ab");
        // For the row that inserts 3 bytes before the block this reads from offset 3, which shows
        // that the stored range moved along with the text.
        EXPECT_EQ(document.text.substr(definition.blockRange.lowerBound, 4), "[ab]");
    }
}

TEST(ReferenceDefinitionIndex, EditsMoveTheFrontier) {
    Document document("[a]: /a\n\n" + filler(3000));
    ReferenceDefinitionIndex index;
    ReferenceDefinitionScanner().discover({}, *document.source, indexEngine(), index, nullptr, windowBudget(1));
    const uint64_t frontier = index.frontier();
    ASSERT_LT(frontier, document.text.size());
    // Taken as a copy, to be compared after the edit. The state can be read here because discovery
    // stopped at a window end and stored it with the frontier.
    const ParserState state = *index.frontierState();

    index.apply(document.replace(frontier + 100, 0, "x"));
    EXPECT_EQ(index.frontier(), frontier) << "an edit after the frontier leaves it";
    EXPECT_EQ(index.frontierState(), state);

    discover(document, index);
    EXPECT_TRUE(index.reachedEnd());
    // Appending touches no earlier byte, but text that was final no longer is, so unknown answers
    // must become open again.
    index.apply(document.replace(document.text.size(), 0, "tail"));
    EXPECT_FALSE(index.reachedEnd()) << "the end may have moved";

    // An edit behind the frontier pulls it back to the start of the edit. The parser state at 500
    // is not known, so it is cleared rather than left over from the old frontier. The definition
    // of 'a' ends well before 500 and stays.
    index.apply(document.replace(500, 3, ""));
    EXPECT_EQ(index.frontier(), 500u);
    EXPECT_EQ(index.frontierState(), std::nullopt);
    EXPECT_EQ(destinationOf(document, index, "a"), "/a");
}

// Discovery in small steps, interrupted and resumed, builds the index of one pass.
TEST(ReferenceDefinitionIndex, ResumedDiscoveryMatchesOnePass) {
    std::string text;
    std::vector<std::string> labels;
    for (int part = 0; part < 12; ++part) {
        // The filler grows by 7 paragraphs per part, so the definitions do not sit at a fixed
        // distance from one another or from the window ends.
        text += filler(600 + part * 7);
        const std::string n = std::to_string(part);
        text += "[single " + n + "]: /s" + n + " \"t\"\n";
        text += "[multi\n" + n + "]:\n  /m" + n + "\n  'title\n  on lines'\n";
        text += "> [quoted" + n + "]: /q" + n + "\n\n";
        text += "```\n[code" + n + "]: /c\n```\n\n";
        // The line break inside the "multi" label normalizes to a space. The "code" labels are
        // there to be looked up without success, so 12 parts give 3 * 12 = 36 definitions.
        labels.insert(labels.end(), {"single " + n, "multi " + n, "quoted" + n, "code" + n});
    }
    Document document(text);
    ReferenceDefinitionIndex whole;
    discover(document, whole);
    ASSERT_TRUE(whole.reachedEnd());
    EXPECT_EQ(whole.count(), 36);

    for (const int windowsPerStep : {1, 2, 5}) {
        for (const bool withCheckpoints : {false, true}) {
            SCOPED_TRACE(std::to_string(windowsPerStep) + (withCheckpoints ? " with checkpoints" : ""));
            CheckpointStore checkpoints;
            ReferenceDefinitionIndex index;
            int steps = 0;
            // Discovery answers false each time the budget runs out and true once the end is
            // reached, which ends the loop. Each step gets a new budget, while the index carries
            // the progress.
            while (!ReferenceDefinitionScanner().discover({}, *document.source, indexEngine(), index,
                                                          withCheckpoints ? &checkpoints : nullptr,
                                                          windowBudget(windowsPerStep))) {
                ++steps;
                index.checkInvariants();
            }
            // Without an interruption this would just be a second full pass and show nothing about
            // resuming.
            EXPECT_GT(steps, 0);
            EXPECT_EQ(index.frontier(), whole.frontier());
            EXPECT_EQ(index.reachedEnd(), whole.reachedEnd());
            EXPECT_EQ(index.count(), whole.count());
            for (const std::string& label : labels) {
                // Compares whole answers, so a label found only in code must be a settled unknown
                // in both indexes.
                EXPECT_EQ(index.lookup(label), whole.lookup(label)) << label;
            }
            if (withCheckpoints) {
                EXPECT_GT(checkpoints.count(), 0);
            }
        }
    }
}

// After an edit far behind the frontier, discovery restarts from the document
// start; a step that stops after one window must leave a frontier whose state
// belongs to it.
TEST(ReferenceDefinitionIndex, RestartKeepsFrontierAndStateTogether) {
    std::string code;
    for (int line = 0; line < 6000; ++line) {
        code += "code line " + std::to_string(line) + "\n";
        if (line == 3000) {
            code += "EDIT HERE\n";
        }
        if (line % 1000 == 999) {
            code += "[fake" + std::to_string(line) + "]: /fake\n";
        }
    }
    Document document("[real]: /r\n\n" + filler(2000) + "```\n" + code + "```\n\n[after]: /after\n");
    ReferenceDefinitionIndex index;
    discover(document, index);
    ASSERT_EQ(destinationOf(document, index, "after"), "/after");
    ASSERT_EQ(destinationOf(document, index, "fake3999"), "-");

    const uint64_t edit = document.text.find("EDIT HERE");
    // Keeps the edit more than two windows into the text, so that a restart limited to one window
    // ends before it.
    ASSERT_GT(edit, 2 * ContainerEngine::windowChunkBytes);
    // The replacement has the same length, so no offset behind it moves; only the frontier and its
    // state are affected.
    index.apply(document.replace(edit, 4, "TIDE"));
    EXPECT_EQ(index.frontier(), edit);

    EXPECT_FALSE(ReferenceDefinitionScanner().discover({}, *document.source, indexEngine(), index, nullptr,
                                                       windowBudget(1)));
    EXPECT_LT(index.frontier(), edit) << "the frontier is where the window ended";
    EXPECT_TRUE(discover(document, index));
    for (const char* fake : {"fake3999", "fake4999", "fake5999"}) {
        EXPECT_EQ(destinationOf(document, index, fake), "-") << fake;
    }
    EXPECT_EQ(destinationOf(document, index, "real"), "/r");
    // If the open fence were forgotten on the way, its closing line would be read as the start of
    // a new one and this definition would be taken for code.
    EXPECT_EQ(destinationOf(document, index, "after"), "/after");
}

// A definition that an edit turned into code stops resolving.
TEST(ReferenceDefinitionIndex, DefinitionTurnedIntoCode) {
    for (const bool withCheckpoints : {false, true}) {
        SCOPED_TRACE(withCheckpoints ? "with checkpoints" : "without checkpoints");
        Document document("Intro.\n\n[foo]: /url\n\nSee [foo].\n");
        CheckpointStore checkpoints;
        CheckpointStore* store = withCheckpoints ? &checkpoints : nullptr;
        ReferenceDefinitionIndex index;
        discover(document, index, store);
        ASSERT_EQ(destinationOf(document, index, "foo"), "/url");

        // The fence is inserted ahead of the definition and never closed, so all that follows
        // becomes code. The edit does not touch the stored definition, which is only shifted by 4;
        // it is up to the next discovery to drop it.
        const EditShift shift = document.replace(0, 0, "```\n");
        index.apply(shift);
        // Checkpoints hold offsets into the old text, so they need the same shift as the index
        // before the next discovery uses them.
        checkpoints.apply(shift);
        discover(document, index, store);
        EXPECT_TRUE(index.reachedEnd());
        EXPECT_EQ(index.lookup("foo"), ReferenceDefinitionIndex::Answer{Unknown{true}});
    }
}

// Edits that change a definition without touching its stored ranges.
TEST(ReferenceDefinitionIndex, EditsNextToADefinition) {
    // Typing on at the end of a document that ends inside a definition.
    Document typing("text\n\n[a]: /u");
    ReferenceDefinitionIndex index;
    discover(typing, index);
    ASSERT_EQ(destinationOf(typing, index, "a"), "/u");
    // The insertion is at 13, exactly where the destination 11 to 13 ends. It replaces no stored
    // byte but lengthens the destination, so the old entry must not survive the next discovery.
    index.apply(typing.replace(typing.text.size(), 0, "rl"));
    discover(typing, index);
    EXPECT_EQ(destinationOf(typing, index, "a"), "/url");

    // A title typed on the line below, where a checkpoint lies.
    Document below("[a]: /u\n\n" + filler(400));
    CheckpointStore checkpoints;
    ReferenceDefinitionIndex titled;
    discover(below, titled, &checkpoints);
    ASSERT_EQ(checkpoints.entry(8).entryOffset, 8u) << "a checkpoint right after the definition";
    // Puts 't' on the line right after the 8 bytes of "[a]: /u\n", which makes it the title of
    // that definition, at 8 to 11. Resuming at the checkpoint at 8 would see the title without the
    // definition it belongs to.
    const EditShift shift = below.replace(8, 0, "'t'");
    titled.apply(shift);
    checkpoints.apply(shift);
    discover(below, titled, &checkpoints);
    const auto definition = resolved(titled, "a");
    ASSERT_TRUE(definition.has_value());
    EXPECT_EQ(definition->title, (std::optional<ByteRange>{ByteRange{8, 11}}));
}

// A definition over several lines, edited below a checkpoint inside it, is
// found again from before its start.
TEST(ReferenceDefinitionIndex, EditBelowACheckpointInsideADefinition) {
    Document document("[a]: /u\n'title'\n\n" + filler(400));
    CheckpointStore checkpoints;
    ReferenceDefinitionIndex index;
    discover(document, index, &checkpoints);
    ASSERT_EQ(checkpoints.entry(9).entryOffset, 8u) << "a checkpoint inside the definition";
    ASSERT_TRUE(resolved(index, "a").has_value());

    // Changes the first letter of the title, one byte behind the checkpoint at 8. That checkpoint
    // lies before the edit, but a parse resumed there would begin at the title line and miss the
    // label and the destination.
    const EditShift shift = document.replace(9, 1, "T");
    index.apply(shift);
    checkpoints.apply(shift);
    discover(document, index, &checkpoints);
    const auto definition = resolved(index, "a");
    ASSERT_TRUE(definition.has_value());
    EXPECT_EQ(document.text.substr(definition->title->lowerBound, definition->title->count()), "'Title'");
}

} // namespace
} // namespace velto

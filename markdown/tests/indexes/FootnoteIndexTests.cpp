/*
 * Checks that a footnote index built step by step, and kept up through edits, gives the same
 * catalog as one pass of the scanner over the whole text. Tests call advance with a budget until
 * it returns true, then read the catalog; after an edit they pass its shift to apply and advance
 * again over the new text. Small tables pin down numbering, ranges and limits, while seeded random
 * documents and edits try the places where a window ends inside a footnote construct. The
 * scanner's catalog is mostly the yardstick, so the cases with written-out results are what ties
 * both to fixed behaviour.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "markdown/features/FootnoteSyntax.hpp"
#include "markdown/indexes/FootnoteIndex.hpp"
#include "markdown/indexes/FootnoteScanner.hpp"
#include "markdown/tests/indexes/IndexTestSupport.hpp"

namespace velto {
namespace {

using testing::indexEngine;
using testing::sourceOf;

// "label#number x count" for each entry.
std::vector<std::string> numbering(const FootnoteCatalog& catalog) {
    std::vector<std::string> result;
    for (const FootnoteEntry& entry : catalog.entries) {
        result.push_back(entry.label + "#" + std::to_string(entry.number) + "x" + std::to_string(entry.referenceCount));
    }
    return result;
}

// One unbounded pass that can't be stopped, so the catalog comes back directly and not as an
// optional. The temporary source lives until the call is done.
FootnoteCatalog catalogOf(const std::string& text) { return FootnoteScanner().catalog(*sourceOf(text), indexEngine()); }

// Advances a fresh index to its end with one budget, checking it on the way.
FootnoteCatalog advancedCatalog(const MarkdownSource& source, uint64_t budget) {
    FootnoteIndex index;
    uint64_t previous = 0;
    // The call that returns true skips the progress check in the loop, since it may finish without
    // moving the frontier. The invariants are checked once more after it.
    while (!index.advance(source, indexEngine(), std::nullopt, budget)) {
        index.checkInvariants();
        EXPECT_GT(index.frontier(), previous) << "every step makes progress";
        previous = index.frontier();
    }
    index.checkInvariants();
    return *index.catalog();
}

TEST(FootnoteIndex, Numbering) {
    using Numbers = std::vector<std::string>;
    // Numbers follow the first reference in the text, not the order of definitions, and only
    // labels with both a reference and a definition get one. In "x[^missing] y[^a] z[^b]" the
    // first label has no definition, so a is 1 and b is 2. A reference inside a definition counts
    // too: b in "[^a]: see[^b]" is listed though nothing else cites it.
    const struct {
        std::string label;
        std::string text;
        Numbers numbers;
    } cases[] = {
        {"order of first reference", "b[^b] a[^a] b[^b]\n\n[^a]: A\n[^b]: B\n", Numbers{"b#1x2", "a#2x1"}},
        {"definitions before references", "[^a]: A\n\n[^b]: B\n\nx[^b] y[^a]\n", Numbers{"b#1x1", "a#2x1"}},
        {"undefined reference uses no number", "x[^missing] y[^a] z[^b]\n\n[^b]: B\n[^a]: A\n",
         Numbers{"a#1x1", "b#2x1"}},
        {"unreferenced definition not listed", "x[^a]\n\n[^a]: A\n[^unused]: U\n", Numbers{"a#1x1"}},
        {"labels normalized", "x[^Note] y[^note] z[^NOTE]\n\n[^note]: N\n", Numbers{"note#1x3"}},
        {"references inside definitions count", "x[^a]\n\n[^a]: see[^b]\n[^b]: B\n", Numbers{"a#1x1", "b#2x1"}},
        {"no footnotes", "plain text\n", Numbers{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FootnoteCatalog catalog = catalogOf(c.text);
        EXPECT_EQ(numbering(catalog), c.numbers);
        EXPECT_FALSE(catalog.truncated);
    }
}

TEST(FootnoteIndex, EntryRanges) {
    // 0         1         2         3
    // 0123456789012345678901234567890123
    // "See[^a].\n\n[^a]: first\n    more\n[^a]: second\n[^e]:\n x[^e]"
    const std::string text = "See[^a].\n\n[^a]: first\n    more\n[^a]: second\n\n[^e]:\n\nx[^e]\n";
    const FootnoteCatalog catalog = catalogOf(text);
    ASSERT_EQ(catalog.entries.size(), 2u);
    // The reference "[^a]" takes bytes 3 to 7. The definition starts at 10, after the blank line,
    // and runs to 31, past the newline of its indented second line. Its label is the single byte
    // at 12, and its content starts at 16, after the colon and the space.
    const FootnoteEntry expectedA{"a", 1, 1, ByteRange{3, 7}, ByteRange{10, 31}, ByteRange{12, 13}, 16};
    EXPECT_EQ(catalog.entries[0], expectedA) << "the first definition wins";
    const FootnoteEntry& e = catalog.entries[1];
    EXPECT_EQ(e.label, "e");
    // The second definition of a takes 31 to 44 and a blank line follows, so "[^e]:" opens at 45,
    // its label sits at 47 and its line's newline at 50.
    EXPECT_EQ(e.definitionLabelRange, (ByteRange{47, 48}));
    EXPECT_EQ(e.definitionContentStart, 50u) << "empty content starts at the line's end";
    EXPECT_EQ(catalog.entry("a"), expectedA);
    // Lookup goes by the normalized label, so "A" has to be folded first to find the entry stored
    // as "a".
    EXPECT_EQ(catalog.entry(FootnoteSyntax::normalized(std::string_view("A"))), expectedA);
    EXPECT_EQ(catalog.entry("missing"), std::nullopt);
}

TEST(FootnoteIndex, Limits) {
    std::string numbered;
    // One footnote more than the catalog lists: n0 to n1023 fill the 1024 entries, and n1024 is
    // dropped and sets the truncated flag, though it has a reference and a definition.
    for (int index = 0; index < 1025; ++index) {
        numbered += "x[^n" + std::to_string(index) + "]\n";
    }
    numbered += "\n";
    for (int index = 0; index < 1025; ++index) {
        numbered += "[^n" + std::to_string(index) + "]: d\n";
    }
    const FootnoteCatalog numberedCatalog = catalogOf(numbered);
    EXPECT_EQ(numberedCatalog.entries.size(), 1024u);
    EXPECT_TRUE(numberedCatalog.truncated);
    EXPECT_EQ(numberedCatalog.entries.back().label, "n1023");

    std::string referenced;
    // A second limit counts distinct labels, defined or not. r0 to r4095 fill the 4096 places, so
    // the definition of r4096 finds no kept reference. One entry is left, far below the entry
    // limit, yet the catalog still reports that it was cut.
    for (int index = 0; index < 4097; ++index) {
        referenced += "x[^r" + std::to_string(index) + "]\n";
    }
    referenced += "\n[^r4096]: last\n\n[^r0]: first\n";
    const FootnoteCatalog referencedCatalog = catalogOf(referenced);
    EXPECT_TRUE(referencedCatalog.truncated);
    EXPECT_EQ(numbering(referencedCatalog), std::vector<std::string>{"r0#1x1"}) << "the 4097th label is not kept";
}

TEST(FootnoteIndex, BoundFinishesTheIndex) {
    const std::string text = "x[^a]\n\n[^a]: A\n\ny[^b]\n\n[^b]: B\n";
    const auto source = sourceOf(text);
    FootnoteIndex index;
    // The bound is byte 16, the start of the second paragraph, so the b footnote lies wholly
    // beyond it. The frontier must stop exactly there, even with steps of 4.
    const uint64_t bound = text.find("y[^b]");
    while (!index.advance(*source, indexEngine(), bound, 4)) {
    }
    EXPECT_EQ(index.frontier(), bound);
    ASSERT_TRUE(index.catalog().has_value());
    EXPECT_EQ(numbering(*index.catalog()), std::vector<std::string>{"a#1x1"});

    // A finished index ignores the wider bound and the larger budget. Callers that want more of
    // the text have to reset it first, as the edit below does.
    EXPECT_TRUE(index.advance(*source, indexEngine(), std::nullopt, 65536)) << "finished until reset";
    EXPECT_EQ(index.frontier(), bound);
    EXPECT_EQ(numbering(*index.catalog()), std::vector<std::string>{"a#1x1"});

    // This shift removes and adds nothing, but it still withdraws the catalog. As it sits at byte
    // 0, no scanned text lies before it, so the frontier and its parser state go back to the
    // start.
    index.apply(EditShift{ByteRange{0, 0}, 0, 1});
    EXPECT_FALSE(index.reachedEnd());
    EXPECT_FALSE(index.catalog().has_value());
    EXPECT_EQ(index.frontier(), 0u);
    EXPECT_EQ(index.frontierState(), ParserState::documentStart());
    while (!index.advance(*source, indexEngine(), std::nullopt, 65536)) {
    }
    EXPECT_EQ(numbering(*index.catalog()), (std::vector<std::string>{"a#1x1", "b#2x1"}));
}

// After a scan that met no '[^', edits that write none finish the next scan
// at once; any other edit scans again, and the catalog is always that of a
// whole pass over the edited text.
TEST(FootnoteIndex, EditsToADocumentWithoutMarkers) {
    // Offsets count in the text as the edits before this one left it. After "zz" goes in front of
    // "x [ y", the bracket is at 4, so the caret is typed at 5.
    struct Edit {
        uint64_t at;
        uint64_t removed;
        std::string inserted;
    };
    const struct {
        std::string label;
        std::string text;
        std::vector<Edit> edits;
        // A bound rules out the quick finish even when the text has no marker, as the preview case
        // shows.
        std::optional<uint64_t> bound;
        // What decides is whether an edit leaves a bracket directly followed by a caret. Deleting
        // the x of "[x^b]" joins the two, and a bracket and a caret typed in separate edits do as
        // well, while "x [ y ^ z" holds both apart. A caret typed and taken out again leaves the
        // quick finish open. A first scan that met footnotes closes it, whatever the edit.
        bool finishesAtOnce;
    } cases[] = {
        {"a typed letter", "Plain text.\n\nMore [text] here.\n", {{5, 0, "x"}}, std::nullopt, true},
        {"a typed reference", "Plain text.\n", {{5, 0, "[^a]"}}, std::nullopt, false},
        {"a caret after a bracket", "see [a] here\n\n[a]: b\n", {{5, 0, "^"}}, std::nullopt, false},
        {"a deletion joining bracket and caret", "a [x^b] c\n\n[^b]: B\n", {{3, 1, ""}}, std::nullopt, false},
        {"a bracket, then a caret", "Plain text here.\n", {{6, 0, "["}, {7, 0, "^a]"}}, std::nullopt, false},
        {"an edit before a bracket, then a caret", "x [ y\n", {{0, 0, "zz"}, {5, 0, "^q]"}}, std::nullopt, false},
        {"a caret taken out again", "x [ y\n", {{3, 0, "^"}, {3, 1, ""}}, std::nullopt, true},
        {"edits at both ends", "x [ y ^ z\n", {{0, 0, "a"}, {11, 0, "b"}, {0, 1, ""}}, std::nullopt, true},
        {"a preview's prefix", "Plain text.\n", {{5, 0, "x"}}, 8, false},
        {"a document with footnotes", "x[^a]\n\n[^a]: A\n", {{0, 0, "y"}}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = c.text;
        FootnoteIndex index;
        // The quick finish needs a completed first scan to rely on, so the index is run to its end
        // before any edit.
        while (!index.advance(*sourceOf(text), indexEngine(), std::nullopt, 7)) {
        }
        uint64_t generation = 0;
        for (const Edit& edit : c.edits) {
            text.replace(edit.at, edit.removed, edit.inserted);
            // The range is in offsets before the edit, though the text has already been changed.
            // The lengths are cast to signed before they are subtracted, because a deletion gives
            // a negative shift: removing 1 and inserting nothing is -1.
            index.apply(EditShift{ByteRange{edit.at, edit.at + edit.removed},
                                  static_cast<int64_t>(edit.inserted.size()) - static_cast<int64_t>(edit.removed),
                                  ++generation});
            EXPECT_FALSE(index.catalog().has_value());
        }
        const auto source = sourceOf(text);
        EXPECT_EQ(index.finishWithoutMarkers(*source, c.bound), c.finishesAtOnce);
        // Runs whether or not the quick finish took place, so both ways are held to the same
        // catalog.
        while (!index.advance(*source, indexEngine(), c.bound, 7)) {
        }
        // This overload asks the callback whether to go on and returns nullopt if told to stop.
        // The callback here always agrees, so value() has a catalog to give. It takes the same
        // bound, since a whole-text pass could list more than the index was asked to read.
        const FootnoteCatalog whole = FootnoteScanner().catalog(*source, indexEngine(), c.bound, [] { return true; }).value();
        EXPECT_EQ(*index.catalog(), whole);
    }
}

TEST(FootnoteIndex, ZeroBudgetStillAdvances) {
    const auto source = sourceOf("x[^a]\n\n[^a]: A\n");
    FootnoteIndex index;
    // A budget of 0 must still move the frontier, or each loop that advances until done would spin
    // forever.
    index.advance(*source, indexEngine(), std::nullopt, 0);
    EXPECT_GT(index.frontier(), 0u);
    EXPECT_EQ(advancedCatalog(*source, 0), catalogOf("x[^a]\n\n[^a]: A\n"));
}

TEST(FootnoteIndex, EmptyDocument) {
    const auto source = sourceOf("");
    FootnoteIndex index;
    // The first call already finishes. The catalog is then present but empty, unlike that of an
    // unfinished index, which has none.
    EXPECT_TRUE(index.advance(*source, indexEngine(), std::nullopt, 10));
    ASSERT_TRUE(index.catalog().has_value());
    EXPECT_TRUE(index.catalog()->entries.empty());
    EXPECT_FALSE(index.catalog()->truncated);
}

// A definition whose block crosses window boundaries is recorded once, with
// its whole block range.
TEST(FootnoteIndex, DefinitionAcrossWindows) {
    std::string text = "Text[^long] and[^short].\n\n[^long]: start\n";
    for (int line = 0; line < 40; ++line) {
        text += "    continuation line " + std::to_string(line) + "\n\n";
    }
    // Blank lines between indented lines belong to the definition, but the one after the last
    // indented line does not, so the range ends one byte short of it.
    const uint64_t longEnd = text.size() - 1; // before the last blank line
    text += "[^short]: s\n";
    const auto source = sourceOf(text);
    const FootnoteCatalog whole = FootnoteScanner().catalog(*source, indexEngine());
    ASSERT_EQ(whole.entries.size(), 2u);
    EXPECT_EQ(whole.entries[0].definitionRange, (ByteRange{26, longEnd}));
    // The definition is 1044 bytes long, so even the largest of these budgets can't take it in one
    // window.
    for (const uint64_t budget : {1, 5, 40, 333}) {
        SCOPED_TRACE(budget);
        EXPECT_EQ(advancedCatalog(*source, budget), whole);
    }
}

// A window may end just past a blank line inside a definition, where the
// definition's span stops short of the window's end: it still goes on.
TEST(FootnoteIndex, DefinitionOpenAcrossABlankLineAtAWindowEnd) {
    const std::string text = "x[^a]\n\n[^a]: First note\n    continued\n\n    after a blank\nplain\n";
    const auto source = sourceOf(text);
    const FootnoteCatalog whole = FootnoteScanner().catalog(*source, indexEngine());
    ASSERT_EQ(whole.entries.size(), 1u);
    // The unindented "plain" ends the definition at once: it is not taken in as a further line of
    // the paragraph above it.
    EXPECT_EQ(whole.entries[0].definitionRange.upperBound, text.find("plain"));
    // Trying each length below the whole text moves the window ends about, so that some fall on
    // the blank line and others inside the label or the indentation.
    for (uint64_t budget = 1; budget < text.size(); ++budget) {
        SCOPED_TRACE(budget);
        EXPECT_EQ(advancedCatalog(*source, budget), whole);
    }
}

// Small budgets give the catalog of one whole pass.
TEST(FootnoteIndex, BudgetsGiveTheSameCatalog) {
    // The marker in the front matter sits outside the body, and the definition of fm comes at the
    // very end, so a window start that loses track of the front matter would show up as an extra
    // entry.
    std::string text = "---\ntitle: notes[^fm]\n---\n";
    for (int section = 0; section < 60; ++section) {
        const std::string n = std::to_string(section);
        text += "# Section " + n + "[^h" + n + "]\n\n";
        text += "Paragraph with *emphasis*[^p" + n + "] and `code [^c" + n + "]` and a [link](u) [^p" + n + "]\n";
        text += "over two lines[^q" + std::to_string(section % 7) + "].\n\n";
        text += "> quoted[^p" + n + "]\n> [^b" + n + "]: in a quote\n\n";
        text += "- item[^i" + n + "]\n  - nested[^p" + n + "]\n\n";
        text += "```\n[^p" + n + "] in code\n[^p" + n + "]: not a definition\n```\n\n";
        // Each section references and defines its own h and p labels, which alone gives 120
        // entries, hence the floor of 100 below. The q labels take only seven values, so many
        // sections share them and some are defined again later.
        text += "[^p" + n + "]: Paragraph note " + n + "\n    continued[^q" + n + "]\n\n    after a blank\n";
        if (section % 3 == 0) {
            text += "[^q" + std::to_string(section % 7) + "]: q note\n";
        }
        text += "[^h" + n + "]: heading note\n\n";
    }
    text += "[^i7]: late item note\n[^fm]: never referenced outside front matter\n";
    const auto source = sourceOf(text);
    const FootnoteCatalog whole = FootnoteScanner().catalog(*source, indexEngine());
    ASSERT_GT(whole.entries.size(), 100u);
    EXPECT_FALSE(whole.truncated);
    for (const uint64_t budget : {1, 2, 7, 64, 500, 4096, 65535}) {
        SCOPED_TRACE(budget);
        EXPECT_EQ(advancedCatalog(*source, budget), whole);
    }
}

// A document of footnote constructs that straddle windows: references in
// paragraphs, lists and quotes, definitions with continuation lines and
// blank lines, code that looks like footnotes, tables, setext underlines.
std::string footnoteDocument(std::mt19937& random, int blocks) {
    // Some pieces end without a blank line, so what is drawn next follows directly and may change
    // how the two are read together.
    static const char* const pieces[] = {
        "Text[^a] and [^b] here.\n\n",
        "[^a]: First note\n    continued[^c]\n\n    after a blank\n",
        "[^b]: B note\n",
        "[^c]: C note[^a]\n\n",
        "- item[^d]\n  - nested[^a]\n\n",
        "> quoted[^e]\n> [^e]: in a quote\n\n",
        "```\n[^a] in code\n[^z]: not a definition\n```\n\n",
        "| h[^b] | k |\n| --- | --- |\n| c[^d] | d |\n\n",
        "Heading[^f]\n===\n\n",
        "[^d]: D\n[^f]: F\n\n",
        "plain words without notes\nover two lines\n\n",
        "x[^g]\n",
        "[^g]:\n",
    };
    std::string text;
    for (int block = 0; block < blocks; ++block) text += pieces[random() % std::size(pieces)];
    return text;
}

// After each edit the index goes on from the windows it kept and gives the
// catalog of a fresh pass over the edited text.
TEST(FootnoteIndex, EditsKeepTheCatalogOfAWholePass) {
    // Many of these are only parts of a construct. A code fence can change how all the text after
    // it reads, "===" can turn the paragraph above into a heading, and a lone caret or bracket can
    // complete a marker that is already half there.
    static const char* const insertions[] = {"x", "[^", "[^a]", "\n", "\n\n", "===\n", "[^b]: new\n", "    ", "> ",
                                             "```\n", "| --- |\n", "^", "]"};
    for (uint32_t seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        // The engine's sequence is fixed by the standard and is reduced with a plain remainder, so
        // a seed printed on failure brings back the same document and edits. Adding or moving a
        // draw changes all that follow.
        std::mt19937 random(seed);
        std::string text = footnoteDocument(random, 120);
        const uint64_t budget = 8 + random() % 120;
        FootnoteIndex index;
        uint64_t generation = 0;
        for (int step = 0; step < 12; ++step) {
            // Sometimes the edit comes before the scan is done.
            const int advances = random() % 3 == 0 ? static_cast<int>(random() % 6) : 1 << 20;
            // In about a third of the rounds the index gets 0 to 5 steps before the edit;
            // otherwise the large count lets it run until it is finished.
            for (int advanced = 0; advanced < advances && !index.advance(*sourceOf(text), indexEngine(), std::nullopt, budget);
                 ++advanced) {
            }
            const uint64_t at = random() % (text.size() + 1);
            // Three edits in four remove nothing, and the rest up to 23 bytes, cut off at the end
            // of the text: at 95 of 100 bytes, a draw of 20 removes 5.
            const uint64_t removed = std::min<uint64_t>(text.size() - at, random() % 4 == 0 ? random() % 24 : 0);
            const std::string inserted = random() % 5 == 0 ? "" : insertions[random() % std::size(insertions)];
            text.replace(at, removed, inserted);
            index.apply(EditShift{ByteRange{at, at + removed},
                                  static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(removed), ++generation});
            const auto source = sourceOf(text);
            while (!index.advance(*source, indexEngine(), std::nullopt, budget)) {
                index.checkInvariants();
            }
            // The fresh index uses the same budget, so what differs is the history of edits and
            // not the size of the steps.
            ASSERT_EQ(*index.catalog(), advancedCatalog(*source, budget)) << text;
        }
    }
}

// An edit scans again only the windows around it.
TEST(FootnoteIndex, AnEditScansOnlyTheWindowsAroundIt) {
    std::string text;
    for (int block = 0; block < 400; ++block) {
        const std::string n = std::to_string(block);
        text += "Paragraph " + n + " cites[^n" + n + "] once.\n\n[^n" + n + "]: Note " + n + "\n\n";
    }
    const uint64_t budget = 256;
    FootnoteIndex index;
    int windows = 0;
    while (!index.advance(*sourceOf(text), indexEngine(), std::nullopt, budget)) ++windows;
    ASSERT_GT(windows, 60);

    // The offset lands on the 2 of "200", past the word and its space. That is about halfway
    // through the text, so plenty of windows remain on both sides of the edit.
    const uint64_t at = text.find("Paragraph 200 ") + 10;
    text.insert(at, "x");
    index.apply(EditShift{ByteRange{at, at}, 1, 1});
    // Windows after the edit must be kept for reuse. Without them the scan would have to go on to
    // the end of the text.
    EXPECT_GT(index.laterWindowCountForTesting(), 30u);
    const auto source = sourceOf(text);
    int again = 0;
    while (!index.advance(*source, indexEngine(), std::nullopt, budget)) ++again;
    // Counts the calls that did not finish, so the call that returns true comes on top: five calls
    // at most, against more than 60 for the first scan.
    EXPECT_LE(again, 4);
    EXPECT_EQ(*index.catalog(), FootnoteScanner().catalog(*source, indexEngine()));
}

TEST(FootnoteScanner, StoppedScanKeepsNothing) {
    const std::string text = testing::repeated("x[^a]\n\n", 20000) + "[^a]: A\n";
    const auto source = sourceOf(text);
    int asked = 0;
    // The first question is answered yes and the second no. The text is about 140,000 bytes long,
    // enough for the scan to ask twice before its end. A stopped scan gives no partial catalog and
    // does not ask again.
    const auto stopped = FootnoteScanner().catalog(*source, indexEngine(), std::nullopt, [&] { return ++asked < 2; });
    EXPECT_FALSE(stopped.has_value());
    EXPECT_EQ(asked, 2);

    // A bound is not a stop: the scan completes and returns a catalog. It is empty, because the
    // references before byte 100 have no definition there.
    const auto bounded = FootnoteScanner().catalog(*source, indexEngine(), 100, [] { return true; });
    ASSERT_TRUE(bounded.has_value());
    EXPECT_TRUE(bounded->entries.empty()) << "the definition lies beyond the bound";
    EXPECT_EQ(numbering(FootnoteScanner().catalog(*source, indexEngine())), std::vector<std::string>{"a#1x20000"});
}

} // namespace
} // namespace velto

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/incremental/ParagraphTextEdit.hpp"
#include "markdown/tests/incremental/ParseComparison.hpp"
#include "markdown/tests/incremental/StructuralTestSupport.hpp"
#include "markdown/tests/TestSeed.hpp"

// Checkpoints inside a paragraph whose text an edit changed: kept (shifted
// with the text) when the edit leaves the paragraph's constructs as they
// were, dropped when it may not. Either way every checkpoint left enters the
// document as the whole parse reads it.
namespace velto::testing {
namespace {

struct Edit {
    const char* name;
    const char* line;   // a line of the paragraph the edit is made in
    const char* anchor; // the edit starts right after the first occurrence in that line
    std::size_t removed;
    const char* inserted;
    bool keeps; // the text check finds it harmless
};

// As the editor's source tells it in a shift.
bool onlyLetters(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    });
}

// Every valid checkpoint whose offset lies in `near` enters the document as
// the whole parse reads it, up to `reach` bytes past it.
::testing::AssertionResult everyCheckpointAgrees(const ContainerEngine& engine, const MarkdownSource& source,
                                                 const CheckpointStore& store,
                                                 ByteRange near = ByteRange{0, std::numeric_limits<uint64_t>::max()},
                                                 uint64_t reach = std::numeric_limits<uint64_t>::max()) {
    for (const CheckpointStore::Checkpoint& checkpoint : store.valid()) {
        if (checkpoint.offset < near.lowerBound || checkpoint.offset > near.upperBound) {
            continue;
        }
        const uint64_t upper = reach > source.byteCount() - checkpoint.offset ? source.byteCount()
                                                                               : checkpoint.offset + reach;
        auto agrees = entryAgreesWithWholeParse(engine, source, ParseContext{checkpoint.offset, checkpoint.state},
                                                upper, nullptr);
        if (!agrees) {
            return agrees << "\nat the checkpoint at " << checkpoint.offset;
        }
    }
    return ::testing::AssertionSuccess();
}

// Lines of a paragraph with markup, the edited one in the middle, and a
// paragraph after it.
std::string paragraphAround(const std::string& line, bool markup) {
    std::string before;
    std::string after;
    for (int index = 0; before.size() < 30000; ++index) {
        before += markup ? "Line " + std::to_string(index) + " has *some* words, `code` and [a](/u) in it\n"
                         : "Line " + std::to_string(index) + " of plain words without any markup\n";
    }
    for (int index = 0; after.size() < 30000; ++index) {
        after += markup ? "later *line* " + std::to_string(index) + " with `code`\n"
                        : "later plain line " + std::to_string(index) + "\n";
    }
    return "# Title\n\n" + before + line + "\n" + after + "\nLast paragraph.\n";
}

// Applies the edit as the editor does and reconciles. An edit the text
// check finds harmless keeps the paragraph's checkpoints nearest it on both
// sides; either way every checkpoint left (kept, or planted again by the
// parse reconciling runs over a paragraph that lost some) agrees with the
// whole parse.
void expectEdit(const Edit& edit, bool markup) {
    SCOPED_TRACE(edit.name);
    const ContainerEngine& engine = registeredEngine();
    const std::string text = paragraphAround(edit.line, markup);
    StructuralTestSource source(text);
    CheckpointStore store;
    engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), &store);

    const uint64_t lineStart = text.find(edit.line);
    const uint64_t at = text.find(edit.anchor, lineStart) + std::string(edit.anchor).size();
    const auto before = std::find_if(store.valid().rbegin(), store.valid().rend(),
                                     [&](const auto& checkpoint) { return checkpoint.offset < lineStart; });
    const auto after = std::find_if(store.valid().begin(), store.valid().end(),
                                    [&](const auto& checkpoint) { return checkpoint.offset > at; });
    ASSERT_NE(before, store.valid().rend());
    ASSERT_NE(after, store.valid().end());
    ASSERT_TRUE(before->state.openLeaf && after->state.openLeaf);
    const uint64_t beforeOffset = before->offset;
    const uint64_t afterOffset = after->offset;

    const std::string inserted = edit.inserted;
    const ByteRange replaced{at, at + edit.removed};
    const std::string removed = text.substr(at, edit.removed);
    source.replace(replaced, inserted);
    EditShift shift(replaced, static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(edit.removed),
                    source.generation());
    shift.removedOnlyLetters = onlyLetters(removed);
    const ByteRange insertedRange{at, at + inserted.size()};
    const bool harmless = markup ? (removed.empty() || shift.removedOnlyLetters) &&
                                       ParagraphTextEdit::keepsInlineStructure(source, insertedRange)
                                 : ParagraphTextEdit::keepsPlainText(source, engine.inlineEngine(), insertedRange);
    EXPECT_EQ(harmless, edit.keeps);

    store.apply(shift);
    while (!store.reconcile(source, engine, CheckpointStore::reconcileBudgetBytes)) {
    }
    const auto holds = [&](uint64_t offset) {
        return std::any_of(store.valid().begin(), store.valid().end(),
                           [&](const auto& checkpoint) { return checkpoint.offset == offset; });
    };
    if (edit.keeps) {
        EXPECT_TRUE(holds(beforeOffset));
        EXPECT_TRUE(holds(afterOffset + inserted.size() - edit.removed));
    }
    ASSERT_TRUE(everyCheckpointAgrees(engine, source, store));
}

TEST(ParagraphEditCheckpoints, EditsInsideAParagraphWithMarkup) {
    const std::string longLabel = "see [" + std::string(120, 'a') + " " + std::string(800, 'b') + "] here";
    const Edit edits[] = {
        {"letter inside a word", "The quick brown fox", "qu", 0, "x", true},
        {"letters at a word's start", "The quick brown fox", "The ", 0, "very", true},
        {"letter beside emphasis", "an *emphasised* word", "*", 0, "x", true},
        {"letter after a closed label", "after [done] the label", "the lab", 0, "x", true},
        {"letter between a space and a delimiter", "an *emphasised* word", "an ", 0, "x", false},
        {"backtick", "The quick brown fox", "qu", 0, "`", false},
        {"star", "The quick brown fox", "qu", 0, "*", false},
        {"space splitting a word", "The quick brown fox", "qu", 0, " ", true},
        {"space after a word", "The quick brown fox", "quick", 0, " ", true},
        {"space at a line's end", "The quick brown fox", "fox", 0, " ", true},
        {"space before a delimiter", "an *emphasised* word", "emphasised", 0, " ", false},
        {"space doubling one", "an *emphasised* word", "an", 0, " ", true},
        {"space after a delimiter", "an *emphasised* word", "an *", 0, " ", false},
        {"space inside a destination", "see [a](/some/path) here", "/so", 0, " ", false},
        {"space inside brackets", "see [a label] here", "la", 0, " ", false},
        {"space in a bare address", "see www.example.com here", "exa", 0, " ", false},
        {"line break", "The quick brown fox", "qu", 0, "\n", false},
        {"deleted letter", "The quick brown fox", "qu", 1, "", true},
        {"letter replaced by a letter", "The quick brown fox", "qu", 1, "a", true},
        {"deleted word between spaces", "The quick brown fox", "The ", 5, "", false},
        {"deleted star", "an *emphasised* word", "an ", 1, "", false},
        {"letter in a bare address", "see www.example.com here", "exa", 0, "x", false},
        {"letter before a bare address", "see ab(www.example.com) here", "a", 0, "x", true},
        {"letter at an address's start", "see (ww.example.com) here", "(", 0, "w", false},
        {"letter in a link's text", "see [parse](https://example.com/parse) here", "[", 0, "x", true},
        {"letter in a link's address", "see [parse](https://example.com/parse) here", "exam", 0, "x", false},
        {"letter in an e-mail address", "mail [a](b) ab_cd@example.com", "ab", 0, "x", false},
        {"letter on a line with a tag", "a <sub>tag</sub> line", "li", 0, "x", false},
        {"letter on a line with an entity", "a &amp; line", "li", 0, "x", false},
        {"letter inside link text", "inside [a link label](/u) here", "li", 0, "x", true},
        {"letter inside a label", "inside [a link label] here", "li", 0, "x", true},
        {"letter inside a long label", longLabel.c_str(), "aa", 0, "x", false},
        {"letter inside a callout's kind", "[!NOTE] kind", "NO", 0, "x", false},
        {"letter after an unclosed bracket", "inside [a link label here", "li", 0, "x", false},
        {"letter in a shortcode", "an :smile: here", "sm", 0, "x", false},
    };
    for (const Edit& edit : edits) {
        expectEdit(edit, true);
    }
}

// A plain paragraph stays plain under any edit that adds no byte that can
// begin a construct; its lines join or split only as a parse confirms.
TEST(ParagraphEditCheckpoints, EditsInsideAPlainParagraph) {
    const Edit edits[] = {
        {"letter", "The quick brown fox", "qu", 0, "x", true},
        {"deleted letter", "The quick brown fox", "qu", 1, "", true},
        {"space", "The quick brown fox", "qu", 0, " ", true},
        {"backtick", "The quick brown fox", "qu", 0, "`", false},
        {"bracket", "The quick brown fox", "qu", 0, "[", false},
    };
    for (const Edit& edit : edits) {
        expectEdit(edit, false);
    }
}

// Edits that change what a word is read as, and with it whether an opener on
// that line pairs with a closer far below: kept, the checkpoints between
// would enter inside the new construct.
TEST(ParagraphEditCheckpoints, EditsThatChangeWhatAWordIsReadAs) {
    std::string plain;
    for (int index = 0; plain.size() < 12000; ++index) {
        plain += "plain line " + std::to_string(index) + " and a `code` span\n";
    }
    const struct {
        const char* name;
        std::string opening;
        const char* anchor;
        std::string inserted;
    } cases[] = {
        {"a bare address stops being one", "see www.example.com/*path here", "ww", "x"},
        {"a label grows past the longest", "[*a" + std::string(985, 'a') + "] here", "[*a", std::string(20, 'b')},
        {"a space before a closer", "an *emphasised* word", "emphasised", " "},
        {"a space in a link's destination", "see [*a](/some/path) here", "/so", " "},
    };
    const ContainerEngine& engine = registeredEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "# Title\n\n" + c.opening + "\n" + plain + "close* here\n" + plain + "\nEnd.\n";
        StructuralTestSource source(text);
        CheckpointStore store;
        engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), &store);
        const uint64_t at = text.find(c.anchor) + std::string(c.anchor).size();
        ASSERT_TRUE(std::any_of(store.valid().begin(), store.valid().end(), [&](const auto& checkpoint) {
            return checkpoint.offset > at && checkpoint.offset < text.find("close*");
        }));
        source.replace(ByteRange{at, at}, c.inserted);
        EXPECT_FALSE(ParagraphTextEdit::keepsInlineStructure(source, ByteRange{at, at + c.inserted.size()}));
        store.apply(EditShift(ByteRange{at, at}, static_cast<int64_t>(c.inserted.size()), source.generation()));
        while (!store.reconcile(source, engine, CheckpointStore::reconcileBudgetBytes)) {
        }
        ASSERT_TRUE(everyCheckpointAgrees(engine, source, store));
    }
}

// A second edit before the store read the first one's text drops what waits on it.
TEST(ParagraphEditCheckpoints, AnotherEditBeforeReconcilingDropsWhatWaits) {
    const ContainerEngine& engine = registeredEngine();
    const std::string text = paragraphAround("The quick brown fox", true);
    StructuralTestSource source(text);
    CheckpointStore store;
    engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), &store);
    const std::size_t before = store.valid().size();
    const uint64_t at = text.find("quick") + 2;
    source.replace(ByteRange{at, at}, "x");
    store.apply(EditShift(ByteRange{at, at}, 1, source.generation()));
    ASSERT_FALSE(store.awaitingText().empty());
    source.replace(ByteRange{at, at}, "`");
    store.apply(EditShift(ByteRange{at, at}, 1, source.generation()));
    EXPECT_TRUE(store.awaitingText().empty());
    while (!store.reconcile(source, engine, CheckpointStore::reconcileBudgetBytes)) {
    }
    EXPECT_LT(store.valid().size(), before);
    ASSERT_TRUE(everyCheckpointAgrees(engine, source, store));
}

// A paragraph that lost its checkpoints to an edit gets them again once
// reconciled: a window far below the edit, still inside the paragraph,
// enters near itself.
TEST(ParagraphEditCheckpoints, ReconcilingPlantsADroppedParagraphAgain) {
    const ContainerEngine& engine = registeredEngine();
    std::string text = "# Title\n\n";
    for (int index = 0; text.size() < 200000; ++index) {
        text += "Line " + std::to_string(index) + " has *some* words and `code` in it\n";
    }
    text += "\nLast paragraph.\n";
    StructuralTestSource source(text);
    CheckpointStore store;
    engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), &store);
    const uint64_t far = 150000;
    ASSERT_LT(far - store.entry(far).entryOffset, 2 * store.spacingBytes());
    const uint64_t at = text.find("Line 100 ") + 2;
    for (const char* inserted : {"*", "x"}) { // dropped, then kept
        SCOPED_TRACE(inserted);
        source.replace(ByteRange{at, at}, inserted);
        store.apply(EditShift(ByteRange{at, at}, 1, source.generation()));
        while (!store.reconcile(source, engine, CheckpointStore::reconcileBudgetBytes)) {
        }
        EXPECT_LT(far - store.entry(far).entryOffset, 2 * store.spacingBytes());
        ASSERT_TRUE(everyCheckpointAgrees(engine, source, store));
    }
}


// Long paragraphs of words and every kind of inline markup, some of it left
// open, edited mostly by letters typed or deleted anywhere and now and then
// by a byte that may begin or end a construct. After each edit, reconciled,
// every checkpoint near the edit enters the document as the whole parse
// reads it.
TEST(ParagraphEditCheckpoints, RandomEditsLeaveEveryCheckpointFaithful) {
    std::mt19937_64 random(TestSeed::fromEnvironment("VELTO_INCREMENTAL_SEED", 0x7e77e2, "ParagraphEditCheckpoints"));
    int64_t steps = 60;
    if (const char* text = std::getenv("VELTO_INCREMENTAL_ITERATIONS"); text != nullptr && *text != '\0') {
        steps = std::strtoll(text, nullptr, 10);
    }
    std::cout << "[ iterations ] VELTO_INCREMENTAL_ITERATIONS=" << steps << "\n";
    static const char* const words[] = {
        "alpha", "bravo", "river", "Stone", "light", "paper", "ab", "q", "*em*", "**strong**", "_under_",
        "a_b_c", "`code`", "``two ticks``", "[text](/dest)", "[label]", "[text][ref]", "![alt](/img.png)",
        "<a@b.co>", "www.example.com/path", "https://example.org", "x@y.org", ":smile:", "&amp;", "&#42;",
        "<sub>s</sub>", "$m$", "~~gone~~", "==mark==", "[^note]", "\\*", "*open", "close*", "`tick",
        "[open", "close]", "(paren", "paren)", "<!-- note", "-->", "_lone", "~one~", "word.", "end,",
    };
    static const char* const others[] = {"`", "*", "_", " ", "[", "]", "(", ")", ":", ".", "\n", "<", "~", "$", "!"};
    const auto pick = [&](uint64_t bound) { return static_cast<std::size_t>(random() % bound); };

    std::string text;
    while (text.size() < 60000) {
        const std::size_t lines = 60 + pick(300);
        for (std::size_t line = 0; line < lines; ++line) {
            const std::size_t count = 4 + pick(8);
            for (std::size_t word = 0; word < count; ++word) {
                text += (word == 0 ? "" : " ") + std::string(words[pick(std::size(words))]);
            }
            text += "\n";
        }
        text += "\n";
    }
    const ContainerEngine& engine = registeredEngine();
    StructuralTestSource source(text);
    CheckpointStore store;
    engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), &store);

    for (int64_t step = 0; step < steps; ++step) {
        const uint64_t at = 1 + pick(text.size() - 2);
        std::string inserted;
        std::size_t removed = 0;
        switch (pick(10)) {
        case 0: case 1: case 2: case 3: case 4:
            inserted = std::string(1 + pick(3), static_cast<char>('a' + pick(26)));
            break;
        case 5: case 6: case 7:
            removed = 1 + pick(2);
            break;
        default:
            inserted = others[pick(std::size(others))];
            break;
        }
        removed = std::min<std::size_t>(removed, text.size() - at);
        SCOPED_TRACE("step " + std::to_string(step) + " at " + std::to_string(at) + ": \"" + text.substr(at, removed) +
                     "\" to \"" + inserted + "\"");
        EditShift shift(ByteRange{at, at + removed},
                        static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(removed), 0);
        shift.removedOnlyLetters = onlyLetters(text.substr(at, removed));
        text.replace(at, removed, inserted);
        source.replace(ByteRange{at, at + removed}, inserted);
        shift.generation = source.generation();
        store.apply(shift);
        while (!store.reconcile(source, engine, CheckpointStore::reconcileBudgetBytes)) {
        }
        const ByteRange near{at > 30000 ? at - 30000 : 0, at + 30000};
        ASSERT_TRUE(everyCheckpointAgrees(engine, source, store, near, 20000));
    }
}

} // namespace
} // namespace velto::testing

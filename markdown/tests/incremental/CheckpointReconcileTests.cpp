#include <gtest/gtest.h>

#include <string>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/tests/incremental/ParseComparison.hpp"
#include "markdown/tests/incremental/StructuralTestSupport.hpp"

namespace velto::testing {
namespace {

// Fills a store by parsing the whole document.
void fill(CheckpointStore& store, const MarkdownSource& source) {
    registeredEngine().parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), &store);
}

void edit(StructuralTestSource& source, CheckpointStore& store, ByteRange range, std::string_view text) {
    source.replace(range, text);
    store.apply(EditShift(range, static_cast<int64_t>(text.size()) - static_cast<int64_t>(range.count()),
                          source.generation()));
}

ParserState paragraphAt(uint64_t consumedLines) {
    ParserState state;
    state.openLeaf = ParserState::OpenLeaf{MarkdownKindCategory::paragraph, 0, static_cast<uint32_t>(consumedLines), 0};
    return state;
}

TEST(CheckpointStore, EntryIsTheLatestValidCheckpointNotAfterTheOffset) {
    CheckpointStore store;
    EXPECT_EQ(store.entry(5000), ParseContext::documentStart());
    store.record(10000, ParserState::documentStart(), 1);
    store.record(40000, paragraphAt(0), 1);
    const struct {
        uint64_t offset;
        uint64_t entry;
    } cases[] = {{0, 0}, {9999, 0}, {10000, 10000}, {39999, 10000}, {40000, 10000}, {1u << 30, 10000}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.offset);
        EXPECT_EQ(store.entry(row.offset).entryOffset, row.entry);
    }
}

TEST(CheckpointStore, AnEditMovesTheCheckpointsAfterItsStart) {
    CheckpointStore store;
    for (uint64_t offset : {10000u, 20000u, 30000u, 40000u}) {
        store.record(offset, ParserState::documentStart(), 1);
    }
    store.apply(EditShift(ByteRange{10000, 30000}, 5, 2));
    EXPECT_EQ(store.valid(), (std::vector<CheckpointStore::Checkpoint>{{10000, ParserState::documentStart(), 1}}))
        << "one at the edit's start stays";
    EXPECT_EQ(store.suspects(), (std::vector<CheckpointStore::Checkpoint>{{30005, ParserState::documentStart(), 2},
                                                                           {40005, ParserState::documentStart(), 2}}))
        << "one inside the replaced bytes is dropped";

    // Suspects before a later edit stay as they are; those after it move.
    store.apply(EditShift(ByteRange{35000, 35000}, -0, 3));
    store.apply(EditShift(ByteRange{32000, 32010}, -10, 4));
    EXPECT_EQ(store.suspects(), (std::vector<CheckpointStore::Checkpoint>{{30005, ParserState::documentStart(), 2},
                                                                           {39995, ParserState::documentStart(), 4}}));
    store.checkInvariants();
}

TEST(CheckpointStore, ReconcileConfirmsMovedCheckpointsWhereTheParseConverges) {
    const std::string text = mixedDocument(300000);
    StructuralTestSource source(text);
    CheckpointStore store;
    fill(store, source);
    const std::vector<CheckpointStore::Checkpoint> before = store.valid();
    ASSERT_GT(before.size(), 20u);

    // One letter inside a word of a paragraph in the middle.
    const uint64_t at = text.find("Plain words", 150000) + 3;
    edit(source, store, ByteRange{at, at}, "x");
    ASSERT_FALSE(store.suspects().empty());
    EXPECT_TRUE(store.reconcile(source, registeredEngine(), CheckpointStore::reconcileBudgetBytes));
    EXPECT_TRUE(store.suspects().empty());
    ASSERT_EQ(store.valid().size(), before.size());
    for (std::size_t index = 0; index < before.size(); ++index) {
        const CheckpointStore::Checkpoint& old = before[index];
        const CheckpointStore::Checkpoint& now = store.valid()[index];
        SCOPED_TRACE(old.offset);
        EXPECT_EQ(now.offset, old.offset + (old.offset > at ? 1 : 0));
        EXPECT_EQ(now.state, old.state);
    }
}

TEST(CheckpointStore, ReconcileWithinABudgetGoesOnInLaterCalls) {
    const std::string text = mixedDocument(300000);
    StructuralTestSource source(text);
    CheckpointStore store;
    fill(store, source);

    // An unclosed fence: every later state changes, nothing converges.
    const uint64_t at = text.find("# Heading", 100000);
    edit(source, store, ByteRange{at, at}, "~~~\n");
    const std::size_t suspects = store.suspects().size();
    EXPECT_FALSE(store.reconcile(source, registeredEngine(), 20000));
    EXPECT_FALSE(store.suspects().empty());
    EXPECT_LT(store.suspects().size(), suspects);
    int calls = 1;
    while (!store.reconcile(source, registeredEngine(), 20000)) {
        ++calls;
        ASSERT_LT(calls, 100);
    }
    EXPECT_GT(calls, 5);
    for (uint64_t target : {at + 5000, at + 100000, static_cast<uint64_t>(source.byteCount() - 10)}) {
        SCOPED_TRACE(target);
        const ParseContext entry = store.entry(target);
        if (entry.entryOffset > at) {
            ASSERT_TRUE(entry.entryState.openLeaf);
            EXPECT_EQ(entry.entryState.openLeaf->category, MarkdownKindCategory::fencedCodeBlock);
        }
        EXPECT_TRUE(entryAgreesWithWholeParse(registeredEngine(), source, entry, target + 3000, nullptr));
    }
}

// A batch publishes one shift per edit, end first, all with one generation.
// The parse converges right after the lower edit; the checkpoints after the
// upper edit, which opened a fence, must not be confirmed with it.
TEST(CheckpointStore, ConvergenceAfterOneEditOfABatchConfirmsNothingPastTheNext) {
    struct Case {
        const char* label;
        std::string lower;
        std::string upper;
    };
    const Case cases[] = {
        {"letter, then an opening fence", "x", "```\n"},
        {"whole fenced block, then an opening fence", "```\ncode\n```\n\n", "~~~\n"},
        {"opening fence closed by the upper edit", "```\n", "```\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const std::string text = mixedDocument(300000);
        StructuralTestSource source(text);
        CheckpointStore store;
        fill(store, source);
        const uint64_t lower = text.find("# Heading", 60000);
        const uint64_t upper = text.find("# Heading", 200000);
        source.replace(ByteRange{upper, upper}, row.upper);
        source.replace(ByteRange{lower, lower}, row.lower);
        const uint64_t generation = source.generation();
        store.apply(EditShift(ByteRange{upper, upper}, static_cast<int64_t>(row.upper.size()), generation));
        store.apply(EditShift(ByteRange{lower, lower}, static_cast<int64_t>(row.lower.size()), generation));
        while (!store.reconcile(source, registeredEngine(), CheckpointStore::reconcileBudgetBytes)) {
        }
        for (const CheckpointStore::Checkpoint& checkpoint : store.valid()) {
            if (checkpoint.offset > lower) {
                SCOPED_TRACE(checkpoint.offset);
                ASSERT_TRUE(entryAgreesWithWholeParse(registeredEngine(), source,
                                                      ParseContext{checkpoint.offset, checkpoint.state},
                                                      checkpoint.offset + 2000, nullptr));
            }
        }
    }
}

// Checkpoints recorded after one edit and moved by a later one were
// consistent with another text than the older suspects among them: the
// parse converging with one of them confirms none of the older ones.
TEST(CheckpointStore, ConvergenceConfirmsOnlyCheckpointsOfTheSameText) {
    const std::string text = mixedDocument(300000);
    StructuralTestSource source(text);
    CheckpointStore store;
    fill(store, source);

    // A fence opened early: every checkpoint after it is now a stale suspect.
    const uint64_t opened = text.find("# Heading", 30000);
    edit(source, store, ByteRange{opened, opened}, "~~~\n");
    // A window parsed before reconciling records fresh checkpoints inside the fence.
    const uint64_t band = 150000;
    const ParseContext entry = store.entry(band);
    registeredEngine().parse(source, ByteRange{entry.entryOffset, band + 40000}, entry, &store);
    // A later edit moves some of them into the suspects among the stale ones.
    const uint64_t letter = band - 40000;
    edit(source, store, ByteRange{letter, letter}, "y");

    while (!store.reconcile(source, registeredEngine(), CheckpointStore::reconcileBudgetBytes)) {
    }
    for (const CheckpointStore::Checkpoint& checkpoint : store.valid()) {
        if (checkpoint.offset > opened) {
            SCOPED_TRACE(checkpoint.offset);
            ASSERT_TRUE(checkpoint.state.openLeaf);
            EXPECT_EQ(checkpoint.state.openLeaf->category, MarkdownKindCategory::fencedCodeBlock);
        }
    }
}

// Whether the document opens with front matter depends on its closing line
// further on: an edit there changes the states of the checkpoints before it.
TEST(CheckpointStore, AnEditDecidingTheFrontMatterDropsTheCheckpointsBeforeIt) {
    std::string fields = "---\n";
    for (int index = 0; index < 40; ++index) {
        fields += "key" + std::to_string(index) + ": value\n```\n";
    }
    const std::string rest = "\n# Heading\n\n" + mixedDocument(40000);
    struct Case {
        const char* label;
        std::string text;
        std::string find; // the edit replaces the first occurrence after the opening line
        std::string replacement;
    };
    const Case cases[] = {
        {"closing line removed", fields + "---\n" + rest, "\n---\n", "\n"},
        {"closing line added", fields + rest, "\n# Heading", "\n---\n# Heading"},
        {"closing line broken", fields + "---\n" + rest, "\n---\n", "\n--x\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        StructuralTestSource source(row.text);
        CheckpointStore store;
        fill(store, source);
        ASSERT_FALSE(store.valid().empty());
        ASSERT_LT(store.valid().front().offset, 8u) << "a checkpoint inside the front matter's first lines";
        const uint64_t at = row.text.find(row.find, 4);
        edit(source, store, ByteRange{at, at + row.find.size()}, row.replacement);
        while (!store.reconcile(source, registeredEngine(), CheckpointStore::reconcileBudgetBytes)) {
        }
        for (uint64_t target : {uint64_t{4}, uint64_t{200}, at, at + 400, uint64_t{20000}}) {
            SCOPED_TRACE(target);
            EXPECT_TRUE(entryAgreesWithWholeParse(registeredEngine(), source, store.entry(target), target + 3000,
                                                  nullptr));
        }
    }
}

} // namespace
} // namespace velto::testing

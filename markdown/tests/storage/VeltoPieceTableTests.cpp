/*
 * Exercises a piece table that edits a mapped file without changing it: pieces point either into
 * the original bytes or into an append store, where removed and inserted bytes are both kept. Most
 * tests build a table through the fixture, change it with replace or a batch, and compare the text
 * with a literal or with a std::string given the same edits. Others look at the pieces, the parked
 * runs, the undo ring or the configured limits. The later tests inject failing, short or
 * interrupted system calls, or shorten the file under its mapping, and check which error comes
 * back and that text or counts survive.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/tests/storage/StorageTestSupport.hpp"

namespace velto {
namespace {

using testing::bytesOf;
using testing::FaultyCalls;
using testing::stringOf;
using testing::TemporaryFolder;
using testing::textOf;
using Code = VeltoPieceTableError::Code;
using Call = FaultyCalls::Call;

constexpr int64_t MiB = 1 << 20;

class PieceTableTest : public ::testing::Test {
protected:
    // Maps a fresh file holding the text and builds a table over it. A failed creation is recorded
    // as a non-fatal failure and yields nullptr, so the message is logged before the caller goes
    // on to use the pointer. Tests that expect creation itself to fail call
    // VeltoPieceTable::create directly.
    std::shared_ptr<VeltoPieceTable> make(std::string_view text, VeltoPieceTableLimits limits = {},
                                          std::shared_ptr<StorageSystemCalls> calls = nullptr) {
        auto table = VeltoPieceTable::create(folder.map("document-" + std::to_string(files++) + ".md", text), limits,
                                             std::move(calls));
        EXPECT_TRUE(table.has_value()) << (table ? "" : table.error().message());
        return table ? *table : nullptr;
    }

    // Copies the piece list in text order so that a whole layout can be compared in one assertion.
    // The index stays below pieceCount, which is what makes dereferencing the result of piece()
    // valid.
    static std::vector<VeltoPieceRecord> piecesOf(const VeltoPieceTable& table) {
        std::vector<VeltoPieceRecord> pieces;
        for (int64_t index = 0; index < table.pieceCount(); ++index) pieces.push_back(*table.piece(index));
        return pieces;
    }

    TemporaryFolder folder;
    // Numbers the files so that several tables in one test do not share a path. The first is
    // document-0.md, a name the truncation test relies on to find its file.
    int files = 0;
};

// Each row gives the requested limits and the ones the table must report after clamping them
// against each other and against the file size. Growth is tied to the append maximum, so lowering
// the append maximum to 1000 or to zero pulls growth down with it.
TEST_F(PieceTableTest, LimitsAreClampedAtCreation) {
    struct Case {
        const char* label;
        VeltoPieceTableLimits given;
        int64_t fileSize;
        VeltoPieceTableLimits expected;
    };
    VeltoPieceTableLimits defaults;
    // The limits are taken by value, so a row changes its own copy and the shared defaults stay
    // intact for the rows after it.
    auto with = [](VeltoPieceTableLimits limits, auto change) {
        change(limits);
        return limits;
    };
    const Case cases[] = {
        {"defaults", defaults, 10, defaults},
        {"two pieces raised to four", with(defaults, [](auto& l) { l.maximumPieces = 2; }), 10,
         with(defaults, [](auto& l) { l.maximumPieces = 4; })},
        {"no undo actions raised to one", with(defaults, [](auto& l) { l.maximumUndoActions = 0; }), 10,
         with(defaults, [](auto& l) { l.maximumUndoActions = 1; })},
        {"negative growth raised to zero", with(defaults, [](auto& l) { l.maximumGrowthBytes = -5; }), 10,
         with(defaults, [](auto& l) { l.maximumGrowthBytes = 0; })},
        {"growth lowered to the append maximum", with(defaults, [](auto& l) { l.maximumAppendBytes = 1000; }), 10,
         with(defaults, [](auto& l) {
             l.maximumAppendBytes = 1000;
             l.maximumGrowthBytes = 1000;
         })},
        {"negative maxima raised to zero", with(defaults, [](auto& l) {
             l.maximumUndoBytes = -1;
             l.maximumAppendBytes = -1;
         }),
         10, with(defaults, [](auto& l) {
             l.maximumUndoBytes = 0;
             l.maximumAppendBytes = 0;
             l.maximumGrowthBytes = 0;
         })},
        {"file above the document maximum may grow by the allowance", defaults, 20 * MiB,
         with(defaults, [](auto& l) { l.maximumDocumentBytes = 52 * MiB; })},
        {"larger document maximum kept", with(defaults, [](auto& l) { l.maximumDocumentBytes = 64 * MiB; }), 20 * MiB,
         with(defaults, [](auto& l) { l.maximumDocumentBytes = 64 * MiB; })},
        {"growth overflow saturates", with(defaults, [](auto& l) {
             // Ten bytes of file plus a growth of INT64_MAX does not fit in int64_t, and signed
             // overflow is undefined. The expected document maximum is therefore INT64_MAX, not a
             // wrapped negative number.
             l.maximumDocumentBytes = 0;
             l.maximumAppendBytes = INT64_MAX;
             l.maximumGrowthBytes = INT64_MAX;
         }),
         10, with(defaults, [](auto& l) {
             l.maximumDocumentBytes = INT64_MAX;
             l.maximumAppendBytes = INT64_MAX;
             l.maximumGrowthBytes = INT64_MAX;
         })},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // A sparse file: the size matters, not the bytes.
        std::filesystem::path path = folder.write("sized.md", "");
        std::filesystem::resize_file(path, static_cast<uintmax_t>(row.fileSize));
        // The open limit is set to INT64_MAX so that the 20 MiB rows get past opening and the
        // table's own limits are what is tested.
        auto document = VeltoMappedDocument::open(path.string(), INT64_MAX);
        ASSERT_TRUE(document.has_value());
        auto table = VeltoPieceTable::create(*document, row.given);
        ASSERT_TRUE(table.has_value());
        // These values fill the struct by position, so their order has to follow the order of its
        // fields. If fields of the same type were swapped there, this would still compile and
        // compare the wrong limits.
        VeltoPieceTableLimits actual{(*table)->maximumPieces(),        (*table)->maximumUndoActions(),
                                     (*table)->maximumDocumentBytes(), (*table)->maximumUndoBytes(),
                                     (*table)->maximumAppendBytes(),   (*table)->maximumGrowthBytes()};
        EXPECT_EQ(actual, row.expected);
        EXPECT_EQ((*table)->byteCount(), row.fileSize);
        // Even the 20 MiB file is a single piece over the original, as nothing has been edited
        // yet.
        EXPECT_EQ((*table)->pieceCount(), 1);
    }
    EXPECT_EQ(make("x")->mappedRecordBytes(), 475'136);
}

// An empty file gives no piece at all, not a piece of length zero. The insertion removes nothing,
// so the returned run is empty and the three new bytes sit at the very start of the store.
TEST_F(PieceTableTest, EmptyFileStartsWithoutPiecesAndTakesAnInsertion) {
    auto table = make("");
    EXPECT_EQ(table->byteCount(), 0);
    EXPECT_EQ(table->pieceCount(), 0);
    auto run = table->replace({0, 0}, bytesOf("abc"));
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->isEmpty());
    EXPECT_EQ(piecesOf(*table), (std::vector<VeltoPieceRecord>{{0, 3, VeltoPieceRecord::appendStore}}));
    EXPECT_EQ(textOf(*table), "abc");
}

// Replacing 2..<5 first parks "234" at store offsets 0..<3 and then appends "xy" at 3..<5. That is
// why the returned run is {0, 3}, the middle piece starts at offset 3 and the store counts five
// bytes. The tail resumes at original offset 5, just past the removed range.
TEST_F(PieceTableTest, ReplacementParksRemovedBytesBeforeTheInsertedOnes) {
    auto table = make("0123456789");
    auto run = table->replace({2, 5}, bytesOf("xy"));
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(*run, (ParkedRun{0, 3}));
    EXPECT_EQ(piecesOf(*table), (std::vector<VeltoPieceRecord>{{0, 2, VeltoPieceRecord::original},
                                                              {3, 2, VeltoPieceRecord::appendStore},
                                                              {5, 5, VeltoPieceRecord::original}}));
    EXPECT_EQ(textOf(*table), "01xy56789");
    EXPECT_EQ(table->appendByteCount(), 5);
    EXPECT_EQ(stringOf(*table->readParkedBytes(*run)), "234");
}

// Each insertion removes nothing, so no parked bytes come between the typed ones in the store.
// Both the text position and the store offset continue the previous insertion, which lets the
// middle piece be lengthened. Twenty-four insertions thus end as three pieces: "head|", the typed
// text and "tail".
TEST_F(PieceTableTest, TypingAtTheEndOfTheLastInsertionGrowsOnePiece) {
    auto table = make("head|tail");
    const std::string typed = "typed one byte at a time";
    for (std::size_t index = 0; index < typed.size(); ++index) {
        // "head|" takes five bytes, so typing starts at 5 and moves on by one byte with each step.
        uint64_t at = 5 + index;
        ASSERT_TRUE(table->replace({at, at}, bytesOf(typed.substr(index, 1))).has_value());
    }
    EXPECT_EQ(textOf(*table), "head|" + typed + "tail");
    ASSERT_EQ(table->pieceCount(), 3);
    EXPECT_EQ(*table->piece(1), (VeltoPieceRecord{0, typed.size(), VeltoPieceRecord::appendStore}));
}

// A refused replacement must leave no trace: same text, no bytes in the store and no undo record.
// A new table per row keeps one failure from hiding behind another.
TEST_F(PieceTableTest, LimitFailuresLeaveTextAndStoreUntouched) {
    struct Case {
        const char* label;
        VeltoPieceTableLimits limits;
        ByteRange range;
        std::string replacement;
        VeltoPieceTableError expected;
    };
    VeltoPieceTableLimits small;
    small.maximumDocumentBytes = 12;
    small.maximumAppendBytes = 8;
    small.maximumGrowthBytes = 0;
    // The first row would make the document 10 + 3 = 13 bytes against a maximum of 12. The second
    // would leave it at 10 - 5 + 4 = 9 bytes, which fits, but the store would take five parked
    // plus four inserted bytes, nine against eight. The error carries the needed size first and
    // the limit second.
    const Case cases[] = {
        {"document would grow past its maximum", small, {0, 0}, "abc", VeltoPieceTableError::documentLimit(13, 12)},
        {"store would grow past its maximum", small, {0, 5}, "abcd", VeltoPieceTableError::appendStoreLimit(9, 8)},
        {"range past the end", small, {5, 11}, "", VeltoPieceTableError::invalidRange()},
        {"inverted range", small, {5, 4}, "", VeltoPieceTableError::invalidRange()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        auto table = make("0123456789", row.limits);
        auto run = table->replace(row.range, bytesOf(row.replacement));
        ASSERT_FALSE(run.has_value());
        EXPECT_EQ(run.error(), row.expected);
        EXPECT_EQ(textOf(*table), "0123456789");
        EXPECT_EQ(table->appendByteCount(), 0);
        EXPECT_FALSE(table->canUndo());
    }
}

TEST_F(PieceTableTest, FullPieceListIsCompactedAndTheChangeStillSucceeds) {
    VeltoPieceTableLimits limits;
    limits.maximumPieces = 4;
    auto table = make("0123456789", limits);
    std::string model = "0123456789";
    // The positions descend, so each insertion falls inside the leading run of text and splits it,
    // adding two pieces. The first leaves three pieces; the second would need five, above the
    // limit of four, so the list has to be compacted for the edit to succeed.
    const uint64_t positions[] = {8, 6, 4, 2};
    for (uint64_t at : positions) {
        ASSERT_TRUE(table->replace({at, at}, bytesOf("+")).has_value());
        model.insert(at, "+");
        EXPECT_LE(table->pieceCount(), 4);
        EXPECT_EQ(textOf(*table), model);
    }
    EXPECT_LE(table->pieceCount(), 3);
    // The undo records stay valid across the compaction.
    for (int step = 0; step < 4; ++step) ASSERT_TRUE(table->undo().value_or(false));
    EXPECT_EQ(textOf(*table), "0123456789");
}

// After the edit the text is 0123abc6789, eleven bytes. The range 2..<9 needs seven bytes, so a
// buffer of six is refused with both numbers, while 3..<12 runs one past the end. An empty range
// succeeds with an empty buffer and reports zero bytes.
TEST_F(PieceTableTest, ReadsCheckRangeAndBuffer) {
    auto table = make("0123456789");
    ASSERT_TRUE(table->replace({4, 6}, bytesOf("abc")).has_value());
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(table->read({2, 9}, {buffer.data(), 6}).error(), VeltoPieceTableError::outputTooSmall(7, 6));
    EXPECT_EQ(*table->read({3, 3}, {}), 0);
    EXPECT_EQ(table->read({3, 12}, buffer).error(), VeltoPieceTableError::invalidRange());
    ASSERT_EQ(*table->read({2, 9}, buffer), 7);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 7), "23abc67");

    struct Case {
        const char* label;
        ParkedRun run;
        VeltoPieceTableError expected;
    };
    // The store holds five bytes here: "45" parked, then "abc". A run beyond the store's maximum
    // is an invalid range, but {3, 10} lies within the maximum and merely reaches past what was
    // written, so it shows up as a read error, EIO. In the overflow row, UINT64_MAX - 1 plus 4
    // wraps to 2, which would look in bounds if the sum were compared unchecked.
    const Case cases[] = {
        {"ending past the store maximum", {VeltoPieceTable::defaultMaximumAppendBytes - 2, 3},
         VeltoPieceTableError::invalidRange()},
        {"offset and length overflowing", {UINT64_MAX - 1, 4}, VeltoPieceTableError::invalidRange()},
        {"past the bytes written so far", {3, 10}, VeltoPieceTableError::io(EIO)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(table->readParkedBytes(row.run).error(), row.expected);
    }
    EXPECT_TRUE(table->readParkedBytes({0, 0})->empty());
}

// The pieces cover text 0..<4 from original 0..<4, text 4..<7 from the store, and text 7..<11 from
// original 6..<10. Text 8..<10 therefore maps to original 7..<9, one less. A range that touches
// the insertion has no original counterpart, and neither does an empty one.
TEST_F(PieceTableTest, OriginalLookupsStopAtEditedText) {
    auto table = make("0123456789");
    ASSERT_TRUE(table->replace({4, 6}, bytesOf("abc")).has_value()); // 0123abc6789
    EXPECT_EQ(table->originalRange({1, 4}), (ByteRange{1, 4}));
    EXPECT_EQ(table->originalRange({8, 10}), (ByteRange{7, 9}));
    EXPECT_EQ(table->originalRange({3, 5}), std::nullopt);
    EXPECT_EQ(table->originalRange({5, 6}), std::nullopt);
    EXPECT_EQ(table->originalRange({2, 2}), std::nullopt);
    // Given one position, the lookup returns the original bytes from there to the end of its
    // piece: 1 gives 1..<4, and 7, the first byte after the insertion, gives 6..<10. Position 11
    // is the end of the text and has no byte to map.
    EXPECT_EQ(table->originalRun(1), (ByteRange{1, 4}));
    EXPECT_EQ(table->originalRun(7), (ByteRange{6, 10}));
    EXPECT_EQ(table->originalRun(5), std::nullopt);
    EXPECT_EQ(table->originalRun(11), std::nullopt);
}

// undo and redo return true when they took a step and false when there was none to take. The
// fallback given to value_or is the opposite of what is expected, so an error result fails the
// check too instead of passing as an answer.
TEST_F(PieceTableTest, UndoAndRedoStepTheRing) {
    auto table = make("0123456789");
    ASSERT_TRUE(table->replace({0, 2}, bytesOf("A")).has_value()); // A23456789
    ASSERT_TRUE(table->replace({3, 3}, bytesOf("BB")).has_value()); // A23BB456789
    EXPECT_TRUE(table->undo().value_or(false));
    EXPECT_EQ(textOf(*table), "A23456789");
    EXPECT_TRUE(table->canRedo());
    EXPECT_TRUE(table->redo().value_or(false));
    EXPECT_EQ(textOf(*table), "A23BB456789");
    EXPECT_FALSE(table->redo().value_or(true));
    EXPECT_TRUE(table->undo().value_or(false));
    EXPECT_TRUE(table->undo().value_or(false));
    EXPECT_FALSE(table->undo().value_or(true));
    EXPECT_EQ(textOf(*table), "0123456789");
    EXPECT_TRUE(table->redo().value_or(false));
    // One undone action, the insertion of "BB", is still waiting to be redone. A new edit drops
    // it, because its position refers to text that the edit has since changed.
    ASSERT_TRUE(table->replace({9, 9}, bytesOf("!")).has_value());
    EXPECT_FALSE(table->canRedo());
    EXPECT_EQ(textOf(*table), "A23456789!");
}

TEST_F(PieceTableTest, RingKeepsTheNewestRecordsWithinItsBounds) {
    VeltoPieceTableLimits limits;
    limits.maximumUndoActions = 2;
    auto table = make("abc", limits);
    // The text becomes 321abc, but with room for two actions the record of "1" is gone. Two undos
    // take away "3" and "2", the third finds nothing, and "1" stays in the text for good.
    for (const char* typed : {"1", "2", "3"}) ASSERT_TRUE(table->replace({0, 0}, bytesOf(typed)).has_value());
    EXPECT_EQ(table->actionCount(), 2);
    EXPECT_TRUE(table->undo().value_or(false));
    EXPECT_TRUE(table->undo().value_or(false));
    EXPECT_FALSE(table->undo().value_or(true));
    EXPECT_EQ(textOf(*table), "1abc");

    limits = {};
    // Ten bytes fill the budget exactly and are still recorded. Adding three more would make
    // thirteen, so the older record gives way and the payload drops to three.
    limits.maximumUndoBytes = 10;
    table = make("abc", limits);
    ASSERT_TRUE(table->replace({0, 0}, bytesOf("0123456789")).has_value());
    EXPECT_EQ(table->undoPayloadBytes(), 10);
    ASSERT_TRUE(table->replace({0, 0}, bytesOf("xyz")).has_value());
    EXPECT_EQ(table->actionCount(), 1); // the first record was evicted for the second
    EXPECT_EQ(table->undoPayloadBytes(), 3);
}

// After any change the ring cannot describe, stepping it must not apply stale
// records to the new text.
TEST_F(PieceTableTest, UnrecordedChangesDiscardTheRing) {
    struct Case {
        const char* label;
        // The callbacks return void because a fatal assertion returns from the function it stands
        // in. Such a failure leaves only the callback, and the checks of that row still run.
        std::function<void(VeltoPieceTable&, ParkedRun removedEarlier)> change;
    };
    // The budget set below is 12 bytes and the long text has 13, so its record could not fit even
    // in an empty ring. The parked rows move few bytes, yet they must clear the ring as well. The
    // batch edits are listed from the highest position down.
    const Case cases[] = {
        {"payload above the undo budget",
         [](VeltoPieceTable& table, ParkedRun) { ASSERT_TRUE(table.replace({0, 0}, bytesOf("0123456789ABC")).has_value()); }},
        {"parked replacement",
         [](VeltoPieceTable& table, ParkedRun removed) { ASSERT_TRUE(table.replace({0, 1}, removed).has_value()); }},
        {"batch with one edit above the budget",
         [](VeltoPieceTable& table, ParkedRun) {
             std::vector<VeltoPieceEdit> edits{{{6, 6}, {'!'}}, {{0, 0}, testing::vectorOf("0123456789ABC")}};
             ASSERT_TRUE(table.replaceBatch(edits).has_value());
         }},
        {"parked batch",
         [](VeltoPieceTable& table, ParkedRun removed) {
             std::vector<VeltoPieceParkedEdit> edits{{{5, 6}, removed}, {{0, 1}, removed}};
             ASSERT_TRUE(table.replaceParkedBatch(edits).has_value());
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        VeltoPieceTableLimits limits;
        limits.maximumUndoBytes = 12;
        auto table = make("abcdefgh", limits);
        // The setup leaves one action to undo and one to redo, so that a change which clears just
        // one direction is caught. The removed "ab" stays in the store, and its run is what the
        // parked rows insert again.
        auto removed = table->replace({0, 2}, bytesOf("X")); // Xcdefgh
        ASSERT_TRUE(removed.has_value());
        ASSERT_TRUE(table->replace({3, 3}, bytesOf("Y")).has_value()); // XcdYefgh
        ASSERT_TRUE(table->undo().value_or(false));                                    // redo pending
        row.change(*table, *removed);
        std::string after = textOf(*table);
        EXPECT_FALSE(table->canUndo());
        EXPECT_FALSE(table->canRedo());
        EXPECT_FALSE(table->undo().value_or(true));
        EXPECT_FALSE(table->redo().value_or(true));
        // Having failed to step in either direction, the text must still be what the change itself
        // produced.
        EXPECT_EQ(textOf(*table), after);
        EXPECT_EQ(table->undoPayloadBytes(), 0);
    }
}

// The store holds "012" and then "ab", five bytes. {3, 3} would end at 6, and UINT64_MAX plus 2
// wraps to 1, so both are refused before the text changes. Unlike readParkedBytes, which answers
// EIO within the store's maximum, inserting a run checks it against the bytes really written. The
// last edit puts "012" back without appending new text.
TEST_F(PieceTableTest, ParkedRunsMustLieInTheStore) {
    auto table = make("0123456789");
    ASSERT_TRUE(table->replace({0, 3}, bytesOf("ab")).has_value()); // store holds 5 bytes
    EXPECT_EQ(table->replace({0, 1}, ParkedRun{3, 3}).error(), VeltoPieceTableError::invalidRange());
    EXPECT_EQ(table->replace({0, 1}, ParkedRun{UINT64_MAX, 2}).error(), VeltoPieceTableError::invalidRange());
    EXPECT_EQ(textOf(*table), "ab3456789");
    ASSERT_TRUE(table->replace({0, 2}, ParkedRun{0, 3}).has_value());
    EXPECT_EQ(textOf(*table), "0123456789");
}

TEST_F(PieceTableTest, StreamWritesTheTextAtTheDescriptorsPosition) {
    VeltoPieceTableLimits limits;
    limits.maximumPieces = 4;
    std::string original(200'000, 'o');
    auto table = make(original, limits);
    std::string model = original;
    // Store pieces longer than the scratch region, and several pieces.
    std::string big(150'000, 'b');
    ASSERT_TRUE(table->replace({1000, 1000}, bytesOf(big)).has_value());
    model.insert(1000, big);
    // The first edit left three pieces. This one splits the leading piece and would bring the list
    // to five, above the limit of four, so the long text also goes through a compaction before it
    // is streamed.
    ASSERT_TRUE(table->replace({5, 9}, bytesOf("edit")).has_value());
    model.replace(5, 4, "edit");

    int descriptor = ::memfd_create("stream", MFD_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // Moves the descriptor to offset 6. Streaming has to continue from there; writing from offset
    // zero would overwrite the prefix and fail the comparison.
    ASSERT_EQ(::write(descriptor, "prefix", 6), 6);
    ASSERT_TRUE(table->stream(descriptor).has_value());
    std::string written(6 + model.size(), '\0');
    // pread takes its own offset, so the whole file can be read back without rewinding the
    // descriptor.
    ASSERT_EQ(::pread(descriptor, written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
    EXPECT_EQ(written, "prefix" + model);
    ::close(descriptor);

    // An empty document writes nothing.
    auto empty = make("");
    // Descriptor -1 makes a write fail, so success here shows that none was attempted.
    EXPECT_TRUE(empty->stream(-1).has_value());
}

// Every fault of the store leaves the text as it was, and the same operation
// succeeds once the fault is gone.
TEST_F(PieceTableTest, StoreFaultsNeverChangeTheText) {
    struct Case {
        const char* label;
        Call call;
        // Which matching call fails, counted from the moment the fault is armed, after the two
        // setup edits. The numbers depend on the order in which an operation reads and writes, so
        // a change to that order means revising them.
        int nth;
        int error;
        int64_t maximumPieces;
        std::function<std::expected<void, VeltoPieceTableError>(VeltoPieceTable&)> operation;
    };
    auto replace = [](ByteRange range, std::string bytes) {
        // Captures by copy, since the range and bytes are parameters that are gone by the time the
        // returned callable runs from the table of cases.
        return [=](VeltoPieceTable& table) -> std::expected<void, VeltoPieceTableError> {
            auto run = table.replace(range, bytesOf(bytes));
            if (!run) return std::unexpected(run.error());
            return {};
        };
    };
    auto batch = [](VeltoPieceTable& table) -> std::expected<void, VeltoPieceTableError> {
        std::vector<VeltoPieceEdit> edits{{{30, 34}, {'x'}}, {{12, 20}, {'y', 'y'}}, {{1, 3}, {}}};
        auto runs = table.replaceBatch(edits);
        if (!runs) return std::unexpected(runs.error());
        return {};
    };
    auto compact = [](VeltoPieceTable& table) { return table.compact(); };
    // Where the fault lands depends on the range. 30..<34 lies wholly in original text, so parking
    // it needs no store read and the inserted bytes are the second write. 4..<12 covers "STOR",
    // two original bytes and half of "EDIT", so parking has to read the store as well as write to
    // it.
    const Case cases[] = {
        {"disk full while parking original bytes", Call::pwrite, 1, ENOSPC, 64, replace({30, 34}, "new")},
        {"disk full while appending the inserted bytes", Call::pwrite, 2, ENOSPC, 64, replace({30, 34}, "new")},
        {"read error while parking store bytes", Call::pread, 1, EIO, 64, replace({4, 12}, "new")},
        {"write error while parking store bytes", Call::pwrite, 2, EIO, 64, replace({4, 12}, "new")},
        {"compaction inside a replacement fails", Call::pwrite, 3, ENOSPC, 5, replace({40, 41}, "z")},
        {"explicit compaction fails part-way", Call::pwrite, 3, EIO, 64, compact},
        {"batch fails on its last write", Call::pwrite, 5, ENOSPC, 64, batch},
        {"batch fails while flattening", Call::pwrite, 7, ENOSPC, 6, batch},
        {"store read fails while flattening", Call::pread, 2, EIO, 6, batch},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        auto calls = std::make_shared<FaultyCalls>();
        VeltoPieceTableLimits limits;
        limits.maximumPieces = row.maximumPieces;
        auto table = make("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ", limits, calls);
        // Store pieces at 4..<8 and 10..<14.
        ASSERT_TRUE(table->replace({4, 4}, bytesOf("STOR")).has_value());
        // The table now has five pieces: original, "STOR", original, "EDIT", original. That just
        // fits the row with a limit of five, where splitting the last piece would need seven and
        // so forces a compaction.
        ASSERT_TRUE(table->replace({10, 10}, bytesOf("EDIT")).has_value());
        std::string before = textOf(*table);
        int64_t pieces = table->pieceCount();
        int64_t actions = table->actionCount();

        calls->failCall(row.call, row.error, row.nth);
        auto result = row.operation(*table);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), VeltoPieceTableError::io(row.error));
        // Without this check a wrong call number would go unnoticed, or an error from elsewhere
        // could be taken for the injected one.
        EXPECT_FALSE(calls->armed()) << "the fault was not reached";
        EXPECT_EQ(textOf(*table), before);
        // The count may fall, because merging pieces does not alter the text, but a failed
        // operation must not add any. The undo ring has to keep its exact number of actions.
        EXPECT_LE(table->pieceCount(), pieces);
        EXPECT_EQ(table->actionCount(), actions);

        calls->disarm();
        // Repeats the operation on the same table, so whatever the failed attempt left in the
        // store must not get in the way.
        EXPECT_TRUE(row.operation(*table).has_value());
    }
}

// Streams three pieces, "01234", "store" and "56789", while either the output or the store fails.
// A write that takes no bytes brings no error number of its own and is expected as EIO.
TEST_F(PieceTableTest, OutputFaultsAreReported) {
    struct Case {
        const char* label;
        Call call;
        int error;
        VeltoPieceTableError expected;
    };
    const Case cases[] = {
        {"output device full", Call::write, ENOSPC, VeltoPieceTableError::io(ENOSPC)},
        {"output accepts nothing", Call::write, FaultyCalls::writesNothing, VeltoPieceTableError::io(EIO)},
        {"store cannot be read", Call::pread, EIO, VeltoPieceTableError::io(EIO)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        auto calls = std::make_shared<FaultyCalls>();
        auto table = make("0123456789", {}, calls);
        ASSERT_TRUE(table->replace({5, 5}, bytesOf("store")).has_value());
        int descriptor = ::memfd_create("stream", MFD_CLOEXEC);
        // The output rows fail on the second write, after part of the text has gone out. The store
        // row fails on the first read, as one piece alone comes from the store.
        calls->failCall(row.call, row.error, row.call == Call::write ? 2 : 1);
        EXPECT_EQ(table->stream(descriptor).error(), row.expected);
        ::close(descriptor);
    }
    auto calls = std::make_shared<FaultyCalls>();
    auto table = make("0123456789", {}, calls);
    ASSERT_TRUE(table->replace({5, 5}, bytesOf("store")).has_value());
    std::vector<uint8_t> buffer(15);
    calls->failCall(Call::pread, EIO);
    // The range spans the whole text, so the copy must cross the store piece in the middle and
    // meet the failing read.
    EXPECT_EQ(table->read({0, 15}, buffer).error(), VeltoPieceTableError::io(EIO));
}

// A transfer that moves fewer bytes than asked, or is interrupted, must be carried on until done.
// The faults stay on for the edits, the compactions, the reads and the stream alike.
TEST_F(PieceTableTest, ShortTransfersAndInterruptedCallsAreCompleted) {
    auto calls = std::make_shared<FaultyCalls>();
    calls->shortTransfers(3);
    calls->interrupt(true);
    VeltoPieceTableLimits limits;
    limits.maximumPieces = 4;
    auto table = make("The quick brown fox jumps over the lazy dog", limits, calls);
    std::string model = textOf(*table);
    for (int step = 0; step < 6; ++step) {
        // Edits are six bytes long and start seven apart, so one byte of older text remains
        // between neighbours and they cannot merge. The second edit fills the limit of four
        // pieces, and the third would need six, which brings compaction under the same faults.
        uint64_t at = static_cast<uint64_t>(step * 7);
        ASSERT_TRUE(table->replace({at, at + 2}, bytesOf("<edit>")).has_value());
        model.replace(at, 2, "<edit>");
    }
    EXPECT_EQ(textOf(*table), model);
    int descriptor = ::memfd_create("stream", MFD_CLOEXEC);
    ASSERT_TRUE(table->stream(descriptor).has_value());
    std::string written(model.size(), '\0');
    ASSERT_EQ(::pread(descriptor, written.data(), written.size(), 0), static_cast<ssize_t>(model.size()));
    EXPECT_EQ(written, model);
    ::close(descriptor);
}

TEST_F(PieceTableTest, CreationFailuresReleaseWhatWasMade) {
    struct Case {
        const char* label;
        Call call;
        int nth;
        int error;
    };
    // The call numbers follow the order in which creation maps its regions, so reordering those
    // mappings means changing them. Mapping failures and a failed temporary file are all reported
    // as temporaryFile with the system's error number.
    const Case cases[] = {
        {"piece region", Call::mapAnonymous, 1, ENOMEM},
        {"undo ring", Call::mapAnonymous, 3, ENOMEM},
        {"scratch region", Call::mapAnonymous, 4, EAGAIN},
        {"append store", Call::mkostemp, 1, EMFILE},
    };
    // Points temporary files at the test folder for the whole loop, so that a store file left
    // behind would appear in the listing at the end.
    testing::ScopedTemporaryDirectory tmpdir(folder.path().c_str());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        auto calls = std::make_shared<FaultyCalls>();
        calls->failCall(row.call, row.error, row.nth);
        auto table = VeltoPieceTable::create(folder.map("create.md", "text"), {}, calls);
        ASSERT_FALSE(table.has_value());
        EXPECT_EQ(table.error(), VeltoPieceTableError::temporaryFile(row.error));
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"create.md"});
}

TEST_F(PieceTableTest, TruncatedFileIsNeverPassedOnAsText) {
    std::string original(3 * 4096, 'm');
    auto table = make(original);
    ASSERT_TRUE(table->replace({100, 100}, bytesOf("edit")).has_value());
    // Cuts three pages of 4096 bytes down to ten bytes while they are mapped. The first page can
    // still be read, with zeros after the tenth byte; the other two no longer have any file behind
    // them.
    std::filesystem::resize_file(folder.path() / "document-0.md", 10);
    int64_t pieces = table->pieceCount();

    // The system refuses to copy the missing pages out of the mapping.
    int descriptor = ::memfd_create("stream", MFD_CLOEXEC);
    auto streamed = table->stream(descriptor);
    ASSERT_FALSE(streamed.has_value());
    // Checks the kind of error alone, since the number comes from the system's refusal to read the
    // mapping.
    EXPECT_EQ(streamed.error().code, Code::io);
    ::close(descriptor);

    // A copy in this process faults; the missing pages read as zeros and the
    // document notes the truncation, which every later copy reports.
    std::vector<uint8_t> buffer(original.size() + 4);
    auto read = table->read({0, buffer.size()}, buffer);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), VeltoPieceTableError::io(EIO));
    EXPECT_TRUE(table->original()->wasTruncated());

    descriptor = ::memfd_create("stream", MFD_CLOEXEC);
    EXPECT_EQ(table->stream(descriptor).error(), VeltoPieceTableError::io(EIO));
    ::close(descriptor);
    EXPECT_EQ(table->compact().error(), VeltoPieceTableError::io(EIO));
    // The range 0..<200 needs original bytes from the first page alone, which can still be read
    // without a fault. It fails because the truncation was already noted, so zeros are never
    // parked as if they were text.
    EXPECT_EQ(table->replace({0, 200}, bytesOf("x")).error(), VeltoPieceTableError::io(EIO));
    EXPECT_EQ(table->pieceCount(), pieces);
    // The table still reports 12288 + 4 bytes: the failed operations changed neither its length
    // nor its pieces.
    EXPECT_EQ(table->byteCount(), static_cast<int64_t>(original.size()) + 4);
}

} // namespace
} // namespace velto

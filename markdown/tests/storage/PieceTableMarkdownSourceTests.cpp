/*
 * Checks PieceTableMarkdownSource, which serves byte windows of a mapped file that is edited
 * through a piece table. Unedited stretches are handed out straight from the mapping, while
 * windows that touch an edit are copied into an arena that the next copy overwrites. Accepted
 * edits raise the generation and answer with shifts, and batches also park the removed bytes so
 * that undo and redo can put them back. Read errors shorten or end a read, and the source
 * remembers them for the caller to look up.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/tests/storage/StorageTestSupport.hpp"

namespace velto {
namespace {

using testing::FaultyCalls;
using testing::stringOf;
using testing::TemporaryFolder;
using testing::vectorOf;

// Gives each test its own temporary folder and keeps the mapped document, so that tests can tell
// borrowed windows from copied ones by address.
class PieceTableSourceTest : public ::testing::Test {
protected:
    // Files are numbered from 0 within a test, so the first one is source-0.md. The document
    // member is replaced on each call, and pointsIntoMapping then answers for the newest source
    // only.
    std::shared_ptr<PieceTableMarkdownSource> make(std::string_view text,
                                                   std::shared_ptr<StorageSystemCalls> calls = nullptr) {
        document = folder.map("source-" + std::to_string(files++) + ".md", text);
        auto table = VeltoPieceTable::create(document, {}, std::move(calls));
        EXPECT_TRUE(table.has_value());
        return std::make_shared<PieceTableMarkdownSource>(*table);
    }

    // Looks only at where the window starts; the end of the mapping does not count as inside.
    bool pointsIntoMapping(const ByteWindow& window) const {
        auto mapped = document->mappedBytes();
        return window.bytes.data() >= mapped.data() && window.bytes.data() < mapped.data() + mapped.size();
    }

    // A failed read gives a shorter string here, so comparing with the full text also catches lost
    // bytes.
    static std::string textOf(const MarkdownSource& source) {
        return stringOf(source.readBytes({0, source.byteCount()}));
    }

    // The period of 23 does not divide 65,536 (the remainder is 9), so bytes taken from the wrong
    // window show up as different letters.
    static std::string patterned(std::size_t size) {
        std::string text(size, '\0');
        for (std::size_t index = 0; index < size; ++index) text[index] = static_cast<char>('a' + index % 23);
        return text;
    }

    TemporaryFolder folder;
    std::shared_ptr<VeltoMappedDocument> document;
    int files = 0;
};

TEST_F(PieceTableSourceTest, UneditedWindowsPointIntoTheMapping) {
    auto source = make(patterned(100'000));
    ByteWindow window = source->bytes({0, 100'000});
    // One window holds at most 65,536 bytes here, so a caller must read the returned range and ask
    // again for the rest.
    EXPECT_EQ(window.range, (ByteRange{0, 65'536}));
    EXPECT_EQ(window.generation, 0u);
    EXPECT_TRUE(pointsIntoMapping(window));
    EXPECT_EQ(source->bytes({99'990, 200'000}).range, (ByteRange{99'990, 100'000}));
    EXPECT_TRUE(source->bytes({100'000, 100'001}).isEmpty());
    EXPECT_EQ(textOf(*source), patterned(100'000));
}

TEST_F(PieceTableSourceTest, MutationsRaiseTheGenerationAndCopyEditedWindows) {
    std::string model = patterned(100'000);
    auto source = make(model);
    auto shift = source->apply({{1000, 1004}, vectorOf("EDIT!")});
    ASSERT_TRUE(shift.has_value());
    model.replace(1000, 4, "EDIT!");
    EXPECT_EQ(source->generation(), 1u);
    // The shift holds the replaced range in the old coordinates, the change in length, 5 - 4 = 1,
    // and the generation after the edit.
    EditShift expected{{1000, 1004}, 1, 1};
    expected.removedOnlyLetters = true; // the pattern is letters
    EXPECT_EQ(*shift, expected);

    ByteWindow spanning = source->bytes({990, 1010});
    // The window joins file bytes with the inserted "EDIT!", which do not lie next to each other
    // in the mapping, so it has to be a copy.
    EXPECT_FALSE(pointsIntoMapping(spanning));
    EXPECT_EQ(spanning.generation, 1u);
    EXPECT_EQ(std::string(spanning.bytes.begin(), spanning.bytes.end()), model.substr(990, 20));
    const uint8_t* arena = spanning.bytes.data();
    ByteWindow next = source->bytes({995, 1005});
    EXPECT_EQ(next.bytes.data(), arena); // the next copy reuses the arena
    // The older window now shows the bytes of the newer one. A copied window must be used up
    // before the next one is requested.
    EXPECT_EQ(std::string(spanning.bytes.begin(), spanning.bytes.begin() + 10), model.substr(995, 10));
    // This range lies wholly in the piece after the edit, so it is still borrowed, although its
    // offsets have moved by one.
    EXPECT_TRUE(pointsIntoMapping(source->bytes({2000, 3000})));
    EXPECT_EQ(textOf(*source), model);

    // The text now has 100,001 bytes. An edit that reaches 100,002 is refused, not clamped, and
    // the generation stays.
    EXPECT_EQ(source->apply({{10, 100'002}, {}}).error(), VeltoPieceTableError::invalidRange());
    EXPECT_EQ(source->generation(), 1u);
}

TEST_F(PieceTableSourceTest, BatchesAnswerShiftsAndParkedRuns) {
    auto source = make("0123456789");
    auto empty = source->applyBatchParking({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->shifts.empty());
    EXPECT_TRUE(empty->removed.empty());
    // Even an empty batch counts as a mutation and raises the generation.
    EXPECT_EQ(source->generation(), 1u);

    // Edits in a batch must run from the highest range down. The ascending batch is refused as a
    // whole, with neither edit applied.
    std::vector<ByteEdit> ascending{{{5, 6}, {'a'}}, {{8, 9}, {'b'}}};
    EXPECT_EQ(source->applyBatchParking(ascending).error(), VeltoPieceTableError::invalidRange());
    EXPECT_EQ(source->generation(), 1u);
    EXPECT_EQ(textOf(*source), "0123456789");

    std::vector<ByteEdit> edits{{{7, 9}, vectorOf("XYZ")}, {{1, 4}, {}}};
    auto batch = source->applyBatchParking(edits);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(source->generation(), 2u);
    // Both shifts carry generation 2, because a batch raises it once, not once for each edit. The
    // lengths change by 3 - 2 = 1 and 0 - 3 = -3.
    EXPECT_EQ(batch->shifts, (std::vector<EditShift>{{{7, 9}, 1, 2}, {{1, 4}, -3, 2}}));
    EXPECT_EQ(textOf(*source), "0456XYZ9");
    EXPECT_EQ(stringOf(*source->readParkedBytes(batch->removed[0])), "78");
    EXPECT_EQ(stringOf(*source->readParkedBytes(batch->removed[1])), "123");

    // The editor's undo: inverse edits in the coordinates after the batch.
    std::vector<ParkedEdit> undo{{{4, 7}, batch->removed[0]}, {{1, 1}, batch->removed[1]}};
    auto undone = source->applyParkedBatch(undo);
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(textOf(*source), "0123456789");
    std::vector<EditShift> expectedUndo{{{4, 7}, -1, 3}, {{1, 1}, 3, 3}};
    expectedUndo[0].removedOnlyLetters = true; // "XYZ"
    EXPECT_EQ(undone->shifts, expectedUndo);
    // And its redo, from the runs the undo parked.
    std::vector<ParkedEdit> redo{{{7, 9}, undone->removed[0]}, {{1, 4}, undone->removed[1]}};
    ASSERT_TRUE(source->applyParkedBatch(redo).has_value());
    EXPECT_EQ(textOf(*source), "0456XYZ9");
    EXPECT_EQ(source->generation(), 4u);
}

// Shifts say whether the bytes an edit removed were letters only, whether
// they came from the file or from text typed since, so that caches can keep
// what letters cannot change.
TEST_F(PieceTableSourceTest, ShiftsTellWhetherOnlyLettersWereRemoved) {
    auto source = make("word *star* 12 " + std::string(100, 'a'));
    ASSERT_TRUE(source->apply({{0, 0}, vectorOf("typed")}).has_value());
    // After the insertion the text starts "typedword *star* 12 ", and the run of a begins at 20.
    // Lengths 64 and 65 sit on either side of the limit up to which a removal is still reported as
    // letters; a removal of nothing is reported as false.
    const struct {
        ByteRange removed;
        bool letters;
    } cases[] = {
        {{0, 3}, true},     // typed since
        {{3, 6}, true},     // typed and from the file
        {{8, 10}, false},   // a space
        {{10, 12}, false},  // a star
        {{17, 19}, false},  // digits
        {{20, 20}, false},  // nothing
        {{20, 84}, true},   // as many as a shift tells
        {{20, 85}, false},  // more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed.lowerBound);
        // Each case removes its range and then inserts the same bytes again, so the offsets in the
        // table hold for every row.
        const std::string before = textOf(*source);
        auto shift = source->apply({c.removed, {}});
        ASSERT_TRUE(shift.has_value());
        EXPECT_EQ(shift->removedOnlyLetters, c.letters);
        // Put the bytes back for the next case.
        ASSERT_TRUE(source->apply({{c.removed.lowerBound, c.removed.lowerBound},
                                   vectorOf(before.substr(c.removed.lowerBound, c.removed.count()))})
                        .has_value());
        ASSERT_EQ(textOf(*source), before);
    }
}

TEST_F(PieceTableSourceTest, DirectReadsServeOnlyUneditedText) {
    auto source = make("0123456789abcdefghij");
    ASSERT_TRUE(source->apply({{10, 10}, vectorOf("INSERTED")}).has_value()); // 0123456789INSERTEDabcdefghij
    // Larger than the 28 bytes of text, so the size of the buffer never decides how much is read.
    std::vector<uint8_t> buffer(64);
    struct Case {
        const char* label;
        ByteRange range;
        // The range expected from contiguousBytes; the next field is the byte count expected from
        // readSequential. No value means the direct read is not offered, which also applies to an
        // empty range.
        std::optional<ByteRange> contiguous;
        std::optional<uint64_t> sequential;
    };
    // The inserted bytes cover 10 to 18. A read from 3 stops at 10, giving 7 bytes, and one from
    // 20 is cut at the text's end, 28, giving 8.
    const Case cases[] = {
        {"inside unedited text, stopping at the piece's end", {3, 25}, ByteRange{3, 10}, 7},
        {"inside inserted text", {12, 25}, std::nullopt, std::nullopt},
        {"unedited text after the insertion", {20, 100}, ByteRange{20, 28}, 8},
        {"empty range", {5, 5}, std::nullopt, std::nullopt},
        {"past the end", {40, 50}, std::nullopt, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        auto window = source->contiguousBytes(row.range);
        EXPECT_EQ(window ? std::optional<ByteRange>(window->range) : std::nullopt, row.contiguous);
        if (window) {
            EXPECT_TRUE(pointsIntoMapping(*window));
            EXPECT_EQ(std::string(window->bytes.begin(), window->bytes.end()),
                      textOf(*source).substr(window->range.lowerBound, window->range.count()));
        }
        auto count = source->readSequential(row.range, buffer);
        EXPECT_EQ(count, row.sequential);
        if (count) {
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(*count)),
                      textOf(*source).substr(row.range.lowerBound, *count));
        }
    }
}

TEST_F(PieceTableSourceTest, ScansCrossWindowsAndEdits) {
    std::string text(140'000, 'a');
    // Beyond the first 65,536 bytes, so a scan from the start has to go on into a second window.
    text[70'000] = '#';
    auto source = make(text);
    auto isHash = [](uint8_t byte) { return byte == '#'; };
    EXPECT_EQ(source->scanForward(0, isHash), 70'000u);
    EXPECT_EQ(source->scanBackward(140'000, isHash), 70'000u);
    EXPECT_EQ(source->scanBackward(0, isHash), std::nullopt);
    // A backward scan looks at the bytes before its offset, so it does not see the one at 70,000
    // itself. A forward scan does include its starting byte.
    EXPECT_EQ(source->scanBackward(70'000, isHash), std::nullopt);
    EXPECT_EQ(source->scanForward(70'001, isHash), std::nullopt);

    // Ten bytes become five: the new hash lands at 65,530 + 2, and the old one moves from 70,000
    // to 69,995.
    ASSERT_TRUE(source->apply({{65'530, 65'540}, vectorOf("--#--")}).has_value());
    EXPECT_EQ(source->scanForward(0, isHash), 65'532u);
    EXPECT_EQ(source->scanForward(65'533, isHash), 69'995u);
    // The offset is past the end of the text, which now has 139,995 bytes, and the scan starts
    // from the end instead of failing.
    EXPECT_EQ(source->scanBackward(200'000, isHash), 69'995u);
    EXPECT_EQ(source->scanBackward(69'995, isHash), 65'532u);
}

// A failed read of the store ends the text early for readers, but the source
// keeps the failure so that whoever writes the text out can refuse.
TEST_F(PieceTableSourceTest, FailedReadsAreVisible) {
    auto calls = std::make_shared<FaultyCalls>();
    auto source = make("0123456789", calls);
    ASSERT_TRUE(source->apply({{5, 5}, vectorOf("store")}).has_value());
    EXPECT_EQ(source->readFailure(), std::nullopt);

    // Only the inserted "store" is read with pread; the digits come from the mapping. The copy
    // therefore ends early instead of failing as a whole.
    calls->failCall(FaultyCalls::Call::pread, EIO);
    std::vector<uint8_t> copy = source->readBytes({0, 15});
    EXPECT_LT(copy.size(), 15u);
    EXPECT_EQ(source->readFailure(), VeltoPieceTableError::io(EIO));
    EXPECT_EQ(textOf(*source), "01234store56789"); // later reads succeed again
    // A later successful read does not erase the failure; it stays until clearReadFailure is
    // called.
    EXPECT_EQ(source->readFailure(), VeltoPieceTableError::io(EIO));
    source->clearReadFailure();
    EXPECT_EQ(source->readFailure(), std::nullopt);

    // Bytes written after the last read are not read ahead yet.
    ASSERT_TRUE(source->apply({{0, 0}, vectorOf("new")}).has_value());
    calls->failCall(FaultyCalls::Call::pread, EIO);
    // The text does end in 9, so nullopt here means that the scan was cut short, not that the byte
    // is absent. Only readFailure tells the two apart.
    EXPECT_EQ(source->scanForward(0, [](uint8_t byte) { return byte == '9'; }), std::nullopt);
    EXPECT_EQ(source->readFailure(), VeltoPieceTableError::io(EIO));
}

TEST_F(PieceTableSourceTest, TruncatedFileIsReportedAsAReadFailure) {
    std::string text(4 * 4096, 'x');
    auto source = make(text);
    // With 100 bytes left, only the first page still has file data behind it. The window below
    // starts at 8,192, two pages in.
    std::filesystem::resize_file(folder.path() / "source-0.md", 100);
    ByteWindow window = source->bytes({8192, 9000});
    EXPECT_EQ(window.range, (ByteRange{8192, 9000}));
    // The shrink is reported before any read reaches the missing pages.
    EXPECT_EQ(source->readFailure(), VeltoPieceTableError::io(EIO));
    // Touching the bytes faults; the missing pages then read as zeros.
    EXPECT_EQ(window.byte(8192), 0);
    EXPECT_EQ(source->readFailure(), VeltoPieceTableError::io(EIO));
    source->clearReadFailure();
    // Clearing does not help while the file is still shorter than its mapping, unlike the single
    // failed pread in the test above.
    EXPECT_EQ(source->readFailure(), VeltoPieceTableError::io(EIO));
    int descriptor = ::memfd_create("save", MFD_CLOEXEC);
    // Streaming returns the error, so a save cannot pass off zeros from the missing pages as the
    // user's text.
    EXPECT_EQ(source->stream(descriptor).error(), VeltoPieceTableError::io(EIO));
    ::close(descriptor);
}

} // namespace
} // namespace velto

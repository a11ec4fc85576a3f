// Long seeded random sequences of edits against a plain byte-string model.
// The seed is printed; VELTO_STORAGE_SEED=<n> replays one.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/tests/storage/StorageTestSupport.hpp"

namespace velto {
namespace {

using testing::bytesOf;
using testing::FaultyCalls;
using testing::stringOf;
using testing::TemporaryFolder;
using testing::textOf;
using testing::viewOf;
using testing::vectorOf;
using Code = VeltoPieceTableError::Code;

// All random choices of the test follow from this number. Text that does not start with digits is
// read by strtoull as 0 and so runs seed 0.
uint64_t masterSeed() {
    if (const char* text = std::getenv("VELTO_STORAGE_SEED")) return std::strtoull(text, nullptr, 10);
    return 20261217;
}

// The text, the undo ring as the table must keep it, and the store bytes of
// every parked run handed out.
class Model {
public:
    // One edit with its place at the time it was applied. Both texts are kept because undo puts
    // back the removed one and redo the inserted one.
    struct Record {
        uint64_t location;
        std::string removed;
        std::string inserted;
    };

    // The ring limits are read from the table itself, so the model follows the values the table
    // works with.
    Model(std::string text, const VeltoPieceTable& table)
        : text(std::move(text)), maximumActions_(table.maximumUndoActions()), maximumBytes_(table.maximumUndoBytes()) {}

    // An edit whose own payload exceeds the byte limit has no room even in an empty ring; check
    // this before record().
    bool fits(uint64_t removed, uint64_t inserted) const {
        return removed + inserted <= static_cast<uint64_t>(maximumBytes_);
    }
    // Adds an edit, dropping the oldest ones until both the count and the payload fit. With limits
    // of 3 actions and 300 bytes, payloads of 120, 100 and 60 and a new one of 90 lose the 120,
    // since 100 + 60 + 90 is 250.
    void record(Record entry) {
        // A new edit ends the redo branch, so the undone records past the cursor go first and do
        // not weigh on the limits.
        ring_.resize(cursor_);
        int64_t payload = static_cast<int64_t>(entry.removed.size() + entry.inserted.size());
        while (!ring_.empty() && (static_cast<int64_t>(ring_.size()) >= maximumActions_ ||
                                  payloadBytes() + payload > maximumBytes_)) {
            ring_.pop_front();
        }
        ring_.push_back(std::move(entry));
        cursor_ = ring_.size();
    }
    void discardRing() {
        ring_.clear();
        cursor_ = 0;
    }
    // The cursor splits the ring: records before it can be undone, those from it on can be redone.
    bool canUndo() const { return cursor_ > 0; }
    bool canRedo() const { return cursor_ < ring_.size(); }
    // Needs canUndo(). Going strictly newest first makes the recorded location right again,
    // because later edits have been taken back by then.
    void undo() {
        const Record& entry = ring_[--cursor_];
        text.replace(entry.location, entry.inserted.size(), entry.removed);
    }
    void redo() {
        const Record& entry = ring_[cursor_++];
        text.replace(entry.location, entry.removed.size(), entry.inserted);
    }
    int64_t payloadBytes() const {
        int64_t sum = 0;
        // Undone records count as well, since they stay in the ring until a new edit cuts them
        // off.
        for (const Record& entry : ring_) sum += static_cast<int64_t>(entry.removed.size() + entry.inserted.size());
        return sum;
    }

    std::string text;
    // Grows for the whole round: a run must stay readable even after its edit has left the undo
    // ring.
    std::vector<std::pair<ParkedRun, std::string>> parked;

private:
    std::deque<Record> ring_;
    std::size_t cursor_ = 0;
    int64_t maximumActions_;
    int64_t maximumBytes_;
};

enum class Mode { plain, shortTransfers, faults };

// Drives a table, the source on top of it and the model through the same random operations and
// compares them after each step. Every random draw comes from one generator, so adding or
// reordering draws changes what a given seed replays.
class Round {
public:
    Round(uint64_t seed, Mode mode, const TemporaryFolder& folder, int index)
        : random_(seed), mode_(mode), calls_(std::make_shared<FaultyCalls>()) {
        // Set before the table is created, so creation already works with short and interrupted
        // transfers.
        if (mode == Mode::shortTransfers) {
            shortTransfer_ = static_cast<std::size_t>(1 + pick(0, 7000));
            calls_->shortTransfers(shortTransfer_);
            calls_->interrupt(true);
        }
        // The ranges are small enough for random edits to run into them. An undo limit of 0 bytes
        // means that no edit that removes or inserts anything can be recorded.
        VeltoPieceTableLimits limits;
        limits.maximumPieces = pick(4, 12);
        limits.maximumUndoActions = pick(1, 8);
        limits.maximumUndoBytes = pick(0, 300);
        limits.maximumDocumentBytes = pick(2'000, 300'000);
        limits.maximumGrowthBytes = pick(0, 4'000);
        // About one round in five gets a store that its edits may fill; the others have 64 MiB.
        limits.maximumAppendBytes = chance(0.2) ? pick(20'000, 400'000) : 64 << 20;
        std::string original = randomText(static_cast<std::size_t>(pick(0, 6'000)));
        auto table = VeltoPieceTable::create(folder.map("model-" + std::to_string(index) + ".md", original), limits, calls_);
        // Thrown because gtest's fatal assertions return from the function and cannot be used in a
        // constructor.
        if (!table) throw std::runtime_error("table creation failed");
        table_ = *table;
        source_ = std::make_unique<PieceTableMarkdownSource>(table_);
        // Comes after the table, whose limits the model reads.
        model_ = std::make_unique<Model>(original, *table_);
    }

    void run(int steps) {
        // A fatal assertion in a helper leaves only that helper, so the loop has to ask for
        // failures itself.
        for (step_ = 0; step_ < steps && !::testing::Test::HasFatalFailure(); ++step_) {
            int64_t actions = table_->actionCount();
            bool faulted = mode_ == Mode::faults && chance(0.2);
            if (faulted) armFault();
            std::string before = model_->text;
            boundShortTransfers(model_->text.size());
            bool changed = mutate();
            // The checks below must read through working calls, and a fault that did not fire must
            // not leak into the next step.
            calls_->disarm();
            // Repeated because the operation may have made the text much longer and the checks
            // read all of it.
            boundShortTransfers(model_->text.size());
            // A refused operation, a compaction or a stream must not have added or dropped a
            // record.
            if (!changed) {
                ASSERT_EQ(model_->text, before);
                ASSERT_EQ(table_->actionCount(), actions) << where();
            }
            ASSERT_EQ(table_->byteCount(), static_cast<int64_t>(model_->text.size())) << where();
            ASSERT_EQ(textOf(*table_), model_->text) << where();
            ASSERT_EQ(table_->canUndo(), model_->canUndo()) << where();
            ASSERT_EQ(table_->canRedo(), model_->canRedo()) << where();
            ASSERT_EQ(table_->undoPayloadBytes(), model_->payloadBytes()) << where();
            verifyReads();
        }
    }

private:
    int64_t pick(int64_t lower, int64_t upper) { return std::uniform_int_distribution<int64_t>(lower, upper)(random_); }
    bool chance(double probability) { return std::bernoulli_distribution(probability)(random_); }
    std::string where() const { return "at step " + std::to_string(step_) + " (" + lastOperation_ + ")"; }
    // Bounds the calls of a round however small the drawn transfer size: a
    // transfer moves at least 1/32 of the bytes at stake, and the drawn size
    // doubles each time the round has made another 20,000 transfers.
    void boundShortTransfers(std::size_t bytes) {
        if (mode_ != Mode::shortTransfers) return;
        using Call = FaultyCalls::Call;
        // The counts run over the whole round and are never reset, so the budget rises instead.
        const int transfers = calls_->calls(Call::pread) + calls_->calls(Call::pwrite) + calls_->calls(Call::write);
        // With 45,000 transfers and a budget of 20,000, the size doubles twice and the budget ends
        // at 60,000.
        for (; transfers > transferBudget_; transferBudget_ += 20'000) shortTransfer_ *= 2;
        // For 140,000 bytes a transfer moves at least 4,375. The drawn size starts at 1 or more,
        // so this never passes 0, which would lift the bound.
        calls_->shortTransfers(std::max(shortTransfer_, bytes / 32));
    }

    std::string randomText(std::size_t length) {
        static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz #*\n";
        std::string text(length, ' ');
        // pick() includes its upper end and sizeof counts the terminating zero, so the last letter
        // is at the size minus 2.
        for (char& c : text) c = alphabet[pick(0, sizeof(alphabet) - 2)];
        return text;
    }
    std::size_t randomLength() {
        if (chance(0.01)) return static_cast<std::size_t>(pick(60'000, 140'000)); // wider than the scratch region
        // Length 0 turns a replacement into a pure deletion.
        return static_cast<std::size_t>(chance(0.3) ? 0 : pick(1, 40));
    }
    // The start may be the end of the text, which gives an empty range there. Most ranges span at
    // most 50 bytes; about one in fifty may reach to the end.
    ByteRange randomRange() {
        uint64_t size = model_->text.size();
        uint64_t lower = static_cast<uint64_t>(pick(0, static_cast<int64_t>(size)));
        uint64_t longest = chance(0.02) ? size - lower : std::min<uint64_t>(size - lower, 50);
        return {lower, lower + static_cast<uint64_t>(pick(0, static_cast<int64_t>(longest)))};
    }
    // Descending, non-overlapping ranges (touching allowed).
    std::vector<ByteRange> randomDescendingRanges(std::size_t count) {
        std::vector<uint64_t> cuts;
        for (std::size_t index = 0; index < count * 2; ++index)
            cuts.push_back(static_cast<uint64_t>(pick(0, static_cast<int64_t>(model_->text.size()))));
        // Sorted cuts are paired up from the back: 3, 3, 8, 12 give 8..12 and then 3..3. Equal
        // cuts yield empty or touching ranges.
        std::sort(cuts.begin(), cuts.end());
        std::vector<ByteRange> ranges;
        for (std::size_t index = count; index-- > 0;) ranges.push_back({cuts[index * 2], cuts[index * 2 + 1]});
        return ranges;
    }
    // A stored run (or part of one) with its bytes.
    std::pair<ParkedRun, std::string> randomParkedRun() {
        if (model_->parked.empty() || chance(0.05)) return {ParkedRun::empty(), ""};
        const auto& [run, bytes] = model_->parked[static_cast<std::size_t>(pick(0, model_->parked.size() - 1))];
        // Any stretch of a stored run is a run too. An offset at its very end leaves length 0, so
        // empty runs with a real store offset occur as well.
        uint64_t offset = static_cast<uint64_t>(pick(0, static_cast<int64_t>(bytes.size())));
        uint64_t length = static_cast<uint64_t>(pick(0, static_cast<int64_t>(bytes.size() - offset)));
        return {ParkedRun{run.storeOffset + offset, length}, bytes.substr(offset, length)};
    }
    void rememberParked(ParkedRun run, std::string bytes) {
        // An empty run has no bytes to read back or reuse.
        if (!run.isEmpty()) model_->parked.emplace_back(run, std::move(bytes));
    }

    // The armed fault may not fire at all if the operation makes fewer calls of its kind. A write
    // limit of 0 fails the first write.
    void armFault() {
        switch (pick(0, 2)) {
        case 0: calls_->failCall(FaultyCalls::Call::pwrite, chance(0.5) ? ENOSPC : EIO, static_cast<int>(pick(1, 4))); break;
        case 1: calls_->failCall(FaultyCalls::Call::pread, EIO, static_cast<int>(pick(1, 3))); break;
        default: calls_->limitWrites(static_cast<uint64_t>(pick(0, 200))); break;
        }
    }

    // Applies one random operation to the table and, when it succeeds, to the
    // model. Answers whether the text or the ring may have changed.
    bool mutate() {
        // Out of 100 draws about 35 are single replacements, 20 batches, 7 parked replacements, 7
        // parked batches, 11 undo, 8 redo, 5 compactions and 7 streams.
        int64_t kind = pick(0, 99);
        if (kind < 35) return replaceBytes();
        if (kind < 55) return replaceBatch();
        if (kind < 62) return replaceParked();
        if (kind < 69) return replaceParkedBatch();
        if (kind < 80) return stepRing(false);
        if (kind < 88) return stepRing(true);
        if (kind < 93) {
            lastOperation_ = "compact";
            auto compacted = table_->compact();
            // At most one, because an empty text may need no piece.
            if (compacted) EXPECT_LE(table_->pieceCount(), 1) << where();
            else expectOnlyStoreFailure(compacted.error());
            return false;
        }
        lastOperation_ = "stream";
        // A file in memory that is gone once closed. It is read back with the plain system call,
        // past the fault layer, so a mismatch comes from the streaming.
        int descriptor = ::memfd_create("model", MFD_CLOEXEC);
        auto streamed = source_->stream(descriptor);
        if (streamed) {
            std::string written(model_->text.size(), '\0');
            EXPECT_EQ(::pread(descriptor, written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
            EXPECT_EQ(written, model_->text) << where();
        } else {
            expectOnlyStoreFailure(streamed.error());
        }
        ::close(descriptor);
        return false;
    }

    // A full store can turn up in any mode, an I/O error only where faults are armed. Operations
    // that can make the text longer sort out the document limit before they come here.
    void expectOnlyStoreFailure(const VeltoPieceTableError& error) {
        EXPECT_TRUE(error.code == Code::io || error.code == Code::appendStoreLimit) << where() << " " << error.message();
        if (error.code == Code::io) {
            EXPECT_TRUE(mode_ == Mode::faults) << where() << " " << error.message();
        }
    }

    bool replaceBytes() {
        ByteRange range = randomRange();
        std::string bytes = randomText(randomLength());
        lastOperation_ = "replace " + std::to_string(range.lowerBound) + ".." + std::to_string(range.upperBound) +
                         " with " + std::to_string(bytes.size());
        auto run = table_->replace(range, bytesOf(bytes));
        if (!run) {
            if (run.error().code == Code::documentLimit) return false;
            expectOnlyStoreFailure(run.error());
            return false;
        }
        // Taken before the model's text changes, since it is also what the parked run must read
        // back as.
        std::string removed = model_->text.substr(range.lowerBound, range.count());
        rememberParked(*run, removed);
        // An edit too large to record still applies. Older records would then no longer match the
        // text, so the ring is emptied instead of keeping a gap.
        if (model_->fits(range.count(), bytes.size())) model_->record({range.lowerBound, removed, bytes});
        else model_->discardRing();
        model_->text.replace(range.lowerBound, range.count(), bytes);
        return true;
    }

    bool replaceBatch() {
        auto ranges = randomDescendingRanges(static_cast<std::size_t>(pick(1, 6)));
        std::vector<ByteEdit> edits;
        // The remainder keeps replacements below 2,000 bytes even when the rare long length is
        // drawn.
        for (ByteRange range : ranges) edits.push_back({range, vectorOf(randomText(randomLength() % 2000))});
        lastOperation_ = "batch of " + std::to_string(edits.size());
        auto batch = source_->applyBatchParking(edits);
        if (!batch) {
            if (batch.error().code != Code::documentLimit) expectOnlyStoreFailure(batch.error());
            return false;
        }
        // One edit that does not fit leaves the whole batch unrecorded, and the ring is emptied
        // once before any of it is applied.
        bool recordable = true;
        for (const ByteEdit& edit : edits) recordable = recordable && model_->fits(edit.replacedRange.count(), edit.replacement.size());
        if (!recordable) model_->discardRing();
        for (std::size_t index = 0; index < edits.size(); ++index) {
            const ByteEdit& edit = edits[index];
            // Slicing the partly edited text is right because the edits already applied lie at or
            // behind the end of this range.
            std::string removed = model_->text.substr(edit.replacedRange.lowerBound, edit.replacedRange.count());
            rememberParked(batch->removed[index], removed);
            if (recordable) model_->record({edit.replacedRange.lowerBound, removed, stringOf(edit.replacement)});
            model_->text.replace(edit.replacedRange.lowerBound, edit.replacedRange.count(), stringOf(edit.replacement));
        }
        return true;
    }

    bool replaceParked() {
        ByteRange range = randomRange();
        auto [run, bytes] = randomParkedRun();
        lastOperation_ = "parked replace";
        auto removedRun = table_->replace(range, run);
        if (!removedRun) {
            if (removedRun.error().code != Code::documentLimit) expectOnlyStoreFailure(removedRun.error());
            return false;
        }
        rememberParked(*removedRun, model_->text.substr(range.lowerBound, range.count()));
        model_->text.replace(range.lowerBound, range.count(), bytes);
        // The table keeps no record of parked replacements, and its older ones would no longer
        // match the text.
        model_->discardRing();
        return true;
    }

    bool replaceParkedBatch() {
        auto ranges = randomDescendingRanges(static_cast<std::size_t>(pick(1, 5)));
        std::vector<ParkedEdit> edits;
        std::vector<std::string> replacements;
        for (ByteRange range : ranges) {
            auto [run, bytes] = randomParkedRun();
            edits.push_back({range, run});
            // The edit itself names just a place in the store, so the bytes for the model are kept
            // beside it under the same index.
            replacements.push_back(bytes);
        }
        lastOperation_ = "parked batch of " + std::to_string(edits.size());
        auto batch = source_->applyParkedBatch(edits);
        if (!batch) {
            if (batch.error().code != Code::documentLimit) expectOnlyStoreFailure(batch.error());
            return false;
        }
        for (std::size_t index = 0; index < edits.size(); ++index) {
            const ByteRange& range = edits[index].replacedRange;
            rememberParked(batch->removed[index], model_->text.substr(range.lowerBound, range.count()));
            model_->text.replace(range.lowerBound, range.count(), replacements[index]);
        }
        model_->discardRing();
        return true;
    }

    bool stepRing(bool forward) {
        lastOperation_ = forward ? "redo" : "undo";
        auto stepped = forward ? table_->redo() : table_->undo();
        // No store error is accepted here, not even with a fault armed.
        if (!stepped) {
            // Stepping never compacts, so a full list refuses it.
            EXPECT_EQ(stepped.error().code, Code::pieceLimit) << where();
            return false;
        }
        // At either end of the ring a step succeeds and answers false. The model moves only when
        // the table did.
        EXPECT_EQ(*stepped, forward ? model_->canRedo() : model_->canUndo()) << where();
        if (*stepped) forward ? model_->redo() : model_->undo();
        return *stepped;
    }

    void verifyReads() {
        const std::string& text = model_->text;
        // Windows and scans of the source.
        ByteRange range = randomRange();
        // May reach up to 5 bytes past the end of the text, so cutting a range to the text is
        // tested too.
        range.upperBound = std::min<uint64_t>(range.upperBound + static_cast<uint64_t>(pick(0, 70'000)), text.size() + 5);
        ByteWindow window = source_->bytes(range);
        uint64_t lower = std::min<uint64_t>(range.lowerBound, text.size());
        ASSERT_EQ(window.range.lowerBound, lower) << where();
        // Only the window's start is fixed. It may hold less than was asked, so it is compared
        // over the length it reports.
        ASSERT_EQ(viewOf(window.bytes), std::string_view(text).substr(lower, window.range.count())) << where();
        // The source may decline a direct view, which is no failure.
        if (auto direct = source_->contiguousBytes(range)) {
            ASSERT_EQ(viewOf(direct->bytes),
                      std::string_view(text).substr(direct->range.lowerBound, direct->range.count()))
                << where();
        }
        char target = "#*\n"[pick(0, 2)];
        auto isTarget = [target](uint8_t byte) { return byte == static_cast<uint8_t>(target); };
        // Scanning forward includes the start and scanning backward stops before it: a match at 7
        // is found forward from 7, but backward only from 8 on. From 0 there is nothing to find
        // backward.
        std::size_t forward = text.find(target, lower);
        ASSERT_EQ(source_->scanForward(lower, isTarget),
                  forward == std::string::npos ? std::nullopt : std::optional<uint64_t>(forward))
            << where();
        std::size_t backward = lower == 0 ? std::string::npos : text.rfind(target, lower - 1);
        ASSERT_EQ(source_->scanBackward(lower, isTarget),
                  backward == std::string::npos ? std::nullopt : std::optional<uint64_t>(backward))
            << where();
        // Windows and scans carry no error in their results, so this is where a failed read would
        // show.
        EXPECT_EQ(source_->readFailure(), std::nullopt) << where();
        // A parked run reads back as the bytes it was handed out for.
        if (!model_->parked.empty()) {
            const auto& [run, bytes] = model_->parked[static_cast<std::size_t>(pick(0, model_->parked.size() - 1))];
            // The parked bytes may be longer than the present text, so the bound takes the larger
            // of the two.
            boundShortTransfers(std::max(text.size(), bytes.size()));
            auto back = table_->readParkedBytes(run);
            ASSERT_TRUE(back.has_value()) << where();
            ASSERT_EQ(stringOf(*back), bytes) << where();
        }
    }

    std::mt19937_64 random_;
    Mode mode_;
    std::size_t shortTransfer_ = 0;
    int transferBudget_ = 20'000;
    // Shared with the table, so the round can arm and disarm faults while the table goes on using
    // the same object.
    std::shared_ptr<FaultyCalls> calls_;
    std::shared_ptr<VeltoPieceTable> table_;
    std::unique_ptr<PieceTableMarkdownSource> source_;
    std::unique_ptr<Model> model_;
    int step_ = 0;
    std::string lastOperation_;
};

TEST(PieceTableModel, RandomEditsMatchAPlainString) {
    const uint64_t seed = masterSeed();
    std::cout << "VELTO_STORAGE_SEED=" << seed << std::endl;
    SCOPED_TRACE("VELTO_STORAGE_SEED=" + std::to_string(seed));
    struct Case {
        const char* label;
        Mode mode;
    };
    const Case cases[] = {
        {"real system calls", Mode::plain},
        {"short and interrupted transfers", Mode::shortTransfers},
        {"injected store failures", Mode::faults},
    };
    TemporaryFolder folder;
    // Each round draws its own seed from the master seed, so repeating a late round means
    // replaying the test from the start.
    std::mt19937_64 seeds(seed);
    int index = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // The failure check holds across cases too, so a fatal failure ends the rounds of the
        // later cases as well.
        for (int round = 0; round < 6 && !::testing::Test::HasFatalFailure(); ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // The index runs on over all cases, which gives each round a file name of its own in
            // the shared folder.
            Round(seeds(), row.mode, folder, index++).run(1'200);
        }
    }
}

} // namespace
} // namespace velto

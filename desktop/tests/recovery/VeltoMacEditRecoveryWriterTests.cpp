/*
 * Exercises the recording side of a journal: record() queues edits on the calling thread, a
 * separate writer queue appends them as frames, and a timed or explicit flush makes them durable.
 * The manual clock drives the two-second flush and delivers failure reports, so neither happens
 * until a case moves it. The substituted system calls count fsyncs and inject faults. Results are
 * judged by file size, by failure text, or by replaying the journal over "base". After a failure
 * or discard(), record() refuses further edits.
 */
#include <fcntl.h>
#include <unistd.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"
#include "desktop/tests/recovery/RecoveryTestSupport.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {
namespace {

using testing::edit;
using testing::EditingDocument;
using testing::fileSize;
using testing::plan;
using Format = VeltoRecoveryJournalFormat;

// journal is declared after document and so is destroyed before it, which matters because it was
// attached to document.editPath().
class RecoveryWriter : public testing::JournalFixture {
protected:
    EditingDocument document{"base"};
    std::unique_ptr<VeltoMacEditRecovery> journal;
    std::vector<std::string> failures;
    std::thread::id failureThread;

    void SetUp() override {
        auto attached = attach(document, identity);
        ASSERT_TRUE(attached.has_value()) << attached.error().description();
        journal = std::move(*attached);
        // Drops the fsyncs made while attaching, so a case counts those caused by its own edits.
        calls->fsyncs = 0;
    }

    void listen() {
        journal->setOnFailure([this](const std::string& text) {
            failures.push_back(text);
            failureThread = std::this_thread::get_id();
        });
    }

    // Waits until the writer has run what is queued so far.
    void settle() {
        // Tasks run in order, so earlier frames are written once this one has run. That is no
        // flush: the frames need not have been fsynced.
        std::promise<void> done;
        journal->asyncOnWriterQueueForTesting([&] { done.set_value(); });
        done.get_future().wait();
    }

    // Applies and records a typing of `text` at the end.
    bool type(std::string_view text) {
        const uint64_t end = document.source->byteCount();
        const EditPlan typed = plan({edit(end, end, text)}, end + text.size());
        EXPECT_TRUE(document.editPath().apply(typed).has_value());
        // The document has already changed at this point, even when record() returns false.
        return journal->record(EditorCommittedMutation::apply(typed), false);
    }

    std::string reopen(const VeltoRecoveryBaseIdentity& base) {
        // The journal's own lock would make the attach below fail. The fresh document starts from
        // "base", so the returned text shows what the file held. The member stays null afterwards.
        journal.reset();
        EditingDocument again("base");
        auto attached = attach(again, base);
        EXPECT_TRUE(attached.has_value());
        return attached ? again.text() : "<not attached>";
    }
};

TEST_F(RecoveryWriter, TenKeystrokesShareOneDurableFlush) {
    for (char letter : std::string("abcdefghij")) ASSERT_TRUE(type(std::string(1, letter)));
    settle();
    // The flush is not yet due at 1.9 seconds. The step to 2.0 fires it once for ten frames, and
    // idle time adds no further fsync.
    clock->advance(1.9);
    EXPECT_EQ(calls->fsyncs, 0);
    clock->advance(0.1);
    EXPECT_EQ(calls->fsyncs, 1);
    EXPECT_EQ(fileSize(journal->filePath()), 96 + 10 * 105);
    clock->advance(10);
    EXPECT_EQ(calls->fsyncs, 1);
    EXPECT_EQ(reopen(identity), "baseabcdefghij");
}

// The copy of the base is written by the writer, and completely (file and
// name durable) before the writer appends the first frame recorded after it.
TEST_F(RecoveryWriter, TheBaseCopyIsDurableBeforeTheFramesThatNeedIt) {
    const std::string basePath = folder / "base-version.md";
    testing::writeFile(basePath, "base");
    auto base = VeltoMappedDocument::open(basePath, INT64_MAX);
    ASSERT_TRUE(base.has_value());
    const std::string copy = VeltoRecoveryBaseCopy::pathFor(journal->filePath());
    std::vector<std::string> copyAtFrame;
    // Runs on the writer as soon as a frame's trailer is written, so it captures the copy as it
    // was at that moment.
    calls->frameWritten = [&](uint64_t) { copyAtFrame.push_back(testing::readFile(copy)); };

    std::promise<void> release;
    // Parks the writer, so keepBase() and type() return while the copy does not exist yet. The
    // shared future keeps the closure copyable.
    journal->asyncOnWriterQueueForTesting([held = release.get_future().share()] { held.wait(); });
    journal->keepBase(*base);
    ASSERT_TRUE(type("x"));
    EXPECT_FALSE(std::filesystem::exists(copy));
    release.set_value();
    ASSERT_TRUE(journal->flushDurably());
    EXPECT_EQ(copyAtFrame, std::vector<std::string>{"base"});

    // A discard while a copy is queued leaves neither the journal nor a copy.
    std::promise<void> again;
    journal->asyncOnWriterQueueForTesting([held = again.get_future().share()] { held.wait(); });
    journal->keepBase(*base);
    // The writer is parked, so a discard() that waited for it on this thread would keep
    // set_value() from being reached.
    std::thread discarding([&] { journal->discard(); });
    again.set_value();
    discarding.join();
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(copy + ".tmp"));
}

TEST_F(RecoveryWriter, InterruptedAndShortWritesStillAppendWholeFrames) {
    // Attempts alternate between EINTR and a write of at most 5 bytes. A 24-byte trailer needs
    // five passing writes, 5 + 5 + 5 + 5 + 4, so the writer must retry and continue behind the
    // bytes already taken.
    calls->interruptEveryOtherWrite = true;
    calls->shortWritesOf = 5;
    ASSERT_TRUE(type("hello"));
    ASSERT_TRUE(type(" world"));
    ASSERT_TRUE(journal->flushDurably());
    EXPECT_EQ(reopen(identity), "basehello world");
}

TEST_F(RecoveryWriter, UndoAndRedoAreRecordedWithTheirBytes) {
    // Undo and redo arrive here as mutations too. Replay runs on a fresh document without this
    // undo history, so the frames must hold the restored bytes themselves. The text goes base,
    // BASE!, BASE!?, BASE!, base, BASE!.
    document.editPath().setDidCommitMutation([this](const EditorCommittedMutation& mutation) {
        EXPECT_TRUE(journal->record(mutation, false));
    });
    ASSERT_TRUE(document.editPath().apply(plan({edit(0, 4, "BASE!")}, 5, UndoCoalescingClass::structural)).has_value());
    ASSERT_TRUE(document.editPath().apply(plan({edit(5, 5, "?")}, 6, UndoCoalescingClass::structural)).has_value());
    ASSERT_TRUE(document.editPath().undo().value());
    ASSERT_TRUE(document.editPath().undo().value());
    ASSERT_TRUE(document.editPath().redo().value());
    ASSERT_EQ(document.text(), "BASE!");
    ASSERT_TRUE(journal->flushDurably());
    EXPECT_EQ(reopen(identity), "BASE!");
}

TEST_F(RecoveryWriter, TheQueueLimitEndsRecordingOnceOnTheMainQueue) {
    listen();
    std::promise<void> release;
    journal->asyncOnWriterQueueForTesting([held = release.get_future().share()] { held.wait(); });
    // With the writer parked, 1024 records fill the queue and the next one ends recording. The
    // queued ones are dropped, so the pending count falls to 0, and the second refusal adds no
    // second report.
    const EditorCommittedMutation typed = EditorCommittedMutation::apply(plan({edit(0, 0, "x")}, 1));
    for (int index = 0; index < 1024; ++index) ASSERT_TRUE(journal->record(typed, false)) << index;
    EXPECT_EQ(journal->pendingTransactionCount(), 1024);
    EXPECT_FALSE(journal->record(typed, false));
    EXPECT_FALSE(journal->record(typed, false));
    EXPECT_EQ(journal->pendingTransactionCount(), 0);
    const std::string sentence =
        "Crash recovery is unavailable because the recovery queue reached 1024 transactions. Save the document now.";
    EXPECT_EQ(journal->failureDescription(), sentence);
    release.set_value();
    EXPECT_FALSE(journal->flushDurably());
    EXPECT_TRUE(failures.empty());  // nothing runs off the main queue
    clock->runDue();
    EXPECT_EQ(failures, std::vector<std::string>{sentence});
    EXPECT_EQ(failureThread, std::this_thread::get_id());
    EXPECT_EQ(fileSize(journal->filePath()), -1);
    clock->advance(5);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(RecoveryWriter, AFrameOfExactlySixtyFourMebibytesIsRecorded) {
    listen();
    // A frame with one edit takes 104 bytes besides its replacement text, so this one has exactly
    // the maximum size. The byte added below exceeds it.
    std::vector<ByteEdit> edits{ByteEdit{ByteRange(0, 0), std::vector<uint8_t>(Format::maximumTransactionBytes - 104, 'a')}};
    ASSERT_TRUE(journal->record(EditorCommittedMutation::apply({edits, {}, UndoCoalescingClass::structural, {}}), false));
    ASSERT_TRUE(journal->flushDurably());
    EXPECT_EQ(fileSize(journal->filePath()), static_cast<off_t>(96 + Format::maximumTransactionBytes));
    edits[0].replacement.push_back('a');
    EXPECT_FALSE(journal->record(EditorCommittedMutation::apply({edits, {}, UndoCoalescingClass::structural, {}}), false));
    EXPECT_FALSE(journal->flushDurably());
    clock->runDue();
    EXPECT_EQ(failures, std::vector<std::string>{"Crash recovery is unavailable: one recovery transaction exceeds 64 "
                                                 "MiB. Save the document now."});
}

TEST_F(RecoveryWriter, InvalidTransactionsEndRecordingWithTheirSentence) {
    struct Case {
        const char* name;
        EditorCommittedMutation mutation;
        const char* text;
    };
    // Edits must run downward through the text without overlap. 0..1 before 2..3 ascends; 4..8
    // before 2..5 overlaps, because 5 lies beyond 4. 65'537 is one edit over the limit.
    const Case cases[] = {
        {"empty", EditorCommittedMutation::apply(plan({}, 0)), "a recovery transaction contains no edits"},
        {"ascending", EditorCommittedMutation::apply(plan({edit(0, 1, "a"), edit(2, 3, "b")}, 0)),
         "a recovery transaction is not descending and non-overlapping"},
        {"overlapping parked",
         EditorCommittedMutation::applyParked(
             {ParkedEdit{ByteRange(4, 8), ParkedRun{0, 1}}, ParkedEdit{ByteRange(2, 5), ParkedRun{1, 1}}}, {}),
         "a recovery transaction is not descending and non-overlapping"},
        {"too many", EditorCommittedMutation::apply(plan(std::vector<ByteEdit>(65'537, edit(0, 0, "")), 0)),
         "one recovery transaction exceeds 65536 edits"},
    };
    for (const Case& row : cases) {
        EditingDocument fresh("base");
        // A refusal ends its journal, so the next row needs a new one, and the old one has to free
        // its lock first.
        journal.reset();
        auto attached = attach(fresh, identity, false);
        ASSERT_TRUE(attached.has_value()) << row.name;
        journal = std::move(*attached);
        EXPECT_FALSE(journal->record(row.mutation, false)) << row.name;
        EXPECT_EQ(journal->failureDescription(),
                  std::string("Crash recovery is unavailable: ") + row.text + ". Save the document now.")
            << row.name;
    }
}

TEST_F(RecoveryWriter, ACallbackInstalledAfterTheFailureHearsItOnce) {
    // No callback is installed when this fails, and running the clock must not use up the report.
    // The first callback gets it, the second finds nothing left.
    ASSERT_FALSE(journal->record(EditorCommittedMutation::apply(plan({}, 0)), false));
    EXPECT_FALSE(journal->flushDurably());
    clock->runDue();
    int first = 0;
    int second = 0;
    journal->setOnFailure([&](const std::string&) { ++first; });
    clock->runDue();
    journal->setOnFailure([&](const std::string&) { ++second; });
    clock->runDue();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(type("late"));
}

TEST_F(RecoveryWriter, DiscardRemovesTheFileAndEndsRecording) {
    listen();
    ASSERT_TRUE(type("x"));
    const std::string path = journal->filePath();
    // Discarding is an intended end, not a failure: flushDurably() still returns true, no
    // description is set and the callback stays silent.
    journal->discard();
    EXPECT_EQ(fileSize(path), -1);
    EXPECT_FALSE(type("y"));
    journal->discard();
    EXPECT_TRUE(journal->flushDurably());
    EXPECT_EQ(journal->failureDescription(), std::nullopt);
    clock->advance(5);
    EXPECT_TRUE(failures.empty());
}

TEST_F(RecoveryWriter, WriteFailuresStopRecordingAndRemoveTheFile) {
    struct Case {
        const char* name;
        int error;
        int skip;
        const char* sentence;
    };
    // The skip count picks the failing write: after one passing write it hits the record, after
    // two the trailer. A write of 0 bytes sets no errno and is reported as EIO, number 5.
    for (const Case& row : {Case{"EIO in a record", EIO, 1, "recovery storage failed (POSIX 5)"},
                            Case{"ENOSPC in the trailer", ENOSPC, 2, "recovery storage failed (POSIX 28)"},
                            Case{"a zero-byte write", 0, 0, "recovery storage failed (POSIX 5)"}}) {
        EditingDocument fresh("base");
        journal.reset();
        auto attached = attach(fresh, identity, false);
        ASSERT_TRUE(attached.has_value()) << row.name;
        journal = std::move(*attached);
        failures.clear();
        listen();
        // Armed after the attach, whose header write would otherwise use the fault up. It strikes
        // on the writer, so record() still returns true and flushDurably() reveals it.
        calls->writeError = row.error;
        calls->writeSkip = row.skip;
        calls->writeTimes = 1;
        ASSERT_TRUE(journal->record(EditorCommittedMutation::apply(plan({edit(0, 0, "abc")}, 3)), false));
        EXPECT_FALSE(journal->flushDurably()) << row.name;
        clock->runDue();
        EXPECT_EQ(failures, std::vector<std::string>{std::string("Crash recovery stopped: ") + row.sentence +
                                                     ". Save the document now."})
            << row.name;
        EXPECT_EQ(fileSize(journal->filePath()), -1) << row.name;
    }
}

TEST_F(RecoveryWriter, AFailedDurableFlushEndsRecording) {
    listen();
    ASSERT_TRUE(type("x"));
    settle();
    calls->fsyncError = EIO;
    clock->advance(2.0);
    // Cleared so that the flushDurably() below fails because recording has ended, not because of
    // another failing fsync.
    calls->fsyncError = 0;
    clock->runDue();
    EXPECT_EQ(failures, std::vector<std::string>{"Crash recovery could not be flushed (POSIX 5)."});
    EXPECT_FALSE(journal->flushDurably());
    EXPECT_EQ(fileSize(journal->filePath()), -1);
}

// A new status time leaves the recorded offsets valid, so rewriting the header is enough. A new
// byte count means a different base, so the rebase is refused and the file stays unchanged.
TEST_F(RecoveryWriter, RebaseRewritesTheHeaderInPlaceForAStatusChangeOnly) {
    ASSERT_TRUE(type("a"));
    const std::string path = journal->filePath();
    VeltoRecoveryBaseIdentity touched = identity;
    touched.statusChangeNanoseconds += 1;
    EXPECT_TRUE(journal->rebaseBaseIdentity(identity));  // nothing changed
    EXPECT_TRUE(journal->rebaseBaseIdentity(touched));
    EXPECT_EQ(journal->baseIdentity(), touched);
    EXPECT_EQ(journal->filePath(), path);
    ASSERT_TRUE(type("b"));
    ASSERT_TRUE(journal->flushDurably());
    const std::string bytes = testing::readFile(path);
    ASSERT_EQ(bytes.size(), 96u + 2 * 105);
    EXPECT_EQ(decodeRecoveryHeader({reinterpret_cast<const uint8_t*>(bytes.data()), 96}),
              (VeltoRecoveryHeader{journal->pathHash(), touched}));

    VeltoRecoveryBaseIdentity resized = touched;
    resized.byteCount += 1;
    EXPECT_FALSE(journal->rebaseBaseIdentity(resized));
    EXPECT_EQ(testing::readFile(path), bytes);
    // The next launch finds it by its header under the old name.
    EXPECT_EQ(reopen(touched), "baseab");
}

// Kills a recording child at a random moment and checks that replay gives exactly the text after
// its first n edits. Parent and child derive the same edits from the same seed, and a pipe tells
// the parent how many frames were surely written. Round r uses firstSeed + r.
TEST_F(RecoveryWriter, SeededCrashesReplayExactlyTheWrittenPrefix) {
    const uint64_t firstSeed = testing::seedFrom("VELTO_JOURNAL_CRASH_SEED", 4711);
    const int rounds = static_cast<int>(testing::seedFrom("VELTO_JOURNAL_CRASH_ROUNDS", 12));
    std::printf("VELTO_JOURNAL_CRASH_SEED=%llu (rounds %d)\n", static_cast<unsigned long long>(firstSeed), rounds);
    // Frees the lock for the child. The child attaches for itself, because fork() carries over
    // just the calling thread and not a running writer.
    journal.reset();

    // The transactions of a seed, against a plain byte-string model.
    const auto nextPlan = [](std::mt19937_64& random, const std::string& model) {
        // Cuts 0 to 3 bytes and inserts 0 to 4 letters. The result depends on the generator and
        // the model alone, so equal seeds give equal edits in both processes.
        const uint64_t length = model.size();
        const uint64_t at = random() % (length + 1);
        const uint64_t cut = std::min<uint64_t>(length - at, random() % 4);
        std::string text(random() % 5, 'a');
        for (char& letter : text) letter = static_cast<char>('a' + random() % 26);
        if (random() % 3 == 0 && at >= 2) {  // two edits, descending
            return plan({edit(at, at + cut, text), edit(0, 1, "#")}, 0, UndoCoalescingClass::structural);
        }
        return plan({edit(at, at + cut, text)}, at + text.size());
    };
    const auto applyToModel = [](std::string& model, const EditPlan& change) {
        // Descending order keeps the lower offsets valid: "abcd" with 3..4 replaced by "XY" and
        // 0..1 by "#" becomes "abcXY", then "#bcXY".
        for (const ByteEdit& one : change.edits) {
            model.replace(one.replacedRange.lowerBound, one.replacedRange.count(),
                          std::string(one.replacement.begin(), one.replacement.end()));
        }
    };

    for (int round = 0; round < rounds; ++round) {
        const uint64_t seed = firstSeed + static_cast<uint64_t>(round);
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(reports[0]);
            // Sent after the trailer write has returned. Bytes in the pipe outlive the child, as
            // do file writes that were not yet fsynced.
            calls->frameWritten = [&](uint64_t sequence) { (void)!::write(reports[1], &sequence, sizeof sequence); };
            clock = std::make_shared<ManualScheduler>();
            EditingDocument crashing("base text");
            auto attached = attach(crashing, identity, false);
            // _exit() skips destructors and exit handlers, so the child does not tear down its
            // copy of the fixture. The parent sees a normal exit and fails the round.
            if (!attached) ::_exit(2);
            std::mt19937_64 random(seed);
            std::string model = "base text";
            for (int index = 0; index < 20'000; ++index) {
                const EditPlan change = nextPlan(random, model);
                applyToModel(model, change);
                if (!crashing.editPath().apply(change) || !(*attached)->record(EditorCommittedMutation::apply(change), false)) {
                    ::_exit(3);
                }
                // Typing never outruns the writer by a whole ring.
                while ((*attached)->pendingTransactionCount() > 256) std::this_thread::yield();
            }
            (*attached)->flushDurably();
            ::pause();
            ::_exit(0);
        }
        ::close(reports[1]);
        // A generator of its own leaves the edit sequence undisturbed. The kill comes after a
        // sleep of about 2 to 42 milliseconds.
        std::mt19937_64 timing(seed * 7919);
        ::usleep(static_cast<useconds_t>(2'000 + timing() % 40'000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "seed " << seed << " status " << status;
        uint64_t lastReported = 0;
        // Ends when the pipe is empty, since the parent has closed its write end and the child's
        // went with the process.
        for (uint64_t sequence; ::read(reports[0], &sequence, sizeof sequence) == sizeof sequence;) lastReported = sequence;
        ::close(reports[0]);

        EditingDocument recovered("base text");
        auto attached = attach(recovered, identity);
        ASSERT_TRUE(attached.has_value()) << "seed " << seed;
        const int64_t replayed = (*attached)->openOutcome().replayedTransactions;
        // Sequences start at 1, so the last one is also a count. A kill between trailer and report
        // makes replay exceed it, for example 58 replayed with 57 reported; fewer would mean a
        // written frame was lost.
        EXPECT_GE(static_cast<uint64_t>(replayed), lastReported) << "seed " << seed;
        std::mt19937_64 random(seed);
        std::string model = "base text";
        for (int64_t index = 0; index < replayed; ++index) applyToModel(model, nextPlan(random, model));
        EXPECT_EQ(recovered.text(), model) << "seed " << seed << ", " << replayed << " replayed";
        (*attached)->discard();
    }
}

} // namespace
} // namespace velto

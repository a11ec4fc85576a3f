// Cost of VeltoMacEditRecovery::record on the typing thread.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "bench/BenchDocuments.hpp"
#include "desktop/recovery/VeltoMacEditRecovery.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;

// Delayed work on a timer thread of its own, in real time.
class TimerThreadScheduler final : public Scheduler {
public:
    TimerThreadScheduler() : thread_([this] { run(); }) {}
    // Tasks still queued are dropped, while one already running is finished before the join
    // returns. The last reference must not be released from inside a task, because the thread
    // would then try to join itself.
    ~TimerThreadScheduler() override {
        {
            // Setting the flag under the mutex means `run` cannot test it, miss the notification
            // and then go to sleep for good.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    // A negative delay counts as zero. The map key pairs the deadline with the id, so two tasks
    // due at the same instant both keep a place and run in the order they were scheduled.
    TaskID schedule(double seconds, Task task) override {
        std::lock_guard lock(mutex_);
        const TaskID id = next_++;
        tasks_.emplace(std::pair(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(std::max(seconds, 0.0))),
                                 id),
                       std::move(task));
        // The new task may be due before the one the thread is sleeping towards, so the thread has
        // to look again. It is the only waiter, hence `notify_one`.
        wake_.notify_one();
        return id;
    }
    void cancel(TaskID) override {}
    // The timer thread plays the main thread: scheduled tasks see true here, and the benchmark's
    // typing thread sees false.
    bool isMainThread() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    // Holds the mutex except while waiting or running a task. Every wake-up goes back to the top
    // of the loop, which covers a stop request, an earlier task and a spurious wake-up alike.
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (tasks_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto first = tasks_.begin();
            if (Clock::now() < first->first.first) {
                wake_.wait_until(lock, first->first.first);
                continue;
            }
            // The task is moved out and its entry erased while the lock is still held. The lock is
            // then released for the call, since a task that calls `schedule` would otherwise
            // deadlock on the non-recursive mutex.
            Task task = std::move(first->second);
            tasks_.erase(first);
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::pair<Clock::time_point, TaskID>, Task> tasks_;
    TaskID next_ = 1;
    bool stopping_ = false;
    // Declared last so that the mutex, condition variable, map and flag exist before the thread
    // starts to use them.
    std::thread thread_;
};

// Forwards to the real `fsync`, so the disk cost stays in the measurement. The counter is atomic
// because the thread that flushes need not be the one that reads it.
class CountingCalls final : public RecoverySystemCalls {
public:
    std::atomic<int64_t> fsyncs{0};
    int fsync(int descriptor) override {
        ++fsyncs;
        return RecoverySystemCalls::fsync(descriptor);
    }
};

// An edit path over a small document and a journal attached to it.
struct Recording {
    std::shared_ptr<PieceTableMarkdownSource> source;
    std::unique_ptr<EditorEditPath> editPath;
    std::shared_ptr<TimerThreadScheduler> scheduler = std::make_shared<TimerThreadScheduler>();
    std::shared_ptr<CountingCalls> calls = std::make_shared<CountingCalls>();
    std::unique_ptr<VeltoMacEditRecovery> journal;

    Recording() {
        auto table = VeltoPieceTable::create(bench::mappedDocumentHolding("# Notes\n\nHello.\n", "journal"),
                                             VeltoPieceTableLimits{});
        if (!table) std::abort();
        source = std::make_shared<PieceTableMarkdownSource>(*table);
        editPath = std::make_unique<EditorEditPath>(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(0));
        VeltoRecoveryEnvironment environment;
        environment.calls = calls;
        environment.scheduler = scheduler;
        // The process id keeps benchmark processes running at the same time out of each other's
        // journals.
        const std::string root = VeltoPrivateTemporaryFiles::temporaryFolder() + "/velto-bench-journal-" +
                                 std::to_string(::getpid());
        // Gives each Recording in the process its own identity (1, then 2, and so on), although
        // path and root stay the same. The 16 passed with it equals the document's length in
        // bytes.
        static uint64_t inode = 1;
        auto attached = VeltoMacEditRecovery::attach("/bench/notes.md", VeltoRecoveryBaseIdentity{1, inode++, 16},
                                                     *editPath, root, false, {}, environment);
        if (!attached) {
            std::fprintf(stderr, "attach failed: %s\n", attached.error().description().c_str());
            std::abort();
        }
        journal = std::move(*attached);
    }
    // The journal is discarded and destroyed while the edit path, scheduler and system calls it
    // was attached with are still held by the other members.
    ~Recording() {
        journal->discard();
        journal.reset();
    }
};

// Edits are listed from the highest offset down: 100 edits insert at 200, 198, down to 2. A single
// edit inserts 'b' at 2, which puts the caret at 3, just after it.
EditPlan typingPlan(int edits) {
    EditPlan plan;
    plan.coalescing = edits == 1 ? UndoCoalescingClass::typing : UndoCoalescingClass::structural;
    for (int index = edits; index > 0; --index) {
        const uint64_t at = static_cast<uint64_t>(index) * 2;
        plan.edits.push_back(ByteEdit{ByteRange(at, at), {static_cast<uint8_t>('a' + index % 26)}});
    }
    plan.selectionAfter = EditorSelection::caret(3);
    return plan;
}

// Sorts the caller's samples in place and needs at least one, since the index is computed from
// size − 1. The rank is rounded down: of 200,000 samples the median is index 99,999 and p99 is
// index 197,999.
void reportPercentiles(benchmark::State& state, std::vector<double>& nanoseconds) {
    std::ranges::sort(nanoseconds);
    const auto percentile = [&](double fraction) {
        return nanoseconds[static_cast<std::size_t>(fraction * static_cast<double>(nanoseconds.size() - 1))];
    };
    state.counters["median_ns"] = percentile(0.5);
    state.counters["p99_ns"] = percentile(0.99);
}

// One `record` per iteration while the writer drains the ring on its own
// thread, as fast as the typing thread can go. A full ring would end
// recording, so when the writer falls behind (more than 512 queued) the
// typing thread waits until it is down to 64, and that wait stays in the
// timed loop: the row's time per iteration is the sustained cost of a
// transaction, the writer's pace included once it is the bottleneck.
// `median_ns` and `p99_ns` are the `record` calls alone; `wait_share` is the
// part of the run spent waiting for the writer and `waits` how often.
void JournalRecord(benchmark::State& state) {
    Recording recording;
    const auto mutation = EditorCommittedMutation::apply(typingPlan(static_cast<int>(state.range(0))));
    std::vector<double> nanoseconds;
    // Reserved up front so that the vector never reallocates inside the timed loop.
    nanoseconds.reserve(static_cast<std::size_t>(state.max_iterations));
    int64_t waits = 0;
    Clock::duration waiting{};
    const auto runStart = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool queued = recording.journal->record(mutation, false);
        // The sample is stored before the result is checked, so even a run that fails at once
        // leaves `reportPercentiles` something to read.
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        if (!queued) {
            state.SkipWithError(recording.journal->failureDescription().value_or("recording ended").c_str());
            // `SkipWithError` does not end a range-based benchmark loop by itself, so the break is
            // required.
            break;
        }
        // The wide gap between the two limits makes waits few and long: each one begins with at
        // least 513 queued and lasts until at least 449 of them have drained.
        if (recording.journal->pendingTransactionCount() > 512) {
            const auto waitStart = Clock::now();
            while (recording.journal->pendingTransactionCount() > 64) std::this_thread::yield();
            waiting += Clock::now() - waitStart;
            ++waits;
        }
    }
    const Clock::duration run = Clock::now() - runStart;
    reportPercentiles(state, nanoseconds);
    state.counters["waits"] = static_cast<double>(waits);
    // The floor of a nanosecond avoids dividing by zero. Two seconds of waiting in an eight-second
    // run gives 0.25.
    state.counters["wait_share"] = std::chrono::duration<double>(waiting).count() /
                                   std::max(std::chrono::duration<double>(run).count(), 1e-9);
}
// The fixed iteration count also fixes how many samples the percentiles rest on. Real time is used
// because CPU time of the typing thread would not show the writer's pace properly.
BENCHMARK(JournalRecord)->Arg(1)->Iterations(200'000)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(JournalRecord)->Arg(100)->Iterations(20'000)->Unit(benchmark::kNanosecond)->UseRealTime();

// The same-run floor: an uncontended lock and unlock around a copy of the plan.
void MutexLockAndPlanCopy(benchmark::State& state) {
    const auto mutation = EditorCommittedMutation::apply(typingPlan(static_cast<int>(state.range(0))));
    std::mutex mutex;
    std::optional<EditorCommittedMutation> slot;
    std::vector<double> nanoseconds;
    nanoseconds.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            std::lock_guard lock(mutex);
            slot = mutation;
        }
        // Read after the inner scope has closed, so the unlock is part of the sample.
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        benchmark::DoNotOptimize(slot);
    }
    reportPercentiles(state, nanoseconds);
}
BENCHMARK(MutexLockAndPlanCopy)->Arg(1)->Iterations(200'000)->Unit(benchmark::kNanosecond);
BENCHMARK(MutexLockAndPlanCopy)->Arg(100)->Iterations(20'000)->Unit(benchmark::kNanosecond);

// 10,000 keystrokes at 2,000 per second: frames and durable flushes per second.
void JournalSustainedTyping(benchmark::State& state) {
    constexpr int keystrokes = 10'000;
    constexpr auto spacing = std::chrono::microseconds(500);
    for (auto _ : state) {
        Recording recording;
        // Clears whatever attaching the journal flushed, so that only flushes made during typing
        // count.
        recording.calls->fsyncs = 0;
        const auto mutation = EditorCommittedMutation::apply(typingPlan(1));
        const auto start = Clock::now();
        for (int index = 0; index < keystrokes; ++index) {
            // Deadlines are counted from the start, so one late wake-up does not delay the rest:
            // keystroke 200 is due at 100 ms whatever happened before. The last is due just under
            // 5 s.
            std::this_thread::sleep_until(start + spacing * index);
            if (!recording.journal->record(mutation, false)) std::abort();
        }
        while (recording.journal->pendingTransactionCount() > 0) std::this_thread::yield();
        // Taken once the queue is empty, so the rates include the time to drain it. The row's own
        // time also covers creating and discarding the Recording.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int64_t fsyncs = recording.calls->fsyncs.load();
        // The counters are assigned, not summed, so they describe a single pass; the benchmark is
        // registered with one iteration. A run of exactly 5 s would give 2,000 frames per second.
        state.counters["frames_per_s"] = keystrokes / seconds;
        state.counters["fsyncs_per_s"] = static_cast<double>(fsyncs) / seconds;
        state.counters["fsyncs"] = static_cast<double>(fsyncs);
        state.counters["seconds"] = seconds;
    }
}
BENCHMARK(JournalSustainedTyping)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velto

BENCHMARK_MAIN();

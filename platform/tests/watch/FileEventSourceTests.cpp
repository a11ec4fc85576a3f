/*
 * Exercises FileEventSource against real files, with the delivery queue under the test's control.
 * HeldQueue collects the tasks that the watcher's reader thread submits and runs them on the test
 * thread when told to, so a test can act between an event and its delivery. Barrier watches a file
 * of its own and waits for that file's event, a bounded way to show that nothing more is coming.
 * Sources are declared after the queue they post to, so they are cancelled before it is destroyed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/TestFolder.hpp"
#include "platform/watch/FileEventSource.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;

// A target queue that keeps tasks until the test runs them.
class HeldQueue {
public:
    FileEventSource::Executor executor() {
        // The returned function keeps a bare pointer to this queue, so the queue must outlive the
        // sources given it. The watcher's reader thread calls it, hence the lock.
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            changed_.notify_all();
        };
    }
    // Waits (bounded) until at least `count` tasks are held.
    bool waitForTasks(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return tasks_.size() >= count; });
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    void runAll() {
        // Swapped out so the tasks run without the lock: a task may submit another through
        // executor(), which would lock mutex_ a second time on this thread. Such a task stays held
        // for the next runAll().
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
};

void writeFile(const std::string& path, const std::string& text) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << path;
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(descriptor);
}

void append(const std::string& path, const std::string& text) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(descriptor, 0) << path;
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(descriptor);
}

// Events are read in order from the one shared instance: once a barrier
// file's delivery is held, every earlier event has been dispatched.
class Barrier {
public:
    explicit Barrier(const std::string& path) : path_(path) {
        // The file must exist before watch() opens it, and creating it first means its own
        // creation leaves no event held when pass() begins.
        writeFile(path_, "");
        auto made = FileEventSource::watch(
            path_, IN_MODIFY, [](uint32_t) {}, queue_.executor());
        EXPECT_TRUE(made.has_value());
        if (made) source_ = std::move(*made);
    }
    bool pass() {
        append(path_, "x");
        // Running the held task clears the source's scheduled flag and empties the queue, so the
        // next pass() waits for a fresh event and not an old one.
        const bool arrived = queue_.waitForTasks(1);
        queue_.runAll();
        return arrived;
    }

private:
    std::string path_;
    HeldQueue queue_;
    std::unique_ptr<FileEventSource> source_;
};

TEST(FileEventSource, RefusesLinksAndMissingPaths) {
    testing::TestFolder folder;
    writeFile(folder / "file", "text");
    ASSERT_EQ(::symlink((folder / "file").c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "nowhere").c_str(), (folder / "dangling").c_str()), 0);
    // The first two errors come from the link check after open(), whether or not the link's target
    // exists; the next two from open() itself; the last from the check of the path before it is
    // opened.
    struct Case {
        const char* name;
        std::string path;
        int error;
    } cases[] = {
        {"link to a file", folder / "link", ELOOP},
        {"dangling link", folder / "dangling", ELOOP},
        {"missing", folder / "missing", ENOENT},
        {"below a file", folder / "file/child", ENOTDIR},
        {"empty path", "", EINVAL},
    };
    HeldQueue queue;
    for (const auto& each : cases) {
        auto source = FileEventSource::watch(
            each.path, FileEventSource::fileEvents, [](uint32_t) {}, queue.executor());
        ASSERT_FALSE(source.has_value()) << each.name;
        EXPECT_EQ(source.error(), each.error) << each.name;
    }
}

TEST(FileEventSource, EventsBeforeTheHandlerRunsFoldIntoOneDelivery) {
    testing::TestFolder folder;
    const std::string path = folder / "watched";
    writeFile(path, "one");
    Barrier barrier(folder / "barrier");
    HeldQueue queue;
    std::vector<uint32_t> delivered;
    auto source = FileEventSource::watch(
        path, FileEventSource::fileEvents, [&](uint32_t mask) { delivered.push_back(mask); }, queue.executor());
    ASSERT_TRUE(source.has_value());

    // The first IN_MODIFY queues the delivery. The later writes and the chmod only add bits to its
    // pending mask, as nothing runs the queue yet.
    for (int i = 0; i < 20; ++i) append(path, "more");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(barrier.pass());
    EXPECT_EQ(queue.size(), 1u);
    queue.runAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0] & (IN_MODIFY | IN_ATTRIB), static_cast<uint32_t>(IN_MODIFY | IN_ATTRIB));

    // A later event makes a new delivery.
    append(path, "again");
    ASSERT_TRUE(queue.waitForTasks(1));
    queue.runAll();
    ASSERT_EQ(delivered.size(), 2u);
    // Equality and not a bit test: IN_ATTRIB from the first round must be gone from the pending
    // mask.
    EXPECT_EQ(delivered[1], static_cast<uint32_t>(IN_MODIFY));
}

TEST(FileEventSource, SourcesOfOneFileShareTheWatchAndCancelAlone) {
    testing::TestFolder folder;
    const std::string path = folder / "watched";
    writeFile(path, "one");
    // inotify watches inodes, so two hard links lead to one watch descriptor. The link is made
    // before the watches because a changed link count raises IN_ATTRIB.
    ASSERT_EQ(::link(path.c_str(), (folder / "second-name").c_str()), 0);
    Barrier barrier(folder / "barrier");
    HeldQueue queue;
    int first = 0;
    int second = 0;
    auto a = FileEventSource::watch(
        path, FileEventSource::fileEvents, [&](uint32_t) { ++first; }, queue.executor());
    auto b = FileEventSource::watch(
        folder / "second-name", FileEventSource::fileEvents, [&](uint32_t) { ++second; }, queue.executor());
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ((*a)->watchDescriptor(), (*b)->watchDescriptor());

    // A delivery already queued does not run its handler after cancel.
    append(path, "x");
    ASSERT_TRUE(queue.waitForTasks(2));
    (*a)->cancel();
    (*a)->cancel();
    // Both tasks run, but the one of `a` finds its state cancelled and returns before the handler,
    // so first stays 0 and second becomes 1.
    queue.runAll();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // The other source keeps its watch.
    append(path, "y");
    ASSERT_TRUE(barrier.pass());
    queue.runAll();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);

    // The last cancel removes the watch; a new source gets a new one.
    const int shared = (*b)->watchDescriptor();
    // Destroying the source cancels it. `a` has already left, so this state is the last on the
    // watch and its removal drops the kernel's watch too.
    b->reset();
    auto c = FileEventSource::watch(
        path, FileEventSource::fileEvents, [](uint32_t) {}, queue.executor());
    ASSERT_TRUE(c.has_value());
    EXPECT_NE((*c)->watchDescriptor(), shared);
}

TEST(FileEventSource, ReportsDeletionThenStaysSilent) {
    testing::TestFolder folder;
    const std::string path = folder / "watched";
    writeFile(path, "one");
    Barrier barrier(folder / "barrier");
    HeldQueue queue;
    uint32_t seen = 0;
    int deliveries = 0;
    auto source = FileEventSource::watch(
        path, FileEventSource::fileEvents,
        [&](uint32_t mask) {
            seen |= mask;
            ++deliveries;
        },
        queue.executor());
    ASSERT_TRUE(source.has_value());

    // This is the file's only link and the source holds no descriptor open, so unlinking frees the
    // inode and raises IN_DELETE_SELF. The changed link count raises IN_ATTRIB as well, hence the
    // test for one bit.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_TRUE(barrier.pass());
    queue.runAll();
    EXPECT_TRUE(seen & IN_DELETE_SELF);
    const int afterDeletion = deliveries;

    // A new file at the path is another object: the old watch says nothing.
    writeFile(path, "new");
    append(path, "more");
    ASSERT_TRUE(barrier.pass());
    // The barrier's event is raised after the writes to the new file, so an empty queue here means
    // silence and not a late event.
    EXPECT_EQ(queue.size(), 0u);
    queue.runAll();
    EXPECT_EQ(deliveries, afterDeletion);
    (*source)->cancel();
}

} // namespace
} // namespace velto

/*
 * Checks how a Markdown image path becomes bytes or a refusal. A table runs the path policy
 * against a small project tree on disk. The other tests replace the system calls with ones that
 * refuse an open or hold a read, which sends a request through the coordinated retry and keeps it
 * there. They depend on order: a read must be held before the request starts, and released before
 * the job can end.
 */
#include "desktop/images/MarkdownImageLoader.hpp"
#include "markdown/tests/source/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace velto {
namespace {

namespace fs = std::filesystem;
using LocalReadResult = MarkdownImageLoader::LocalReadResult;

// One MiB, far above the few bytes in each test file, so file size decides none of these results.
constexpr int64_t limit = 1 << 20;
const std::string busyText = "Local image coordination is busy; retry when the current access request finishes.";

// <base>/p/.git, <base>/p/x.png, <base>/p/a.md, <base>/p/docs/a.md,
// <base>/p/docs/x.png, <base>/p/docs/img one.png.
class ProjectTree {
public:
    // Each file contains its own relative path, so the bytes read show which file was opened: the
    // two x.png files differ in content. The .git folder makes p the project root, the border for
    // parent paths.
    ProjectTree() {
        fs::create_directories(folder_.path() / "p/.git");
        fs::create_directories(folder_.path() / "p/docs");
        for (const char* name : {"p/x.png", "p/a.md", "p/docs/a.md", "p/docs/x.png", "p/docs/img one.png"})
            folder_.write(name, name);
    }
    std::string path(const std::string& relative) const { return (folder_.path() / relative).string(); }

private:
    testing::TemporaryFolder folder_;
};

LocalReadResult bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }
LocalReadResult failure(std::string text) { return std::unexpected(std::move(text)); }

TEST(MarkdownImageLoaderLocalRead, AppliesThePathPolicyBeforeReading) {
    const ProjectTree tree;
    const std::string inDocs = tree.path("p/docs/a.md");
    const std::string inRoot = tree.path("p/a.md");
    // 2 + 4089 + 5 = 4096 bytes, exactly the limit. The run of slashes counts as one separator, so
    // the path still names x.png beside the document.
    const std::string longest = "./" + std::string(4096 - 2 - 5, '/') + "x.png";
    struct Case {
        const char* name;
        std::string source;
        std::optional<std::string> document;
        LocalReadResult expected;
    };
    // Some rows also fix the order of the checks. The 4097-byte path starts with a slash yet gets
    // the length error, so length is tested first. "%2Fetc/passwd" passes the check for a raw
    // leading slash and is caught after decoding, with a different sentence. ".." from docs
    // resolves to the root itself, which is refused like a path outside it.
    const Case cases[] = {
        {"reads beside the document", "x.png", inDocs, bytes("p/docs/x.png")},
        {"unsaved document", "x.png", std::nullopt, failure("Unsaved documents cannot resolve local images.")},
        {"4096 bytes", longest, inDocs, bytes("p/docs/x.png")},
        {"4097 bytes", "/" + longest, inDocs, failure("Local image path exceeds the 4 KiB limit.")},
        {"leading slash", "/x.png", inDocs, failure("Absolute paths and file URLs are blocked.")},
        {"file URL", "file:///etc/passwd", inDocs, failure("Absolute paths and file URLs are blocked.")},
        {"one-letter scheme", "c:image.png", inDocs, failure("Absolute paths and file URLs are blocked.")},
        {"malformed escape", "x%zz.png", inDocs,
         failure("Local image path has invalid percent encoding or exceeds the path limit.")},
        {"escape that is no UTF-8", "x%FF.png", inDocs,
         failure("Local image path has invalid percent encoding or exceeds the path limit.")},
        {"encoded leading slash", "%2Fetc/passwd", inDocs,
         failure("Local image path contains a blocked absolute, backslash, NUL, or control component.")},
        {"encoded backslash", "a%5Cx.png", inDocs,
         failure("Local image path contains a blocked absolute, backslash, NUL, or control component.")},
        {"encoded control", "x%01.png", inDocs,
         failure("Local image path contains a blocked absolute, backslash, NUL, or control component.")},
        {"encoded space", "img%20one.png", inDocs, bytes("p/docs/img one.png")},
        {"raw space", "img one.png", inDocs, bytes("p/docs/img one.png")},
        {"parent from the root", "../x.png", inRoot, failure("Local image traversal outside the project root is blocked.")},
        {"parent from a subfolder", "../x.png", inDocs, bytes("p/x.png")},
        {"the root itself", "..", inDocs, failure("Local image traversal outside the project root is blocked.")},
        {"missing file", "none.png", inDocs,
         failure("Local image is unavailable or a path component is a symbolic link.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownImageLoader::readLocal(c.source, c.document, limit), c.expected) << c.name;
}

// Real calls whose opening of a file named `name` is refused with EACCES the
// first `refusals` times; reads of it wait while `holding` is set.
class CoordinationCalls : public LocalAssetSystemCalls {
public:
    explicit CoordinationCalls(std::string name, int refusals) : name_(std::move(name)), refusals_(refusals) {}

    // Compares the path of this one call with the name, so folders opened on the way are not
    // refused. errno is set because the caller learns the reason from it. The lock ends before the
    // real call.
    int openat(int folder, const char* path, int flags) override {
        if (path == name_) {
            const std::lock_guard guard(mutex_);
            if (refusals_ > 0) {
                --refusals_;
                errno = EACCES;
                return -1;
            }
        }
        return LocalAssetSystemCalls::openat(folder, path, flags);
    }
    // Announces itself before waiting, so a test can know that a job is inside the read. The wait
    // gives up the mutex, which lets release() in, and the real read runs unlocked. Without hold()
    // the condition is true at once and nothing waits.
    ssize_t read(int descriptor, void* buffer, std::size_t count) override {
        std::unique_lock guard(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(guard, [&] { return !holding_; });
        guard.unlock();
        return LocalAssetSystemCalls::read(descriptor, buffer, count);
    }

    // Call before the read starts; a read already past its wait is not stopped.
    void hold() {
        const std::lock_guard guard(mutex_);
        holding_ = true;
    }
    void release() {
        const std::lock_guard guard(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Returns at once if a read has already begun, even one that has since finished.
    void waitUntilReading() {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [&] { return entered_; });
    }
    // Replaces the remaining count instead of adding to it.
    void refuseAgain(int refusals) {
        const std::lock_guard guard(mutex_);
        refusals_ = refusals;
    }

private:
    std::string name_;
    std::mutex mutex_;
    // Serves both directions, a reader waiting for release and a test waiting for a reader, which
    // is why notify_all is used.
    std::condition_variable changed_;
    int refusals_;
    bool holding_ = false;
    // Set by the first read and not cleared afterwards.
    bool entered_ = false;
};

// With one refusal the direct open fails and the coordinated one succeeds. With two, the retry
// uses up the second and no third attempt follows.
TEST(MarkdownImageLoaderLocalRead, APermissionRefusalIsRetriedOnceThroughCoordination) {
    const ProjectTree tree;
    const auto document = tree.path("p/docs/a.md");
    const auto once = std::make_shared<CoordinationCalls>("x.png", 1);
    EXPECT_EQ(MarkdownImageLoader::readLocal("x.png", document, limit, once), bytes("p/docs/x.png"));
    // Refused again inside the retry, the refusal is final and keeps its text.
    const auto always = std::make_shared<CoordinationCalls>("x.png", 2);
    EXPECT_EQ(MarkdownImageLoader::readLocal("x.png", document, limit, always),
              failure("The sandbox did not grant access to the local image."));
}

TEST(MarkdownImageLoaderLocalRead, OneCoordinatedReadRunsAtATime) {
    const ProjectTree tree;
    const auto document = tree.path("p/docs/a.md");
    const auto held = std::make_shared<CoordinationCalls>("x.png", 1);
    held->hold();
    LocalReadResult answer;
    std::thread first([&] { answer = MarkdownImageLoader::readLocal("x.png", document, limit, held); });
    // Makes sure the first request occupies the coordination before the second one asks for it;
    // otherwise either could win.
    held->waitUntilReading();
    // Its own single refusal forces this request into coordination as well, where it finds the
    // place taken.
    const auto other = std::make_shared<CoordinationCalls>("x.png", 1);
    EXPECT_EQ(MarkdownImageLoader::readLocal("x.png", document, limit, other), failure(busyText));
    // Reads that need no coordination pass while it runs.
    EXPECT_EQ(MarkdownImageLoader::readLocal("../x.png", document, limit), bytes("p/x.png"));
    held->release();
    // Joining also makes the answer, written by the other thread, ready to be read here.
    first.join();
    // Both outcomes are valid: on a slow machine the 500 ms may run out before release() is
    // reached.
    EXPECT_TRUE(answer == bytes("p/docs/x.png") ||
                answer == failure("Local image access exceeded the 500 ms coordination limit."));
}

// The caller gives up, but its job is still blocked in the read. The next request must therefore
// be told busy, although nobody waits for the first one any more.
TEST(MarkdownImageLoaderLocalRead, ACallerWaitsAtMost500MillisecondsAndTheGateStaysBusyUntilTheJobEnds) {
    const ProjectTree tree;
    const auto document = tree.path("p/docs/a.md");
    const auto held = std::make_shared<CoordinationCalls>("x.png", 1);
    held->hold();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MarkdownImageLoader::readLocal("x.png", document, limit, held),
              failure("Local image access exceeded the 500 ms coordination limit."));
    // Shows that the failure came from waiting out the limit, not from an early refusal.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    const auto other = std::make_shared<CoordinationCalls>("x.png", 1);
    EXPECT_EQ(MarkdownImageLoader::readLocal("x.png", document, limit, other), failure(busyText));
    held->release();
    // Once the held job has ended, a coordinated read runs again.
    LocalReadResult answer;
    // release() merely lets the job go on, so the place may stay taken for a while and busy
    // answers are retried.
    do {
        // Every attempt uses up its refusal, also one that ends busy. Without a fresh one the next
        // attempt would open the file directly and prove nothing about coordination.
        other->refuseAgain(1);
        answer = MarkdownImageLoader::readLocal("x.png", document, limit, other);
    } while (answer == failure(busyText));
    EXPECT_EQ(answer, bytes("p/docs/x.png"));
}

} // namespace
} // namespace velto

/*
 * Gives the document tests plain file helpers, a private temporary folder and a set of system
 * calls that can be told to fail. The helpers go straight to the kernel, so failures scheduled in
 * ScriptedCalls do not touch a test's own setup. Code under test takes the scripted object as its
 * DocumentFileSystemCalls; each override counts the call, asks whether a failure is due, and
 * otherwise forwards to the base class. A failure is scheduled before the code under test runs,
 * and the counts can be read afterwards.
 */
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/documents/DocumentFileSystemCalls.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto::testing {

// Creates the file or empties an existing one. The mode applies just to a newly created file, and
// the process umask can clear bits from it. The fatal assertions need a void function and return
// from this helper alone, so the calling test goes on after a failure.
inline void writeFile(const std::string& path, std::string_view text, mode_t mode = 0644) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(descriptor, 0) << path;
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(descriptor);
}

// Rewrites the file in place (same inode).
inline void rewriteInPlace(const std::string& path, std::string_view text) {
    // Without O_CREAT a missing path fails here instead of quietly becoming a new file with a new
    // inode.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(descriptor, 0) << path;
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(descriptor);
}

inline std::string readFile(const std::string& path) {
    std::string text;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Any failure to open gives this marker, which keeps an absent file apart from an empty one in
    // comparisons.
    if (descriptor < 0) return "<missing>";
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(descriptor);
    return text;
}

// The names in a folder that start with `prefix`.
inline std::vector<std::string> namesStartingWith(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list. Names come in the order readdir returns
    // them, which is not sorted, and an empty prefix also matches "." and "..".
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (std::string_view(entry->d_name).starts_with(prefix)) names.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }
    return names;
}

// Points $TMPDIR at a private folder while it lives, so the temporary files a
// test leaves behind can be listed; `leftovers` are those named with `prefix`.
class PrivateTemporaryFolder {
public:
    // The old value is copied because setenv may invalidate the pointer from getenv. A variable
    // that was set but empty is kept as an empty string, which differs from one that was not set.
    explicit PrivateTemporaryFolder(std::string_view prefix = {}) : prefix_(prefix) {
        if (const char* previous = ::getenv("TMPDIR")) previous_ = previous;
        ::setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    // The body runs before the members are destroyed, so TMPDIR stops naming the folder before
    // folder_ goes away.
    ~PrivateTemporaryFolder() {
        if (previous_) {
            ::setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    // A copy would restore the variable a second time, possibly while the first object still needs
    // it.
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    const std::string& path() const { return folder_.path(); }
    std::vector<std::string> leftovers() const { return namesStartingWith(folder_.path(), prefix_); }

private:
    TestFolder folder_;
    std::string prefix_;
    std::optional<std::string> previous_;
};

// The real calls, with failures scheduled per call name: after `skip`
// calls pass, the next `times` fail with `error`.
class ScriptedCalls : public DocumentFileSystemCalls {
public:
    // Replaces any earlier plan for the same call, and skip counts from this moment, not from the
    // first call made. With times 2 and skip 1, the next call passes, the two after it fail, and
    // later ones pass again.
    void fail(const std::string& call, int error, int times = 1, int skip = 0) { plans_[call] = {skip, times, error}; }
    // Counts attempts, including those that were made to fail. A call not yet made gives 0 without
    // adding an entry.
    int calls(const std::string& call) const {
        auto found = counts_.find(call);
        return found == counts_.end() ? 0 : found->second;
    }

    // An injected failure returns before the base class is reached, so no file is opened or
    // created. The other overrides follow the same pattern.
    int open(const char* path, int flags, mode_t mode) override {
        return injected("open") ? -1 : DocumentFileSystemCalls::open(path, flags, mode);
    }
    int openat(int folder, const char* name, int flags, mode_t mode) override {
        return injected("openat") ? -1 : DocumentFileSystemCalls::openat(folder, name, flags, mode);
    }
    int fstatat(int folder, const char* name, struct stat* status, int flags) override {
        return injected("fstatat") ? -1 : DocumentFileSystemCalls::fstatat(folder, name, status, flags);
    }
    int fsync(int descriptor) override { return injected("fsync") ? -1 : DocumentFileSystemCalls::fsync(descriptor); }
    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        return injected("write") ? -1 : DocumentFileSystemCalls::write(descriptor, buffer, count);
    }
    int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) override {
        return injected("renameat2") ? -1 : DocumentFileSystemCalls::renameat2(fromFolder, from, toFolder, to, flags);
    }
    int unlinkat(int folder, const char* name, int flags) override {
        return injected("unlinkat") ? -1 : DocumentFileSystemCalls::unlinkat(folder, name, flags);
    }
    int ioctl(int descriptor, unsigned long request, int argument) override {
        return injected("ioctl") ? -1 : DocumentFileSystemCalls::ioctl(descriptor, request, argument);
    }
    ssize_t copy_file_range(int from, int to, std::size_t count) override {
        return injected("copy_file_range") ? -1 : DocumentFileSystemCalls::copy_file_range(from, to, count);
    }
    int fsetxattr(int descriptor, const char* name, const void* value, std::size_t size, int flags) override {
        return injected("fsetxattr") ? -1 : DocumentFileSystemCalls::fsetxattr(descriptor, name, value, size, flags);
    }
    int fchmod(int descriptor, mode_t mode) override {
        return injected("fchmod") ? -1 : DocumentFileSystemCalls::fchmod(descriptor, mode);
    }
    int fchown(int descriptor, uid_t owner, gid_t group) override {
        return injected("fchown") ? -1 : DocumentFileSystemCalls::fchown(descriptor, owner, group);
    }
    int mkostemp(char* pathTemplate, int flags) override {
        return injected("mkostemp") ? -1 : DocumentFileSystemCalls::mkostemp(pathTemplate, flags);
    }

private:
    struct Plan {
        int skip = 0;
        int times = 0;
        int error = 0;
    };

    // Counts first, then uses up skip before times. A plan whose times has reached 0 stays in the
    // map but lets calls through.
    bool injected(const std::string& call) {
        ++counts_[call];
        auto found = plans_.find(call);
        if (found == plans_.end()) return false;
        Plan& plan = found->second;
        if (plan.skip > 0) {
            --plan.skip;
            return false;
        }
        if (plan.times == 0) return false;
        --plan.times;
        // Callers read errno after a result of -1, so it is set last, once the map work is done.
        errno = plan.error;
        return true;
    }

    // Keys are the literal names the overrides pass to injected. A plan under another spelling
    // matches nothing and leaves the calls working.
    std::map<std::string, Plan> plans_;
    std::map<std::string, int> counts_;
};

} // namespace velto::testing

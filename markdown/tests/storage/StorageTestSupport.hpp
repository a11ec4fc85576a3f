/*
 * Shared tools for the storage tests: a throwaway folder that writes and maps files, a scoped
 * TMPDIR, a system-call layer with injected faults, and conversions between text and bytes. A test
 * maps a file from the folder, builds a piece table on it, if needed with the fault layer in
 * between, and reads the result back as a string. An armed fault lasts until it fires and a write
 * budget until it is disarmed, while short transfers and interruptions stay on through disarming.
 */
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/StorageSystemCalls.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto {

// gtest finds this printer by argument-dependent lookup, which is why it stands in the error's own
// namespace and not in the testing one.
inline void PrintTo(const VeltoPieceTableError& error, std::ostream* out) {
    *out << "VeltoPieceTableError{code " << static_cast<int>(error.code) << ", requested " << error.requested
         << ", limit " << error.limit << ", errno " << error.errorNumber << "}";
}

} // namespace velto

namespace velto::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // that string holds the real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "velto-storage-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Names come without their folder and in no particular order, so sort them before comparing
    // several.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        return names;
    }

    // An existing file of that name is truncated and written anew. write() may take fewer bytes
    // than asked, so the loop goes on from the count done so far.
    std::filesystem::path write(std::string_view name, std::string_view contents) const {
        std::filesystem::path file = path_ / name;
        int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(descriptor, 0);
        std::size_t done = 0;
        while (done < contents.size()) {
            ssize_t put = ::write(descriptor, contents.data() + done, contents.size() - done);
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        ::close(descriptor);
        return file;
    }

    // A failed open is recorded as a test failure and answered with null. Since write() truncates
    // in place, give a new name while an earlier document of the same name is still in use.
    std::shared_ptr<VeltoMappedDocument> map(std::string_view name, std::string_view contents) const {
        auto document = VeltoMappedDocument::open(write(name, contents).string(), INT64_MAX);
        EXPECT_TRUE(document.has_value());
        return document ? *document : nullptr;
    }

private:
    std::filesystem::path path_;
};

// Sets $TMPDIR for the life of the object.
class ScopedTemporaryDirectory {
public:
    // A null value removes the variable for the scope.
    explicit ScopedTemporaryDirectory(const char* value) {
        // The old value is copied because setenv may invalidate the pointer from getenv. The
        // optional keeps a variable that was unset apart from one that was set but empty, so the
        // destructor can restore either state.
        if (const char* old = ::getenv("TMPDIR")) previous_ = old;
        if (value) ::setenv("TMPDIR", value, 1);
        else ::unsetenv("TMPDIR");
    }
    ~ScopedTemporaryDirectory() {
        if (previous_) ::setenv("TMPDIR", previous_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> previous_;
};

// The real system calls with faults that tests arm: a failing call (the nth
// one from now), a byte budget for store writes after which they fail with
// ENOSPC, short transfers and interrupted calls.
class FaultyCalls : public StorageSystemCalls {
public:
    // The values index counts_, so a new kind of call also needs a larger array there.
    enum class Call { pread, pwrite, write, mkostemp, fchmod, fcntl, unlink, close, mapAnonymous };

    // The `nth` call of that kind from now (1 = the next one) fails with `error`.
    void failCall(Call call, int error, int nth = 1) { faults_.push_back({call, nth, error}); }
    // pwrite may write `bytes` more bytes, then fails with ENOSPC.
    void limitWrites(uint64_t bytes) { writeBudget_ = bytes; }
    // Every read and write moves at most `bytes` bytes.
    void shortTransfers(std::size_t bytes) { shortTransfer_ = bytes; }
    // Every other read and write is interrupted (EINTR) before moving anything.
    void interrupt(bool enabled) { interrupt_ = enabled; }
    // Leaves short transfers, interruptions, call counts and the list of closed descriptors as
    // they are.
    void disarm() {
        faults_.clear();
        writeBudget_.reset();
    }
    bool armed() const { return !faults_.empty() || writeBudget_.has_value(); }

    int calls(Call call) const { return counts_[static_cast<int>(call)]; }
    const std::vector<int>& closedDescriptors() const { return closed_; }

    ssize_t pread(int descriptor, void* buffer, std::size_t count, off_t offset) override {
        // take() comes first so that an interrupted call is counted too, and a call that fails by
        // an armed fault does not use up a turn of the interruptions.
        if (int error = take(Call::pread)) return fail(error);
        if (interrupted()) return fail(EINTR);
        return StorageSystemCalls::pread(descriptor, buffer, clamp(count), offset);
    }
    ssize_t pwrite(int descriptor, const void* buffer, std::size_t count, off_t offset) override {
        if (int error = take(Call::pwrite)) return fail(error);
        if (interrupted()) return fail(EINTR);
        count = clamp(count);
        // A write larger than the rest of the budget is cut to it: with 200 bytes left, a write of
        // 300 is passed on as 200, and the next one fails with ENOSPC.
        if (writeBudget_) {
            if (*writeBudget_ == 0) return fail(ENOSPC);
            count = static_cast<std::size_t>(std::min<uint64_t>(count, *writeBudget_));
            *writeBudget_ -= count;
        }
        return StorageSystemCalls::pwrite(descriptor, buffer, count, offset);
    }
    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        // A negative value is writesNothing: the call answers 0 and leaves errno alone.
        if (int error = take(Call::write)) return error < 0 ? 0 : fail(error);
        if (interrupted()) return fail(EINTR);
        return StorageSystemCalls::write(descriptor, buffer, clamp(count));
    }
    int mkostemp(char* pathTemplate, int flags) override {
        if (int error = take(Call::mkostemp)) return fail(error);
        return StorageSystemCalls::mkostemp(pathTemplate, flags);
    }
    int fchmod(int descriptor, mode_t mode) override {
        if (int error = take(Call::fchmod)) return fail(error);
        return StorageSystemCalls::fchmod(descriptor, mode);
    }
    int fcntl(int descriptor, int command, int argument) override {
        if (int error = take(Call::fcntl)) return fail(error);
        return StorageSystemCalls::fcntl(descriptor, command, argument);
    }
    int unlink(const char* path) override {
        if (int error = take(Call::unlink)) return fail(error);
        return StorageSystemCalls::unlink(path);
    }
    int close(int descriptor) override {
        // Called for its count; the result is dropped, and the descriptor is recorded and then
        // really closed.
        take(Call::close);
        closed_.push_back(descriptor);
        return StorageSystemCalls::close(descriptor);
    }
    void* mapAnonymous(std::size_t length) override {
        if (int error = take(Call::mapAnonymous)) {
            // mmap reports failure as MAP_FAILED and not as a plain -1, so fail() does not fit
            // here.
            errno = error;
            return MAP_FAILED;
        }
        return StorageSystemCalls::mapAnonymous(length);
    }

    // A write "error" of this value makes write() answer 0 bytes instead of -1.
    static constexpr int writesNothing = -1;

private:
    struct Fault {
        Call call;
        int remaining;
        int error;
    };

    static ssize_t fail(int error) {
        errno = error;
        return -1;
    }
    // Counts the call and answers the error of a fault that is due, or 0. A single fault armed
    // with nth 3 lets two calls of its kind pass, fails the third and is then gone, so the fourth
    // passes again.
    int take(Call call) {
        ++counts_[static_cast<int>(call)];
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->call == call && --it->remaining == 0) {
                // Copied before the erase, which invalidates the iterator.
                int error = it->error;
                faults_.erase(it);
                return error;
            }
        }
        return 0;
    }
    // Flips on each question, starting with an interruption, so a caller that simply retries after
    // EINTR gets through on its second attempt.
    bool interrupted() {
        if (!interrupt_) return false;
        interruptNext_ = !interruptNext_;
        return interruptNext_;
    }
    std::size_t clamp(std::size_t count) const {
        // Zero stands for no bound.
        return shortTransfer_ > 0 ? std::min(count, shortTransfer_) : count;
    }

    std::vector<Fault> faults_;
    std::optional<uint64_t> writeBudget_;
    std::size_t shortTransfer_ = 0;
    bool interrupt_ = false;
    bool interruptNext_ = false;
    int counts_[9] = {};
    std::vector<int> closed_;
};

// The whole text of a table, read in one call.
inline std::string textOf(const VeltoPieceTable& table) {
    std::string text(static_cast<std::size_t>(table.byteCount()), '\0');
    auto read = table.read({0, static_cast<uint64_t>(table.byteCount())},
                           {reinterpret_cast<uint8_t*>(text.data()), text.size()});
    // error() may be asked only when there is no value, hence the condition in the message.
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message());
    return text;
}

// Views the text without copying it, so the text must outlive the span; a temporary string lasts
// only to the end of the full expression.
inline std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::vector<uint8_t> vectorOf(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::string_view viewOf(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline std::string stringOf(const std::vector<uint8_t>& bytes) { return std::string(viewOf(bytes)); }

} // namespace velto::testing

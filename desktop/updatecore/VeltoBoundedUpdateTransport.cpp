/*
 * Fetches the update manifest into memory and the archive into a file, each within a size limit. A
 * public call cancels the transport's running operation and starts another, whose transfer reports
 * from a worker thread and whose one result is posted to the main queue. The stored callback
 * doubles as the running flag: whichever of completion, failure or cancellation takes it under the
 * lock decides the result. The transport's own generation and operation have no lock, and
 * completions touch them on the main queue. Transfers are also listed process-wide, so abandonAll
 * can stop them.
 */
#include "desktop/updatecore/VeltoBoundedUpdateTransport.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>

#include "desktop/updatecore/VeltoUpdateLimits.hpp"

namespace velto {

namespace {

using Kind = VeltoUpdateFailure::Kind;

constexpr const char* invalidManifestResponse = "Velto's update server returned an invalid manifest response.";
constexpr const char* manifestTooLarge = "The update manifest exceeds 64 KiB.";
constexpr const char* unreachable = "Velto could not reach its update server.";
constexpr const char* emptyManifest = "Velto's update server returned an empty manifest.";
constexpr const char* archiveExceeded = "The downloaded update archive exceeded its declared size.";
constexpr const char* invalidArchiveResponse = "Velto's update server returned an invalid archive response.";
constexpr const char* wrongSize = "The downloaded update archive has the wrong size.";
constexpr const char* notPreserved = "Velto could not preserve the downloaded update archive.";
constexpr const char* notSecured = "Velto could not secure the downloaded update archive.";
constexpr const char* downloadFailed = "Velto could not download the update.";
constexpr const char* redirectRefused =
    "Velto's update server redirected a request; direct HTTPS URLs are required.";

// Every transfer any transport started, until its worker has been joined.
struct Workers {
    std::mutex mutex;
    std::vector<std::shared_ptr<HttpTransfer>> transfers;
};

Workers& workers() {
    static auto* instance = new Workers; // outlives exit, like the workers it may leave behind
    return *instance;
}

// Drops the transfers that have finished and can be joined without waiting, so the list doesn't
// grow with each request. The others stay listed, which also keeps them alive.
void enrol(std::shared_ptr<HttpTransfer> transfer) {
    auto& all = workers();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.transfers, [](const auto& running) { return running->finished() && running->join({}); });
    all.transfers.push_back(std::move(transfer));
}

bool writeAll(int fd, std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        // A write that accepts nothing counts as failure; retrying it could loop forever.
        if (count <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

// Moves without ever replacing a file at `to`.
bool moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two errors mean that the file system or the kernel lacks the no-replace flag. Another
    // error, such as EEXIST for a taken name, is final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A hard link also fails when the name is taken, so the fallback keeps the no-replace rule. It
    // needs both paths on one file system, which holds for a temporary file in the destination's
    // folder.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

// A request in flight, as the transport holds it.
class VeltoUpdateNetworkOperation {
public:
    virtual ~VeltoUpdateNetworkOperation() = default;
    virtual void start(HttpRequest request, HttpSessionConfiguration configuration) = 0;
    virtual void cancel() = 0;
};

namespace {

// The part both operations share: the transfer, whose worker makes every
// delegate call, and the one hand-over of the result to the main queue.
template <typename Value>
class NetworkOperation : public VeltoUpdateNetworkOperation,
                         public HttpTransferDelegate,
                         public std::enable_shared_from_this<NetworkOperation<Value>> {
public:
    using Result = std::expected<Value, VeltoUpdateFailure>;
    using Callback = std::function<void(const Result&)>;

    // The normalized URL is built from the member, not the moved-from argument, which works
    // because url_ is declared first.
    NetworkOperation(std::string url, Callback callback, MainQueue mainQueue)
        : url_(std::move(url)), normalURL_(normalizedHttpURL(url_)), mainQueue_(std::move(mainQueue)),
          callback_(std::move(callback)) {}

    // The transfer holds this operation as its delegate through shared_from_this, so the operation
    // must already be owned by a shared_ptr.
    void start(HttpRequest request, HttpSessionConfiguration configuration) override {
        auto transfer = std::make_shared<HttpTransfer>(std::move(request), std::move(configuration),
                                                       this->shared_from_this());
        {
            std::lock_guard lock(mutex_);
            // Cancelled before it began: no transfer is listed or started.
            if (!callback_) return;
            transfer_ = transfer;
        }
        // Listed before it starts, so no running transfer is missing from the list.
        enrol(transfer);
        transfer->start();
    }

    // The caller still gets a result, a cancelled failure, unless another one was decided first.
    void cancel() override { finish(std::unexpected(VeltoUpdateFailure::cancelled())); }

    void redirected(long, const std::string&) override { finish(failure(Kind::network, redirectRefused)); }

protected:
    static Result failure(Kind kind, const char* sentence) { return std::unexpected(VeltoUpdateFailure(kind, sentence)); }

    // A URL that could not be normalized is empty and matches no response, not even one with an
    // empty URL.
    bool fromRequestedURL(const HttpResponseHead& head) const {
        return !normalURL_.empty() && head.effectiveURL == normalURL_;
    }

    // Delivers the result `make()` gives, made and taken in one step with the
    // callback, unless the operation has finished already.
    template <typename Make> void finishWith(Make make) {
        Callback callback;
        std::optional<Result> result;
        std::shared_ptr<HttpTransfer> transfer;
        {
            // The result is made under the lock. For the archive this joins the move into place
            // with the taking of the callback: a cancellation comes either before both, and no
            // file appears, or after both, and changes nothing.
            std::lock_guard lock(mutex_);
            if (!callback_) return;
            result.emplace(make());
            callback = std::exchange(callback_, nullptr);
            transfer = std::move(transfer_);
            // Runs after make(), so the archive's cleanup can tell whether its file was moved.
            finished();
        }
        // Called after the lock is released, so the transfer's code never runs while this
        // operation's lock is held.
        if (transfer) transfer->cancel();
        mainQueue_.async([callback = std::move(callback), result = std::move(*result)] { callback(result); });
    }
    void finish(Result result) {
        finishWith([&] { return std::move(result); });
    }

    // Runs `work` under the finishing lock while the operation runs.
    template <typename Work> bool whileRunning(Work work) {
        std::lock_guard lock(mutex_);
        if (!callback_) return false;
        work();
        return true;
    }

    // Under the lock, once, when the operation finishes.
    virtual void finished() {}

    const std::string url_;
    const std::string normalURL_;
    const MainQueue mainQueue_;

private:
    std::mutex mutex_;
    Callback callback_;                      // guarded; gone once finished
    std::shared_ptr<HttpTransfer> transfer_; // guarded
};

// Collects the manifest in memory. The response is judged at its head, and the size is enforced
// again on each chunk, because the announced length may be absent or untrue.
class VeltoManifestNetworkOperation final : public NetworkOperation<std::vector<uint8_t>> {
public:
    using NetworkOperation::NetworkOperation;

    bool receivedHead(const HttpResponseHead& head) override {
        // A length of -1 passes and leaves the limit to receivedData; other negative lengths are
        // refused.
        const bool withinLimit = head.announcedLength == -1 ||
                                 (head.announcedLength >= 0 && head.announcedLength <= VeltoUpdateLimits::manifestBytes);
        if (head.status != 200 || !fromRequestedURL(head) || !withinLimit) {
            finish(failure(Kind::network, invalidManifestResponse));
            return false;
        }
        acceptedResponse_ = true;
        // The reservation can't exceed the manifest limit, which was checked above.
        if (head.announcedLength >= 1) data_.reserve(static_cast<std::size_t>(head.announcedLength));
        return true;
    }

    bool receivedData(std::span<const char> chunk) override {
        // The stored size never passes the limit, so the subtraction can't wrap. If the limit is
        // 65536 and 65000 bytes are held, a chunk of 536 is accepted and one of 537 refused.
        if (chunk.size() > static_cast<std::size_t>(VeltoUpdateLimits::manifestBytes) - data_.size()) {
            finish(failure(Kind::invalidManifest, manifestTooLarge));
            return false;
        }
        data_.insert(data_.end(), chunk.begin(), chunk.end());
        return true;
    }

    // After an earlier refusal the callback is gone, so the finish calls here do nothing. A
    // successful response with no body is reported as an empty manifest.
    void completed(std::optional<HttpTransferError> error) override {
        if (error) finish(error->isCancelled() ? Result(std::unexpected(VeltoUpdateFailure::cancelled()))
                                               : failure(Kind::network, unreachable));
        else if (acceptedResponse_ && !data_.empty()) finish(std::move(data_));
        else finish(failure(Kind::network, emptyManifest));
    }

private:
    // The worker's alone.
    std::vector<uint8_t> data_;
    bool acceptedResponse_ = false;
};

// Streams the archive into a temporary file and moves it to the destination once its size and
// response are confirmed. Until then nothing appears at the destination, and an operation that
// ends early removes the temporary file.
class VeltoArchiveNetworkOperation final : public NetworkOperation<std::string> {
public:
    VeltoArchiveNetworkOperation(std::string url, uint64_t expectedSize, std::string destination,
                                 VeltoUpdateTransporting::Progress progress, Callback callback, MainQueue mainQueue)
        : NetworkOperation(std::move(url), std::move(callback), std::move(mainQueue)), expectedSize_(expectedSize),
          destination_(std::move(destination)), progress_(std::move(progress)) {}

    ~VeltoArchiveNetworkOperation() override {
        // Closed here and not when the operation finishes, because the worker may still be writing
        // a chunk then, and a closed number could already belong to another file.
        if (fd_ >= 0) ::close(fd_);
    }

    void start(HttpRequest request, HttpSessionConfiguration configuration) override {
        // The body's file exists only while the download runs, beside the destination.
        std::filesystem::path folder = std::filesystem::path(destination_).parent_path();
        // A bare name such as "update.zip" has no parent folder, so the current one is used.
        if (folder.empty()) folder = ".";
        temporaryPath_ = (folder / ".velto-download-XXXXXX").string();
        // mkostemp replaces the X characters in place, so temporaryPath_ then holds the real name.
        fd_ = ::mkostemp(temporaryPath_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            // No file was created, so finished() must find nothing to remove.
            temporaryPath_.clear();
            finish(failure(Kind::network, downloadFailed));
            return;
        }
        NetworkOperation::start(std::move(request), std::move(configuration));
    }

    bool receivedHead(const HttpResponseHead& head) override {
        // Status and URL wait for downloadFinished; until then receivedData checks sizes alone.
        head_ = head;
        return true;
    }

    bool receivedData(std::span<const char> chunk) override {
        if (!writeAll(fd_, chunk)) {
            finish(failure(Kind::network, downloadFailed));
            return false;
        }
        written_ += chunk.size();
        // With 1000 bytes expected, chunks of 600 and 500 make 1100 and are refused. An announced
        // length of 999 is refused at the first chunk, though that chunk fits.
        const bool withinSize = written_ <= expectedSize_;
        const bool totalAgrees = !head_ || head_->announcedLength == -1 ||
                                 (head_->announcedLength >= 0 && static_cast<uint64_t>(head_->announcedLength) == expectedSize_);
        if (!withinSize || !totalAgrees) {
            finish(failure(Kind::archive, archiveExceeded));
            return false;
        }
        // Posted under the lock, so no report follows the completion.
        return whileRunning([&] {
            // The count is copied, as the worker goes on changing it before the report runs.
            mainQueue_.async([progress = progress_, written = written_, expected = expectedSize_] {
                if (progress) progress(written, expected);
            });
        });
    }

    void completed(std::optional<HttpTransferError> error) override {
        if (error) finish(error->isCancelled() ? Result(std::unexpected(VeltoUpdateFailure::cancelled()))
                                               : failure(Kind::network, downloadFailed));
        else finishWith([this] { return downloadFinished(); });
    }

private:
    // Runs under the lock through finishWith, so it must not call finish or whileRunning, which
    // take the same lock. The checks come before the move, so a bad response or size leaves the
    // destination untouched.
    Result downloadFinished() {
        if (!head_ || head_->status != 200 || !fromRequestedURL(*head_))
            return failure(Kind::network, invalidArchiveResponse);
        struct stat file {};
        if (::fstat(fd_, &file) != 0) return failure(Kind::archive, notPreserved);
        struct stat existing {};
        // lstat also sees a dangling link at the destination. Only ENOENT lets the move go ahead.
        if (::lstat(destination_.c_str(), &existing) == 0) return failure(Kind::archive, wrongSize);
        if (errno != ENOENT) return failure(Kind::archive, notPreserved);
        if (file.st_size < 0 || static_cast<uint64_t>(file.st_size) != expectedSize_)
            return failure(Kind::archive, wrongSize);
        // Something may have appeared at the destination since the lstat, so the move itself
        // refuses to replace it.
        if (!moveNoReplace(temporaryPath_, destination_)) return failure(Kind::archive, notPreserved);
        // The file now belongs to the destination; clearing the name keeps finished() from trying
        // to remove it.
        temporaryPath_.clear();
        // The descriptor still refers to the file after the rename. The mode becomes read and
        // write for the owner alone.
        if (::fchmod(fd_, S_IRUSR | S_IWUSR) != 0) return failure(Kind::archive, notSecured);
        return destination_;
    }

    void finished() override {
        // The name is still set unless the move succeeded, so a failed or cancelled download
        // leaves no temporary file.
        if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }

    const uint64_t expectedSize_;
    const std::string destination_;
    const VeltoUpdateTransporting::Progress progress_;
    // Set before the transfer starts; the path is cleared under the lock.
    int fd_ = -1;
    std::string temporaryPath_;
    // The worker's alone.
    std::optional<HttpResponseHead> head_;
    uint64_t written_ = 0;
};

} // namespace

VeltoBoundedUpdateTransport::VeltoBoundedUpdateTransport(std::optional<HttpSessionConfiguration> configuration,
                                                         MainQueue mainQueue)
    : configuration_(configuration.value_or(ephemeralConfiguration())), mainQueue_(std::move(mainQueue)) {}

// A running operation finishes on its own and reaches only its caller.
VeltoBoundedUpdateTransport::~VeltoBoundedUpdateTransport() = default;

HttpSessionConfiguration VeltoBoundedUpdateTransport::ephemeralConfiguration() {
    HttpSessionConfiguration configuration;
    // The casts cut off fractions of a second. Connecting and idling share the request limit,
    // while the whole transfer has its own.
    configuration.connectTimeoutSeconds = static_cast<long>(VeltoUpdateLimits::requestTimeout);
    configuration.idleTimeoutSeconds = static_cast<long>(VeltoUpdateLimits::requestTimeout);
    configuration.totalTimeoutSeconds = static_cast<long>(VeltoUpdateLimits::resourceTimeout);
    return configuration;
}

// Cancels the listed transfers and waits at most about three seconds for them together, not for
// each.
void VeltoBoundedUpdateTransport::abandonAll() {
    std::vector<std::shared_ptr<HttpTransfer>> transfers;
    {
        auto& all = workers();
        std::lock_guard lock(all.mutex);
        // Taking the list out frees the lock before the waiting starts, so another thread can
        // still enrol a transfer.
        transfers.swap(all.transfers);
    }
    // All are cancelled before the first join, so they wind down at the same time.
    for (const auto& transfer : transfers) transfer->cancel();
    // An idle transfer sees its cancellation only at libcurl's progress call,
    // about once a second, so the wait allows a few of those in all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (const auto& transfer : transfers) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // If the first join takes two seconds, the others share the last one. Past the deadline
        // the wait is zero.
        transfer->join(std::max(left, std::chrono::milliseconds(0)));
    }
}

template <typename Result>
std::function<void(const Result&)> VeltoBoundedUpdateTransport::wrapped(std::function<void(const Result&)> completion) {
    // Clears the transport's operation only while it is still this one.
    return [transport = weak_from_this(), generation = ++generation_,
            completion = std::move(completion)](const Result& result) {
        // Suppose the first request took generation 2. A second one raises it to 3 in cancel() and
        // to 4 here, so the first one's late cancelled result, still carrying 2, leaves the new
        // operation in place.
        if (const auto owner = transport.lock(); owner && owner->generation_ == generation) owner->operation_.reset();
        // The caller is told even when the transport is gone or has moved on to another request.
        if (completion) completion(result);
    };
}

void VeltoBoundedUpdateTransport::run(std::shared_ptr<VeltoUpdateNetworkOperation> operation, const std::string& url,
                                      const char* accept) {
    // Stored before the start, so it is in place even when the start fails at once and posts its
    // result.
    operation_ = operation;
    HttpRequest request;
    request.url = url;
    request.method = "GET";
    request.headers = {{"Accept", accept}};
    operation->start(std::move(request), configuration_);
}

void VeltoBoundedUpdateTransport::fetchManifest(const std::string& url, ManifestCompletion completion) {
    // Must come before wrapped(): cancelling afterwards would raise the generation past the new
    // request's, and its completion would no longer clear operation_.
    cancel();
    run(std::make_shared<VeltoManifestNetworkOperation>(url, wrapped(std::move(completion)), mainQueue_), url,
        "application/json");
}

void VeltoBoundedUpdateTransport::downloadArchive(const std::string& url, uint64_t expectedSize,
                                                  const std::string& destination, Progress progress,
                                                  ArchiveCompletion completion) {
    // As for the manifest, this ends whichever request is running, so a manifest fetch and a
    // download can't run together on one transport.
    cancel();
    run(std::make_shared<VeltoArchiveNetworkOperation>(url, expectedSize, destination, std::move(progress),
                                                       wrapped(std::move(completion)), mainQueue_),
        url, "application/zip");
}

void VeltoBoundedUpdateTransport::cancel() {
    // Makes earlier completions stale for the transport, though their callers still hear from
    // them.
    ++generation_;
    if (auto running = std::exchange(operation_, nullptr)) running->cancel();
}

} // namespace velto

/*
 * Runs each HTTP transfer as a blocking libcurl call on a thread of its own and reports to a
 * delegate. HttpTransfer::start gives copies of the request and configuration to an HttpWorker,
 * whose thread runs perform; there Run's callbacks pass the head, the data or a redirect to the
 * delegate, and completed comes last. Cancelling only sets a shared flag, which the progress
 * callback reads. Started workers stay in a list until they are joined, so those still running at
 * exit can be cancelled and waited for.
 */
#include "platform/net/HttpSession.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/libraries/LibCurl.hpp"

namespace velto {

namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, as std::equal would read past a shorter b. The casts are needed
    // because tolower is undefined for negative values, which bytes above 127 are where char is
    // signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    // Line ends are cut here only, as a header line carries them at its end: " text/html\r\n"
    // becomes "text/html".
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n'))
        --end;
    return std::string(text.substr(start, end - start));
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The reference resolved against the base URL as libcurl follows a
// Location; none when either does not parse.
std::optional<std::string> resolvedURL(const LibCurl& api, const char* base, const std::string& reference) {
    CURLU* handle = api.url();
    if (handle == nullptr) return std::nullopt;
    std::optional<std::string> resolved;
    char* text = nullptr;
    // Setting a relative reference on a handle that already holds a URL resolves it against that
    // URL: base path /a/b with reference c gives /a/c. The flag admits schemes libcurl can't
    // fetch, so the delegate can be told of those targets too.
    if (api.urlSet(handle, CURLUPART_URL, base, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        api.urlSet(handle, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        api.urlGet(handle, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
        resolved = text;
    // The text comes from libcurl's allocator and must go back to it; curl_free accepts null, so
    // the failed cases need no branch.
    api.freeMemory(text);
    api.urlCleanup(handle);
    return resolved;
}

// The state of one running transfer, shared with libcurl's callbacks.
struct Run {
    const LibCurl* api = nullptr;
    CURL* curl = nullptr;
    HttpTransferDelegate* delegate = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
    HttpResponseHead head;
    bool headDelivered = false;
    bool stopped = false; // the delegate stopped the transfer or a redirect ended it

    // libcurl calls this with one whole header line at a time, the blank closing line included.
    // Returning anything but the line's size ends the transfer with a write error.
    static size_t header(char* data, size_t size, size_t count, void* context) {
        auto& run = *static_cast<Run*>(context);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // Each status line starts afresh, so the headers of an interim 100 answer or of a
            // proxy's reply don't mix with the final ones.
            run.head = {};
            const auto space = line.find(' ');
            if (space != std::string_view::npos) run.head.status = std::strtol(line.data() + space + 1, nullptr, 10);
            return line.size();
        }
        if (line != "\r\n" && line != "\n") {
            const auto colon = line.find(':');
            if (colon != std::string_view::npos)
                run.head.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
            return line.size();
        }
        if (run.head.status < 200) return line.size(); // an interim answer; the real head follows
        if (isRedirect(run.head.status)) {
            // A redirect status without a Location is delivered below like an ordinary answer.
            if (const auto location = run.head.header("Location")) {
                run.stopped = true;
                char* effective = nullptr;
                run.api->easyGetinfo(run.curl, CURLINFO_EFFECTIVE_URL, &effective);
                run.delegate->redirected(run.head.status, *location,
                                         effective != nullptr ? resolvedURL(*run.api, effective, *location)
                                                              : std::nullopt);
                // Ends the transfer before the body. The delegate gets no receivedHead for this
                // answer, but perform still calls completed, with libcurl's error.
                return 0;
            }
        }
        // -1 means that the length is unknown, which is also what libcurl itself gives when the
        // server announced none.
        curl_off_t length = -1;
        if (run.api->easyGetinfo(run.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
        run.head.announcedLength = length;
        char* effective = nullptr;
        if (run.api->easyGetinfo(run.curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
            run.head.effectiveURL = effective;
        run.headDelivered = true;
        if (!run.delegate->receivedHead(run.head)) {
            run.stopped = true;
            return 0;
        }
        return line.size();
    }

    static size_t write(char* data, size_t size, size_t count, void* context) {
        auto& run = *static_cast<Run*>(context);
        if (!run.headDelivered) return 0;
        if (!run.delegate->receivedData(std::span<const char>(data, size * count))) {
            run.stopped = true;
            return 0;
        }
        return size * count;
    }

    static int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A nonzero value makes libcurl end with CURLE_ABORTED_BY_CALLBACK. On a silent connection
        // it calls about once a second, so a cancel may take that long to be noticed.
        return static_cast<Run*>(context)->cancelled->load() ? 1 : 0;
    }
};

// The configuration's judgement of each socket address before it is opened.
curl_socket_t openSocket(void* context, curlsocktype, curl_sockaddr* address) {
    // Runs after name resolution, on the address about to be connected to, which is the proxy's
    // when one is used. The judge gets 4 or 16 bytes in network order; other families leave the
    // span empty and are refused without asking it.
    const auto& admits = *static_cast<const std::function<bool(int, std::span<const uint8_t>)>*>(context);
    std::span<const uint8_t> bytes;
    if (address->family == AF_INET && address->addrlen >= sizeof(sockaddr_in)) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(&address->addr);
        bytes = std::span(reinterpret_cast<const uint8_t*>(&ipv4->sin_addr), 4);
    } else if (address->family == AF_INET6 && address->addrlen >= sizeof(sockaddr_in6)) {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
        bytes = std::span(reinterpret_cast<const uint8_t*>(&ipv6->sin6_addr), 16);
    }
    if (bytes.empty() || !admits(address->family, bytes)) return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

// The parts as one libcurl URL handle; null when a part is refused.
CURLU* urlHandle(const LibCurl& api, const HttpURLParts& parts) {
    CURLU* handle = api.url();
    if (handle == nullptr) return nullptr;
    // The parts go in one at a time and are not joined into a text to be parsed again. An empty
    // path becomes "/", while an absent port or query stays unset.
    bool accepted = api.urlSet(handle, CURLUPART_SCHEME, parts.scheme.c_str(), 0) == CURLUE_OK &&
                    api.urlSet(handle, CURLUPART_HOST, parts.host.c_str(), 0) == CURLUE_OK &&
                    api.urlSet(handle, CURLUPART_PATH, parts.path.empty() ? "/" : parts.path.c_str(), 0) == CURLUE_OK;
    if (accepted && parts.port) accepted = api.urlSet(handle, CURLUPART_PORT, parts.port->c_str(), 0) == CURLUE_OK;
    if (accepted && parts.query) accepted = api.urlSet(handle, CURLUPART_QUERY, parts.query->c_str(), 0) == CURLUE_OK;
    // The caller owns the handle and must keep it until the transfer is over.
    if (accepted) return handle;
    api.urlCleanup(handle);
    return nullptr;
}

// Blocks until the transfer ends. Each way out calls completed once, after the libcurl objects
// made here have been freed.
void perform(const HttpRequest& request, const HttpSessionConfiguration& configuration,
             HttpTransferDelegate& delegate, const std::atomic<bool>& cancelled) {
    const auto loaded = LibCurl::shared();
    CURL* curl = loaded ? (*loaded)->easyInit() : nullptr;
    if (curl == nullptr) {
        delegate.completed(HttpTransferError{CURLE_FAILED_INIT});
        return;
    }
    const LibCurl& api = **loaded;
    Run run{&api, curl, &delegate, &cancelled, {}, false, false};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = api.slistAppend(headers, (name + ": " + value).c_str());
    // A name with nothing after the colon removes a header libcurl would add itself; otherwise it
    // could hold back a large POST body while waiting for a 100 answer.
    headers = api.slistAppend(headers, "Expect:");
    headers = api.slistAppend(headers, "Accept-Encoding:");
    curl_slist* connectTo = nullptr;
    for (const auto& mapping : configuration.connectTo) connectTo = api.slistAppend(connectTo, mapping.c_str());
    curl_slist* pinned = nullptr;
    for (const auto& entry : configuration.pinnedAddresses) pinned = api.slistAppend(pinned, entry.c_str());
    CURLU* parts = nullptr;
    if (configuration.urlParts) {
        parts = urlHandle(api, *configuration.urlParts);
        if (parts == nullptr) {
            api.easyCleanup(curl);
            api.slistFreeAll(headers);
            api.slistFreeAll(connectTo);
            api.slistFreeAll(pinned);
            delegate.completed(HttpTransferError{CURLE_URL_MALFORMAT});
            return;
        }
        api.easySetopt(curl, CURLOPT_CURLU, parts);
    } else {
        api.easySetopt(curl, CURLOPT_URL, request.url.c_str());
    }
    api.easySetopt(curl, CURLOPT_PROTOCOLS_STR, configuration.protocols.c_str());
    api.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, configuration.protocols.c_str());
    if (configuration.withoutProxy) api.easySetopt(curl, CURLOPT_PROXY, "");
    if (pinned != nullptr) api.easySetopt(curl, CURLOPT_RESOLVE, pinned);
    if (configuration.admitsSocketAddress) {
        api.easySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
        api.easySetopt(curl, CURLOPT_OPENSOCKETDATA, &configuration.admitsSocketAddress);
    }
    // Redirects are left to the delegate, which learns the target from Run::header before anything
    // connects to it.
    api.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks for a certificate that matches the host name. VERIFYPEER alone would accept a valid
    // certificate issued for another host.
    api.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!configuration.caFile.empty()) api.easySetopt(curl, CURLOPT_CAINFO, configuration.caFile.c_str());
    api.easySetopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    api.easySetopt(curl, CURLOPT_VERBOSE, 0L);
    // Otherwise libcurl may time out name lookups with signals, which is not safe with several
    // threads.
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, configuration.connectTimeoutSeconds);
    // Works with the next option: a transfer slower than 1 byte a second for idleTimeoutSeconds is
    // ended.
    api.easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easySetopt(curl, CURLOPT_LOW_SPEED_TIME, configuration.idleTimeoutSeconds);
    // A limit in milliseconds above zero takes the place of the one in seconds.
    if (configuration.totalTimeoutMilliseconds > 0)
        api.easySetopt(curl, CURLOPT_TIMEOUT_MS, configuration.totalTimeoutMilliseconds);
    else api.easySetopt(curl, CURLOPT_TIMEOUT, configuration.totalTimeoutSeconds);
    if (request.method == "GET") api.easySetopt(curl, CURLOPT_HTTPGET, 1L);
    else api.easySetopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST") {
        api.easySetopt(curl, CURLOPT_POST, 1L);
        // With the size given, the body may contain zero bytes. POSTFIELDS does not copy it, so
        // request must stay unchanged until easyPerform returns.
        api.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        api.easySetopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    }
    api.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    if (connectTo != nullptr) api.easySetopt(curl, CURLOPT_CONNECT_TO, connectTo);
    api.easySetopt(curl, CURLOPT_HEADERFUNCTION, &Run::header);
    api.easySetopt(curl, CURLOPT_HEADERDATA, &run);
    api.easySetopt(curl, CURLOPT_WRITEFUNCTION, &Run::write);
    api.easySetopt(curl, CURLOPT_WRITEDATA, &run);
    // libcurl calls the progress function only with this at 0; without it a cancel would go
    // unseen.
    api.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &Run::progress);
    api.easySetopt(curl, CURLOPT_XFERINFODATA, &run);

    const CURLcode result = api.easyPerform(curl);
    // The easy handle goes first because it borrows the lists and the URL handle rather than
    // copying them.
    api.easyCleanup(curl);
    api.slistFreeAll(headers);
    api.slistFreeAll(connectTo);
    api.slistFreeAll(pinned);
    api.urlCleanup(parts);

    // A transfer that succeeds before the flag is noticed still counts as a success. Once the flag
    // is set, any other failure is reported as cancelled, even if libcurl gave another reason.
    if (result == CURLE_OK) delegate.completed(std::nullopt);
    else if (result == CURLE_ABORTED_BY_CALLBACK || cancelled.load())
        delegate.completed(HttpTransferError{HttpTransferError::cancelledCode});
    else delegate.completed(HttpTransferError{static_cast<long>(result)});
}

} // namespace

std::string normalizedHttpURL(const std::string& url) {
    const auto loaded = LibCurl::shared();
    if (!loaded) return {};
    const LibCurl& api = **loaded;
    CURLU* handle = api.url();
    if (handle == nullptr) return {};
    std::string normal;
    char* text = nullptr;
    // Unlike resolvedURL this passes no flags, so a scheme libcurl does not support is refused.
    // Each failure gives an empty result.
    if (api.urlSet(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        api.urlGet(handle, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
        normal = text;
    api.freeMemory(text);
    api.urlCleanup(handle);
    return normal;
}

std::string HttpTransferError::description() const {
    if (isCancelled()) return "cancelled";
    // Without libcurl no transfer ever started: the library is the reason.
    const auto loaded = LibCurl::shared();
    if (!loaded) return message(loaded.error());
    return (*loaded)->easyStrerror(static_cast<CURLcode>(code));
}

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    // When a header is repeated, the first one wins.
    for (const auto& [key, value] : headers)
        if (equalNoCase(key, name)) return value;
    return std::nullopt;
}

// A worker's thread and whether it has ended; the thread is joined once it
// has, by whoever gets there first.
class HttpWorker {
public:
    // The flag is shared with the transfer and with the running perform, so it outlives whichever
    // of them goes first.
    explicit HttpWorker(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

    void run(std::function<void()> body) {
        // The thread uses this object until it ends; the list of workers keeps it alive until the
        // join.
        thread_ = std::thread([this, body = std::move(body)]() mutable {
            body();
            body = nullptr; // what it holds goes before the end is told
            std::lock_guard lock(mutex_);
            finished_ = true;
            changed_.notify_all();
        });
    }

    void cancel() { cancelled_->store(true); }

    bool finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    // Joins the thread once it has ended, waiting until `deadline`; false
    // when it is still running.
    bool joinBy(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before any wait, so a deadline already past still gives true for
        // a worker that has finished.
        if (!changed_.wait_until(lock, deadline, [this] { return finished_; })) return false;
        lock.unlock();
        // Two threads must not join the same one at once: the second waits here and then finds it
        // no longer joinable.
        std::lock_guard joining(joining_);
        if (thread_.joinable()) thread_.join();
        return true;
    }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    std::mutex joining_;
    // Destroying a std::thread that is still joinable ends the process, so a worker has to be
    // joined before its last reference goes.
    std::thread thread_;
};

namespace {

// Every worker started, until it has been joined. Never destroyed: workers
// may still run while the process's statics go.
struct Workers {
    std::mutex mutex;
    std::vector<std::shared_ptr<HttpWorker>> running;
};

Workers& workers() {
    static auto* instance = new Workers;
    return *instance;
}

constexpr auto exitWait = std::chrono::seconds(3);

// At exit: cancels the workers still running and waits for them, so none is
// inside libcurl or its TLS library when their own exit handlers free them.
void stopWorkersAtExit() {
    std::vector<std::shared_ptr<HttpWorker>> running;
    {
        auto& all = workers();
        std::lock_guard lock(all.mutex);
        // Copied so that the list's mutex is not held during the waits.
        running = all.running;
    }
    // All are cancelled before the first wait, so they wind down side by side and share one limit
    // of 3 seconds instead of having 3 each.
    for (const auto& worker : running) worker->cancel();
    const auto deadline = std::chrono::steady_clock::now() + exitWait;
    for (const auto& worker : running) worker->joinBy(deadline);
}

void enrol(std::shared_ptr<HttpWorker> worker) {
    auto& all = workers();
    std::lock_guard lock(all.mutex);
    // Clears out ended workers, so the list doesn't grow with each past transfer. finished is
    // asked first, which keeps joinBy from waiting for a transfer still under way.
    std::erase_if(all.running, [](const auto& ended) { return ended->finished() && ended->joinBy({}); });
    all.running.push_back(std::move(worker));
}

} // namespace

HttpTransfer::HttpTransfer(HttpRequest request, HttpSessionConfiguration configuration,
                           std::shared_ptr<HttpTransferDelegate> delegate)
    : request_(std::move(request)), configuration_(std::move(configuration)), delegate_(std::move(delegate)) {}

// The worker holds its own copies and the delegate; it ends on its own.
HttpTransfer::~HttpTransfer() { cancel(); }

void HttpTransfer::start() {
    // A transfer starts once: its delegate is moved into the worker below. A second call or a null
    // delegate does nothing.
    if (worker_ || !delegate_) return;
    // libcurl is initialised here, on the caller's thread, and the exit wait
    // registered after it: exit handlers run in reverse, so the wait comes
    // before the TLS library's own clean-up that the initialisation set up.
    (void)LibCurl::shared();
    // Being static, this registers the handler once, whichever transfer starts first.
    static const bool waitsAtExit = std::atexit(&stopWorkersAtExit) == 0;
    (void)waitsAtExit;
    worker_ = std::make_shared<HttpWorker>(cancelled_);
    worker_->run([request = request_, configuration = configuration_, delegate = std::move(delegate_),
                  cancelled = cancelled_] { perform(request, configuration, *delegate, *cancelled); });
    // The worker may have ended already; a later enrol then clears it.
    enrol(worker_);
}

bool HttpTransfer::finished() const { return worker_ && worker_->finished(); }

bool HttpTransfer::join(std::chrono::milliseconds limit) {
    // Nothing was started, so there is nothing to wait for, although finished answers false in
    // this state.
    if (!worker_) return true;
    // Running out of time neither cancels nor detaches the transfer, so join may be called again.
    return worker_->joinBy(std::chrono::steady_clock::now() + limit);
}

} // namespace velto

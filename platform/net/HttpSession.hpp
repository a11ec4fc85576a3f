#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velto {

// A URL handed to libcurl part by part, so it connects to the host as given
// here rather than its own reading of a text. The host is an IPv6 literal in
// brackets, a registered name or an IPv4 address; the path and query keep
// their percent escapes; absent parts are left out.
struct HttpURLParts {
    std::string scheme;
    std::string host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
};

// The one network policy of the application's HTTP sessions: HTTPS only,
// redirects never followed, the peer and host verified against the CA
// store, no cookies, cache, .netrc, credentials or client certificate, no
// "Expect: 100-continue" and no "Accept-Encoding"; proxies as the
// environment sets them.
struct HttpSessionConfiguration {
    long connectTimeoutSeconds = 10;
    long idleTimeoutSeconds = 10;  // without any data
    long totalTimeoutSeconds = 15;
    // The system's CA store when empty.
    std::string caFile;
    // "host:port:connect-host:connect-port" mappings (tests).
    std::vector<std::string> connectTo;
    // The protocols allowed, as libcurl names them ("http,https").
    std::string protocols = "https";
    // Connects directly, whatever proxies the environment names.
    bool withoutProxy = false;
    // "host:port:address,address" entries answered in place of name resolution.
    std::vector<std::string> pinnedAddresses;
    // Judges every socket address before a connection is opened: the family
    // (AF_INET or AF_INET6) and the address's 4 or 16 bytes. A refusal fails
    // the connection.
    std::function<bool(int family, std::span<const uint8_t> address)> admitsSocketAddress;
    // In place of `totalTimeoutSeconds` when above 0.
    long totalTimeoutMilliseconds = 0;
    // The request's URL, in place of its text, when present.
    std::optional<HttpURLParts> urlParts;
};

struct HttpRequest {
    std::string url;
    std::string method = "POST";
    std::vector<std::pair<std::string, std::string>> headers; // sent in this order
    std::string body;
};

struct HttpResponseHead {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // -1 when unknown.
    int64_t announcedLength = -1;
    // The URL the answer came from, in libcurl's normal form.
    std::string effectiveURL;

    // The first header of the name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

// What ended a transfer: none for a completed one.
struct HttpTransferError {
    static constexpr long cancelledCode = -999;
    long code = 0;  // cancelledCode, or the transport's error number
    bool isCancelled() const { return code == cancelledCode; }
    // The transport's sentence for the error.
    std::string description() const;
};

// The URL in libcurl's normal form (as a head's `effectiveURL` gives it);
// empty when it does not parse.
std::string normalizedHttpURL(const std::string& url);

// Receives a transfer's events on its worker thread, in order: a redirect
// (status 301, 302, 303, 307 or 308 with a Location; the transfer then
// stops) or the response head, the body chunks, and the completion.
class HttpTransferDelegate {
public:
    virtual ~HttpTransferDelegate() = default;
    virtual void redirected(long status, const std::string& location) = 0;
    // The same, with the Location resolved against the request's URL (none
    // when it cannot be resolved); tells `redirected` unless overridden.
    virtual void redirected(long status, const std::string& location, const std::optional<std::string>& resolved) {
        (void)resolved;
        redirected(status, location);
    }
    // False stops the transfer.
    virtual bool receivedHead(const HttpResponseHead& head) = 0;
    // False refuses the chunk and stops the transfer.
    virtual bool receivedData(std::span<const char> chunk) = 0;
    virtual void completed(std::optional<HttpTransferError> error) = 0;
};

// The thread of a running transfer, kept until it is joined.
class HttpWorker;

// One request run on its own worker thread. Cancelling from any thread stops
// it at the next progress check, completing with the cancellation code.
// Destroying it cancels; the worker then ends on its own. The worker holds
// the delegate, the transfer does not. Workers still running when the
// process exits are cancelled and waited for, within a few seconds, before
// libcurl and its TLS library are torn down.
class HttpTransfer {
public:
    HttpTransfer(HttpRequest request, HttpSessionConfiguration configuration,
                 std::shared_ptr<HttpTransferDelegate> delegate);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    void start();
    void cancel() { cancelled_->store(true); }
    // Whether the worker has delivered its completion and is ending.
    bool finished() const;
    // Waits up to `limit` for the worker to end and joins it. False when it
    // is still running; it is then left to end on its own.
    bool join(std::chrono::milliseconds limit);

private:
    HttpRequest request_;
    HttpSessionConfiguration configuration_;
    std::shared_ptr<HttpTransferDelegate> delegate_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<HttpWorker> worker_; // none until started
};

} // namespace velto

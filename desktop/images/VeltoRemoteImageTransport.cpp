/*
 * Downloads a URL within size, time and per-host limits, and checks every destination before
 * connecting to it. A fetch goes to a thread pool for the network check, is registered as a State,
 * and then runs as one transfer per leg, with each redirect checked again before its own transfer
 * starts. Transfer events come back with a fetch identifier and a leg number, and those that no
 * longer match are ignored. One mutex guards the shared state; transfers are started and
 * cancelled, and completions called, after it is released, because their callbacks may need it
 * again.
 */
#include "desktop/images/VeltoRemoteImageTransport.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <QThreadPool>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "desktop/images/VeltoRemoteImagePipeline.hpp"
#include "desktop/images/VeltoRemoteImageTransferBuffer.hpp"
#include "platform/bundle/MainBundle.hpp"

namespace velto {

namespace {

using Clock = std::chrono::steady_clock;
namespace Policy = VeltoRemoteImageURLPolicy;

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The checks run here: name resolution blocks, so never on a caller's thread.
QThreadPool& admissionQueue() {
    // Never deleted, because a pool's destructor waits for its running tasks and a name lookup can
    // block for long.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool();
        made->setMaxThreadCount(8);
        made->setObjectName(QStringLiteral("com.tessarwick.velto.remote-image-admission"));
        return made;
    }();
    return *pool;
}

const std::string& userAgent() {
    static const std::string agent = [] {
        if (const auto info = MainBundle::main().infoDictionary())
            if (const PropertyList* version = info->find("CFBundleShortVersionString");
                version != nullptr && version->text() != nullptr)
                return "Velto/" + *version->text();
        return std::string("Velto");
    }();
    return agent;
}

// IPv6 text gets brackets because its colons would otherwise mix with those that separate the
// fields of a pinned entry.
std::string addressText(const Policy::IPLiteral& address) {
    char text[64] = {};
    const int family = address.family == Policy::IPLiteral::Family::ipv4 ? AF_INET : AF_INET6;
    ::inet_ntop(family, address.bytes.data(), text, sizeof text);
    return family == AF_INET6 ? "[" + std::string(text) + "]" : std::string(text);
}

} // namespace

// The part that pool tasks and transfer delegates refer to, through weak pointers, so late events
// do nothing once the transport is gone. A fetch is in states from its first admission until
// finish or cancelAll removes it. The options are not changed after construction and are read
// without the lock.
struct VeltoRemoteImageTransport::Core : std::enable_shared_from_this<Core> {
    struct State {
        uint64_t generation = 0;
        URIReference originalURL;
        URIReference currentURL;
        int redirectCount = 0;
        VeltoRemoteImageTransferBuffer buffer{VeltoRemoteImagePipeline::maximumBytes};
        std::optional<HttpResponseHead> response;
        // The reason this code refused the fetch. completed reports it in preference to the
        // transfer's own error, which would only tell that the transfer stopped.
        std::optional<std::string> failure;
        Completion completion;
        Policy::Admission admission;
        Clock::time_point deadline;
        uint64_t leg = 0; // each transfer of the fetch (first request, then redirects) is a new leg
        std::shared_ptr<HttpTransfer> transfer;
    };

    explicit Core(Options options) : options(std::move(options)) {}

    Options options;
    std::mutex lock;
    std::unordered_map<uint64_t, State> states;
    uint64_t generation = 0;
    uint64_t nextIdentifier = 1;
    std::map<std::string, int> runningPerHost;
    std::map<std::string, std::deque<uint64_t>> waitingPerHost;

    void admitFirst(const URIReference& url, Completion completion, uint64_t requested);
    void admitRedirect(uint64_t identifier, const URIReference& target, const URIReference& from, int count,
                       uint64_t requested);
    std::shared_ptr<HttpTransfer> launchLocked(uint64_t identifier);
    void redirected(uint64_t identifier, uint64_t leg, const std::optional<std::string>& resolved);
    bool receivedHead(uint64_t identifier, uint64_t leg, const HttpResponseHead& head);
    bool receivedData(uint64_t identifier, uint64_t leg, std::span<const char> chunk);
    void completed(uint64_t identifier, uint64_t leg, std::optional<HttpTransferError> error);
    void refuseConnection(uint64_t identifier, uint64_t leg);
    void legEnded(const std::string& host);
    void finish(uint64_t identifier, VeltoRemoteImageFetchOutcome outcome);
};

namespace {

// One transfer's events, told to the core by fetch and leg.
class LegDelegate final : public HttpTransferDelegate {
public:
    LegDelegate(std::weak_ptr<VeltoRemoteImageTransport::Core> core, uint64_t identifier, uint64_t leg, std::string host)
        : core_(std::move(core)), identifier_(identifier), leg_(leg), host_(std::move(host)) {}

    void redirected(long, const std::string&) override {}
    void redirected(long, const std::string&, const std::optional<std::string>& resolved) override {
        if (auto core = core_.lock()) core->redirected(identifier_, leg_, resolved);
    }
    bool receivedHead(const HttpResponseHead& head) override {
        auto core = core_.lock();
        return core && core->receivedHead(identifier_, leg_, head);
    }
    bool receivedData(std::span<const char> chunk) override {
        auto core = core_.lock();
        return core && core->receivedData(identifier_, leg_, chunk);
    }
    void completed(std::optional<HttpTransferError> error) override {
        if (auto core = core_.lock()) {
            // The slot is returned first and without a leg test, so a transfer that was redirected
            // or whose fetch was cancelled still frees its place for the host. The host is the one
            // noted at launch, since the state's current URL may have changed by now.
            core->legEnded(host_);
            core->completed(identifier_, leg_, error);
        }
    }

private:
    std::weak_ptr<VeltoRemoteImageTransport::Core> core_;
    uint64_t identifier_;
    uint64_t leg_;
    std::string host_;
};

} // namespace

// Runs on the admission pool, and the check may block, so it is done before locking. If cancelAll
// ran meanwhile, the generations differ, for example 3 requested against 4 now, and the fetch is
// answered as cancelled without being registered.
void VeltoRemoteImageTransport::Core::admitFirst(const URIReference& url, Completion completion, uint64_t requested) {
    std::expected<Policy::Admission, std::string> admission = Policy::networkCheck(url, std::nullopt, 0, options.rules);
    if (!admission) {
        completion(VeltoRemoteImageFetchFailure{std::move(admission.error())});
        return;
    }
    std::shared_ptr<HttpTransfer> transfer;
    {
        std::unique_lock held(lock);
        if (requested != generation) {
            held.unlock();
            completion(VeltoRemoteImageFetchFailure{std::string(cancelledText)});
            return;
        }
        const uint64_t identifier = nextIdentifier++;
        State& state = states[identifier];
        state.generation = requested;
        state.originalURL = url;
        state.currentURL = url;
        state.completion = std::move(completion);
        state.admission = std::move(*admission);
        // One deadline covers the whole fetch, including waiting for a slot, redirects and their
        // checks. The first check is already over and does not count.
        state.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(options.timeoutSeconds));
        transfer = launchLocked(identifier);
    }
    if (transfer) transfer->start();
}

// Makes the state's next transfer, or queues it behind the host's running
// ones (then null). Under the lock.
std::shared_ptr<HttpTransfer> VeltoRemoteImageTransport::Core::launchLocked(uint64_t identifier) {
    State& state = states.at(identifier);
    const std::string host = lowercased(Policy::hostComponent(state.currentURL).value_or(std::string()));
    // A queued fetch gets no new leg yet; legEnded launches it when a transfer to the same host
    // ends.
    if (runningPerHost[host] >= maximumConnectionsPerHost) {
        waitingPerHost[host].push_back(identifier);
        return nullptr;
    }
    ++runningPerHost[host];
    // Each launch and each redirect raises the leg, so events of earlier transfers stop matching:
    // the first transfer is leg 1, its redirect makes it 2, and the next transfer is leg 3.
    const uint64_t leg = ++state.leg;
    const long remaining = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(state.deadline - Clock::now()).count());
    const long limitSeconds = std::max(1L, std::lround(options.timeoutSeconds));

    HttpSessionConfiguration configuration;
    configuration.caFile = options.caFile;
    configuration.connectTimeoutSeconds = limitSeconds;
    configuration.idleTimeoutSeconds = limitSeconds;
    // What is left of the deadline, kept positive. With a timeout of 10 seconds and 4 already
    // used, the transfer gets 6000 milliseconds; a fetch that waited past its deadline gets 1.
    configuration.totalTimeoutMilliseconds = std::max(1L, remaining);
    configuration.protocols = "http,https";
    configuration.withoutProxy = true;
    const URIReference& url = state.currentURL;
    configuration.urlParts = HttpURLParts{lowercased(url.scheme.value_or("")), *url.host,
                                          url.port && !url.port->empty() ? url.port : std::nullopt,
                                          url.path, url.query};
    // Hands the transfer the addresses that networkCheck returned, so that it need not depend on a
    // second lookup with a different answer. The entry reads host, port, then addresses joined by
    // commas, as in host:443:A,[B] for an IPv4 address A and an IPv6 address B.
    if (!state.admission.addresses.empty()) {
        std::string pin = Policy::hostComponent(url).value_or("") + ":" + std::to_string(state.admission.port) + ":";
        for (std::size_t index = 0; index < state.admission.addresses.size(); ++index)
            pin += (index > 0 ? "," : "") + addressText(state.admission.addresses[index]);
        configuration.pinnedAddresses = {pin};
    }
    std::weak_ptr<Core> weak = weak_from_this();
    // Judges the socket address itself, in addition to the earlier check of the URL. The reason is
    // recorded before false is returned, so completed can report it. The core is held weakly
    // because it owns the transfer through its states, and a strong pointer here could keep both
    // alive.
    configuration.admitsSocketAddress = [weak, identifier, leg, rules = options.rules](int family,
                                                                                        std::span<const uint8_t> bytes) {
        const Policy::IPLiteral address{
            family == AF_INET ? Policy::IPLiteral::Family::ipv4 : Policy::IPLiteral::Family::ipv6,
            std::vector<uint8_t>(bytes.begin(), bytes.end())};
        if (rules.judgesConnectionPublic(address)) return true;
        if (auto core = weak.lock()) core->refuseConnection(identifier, leg);
        return false;
    };
    HttpRequest request{url.serialized(), "GET", {{"Accept", "image/*"}, {"User-Agent", userAgent()}}, {}};
    state.transfer = std::make_shared<HttpTransfer>(std::move(request), std::move(configuration),
                                                    std::make_shared<LegDelegate>(weak, identifier, leg, host));
    return state.transfer;
}

// Frees one slot of the host and starts at most one waiting fetch. Identifiers whose fetch has
// been cancelled are skipped, since launchLocked needs a registered state. The transfer is started
// after unlocking because its callbacks take the lock.
void VeltoRemoteImageTransport::Core::legEnded(const std::string& host) {
    std::shared_ptr<HttpTransfer> next;
    {
        std::lock_guard held(lock);
        if (--runningPerHost[host] <= 0) runningPerHost.erase(host);
        auto waiting = waitingPerHost.find(host);
        while (!next && waiting != waitingPerHost.end() && !waiting->second.empty()) {
            const uint64_t identifier = waiting->second.front();
            waiting->second.pop_front();
            if (states.contains(identifier)) next = launchLocked(identifier);
        }
        if (waiting != waitingPerHost.end() && waiting->second.empty()) waitingPerHost.erase(waiting);
    }
    if (next) next->start();
}

void VeltoRemoteImageTransport::Core::redirected(uint64_t identifier, uint64_t leg,
                                                 const std::optional<std::string>& resolved) {
    // A missing destination and one that cannot be parsed are treated alike: the fetch fails.
    std::optional<URIReference> target = resolved ? URIReference::parse(*resolved) : std::nullopt;
    URIReference from;
    int count = 0;
    uint64_t requested = 0;
    {
        std::lock_guard held(lock);
        const auto found = states.find(identifier);
        if (found == states.end() || found->second.leg != leg) return;
        State& state = found->second;
        ++state.leg; // this transfer's completion no longer speaks for the fetch
        if (!target) state.failure = std::string(noRedirectDestinationText);
        from = state.currentURL;
        count = state.redirectCount + 1;
        requested = state.generation;
    }
    if (!target) {
        finish(identifier, VeltoRemoteImageFetchFailure{std::string(noRedirectDestinationText)});
        return;
    }
    // The new destination needs its own name lookup, so the check goes to the pool. The raised
    // count is only passed along here and is stored once the redirect is admitted.
    admissionQueue().start([weak = weak_from_this(), identifier, target = std::move(*target), from, count, requested] {
        if (auto core = weak.lock()) core->admitRedirect(identifier, target, from, count, requested);
    });
}

// Checks a redirect with the URL it came from and its number in the chain, then moves the state to
// the new URL. The state is looked up again after the check because the fetch may have been
// cancelled while it ran. The old response head is dropped so that it cannot be reported for the
// new URL.
void VeltoRemoteImageTransport::Core::admitRedirect(uint64_t identifier, const URIReference& target,
                                                    const URIReference& from, int count, uint64_t requested) {
    std::expected<Policy::Admission, std::string> admission = Policy::networkCheck(target, from, count, options.rules);
    std::shared_ptr<HttpTransfer> transfer;
    {
        std::lock_guard held(lock);
        const auto found = states.find(identifier);
        if (found == states.end() || found->second.generation != requested) return;
        State& state = found->second;
        if (admission) {
            state.currentURL = target;
            state.redirectCount = count;
            state.admission = std::move(*admission);
            state.response.reset();
            transfer = launchLocked(identifier);
        } else {
            state.failure = admission.error();
        }
    }
    // No transfer can mean a refusal or a place in the host's queue; the admission tells which,
    // and only a refusal ends the fetch.
    if (transfer) transfer->start();
    else if (!admission) finish(identifier, VeltoRemoteImageFetchFailure{admission.error()});
}

// Refuses a bad status or an announced length over the limit before any body is collected. With
// the limit of 8,388,608 bytes, a 200 response announcing 9,000,000 is refused here. A reason
// recorded earlier is kept.
bool VeltoRemoteImageTransport::Core::receivedHead(uint64_t identifier, uint64_t leg, const HttpResponseHead& head) {
    std::lock_guard held(lock);
    const auto found = states.find(identifier);
    if (found == states.end() || found->second.leg != leg) return false;
    State& state = found->second;
    std::optional<std::string> finding = responseFinding(head.status, head.announcedLength, state.buffer.maximumBytes());
    state.response = head;
    const bool allowed = !finding;
    if (finding && !state.failure) state.failure = std::move(finding);
    return allowed;
}

bool VeltoRemoteImageTransport::Core::receivedData(uint64_t identifier, uint64_t leg, std::span<const char> chunk) {
    std::lock_guard held(lock);
    const auto found = states.find(identifier);
    if (found == states.end() || found->second.leg != leg) return false;
    State& state = found->second;
    // Counts the bytes that really arrive, whatever length was announced. With 8,388,000 bytes
    // held there is room for 608, so a chunk of 1,000 is refused whole and the fetch fails.
    if (state.buffer.append(chunk)) return true;
    state.failure = sizeText(state.buffer.maximumBytes());
    return false;
}

// Only records the reason, unless there is one already; the fetch itself ends when the transfer
// reports its completion.
void VeltoRemoteImageTransport::Core::refuseConnection(uint64_t identifier, uint64_t leg) {
    std::lock_guard held(lock);
    const auto found = states.find(identifier);
    if (found != states.end() && found->second.leg == leg && !found->second.failure)
        found->second.failure = std::string(Policy::localOrPrivateText);
}

// A recorded reason wins over the transfer's error, and without either the fetch succeeds. The
// reason is copied out because finish takes the lock itself.
void VeltoRemoteImageTransport::Core::completed(uint64_t identifier, uint64_t leg,
                                                std::optional<HttpTransferError> error) {
    std::optional<std::string> failure;
    {
        std::lock_guard held(lock);
        const auto found = states.find(identifier);
        if (found == states.end() || found->second.leg != leg) return;
        failure = found->second.failure;
    }
    if (failure) finish(identifier, VeltoRemoteImageFetchFailure{std::move(*failure)});
    else if (error) finish(identifier, VeltoRemoteImageFetchFailure{"Remote image request failed: " + error->description()});
    else finish(identifier, VeltoRemoteImageFetchResponse{});
}

// Removes the state and calls its completion; a response takes the state's
// body and head.
void VeltoRemoteImageTransport::Core::finish(uint64_t identifier, VeltoRemoteImageFetchOutcome outcome) {
    std::optional<State> state;
    {
        std::lock_guard held(lock);
        const auto found = states.find(identifier);
        // Whoever removes the state calls the completion, so a second finish for the same fetch
        // returns here and the caller is answered once.
        if (found == states.end()) return;
        state = std::move(found->second);
        states.erase(found);
    }
    if (auto* response = std::get_if<VeltoRemoteImageFetchResponse>(&outcome)) {
        response->bytes = state->buffer.take();
        response->response = std::move(state->response);
    }
    state->completion(std::move(outcome));
}

VeltoRemoteImageTransport::VeltoRemoteImageTransport() : VeltoRemoteImageTransport(Options{}) {}

VeltoRemoteImageTransport::VeltoRemoteImageTransport(Options options)
    : core_(std::make_shared<Core>(std::move(options))) {}

VeltoRemoteImageTransport::~VeltoRemoteImageTransport() { cancelAll(); }

void VeltoRemoteImageTransport::fetch(const URIReference& url, Completion completion) {
    uint64_t requested = 0;
    {
        // The generation is noted at the call, so a cancelAll that comes before the check has
        // finished still cancels this fetch.
        std::lock_guard held(core_->lock);
        requested = core_->generation;
    }
    admissionQueue().start([weak = std::weak_ptr(core_), url, completion = std::move(completion), requested]() mutable {
        if (auto core = weak.lock()) core->admitFirst(url, std::move(completion), requested);
    });
}

// Clearing the states makes later events of these transfers find nothing, so registered fetches
// end without a completion call; clearMemoryCache answers its own waiting requests for that
// reason. Fetches still in their first check are caught by the raised generation. The running
// counts are left alone, since legEnded lowers them for each transfer that completes. Cancelling
// waits until the lock is released because delegates take it.
void VeltoRemoteImageTransport::cancelAll() {
    std::vector<std::shared_ptr<HttpTransfer>> transfers;
    {
        std::lock_guard held(core_->lock);
        ++core_->generation;
        for (auto& [identifier, state] : core_->states)
            if (state.transfer) transfers.push_back(std::move(state.transfer));
        core_->states.clear();
        core_->waitingPerHost.clear();
    }
    for (const auto& transfer : transfers) transfer->cancel();
}

// Whole MiB, rounded down: 8,388,608 bytes give 8.
std::string VeltoRemoteImageTransport::sizeText(int64_t maximumBytes) {
    return "Remote image exceeds the " + std::to_string(maximumBytes / 1'048'576) + " MiB limit.";
}

// A length equal to the limit passes. The status is tested first, so an oversized error page is
// reported by its HTTP status.
std::optional<std::string> VeltoRemoteImageTransport::responseFinding(long status, int64_t declaredLength,
                                                                      int64_t maximumBytes) {
    if (status < 200 || status > 299) return "Remote image returned HTTP " + std::to_string(status) + ".";
    if (declaredLength > maximumBytes) return sizeText(maximumBytes);
    return std::nullopt;
}

} // namespace velto

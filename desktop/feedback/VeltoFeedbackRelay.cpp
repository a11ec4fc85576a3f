/*
 * Posts a feedback submission as JSON and reports one result for it through a completion. send()
 * cancels the request before it, validates and encodes the new one, and hands it to an Operation,
 * which receives the transfer's callbacks. Those callbacks check the redirect, head, size and
 * status, and all end in finish(), where the first result wins and goes to the main queue. A
 * generation counter in the shared core tells a late completion whether its operation is still the
 * current one.
 */
#include "desktop/feedback/VeltoFeedbackRelay.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "desktop/feedback/VeltoFeedbackSubmission.hpp"

namespace velto {

namespace {

VeltoFeedbackRelayFailure failure(VeltoFeedbackRelayFailure::Kind kind, const char* text) { return {kind, text}; }

using Kind = VeltoFeedbackRelayFailure::Kind;

std::string lowercased(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Accepts the 8-4-4-4-12 form in either case: dashes at exactly these four positions and hex
// digits elsewhere.
bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash != (text[index] == '-')) return false;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(text[index]))) return false;
    }
    return true;
}

// Only 202 with a valid receipt counts as success. Other statuses, 200 included, become failures,
// so the user is not told that a report arrived without confirmation.
VeltoFeedbackResult resultForStatus(long status, std::string_view body) {
    switch (status) {
    case 202:
        if (auto receipt = feedbackReceipt(body)) return *receipt;
        return std::unexpected(failure(Kind::invalidResponse, VeltoFeedbackRelayText::invalidReceipt));
    case 401:
    case 403:
    case 404: return std::unexpected(failure(Kind::unavailable, VeltoFeedbackRelayText::buildRefused));
    case 413: return std::unexpected(failure(Kind::invalidSubmission, VeltoFeedbackRelayText::tooLarge));
    case 429: return std::unexpected(failure(Kind::rejected, VeltoFeedbackRelayText::tooMany));
    default: return std::unexpected(failure(Kind::rejected, VeltoFeedbackRelayText::unconfirmed));
    }
}

} // namespace

std::optional<std::string> feedbackReceipt(std::string_view body) {
    // With exceptions turned off, malformed JSON yields a discarded value, which the next line
    // rejects.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.empty()) return std::nullopt;
    const auto ok = json.find("ok");
    if (ok == json.end() || !ok->is_boolean() || !ok->get<bool>()) return std::nullopt;
    const auto identifier = json.find("feedback_id");
    if (identifier == json.end() || !identifier->is_string()) return std::nullopt;
    const auto& text = identifier->get_ref<const std::string&>();
    if (!isUUID(text)) return std::nullopt;
    // Lower case gives one spelling for the same identifier, however the server wrote it.
    return lowercased(text);
}

// One request in flight: the transfer's delegate on its worker thread. The
// first result wins; it is handed to the main queue.
class VeltoFeedbackRelay::Operation final : public HttpTransferDelegate,
                                            public std::enable_shared_from_this<Operation> {
public:
    Operation(Completion callback, MainQueue mainQueue)
        : mainQueue_(std::move(mainQueue)), callback_(std::move(callback)) {}

    // Needs the operation to be owned by a shared_ptr already, because shared_from_this() throws
    // otherwise.
    void start(HttpRequest request, HttpSessionConfiguration configuration) {
        auto transfer = std::make_unique<HttpTransfer>(std::move(request), std::move(configuration), shared_from_this());
        HttpTransfer* started = transfer.get();
        {
            // The transfer is stored before it starts, so a callback that finishes early finds it
            // there to cancel. Starting happens outside the lock, since finish() takes the same
            // non-recursive mutex.
            std::lock_guard lock(finishLock_);
            transfer_ = std::move(transfer);
        }
        started->start();
    }

    void finish(VeltoFeedbackResult result) {
        Completion callback;
        std::unique_ptr<HttpTransfer> transfer;
        {
            std::lock_guard lock(finishLock_);
            // An empty callback marks the operation as finished, so later results are dropped
            // here.
            if (!callback_) return;
            callback = std::exchange(callback_, nullptr);
            transfer = std::move(transfer_);
        }
        // Cancelling happens after the lock is released: it may lead to another call of finish(),
        // which would deadlock on the held mutex but now returns at once.
        if (transfer) transfer->cancel();
        transfer.reset();
        // The completion runs from the main queue and not on the thread that called finish().
        mainQueue_.async([callback = std::move(callback), result = std::move(result)] { callback(result); });
    }

    void redirected(long, const std::string&) override {
        finish(std::unexpected(failure(Kind::invalidResponse, VeltoFeedbackRelayText::redirected)));
    }

    bool receivedHead(const HttpResponseHead& head) override {
        const std::string contentType = lowercased(head.header("Content-Type").value_or(""));
        // Parameters are allowed after a semicolon, as in "application/json; charset=utf-8", while
        // a longer type name such as "application/jsonp" is not.
        const bool json = contentType == "application/json" || contentType.starts_with("application/json;");
        // A length of -1 means none was announced and is let through; receivedData() still
        // enforces the limit on what arrives.
        const bool length = head.announcedLength == -1 ||
                            (head.announcedLength >= 0 &&
                             head.announcedLength <= static_cast<int64_t>(maximumResponseBytes));
        if (!json || !length) {
            finish(std::unexpected(failure(Kind::invalidResponse, VeltoFeedbackRelayText::invalidResponse)));
            return false;
        }
        statusCode_ = head.status;
        if (head.announcedLength >= 1) responseData_.reserve(static_cast<std::size_t>(head.announcedLength));
        return true;
    }

    bool receivedData(std::span<const char> chunk) override {
        // Testing the chunk alone first keeps the sum from wrapping around, and the stored data
        // never exceeds the maximum.
        if (chunk.size() > maximumResponseBytes || responseData_.size() + chunk.size() > maximumResponseBytes) {
            finish(std::unexpected(failure(Kind::invalidResponse, VeltoFeedbackRelayText::responseTooLarge)));
            return false;
        }
        responseData_.append(chunk.data(), chunk.size());
        return true;
    }

    // May come after a callback above has already finished the operation; the result given here is
    // then ignored.
    void completed(std::optional<HttpTransferError> error) override {
        if (error) {
            if (error->isCancelled()) finish(std::unexpected(VeltoFeedbackRelayFailure::cancelled()));
            else finish(std::unexpected(failure(Kind::network, VeltoFeedbackRelayText::unconfirmed)));
            return;
        }
        if (!statusCode_) {
            finish(std::unexpected(failure(Kind::invalidResponse, VeltoFeedbackRelayText::noResponse)));
            return;
        }
        finish(resultForStatus(*statusCode_, responseData_));
    }

private:
    MainQueue mainQueue_;
    // finish() can be reached from the worker thread and from the thread that calls send() or
    // cancel().
    std::mutex finishLock_;
    Completion callback_;                    // guarded; gone once finished
    std::unique_ptr<HttpTransfer> transfer_; // guarded
    // The worker thread's alone.
    std::string responseData_;
    // Stays empty until a head has been accepted, which is how completed() recognises a missing
    // response.
    std::optional<long> statusCode_;
};

VeltoFeedbackRelay::VeltoFeedbackRelay(VeltoFeedbackRelayConfiguration configuration,
                                       std::optional<HttpSessionConfiguration> session, MainQueue mainQueue)
    : configuration_(std::move(configuration)), session_(session.value_or(ephemeralConfiguration())),
      mainQueue_(std::move(mainQueue)) {}

// A running operation finishes on its own and only reaches its caller.
VeltoFeedbackRelay::~VeltoFeedbackRelay() = default;

std::expected<std::unique_ptr<VeltoFeedbackRelay>, VeltoFeedbackRelayFailure> VeltoFeedbackRelay::fromMainBundle() {
    auto configuration = VeltoFeedbackRelayConfiguration::fromMainBundle();
    if (!configuration) return std::unexpected(configuration.error());
    return std::make_unique<VeltoFeedbackRelay>(std::move(*configuration));
}

void VeltoFeedbackRelay::send(std::string_view message, std::string_view email,
                              const std::optional<std::string>& diagnostics, Completion completion) {
    // The counter rises and the previous operation ends before the new input is checked, so even
    // an invalid submission cancels the one in flight.
    const uint64_t generation = ++core_->operationGeneration;
    if (auto previous = std::exchange(core_->operation, nullptr))
        previous->finish(std::unexpected(VeltoFeedbackRelayFailure::cancelled()));

    const auto submission = VeltoFeedbackSubmission::make(message, email, diagnostics);
    if (!submission) {
        // Validation and encoding failures call the completion directly, before send() returns;
        // results of an operation come later through the main queue.
        completion(std::unexpected(submission.error()));
        return;
    }
    auto body = submission->encodedRequest();
    if (!body) {
        completion(std::unexpected(body.error()));
        return;
    }

    HttpRequest request;
    request.url = configuration_.endpointURL();
    request.method = "POST";
    // The length is taken here because the body is moved into the request afterwards.
    request.headers = {{"Authorization", "Bearer " + configuration_.token()},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json"},
                       {"User-Agent", "VeltoFeedback/1"},
                       {"Content-Length", std::to_string(body->size())}};
    request.body = std::move(*body);

    std::weak_ptr<Core> weakCore = core_;
    // If a second send() follows the first, the first completion runs with generation 1 while the
    // core holds 2, so it leaves the newer operation in place. The weak pointer lets the relay's
    // state go while a request is running, and the caller still gets its result.
    Completion wrapper = [weakCore, generation, completion = std::move(completion)](const VeltoFeedbackResult& result) {
        if (const auto core = weakCore.lock(); core && core->operationGeneration == generation) core->operation.reset();
        completion(result);
    };
    auto operation = std::make_shared<Operation>(std::move(wrapper), mainQueue_);
    // Stored before starting, so that cancel() or the next send() can find it.
    core_->operation = operation;
    operation->start(std::move(request), session_);
}

void VeltoFeedbackRelay::cancel() {
    // Raising the counter keeps the cancelled operation's completion from touching a later one.
    // That completion still runs, with the cancelled failure; with no operation in flight, only
    // the counter changes.
    ++core_->operationGeneration;
    if (auto previous = std::exchange(core_->operation, nullptr))
        previous->finish(std::unexpected(VeltoFeedbackRelayFailure::cancelled()));
}

} // namespace velto

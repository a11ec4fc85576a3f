#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/feedback/VeltoFeedbackRelayConfiguration.hpp"
#include "desktop/feedback/VeltoFeedbackRelayFailure.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/net/HttpSession.hpp"

namespace velto {

using VeltoFeedbackResult = std::expected<std::string, VeltoFeedbackRelayFailure>;

// What the feedback panel sends through.
class VeltoFeedbackSending {
public:
    using Completion = std::function<void(const VeltoFeedbackResult&)>;
    virtual ~VeltoFeedbackSending() = default;
    // `diagnostics` is none when the user left them out.
    virtual void send(std::string_view message, std::string_view email, const std::optional<std::string>& diagnostics,
                      Completion completion) = 0;
    virtual void cancel() = 0;
};

// Sends one piece of feedback as a single HTTPS POST to the product's relay
// and reads its receipt (the feedback identifier, lowercased). One operation
// at a time: a new `send` or `cancel` finishes the running one with
// `cancelled`. Preparation failures complete before `send` returns; network
// results arrive on the main queue. Nothing is retried or stored.
class VeltoFeedbackRelay final : public VeltoFeedbackSending {
public:
    static constexpr std::size_t maximumResponseBytes = 4096;

    explicit VeltoFeedbackRelay(VeltoFeedbackRelayConfiguration configuration,
                                std::optional<HttpSessionConfiguration> session = std::nullopt,
                                MainQueue mainQueue = MainQueue::standard());
    ~VeltoFeedbackRelay() override;

    // From the main bundle and the standard defaults.
    static std::expected<std::unique_ptr<VeltoFeedbackRelay>, VeltoFeedbackRelayFailure> fromMainBundle();
    static HttpSessionConfiguration ephemeralConfiguration() { return {}; }

    void send(std::string_view message, std::string_view email, const std::optional<std::string>& diagnostics,
              Completion completion) override;
    void cancel() override;

    const VeltoFeedbackRelayConfiguration& configuration() const { return configuration_; }

private:
    class Operation;
    struct Core {
        std::shared_ptr<Operation> operation;
        uint64_t operationGeneration = 0;
    };

    VeltoFeedbackRelayConfiguration configuration_;
    HttpSessionConfiguration session_;
    MainQueue mainQueue_;
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

// The receipt of a 202 body: the "feedback_id" lowercased, when "ok" is
// true and the identifier a UUID.
std::optional<std::string> feedbackReceipt(std::string_view body);

} // namespace velto

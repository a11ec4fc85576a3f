#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/feedback/VeltoFeedbackRelayFailure.hpp"

namespace velto {

// One piece of feedback with line ends normalised to line feeds and every
// field within its limit and free of control characters but tab and line feed.
class VeltoFeedbackSubmission {
public:
    static constexpr std::size_t maximumMessageBytes = 4096;
    static constexpr std::size_t maximumEmailBytes = 512;
    static constexpr std::size_t maximumDiagnosticsBytes = 4096;
    static constexpr std::size_t maximumRequestBytes = 12288;

    static std::expected<VeltoFeedbackSubmission, VeltoFeedbackRelayFailure>
    make(std::string_view message, std::string_view email, const std::optional<std::string>& diagnostics);

    // The compact JSON body with sorted keys.
    std::expected<std::string, VeltoFeedbackRelayFailure> encodedRequest() const;

    const std::string& message() const { return message_; }
    const std::string& email() const { return email_; }
    const std::string& diagnostics() const { return diagnostics_; }

    friend bool operator==(const VeltoFeedbackSubmission&, const VeltoFeedbackSubmission&) = default;

private:
    VeltoFeedbackSubmission(std::string message, std::string email, std::string diagnostics)
        : message_(std::move(message)), email_(std::move(email)), diagnostics_(std::move(diagnostics)) {}
    std::string message_;
    std::string email_;
    std::string diagnostics_;
};

// CR LF, then any remaining CR, become LF.
std::string normalizedLineEnds(std::string_view text);

} // namespace velto

#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/feedback/VeltoFeedbackRelayFailure.hpp"

namespace velto {

class PropertyList;
class UserDefaults;

// The relay endpoint and its bearer token. Only a configuration whose
// endpoint is exactly the product's relay endpoint and whose token is 64
// lowercase hexadecimal digits can be made. The token is a setting: the
// string stored under "VeltoFeedbackRelayToken" in the user defaults, else
// the bundle's value of the same key. It is never printed.
class VeltoFeedbackRelayConfiguration {
public:
    static constexpr std::string_view endpointInfoKey = "VeltoFeedbackRelayURL";
    static constexpr std::string_view tokenInfoKey = "VeltoFeedbackRelayToken";
    static constexpr std::string_view tokenDefaultsKey = "VeltoFeedbackRelayToken";
    static constexpr std::string_view endpointPath = "/api/feedback";

    // The endpoint this build was made for (VELTO_FEEDBACK_RELAY_URL); empty without one.
    static std::string_view productEndpoint();

    // `expectedEndpoint` is the product's endpoint outside tests.
    static std::expected<VeltoFeedbackRelayConfiguration, VeltoFeedbackRelayFailure>
    make(std::string_view endpointURL, std::string_view token, std::string_view expectedEndpoint = productEndpoint());

    // From an information dictionary and the user defaults.
    static std::expected<VeltoFeedbackRelayConfiguration, VeltoFeedbackRelayFailure>
    from(const std::optional<PropertyList>& infoDictionary, const UserDefaults& defaults,
         std::string_view expectedEndpoint = productEndpoint());
    // From the main bundle and the standard defaults.
    static std::expected<VeltoFeedbackRelayConfiguration, VeltoFeedbackRelayFailure> fromMainBundle();

    const std::string& endpointURL() const { return endpointURL_; }
    const std::string& token() const { return token_; }
    // The endpoint and "<redacted>" in place of the token.
    std::string description() const;

    friend bool operator==(const VeltoFeedbackRelayConfiguration&, const VeltoFeedbackRelayConfiguration&) = default;

private:
    VeltoFeedbackRelayConfiguration(std::string endpoint, std::string token)
        : endpointURL_(std::move(endpoint)), token_(std::move(token)) {}
    std::string endpointURL_;
    std::string token_;
};

} // namespace velto

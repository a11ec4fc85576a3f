/*
 * Builds the endpoint and token pair the relay runs on, or gives one `unavailable` failure
 * whatever the cause. Control runs from `fromMainBundle` to `from`, which gathers the strings, and
 * on to `make`, which checks them. No lookup skips those checks, and a caller cannot tell from the
 * failure which one refused.
 */
#include "desktop/feedback/VeltoFeedbackRelayConfiguration.hpp"

#include <QUrl>

#include "platform/bundle/MainBundle.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/plist/PropertyList.hpp"

#ifndef VELTO_FEEDBACK_RELAY_URL
#define VELTO_FEEDBACK_RELAY_URL ""
#endif

namespace velto {

namespace {

std::unexpected<VeltoFeedbackRelayFailure> notConfigured() {
    return std::unexpected(
        VeltoFeedbackRelayFailure{VeltoFeedbackRelayFailure::Kind::unavailable, VeltoFeedbackRelayText::notConfigured});
}

bool isLowercaseHexToken(std::string_view token) {
    // The length is tested first, and uppercase is refused: 64 characters with a single 'A' among
    // them fail.
    if (token.size() != 64) return false;
    for (const char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

std::string_view VeltoFeedbackRelayConfiguration::productEndpoint() { return VELTO_FEEDBACK_RELAY_URL; }

std::expected<VeltoFeedbackRelayConfiguration, VeltoFeedbackRelayFailure>
VeltoFeedbackRelayConfiguration::make(std::string_view endpointURL, std::string_view token,
                                      std::string_view expectedEndpoint) {
    const QUrl url(QString::fromUtf8(endpointURL.data(), static_cast<qsizetype>(endpointURL.size())), QUrl::StrictMode);
    if (!url.isValid() || endpointURL.empty()) return notConfigured();
    // The match is on bytes, not on URL meaning, so an added trailing slash or a capital letter in
    // the host is refused. An empty expected endpoint refuses every input.
    if (expectedEndpoint.empty() || endpointURL != expectedEndpoint) return notConfigured();
    const QUrl expected(QString::fromUtf8(expectedEndpoint.data(), static_cast<qsizetype>(expectedEndpoint.size())),
                        QUrl::StrictMode);
    // Because both strings are equal by now, these tests also reject a badly formed expected
    // endpoint. `port()` is -1 only when none is written, so an explicit ":443" is refused
    // although it is the HTTPS default.
    if (url.scheme() != QStringLiteral("https") || url.host().isEmpty() || url.host() != expected.host() ||
        url.port() != -1 || !url.userName().isEmpty() || !url.password().isEmpty() ||
        url.path() != QString::fromUtf8(endpointPath.data(), static_cast<qsizetype>(endpointPath.size())) ||
        url.hasQuery() || url.hasFragment())
        return notConfigured();
    if (!isLowercaseHexToken(token)) return notConfigured();
    return VeltoFeedbackRelayConfiguration(std::string(endpointURL), std::string(token));
}

std::expected<VeltoFeedbackRelayConfiguration, VeltoFeedbackRelayFailure>
VeltoFeedbackRelayConfiguration::from(const std::optional<PropertyList>& infoDictionary, const UserDefaults& defaults,
                                      std::string_view expectedEndpoint) {
    if (!infoDictionary) return notConfigured();
    const PropertyList* endpoint = infoDictionary->find(endpointInfoKey);
    if (endpoint == nullptr || endpoint->text() == nullptr) return notConfigured();
    // A stored token wins even when malformed: `make` then refuses it, and the bundled token is
    // not tried.
    std::optional<std::string> token = defaults.text(tokenDefaultsKey);
    if (!token) {
        const PropertyList* bundled = infoDictionary->find(tokenInfoKey);
        if (bundled == nullptr || bundled->text() == nullptr) return notConfigured();
        token = *bundled->text();
    }
    return make(*endpoint->text(), *token, expectedEndpoint);
}

std::expected<VeltoFeedbackRelayConfiguration, VeltoFeedbackRelayFailure>
VeltoFeedbackRelayConfiguration::fromMainBundle() {
    return from(MainBundle::main().infoDictionary(), UserDefaults::standard());
}

std::string VeltoFeedbackRelayConfiguration::description() const {
    return "endpoint " + endpointURL_ + ", token <redacted>";
}

} // namespace velto

/*
 * Builds the update settings of a build from its information property list. from() reads the
 * address and the Base64 key text, and make() accepts them when the key has 32 bytes and the
 * address passes the manifest's own validation. A missing or undecodable entry gives the general
 * `unavailable` failure, while a refused address gives the validator's error.
 */
#include "desktop/updatecore/VeltoUpdateConfiguration.hpp"

#include "desktop/updatecore/VeltoUpdateBase64.hpp"
#include "desktop/updatecore/VeltoUpdateManifest.hpp"
#include "editor/clipboard/URIReference.hpp"
#include "platform/bundle/MainBundle.hpp"

namespace velto {

namespace {

std::unexpected<VeltoUpdateFailure> notConfigured() {
    return std::unexpected(
        VeltoUpdateFailure(VeltoUpdateFailure::Kind::unavailable, "Automatic updates are not configured in this build."));
}

const std::string* infoText(const PropertyList& info, std::string_view key) {
    const PropertyList* value = info.find(key);
    return value == nullptr ? nullptr : value->text();
}

} // namespace

std::expected<VeltoUpdateConfiguration, VeltoUpdateFailure> VeltoUpdateConfiguration::from(const MainBundle& bundle) {
    const auto info = bundle.infoDictionary();
    if (!info) return notConfigured();
    const std::string* address = infoText(*info, manifestInfoKey);
    if (address == nullptr) return notConfigured();
    // The parsed reference serves as a check for a scheme: "updates/latest.json" has none and
    // stops here. The text as it was read goes on to make().
    const auto uri = URIReference::parse(*address);
    if (!uri || !uri->scheme) return notConfigured();
    const std::string* keyText = infoText(*info, publicKeyInfoKey);
    if (keyText == nullptr) return notConfigured();
    const auto key = VeltoUpdateBase64::decode(*keyText);
    if (!key) return notConfigured();
    return make(*address, *key);
}

std::expected<VeltoUpdateConfiguration, VeltoUpdateFailure>
VeltoUpdateConfiguration::make(std::string manifestURL, std::span<const uint8_t> publicKey) {
    if (publicKey.size() != 32) return notConfigured();
    const std::vector<uint8_t> zeros(64, 0);
    // The address rules live in the manifest's validate(), so a throwaway manifest with filler
    // fields carries the address through them.
    const VeltoUpdateManifest probe{
        .schema = 1,
        .build = 1,
        .version = "1",
        .minimumSystemVersion = "14.0",
        .url = manifestURL,
        .signature = VeltoUpdateBase64::encode(zeros),
        .size = 1,
        .uncompressedSize = 1,
        .notes = "Configured",
    };
    if (auto valid = probe.validate(manifestURL); !valid) return std::unexpected(valid.error());
    return VeltoUpdateConfiguration(std::move(manifestURL), std::vector<uint8_t>(publicKey.begin(), publicKey.end()));
}

} // namespace velto

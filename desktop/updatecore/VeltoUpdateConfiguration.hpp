#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/updatecore/VeltoUpdateFailure.hpp"

namespace velto {

class MainBundle;

// Where a build's updates come from and the key that signs them, as its
// information property list carries them.
class VeltoUpdateConfiguration {
public:
    static constexpr std::string_view manifestInfoKey = "VeltoUpdateManifestURL";
    static constexpr std::string_view publicKeyInfoKey = "VeltoUpdatePublicKey";
    static constexpr std::string_view expectedBundleIdentifier = "com.tessarwick.velto";

    // Reads the bundle's information property list afresh.
    static std::expected<VeltoUpdateConfiguration, VeltoUpdateFailure> from(const MainBundle& bundle);
    // A 32-byte key and a manifest address that passes the manifest's rules.
    static std::expected<VeltoUpdateConfiguration, VeltoUpdateFailure> make(std::string manifestURL,
                                                                            std::span<const uint8_t> publicKey);

    const std::string& manifestURL() const { return manifestURL_; }
    const std::vector<uint8_t>& publicKey() const { return publicKey_; }

    friend bool operator==(const VeltoUpdateConfiguration&, const VeltoUpdateConfiguration&) = default;

private:
    VeltoUpdateConfiguration(std::string manifestURL, std::vector<uint8_t> publicKey)
        : manifestURL_(std::move(manifestURL)), publicKey_(std::move(publicKey)) {}
    std::string manifestURL_;
    std::vector<uint8_t> publicKey_;
};

} // namespace velto

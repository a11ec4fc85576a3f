#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

// Whether remote images may be fetched for a document.
enum class VeltoRemoteImageAuthorization : uint8_t { withheld = 0, automaticForNewDocument = 1, documentAction = 2 };

constexpr bool allowsNetwork(VeltoRemoteImageAuthorization authorization) {
    return authorization != VeltoRemoteImageAuthorization::withheld;
}

constexpr std::string_view rawValue(VeltoRemoteImageAuthorization authorization) {
    switch (authorization) {
    case VeltoRemoteImageAuthorization::withheld: return "withheld";
    case VeltoRemoteImageAuthorization::automaticForNewDocument: return "automaticForNewDocument";
    case VeltoRemoteImageAuthorization::documentAction: return "documentAction";
    }
    return "withheld";
}

// The authorization a raw value names, compared with case; absent for any other text.
constexpr std::optional<VeltoRemoteImageAuthorization> remoteImageAuthorization(std::string_view raw) {
    for (const auto authorization : {VeltoRemoteImageAuthorization::withheld,
                                     VeltoRemoteImageAuthorization::automaticForNewDocument,
                                     VeltoRemoteImageAuthorization::documentAction})
        if (rawValue(authorization) == raw) return authorization;
    return std::nullopt;
}

} // namespace velto

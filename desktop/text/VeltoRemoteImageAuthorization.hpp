#pragma once

#include <cstdint>

namespace velto {

// Whether remote images may be fetched for a document.
enum class VeltoRemoteImageAuthorization : uint8_t { withheld = 0, automaticForNewDocument = 1, documentAction = 2 };

constexpr bool allowsNetwork(VeltoRemoteImageAuthorization authorization) {
    return authorization != VeltoRemoteImageAuthorization::withheld;
}

} // namespace velto

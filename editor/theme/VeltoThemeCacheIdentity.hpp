#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "markdown/base/Hash.hpp"

namespace velto {

// One exact state of a theme: the snapshot's identifier and revision. Caches
// of theme-dependent work key on it instead of on the whole definition.
struct VeltoThemeCacheIdentity {
    std::string identifier;
    uint64_t revision = 0;

    friend bool operator==(const VeltoThemeCacheIdentity&, const VeltoThemeCacheIdentity&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::VeltoThemeCacheIdentity> {
    std::size_t operator()(const velto::VeltoThemeCacheIdentity& identity) const noexcept {
        return velto::hashValues(identity.identifier, identity.revision);
    }
};

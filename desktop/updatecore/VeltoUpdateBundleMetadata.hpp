#pragma once

#include <cstdint>
#include <string>

namespace velto {

// The identity and version a bundle's Info.plist declares.
struct VeltoUpdateBundleMetadata {
    std::string identifier; // CFBundleIdentifier
    std::string executable; // CFBundleExecutable
    uint64_t build = 0;     // CFBundleVersion
    std::string version;    // CFBundleShortVersionString

    friend bool operator==(const VeltoUpdateBundleMetadata&, const VeltoUpdateBundleMetadata&) = default;
};

} // namespace velto

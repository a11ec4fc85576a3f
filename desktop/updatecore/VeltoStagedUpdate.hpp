#pragma once

#include <string>

#include "desktop/updatecore/VeltoUpdateManifest.hpp"

namespace velto {

// A verified, extracted and checked update waiting for quit: the manifest,
// its private staging folder and the new application inside it.
struct VeltoStagedUpdate {
    VeltoUpdateManifest manifest;
    std::string rootURL;
    std::string applicationURL;

    friend bool operator==(const VeltoStagedUpdate&, const VeltoStagedUpdate&) = default;
};

} // namespace velto

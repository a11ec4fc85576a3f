#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace velto {

// What the update helper replaces with what, and where it reports: the
// "install-handoff.json" of a staging folder.
struct VeltoUpdateInstallHandoff {
    int64_t schema = 1;
    std::string targetPath;
    std::string stagedApplicationPath;
    std::string resultPath;
    uint64_t build = 0;
    std::string version;
    bool relaunch = false;
    std::string firstNoteLine;
    std::string notes;

    // Schema 1 and every other field as given.
    static VeltoUpdateInstallHandoff make(std::string targetPath, std::string stagedApplicationPath,
                                          std::string resultPath, uint64_t build, std::string version, bool relaunch,
                                          std::string firstNoteLine, std::string notes);

    nlohmann::json json() const;
    // Every member required, none checked (a schema 2 decodes as 2).
    static std::optional<VeltoUpdateInstallHandoff> fromJSON(const nlohmann::json& object);

    friend bool operator==(const VeltoUpdateInstallHandoff&, const VeltoUpdateInstallHandoff&) = default;
};

} // namespace velto

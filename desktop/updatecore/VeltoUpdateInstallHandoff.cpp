/*
 * Turns the update helper's instructions into a JSON object and back. json() and fromJSON() must
 * agree on the member names, or a written file no longer reads back. Reading checks presence and
 * JSON type; the installer judges the schema and the paths afterwards.
 */
#include "desktop/updatecore/VeltoUpdateInstallHandoff.hpp"

#include <nlohmann/json.hpp>

#include "desktop/updatecore/VeltoUpdateJson.hpp"

namespace velto {

VeltoUpdateInstallHandoff VeltoUpdateInstallHandoff::make(std::string targetPath, std::string stagedApplicationPath,
                                                          std::string resultPath, uint64_t build, std::string version,
                                                          bool relaunch, std::string firstNoteLine, std::string notes) {
    // The values follow the order of the struct's members. The three paths share one type, so
    // swapping two of them would still compile.
    return {1,        std::move(targetPath), std::move(stagedApplicationPath), std::move(resultPath), build,
            std::move(version), relaunch, std::move(firstNoteLine), std::move(notes)};
}

nlohmann::json VeltoUpdateInstallHandoff::json() const {
    return {{"schema", schema},       {"targetPath", targetPath}, {"stagedApplicationPath", stagedApplicationPath},
            {"resultPath", resultPath}, {"build", build},         {"version", version},
            {"relaunch", relaunch},   {"firstNoteLine", firstNoteLine}, {"notes", notes}};
}

std::optional<VeltoUpdateInstallHandoff> VeltoUpdateInstallHandoff::fromJSON(const nlohmann::json& object) {
    using namespace VeltoUpdateJson;
    VeltoUpdateInstallHandoff handoff;
    // The object test comes first because the readers look members up by name. The chain stops at
    // the first missing or mistyped member, and the partly filled handoff is dropped.
    if (!object.is_object() || !readInteger(object, "schema", handoff.schema) ||
        !readText(object, "targetPath", handoff.targetPath) ||
        !readText(object, "stagedApplicationPath", handoff.stagedApplicationPath) ||
        !readText(object, "resultPath", handoff.resultPath) || !readInteger(object, "build", handoff.build) ||
        !readText(object, "version", handoff.version) || !readBoolean(object, "relaunch", handoff.relaunch) ||
        !readText(object, "firstNoteLine", handoff.firstNoteLine) || !readText(object, "notes", handoff.notes))
        return std::nullopt;
    return handoff;
}

} // namespace velto

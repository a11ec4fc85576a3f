#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace velto {

// How an install ended: the "install-result.json" of the private update folder.
struct VeltoUpdateInstallResult {
    enum class Outcome : uint8_t { installed, failed };

    int64_t schema = 1;
    Outcome outcome = Outcome::failed;
    uint64_t build = 0;
    std::string version;
    std::string firstNoteLine;
    std::string notes;   // at most 16384 bytes, plus a U+FFFD where the cut split a character
    std::string message; // at most 4096 bytes, cut at a grapheme boundary

    // Schema 1; the notes and the message cut to their limits.
    static VeltoUpdateInstallResult make(Outcome outcome, uint64_t build, std::string version,
                                         std::string firstNoteLine, std::string_view notes, std::string_view message);

    nlohmann::json json() const;
    static std::optional<VeltoUpdateInstallResult> fromJSON(const nlohmann::json& object);

    friend bool operator==(const VeltoUpdateInstallResult&, const VeltoUpdateInstallResult&) = default;
};

} // namespace velto

/*
 * Maps settings changes to strings and back through a single table, so both directions agree. A
 * new enumerator needs a row there and a larger array size.
 */
#include "desktop/settings/VeltoMacSettingsChange.hpp"

#include <array>
#include <utility>

namespace velto {

namespace {

constexpr std::array<std::pair<VeltoMacSettingsChange, std::string_view>, 5> rawValues{{
    {VeltoMacSettingsChange::fontSmoothing, "fontSmoothing"},
    {VeltoMacSettingsChange::selectionBar, "selectionBar"},
    {VeltoMacSettingsChange::remoteImages, "remoteImages"},
    {VeltoMacSettingsChange::zen, "zen"},
    {VeltoMacSettingsChange::textChecking, "textChecking"},
}};

} // namespace

std::string_view rawValue(VeltoMacSettingsChange change) {
    for (const auto& [value, raw] : rawValues)
        if (value == change) return raw;
    // Reached only for a value without a table row.
    return {};
}

// The match is exact and case-sensitive: "zen" is found, "Zen" gives nothing.
std::optional<VeltoMacSettingsChange> settingsChange(std::string_view raw) {
    for (const auto& [value, name] : rawValues)
        if (name == raw) return value;
    return std::nullopt;
}

} // namespace velto

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/updatecore/VeltoUpdateBundleMetadata.hpp"
#include "desktop/updatecore/VeltoUpdateFailure.hpp"

namespace velto {

// Whether a candidate bundle may replace an installed one: the same product,
// the announced and a newer build, intact under its identity record, and
// sealed by the same publisher. Failures are `codeIdentity` ones; nothing on
// disk changes.
namespace VeltoUpdateCodeIdentity {

inline constexpr int64_t maximumPropertyListBytes = 1048576;

std::expected<VeltoUpdateBundleMetadata, VeltoUpdateFailure> metadata(const std::string& bundle);

std::expected<void, VeltoUpdateFailure> validateCandidate(const std::string& candidate, const std::string& replacing,
                                                          uint64_t expectedBuild, const std::string& expectedVersion);

// "42" and "+42" as 42; none for anything else, 0 and overflow included.
std::optional<uint64_t> parseBuild(std::string_view text);

} // namespace VeltoUpdateCodeIdentity

} // namespace velto

#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "desktop/updatecore/VeltoUpdateFailure.hpp"

namespace velto {

// The check that makes a downloaded archive trusted: its exact size, then
// its pure Ed25519 signature over every byte of the file.
namespace VeltoUpdateArchiveSignature {

std::expected<void, VeltoUpdateFailure> verify(const std::string& archivePath, uint64_t expectedSize,
                                               std::span<const uint8_t> signature,
                                               std::span<const uint8_t> publicKey);

} // namespace VeltoUpdateArchiveSignature

} // namespace velto

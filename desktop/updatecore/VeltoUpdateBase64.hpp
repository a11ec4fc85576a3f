#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Standard padded base64 with no ignored characters (libsodium's original
// variant): the whole text must decode, padding bits included.
namespace velto::VeltoUpdateBase64 {

std::optional<std::vector<uint8_t>> decode(std::string_view text);
std::string encode(std::span<const uint8_t> bytes);

} // namespace velto::VeltoUpdateBase64

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// Strict Base64 of the standard alphabet (RFC 4648): padded, a length that is
// a multiple of 4, no white space.
namespace MarkdownBase64 {

std::string encoded(std::span<const uint8_t> bytes);
// Absent for any text that is not strict Base64.
std::optional<std::vector<uint8_t>> decoded(std::string_view text);

} // namespace MarkdownBase64

} // namespace velto

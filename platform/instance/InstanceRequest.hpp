#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// What a later launch hands to the running instance: where it was started,
// the desktop's activation token (may be empty) and its arguments.
struct InstanceRequest {
    std::string workingDirectory;
    std::string activationToken;
    std::vector<std::string> arguments;

    friend bool operator==(const InstanceRequest&, const InstanceRequest&) = default;
};

// The wire form: a 32-bit little-endian body length, then the fields in
// order, each a 32-bit little-endian length and its bytes.
namespace InstanceMessage {

// The most bytes of a whole message, header included.
inline constexpr std::size_t maximumBytes = 16u * 1024 * 1024;
inline constexpr std::size_t headerBytes = 4;

// None when the message would pass `maximumBytes`.
std::optional<std::string> encode(const InstanceRequest& request);
// The body length a header announces.
uint32_t bodyLength(std::string_view header);
// None unless the body holds at least the first two fields and ends with its last field.
std::optional<InstanceRequest> decode(std::string_view body);

} // namespace InstanceMessage

} // namespace velto

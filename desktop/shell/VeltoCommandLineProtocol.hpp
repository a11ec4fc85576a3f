#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/shell/VeltoCommandLinePathError.hpp"

namespace velto {

// The open requests of the command line: one URL per document,
// "velto://command-line/open?schema=1&state=<state>&path=<absolute path>".
// The sender's half (`preflight`, `requestURL`) and the receiver's
// (`target`, `validate`) share one resolver, so both classify a path alike.
namespace VeltoCommandLineProtocol {

inline constexpr std::string_view scheme = "velto";
inline constexpr std::string_view host = "command-line";
inline constexpr std::string_view path = "/open";
inline constexpr std::string_view schema = "1";
inline constexpr std::size_t maximumPaths = 256;
inline constexpr std::size_t maximumPathBytes = 16384;
inline constexpr std::size_t maximumRequestBytes = 49152;

enum class TargetState : uint8_t { existing, missing };
std::string_view rawValue(TargetState state);

// A file to open: its absolute, standardized path and whether it existed.
struct Target {
    std::string url;
    TargetState state = TargetState::existing;

    friend bool operator==(const Target&, const Target&) = default;
};

// What the last component of a path is, not following it.
struct Classification {
    enum class Kind : uint8_t { regularFile, directory, symbolicLink, otherFileType, missing, failed };
    Kind kind = Kind::missing;
    int32_t errorNumber = 0; // `failed` only

    friend bool operator==(const Classification&, const Classification&) = default;
};

using PathError = VeltoCommandLinePathError;
template <typename Value>
using Result = std::expected<Value, PathError>;

// Whether the lower-cased extension is "md", "markdown", "mdown", "mkd" or "mkdn".
bool isMarkdownExtension(std::string_view extension);
// The text after the last "." of the last component (none for a leading dot).
std::string_view pathExtension(std::string_view path);

Classification classifyPath(const std::string& path);
Result<Target> resolveTarget(const std::string& path, const std::string& currentDirectory);

// Sender: every path resolved in order, repeats dropped; more than 256 refused first.
Result<std::vector<Target>> preflight(const std::vector<std::string>& paths, const std::string& currentDirectory);
// Sender: the request of a target; `pathTooLong` past 49152 bytes.
Result<std::string> requestURL(const Target& target);

// Receiver: a target read strictly from a request; `malformedRequest` is its only error.
Result<Target> target(std::string_view url);
// Receiver: every target examined again; a state that changed refuses the batch.
Result<std::vector<Target>> validate(const std::vector<Target>& targets);

} // namespace VeltoCommandLineProtocol

} // namespace velto

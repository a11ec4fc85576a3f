#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace velto {

// A local asset's bytes, or a sentence for the user.
using MarkdownLocalAssetReadResult = std::expected<std::vector<uint8_t>, std::string>;

// The outcomes of a detailed read.
namespace MarkdownLocalAssetRead {
struct Success {
    std::vector<uint8_t> bytes;
    bool operator==(const Success&) const = default;
};
// The system's permission check refused a file or folder; a coordinated retry may help.
struct AccessDenied {
    std::string text;
    bool operator==(const AccessDenied&) const = default;
};
// Any other refusal; a retry does not help.
struct Failure {
    std::string text;
    bool operator==(const Failure&) const = default;
};
} // namespace MarkdownLocalAssetRead

using MarkdownLocalAssetDetailedReadResult =
    std::variant<MarkdownLocalAssetRead::Success, MarkdownLocalAssetRead::AccessDenied, MarkdownLocalAssetRead::Failure>;

} // namespace velto

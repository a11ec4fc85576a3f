#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/spelling/NSRange.hpp"

namespace velto {

// Text checking type bits.
namespace VeltoTextCheckingType {
inline constexpr uint64_t spelling = 2;
inline constexpr uint64_t grammar = 4;
inline constexpr uint64_t quote = 64;
inline constexpr uint64_t dash = 128;
inline constexpr uint64_t replacement = 256;
inline constexpr uint64_t correction = 512;
} // namespace VeltoTextCheckingType

// One issue of a grammar result; `range` is relative to the result's.
struct VeltoGrammarDetail {
    NSRange range;
    std::optional<std::string> description;
    std::vector<std::string> corrections;
    friend bool operator==(const VeltoGrammarDetail&, const VeltoGrammarDetail&) = default;
};

// One finding in the submitted text (UTF-16 ranges).
struct VeltoTextCheckingResult {
    uint64_t type = 0;
    NSRange range;
    std::vector<VeltoGrammarDetail> grammarDetails;
    std::optional<std::u16string> replacement;
    friend bool operator==(const VeltoTextCheckingResult&, const VeltoTextCheckingResult&) = default;
};

} // namespace velto

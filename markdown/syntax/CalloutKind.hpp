/*
 * Defines the callout kinds as one-byte values and converts them to and from their raw numbers,
 * rejecting numbers that match no kind.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "markdown/syntax/RawValue.hpp"

namespace velto {

// The kind of a callout, the payload of `MarkdownKind::callout`.
enum class CalloutKind : uint8_t {
    note = 0,
    tip = 1,
    important = 2,
    warning = 3,
    caution = 4,
};

inline constexpr std::array<CalloutKind, 5> allCalloutKinds{
    CalloutKind::note, CalloutKind::tip, CalloutKind::important, CalloutKind::warning, CalloutKind::caution,
};

constexpr uint8_t rawValue(CalloutKind kind) { return static_cast<uint8_t>(kind); }

template <>
struct RawValues<CalloutKind> {
    using Raw = uint8_t;
    static constexpr std::optional<CalloutKind> fromRaw(Raw raw) {
        // Relies on the raw values running from 0 to caution without gaps: 4 gives caution, 5
        // gives nullopt.
        if (raw > rawValue(CalloutKind::caution)) {
            return std::nullopt;
        }
        return static_cast<CalloutKind>(raw);
    }
};

} // namespace velto

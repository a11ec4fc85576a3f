#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace velto {

// Why the live-edit engine refused to combine texts.
//   overlap             a local edit and an external change claim the same
//                       bytes, or ranges that must be ordered are not;
//   arithmeticOverflow  an offset left the 64-bit range or became negative,
//                       or a replayed change could not be tracked;
//   unavailableHistory  raised by no engine operation; kept for callers;
//   invalidReplay       a replay's inputs are inconsistent or over a budget.
enum class EditorLiveIntegrationError : uint8_t {
    overlap = 0,
    arithmeticOverflow = 1,
    unavailableHistory = 2,
    invalidReplay = 3,
};

// The case name ("overlap"...).
std::string printedForm(EditorLiveIntegrationError error);

} // namespace velto

template <>
struct std::hash<velto::EditorLiveIntegrationError> {
    std::size_t operator()(velto::EditorLiveIntegrationError error) const noexcept {
        return std::hash<uint8_t>{}(static_cast<uint8_t>(error));
    }
};

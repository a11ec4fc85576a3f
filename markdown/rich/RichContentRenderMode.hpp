#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "markdown/syntax/DecodingError.hpp"
#include "markdown/syntax/RawValue.hpp"
#include "markdown/syntax/RawValueJson.hpp"

namespace velto {

// Where math and Mermaid content is rendered; render budgets are chosen per
// mode. Raw values are the texts "screen", "quickLook" and "pdf".
enum class RichContentRenderMode : uint8_t {
    screen = 0,
    quickLook = 1,
    pdf = 2,
};

constexpr std::string_view rawValue(RichContentRenderMode mode) {
    switch (mode) {
    case RichContentRenderMode::screen:
        return "screen";
    case RichContentRenderMode::quickLook:
        return "quickLook";
    case RichContentRenderMode::pdf:
        return "pdf";
    }
    return "screen";
}

// Exactly the three raw texts, case-sensitive.
template <>
struct RawValues<RichContentRenderMode> {
    using Raw = std::string_view;
    static constexpr std::optional<RichContentRenderMode> fromRaw(Raw raw) {
        for (auto mode : {RichContentRenderMode::screen, RichContentRenderMode::quickLook, RichContentRenderMode::pdf}) {
            if (raw == rawValue(mode)) {
                return mode;
            }
        }
        return std::nullopt;
    }
};

} // namespace velto

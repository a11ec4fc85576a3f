#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/syntax/DecodingError.hpp"

namespace velto {

// The report of one reached limit in the document model. `code` is "KX-LIM-"
// and three digits; `message` is one sentence without final full stop.
// Built memberwise: `VeltoLimitNotice{code, message, range, observed, allowed}`.
struct VeltoLimitNotice {
    std::string code;
    std::string message;
    std::optional<ByteRange> range; // the part of the document affected, when known
    std::optional<int64_t> observed; // the count or size found
    std::optional<int64_t> allowed;  // the limit that applied

    // "code: message", followed by " (observed N, allowed M)." only when both
    // numbers are present. The range is never printed.
    std::string description() const;

    // Keyed form: "code" and "message" required; "range" ([lower, upper],
    // never reversed), "observed" and "allowed" written only when present.
    nlohmann::json toJson() const;
    static std::expected<VeltoLimitNotice, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const VeltoLimitNotice&, const VeltoLimitNotice&) = default;
};

std::ostream& operator<<(std::ostream& stream, const VeltoLimitNotice& notice);

// The printed form shared by limit notices and rich-content diagnostics.
std::string describeLimitReport(std::string_view code, std::string_view message, std::optional<int64_t> observed,
                                std::optional<int64_t> allowed);

} // namespace velto

template <>
struct std::hash<velto::VeltoLimitNotice> {
    std::size_t operator()(const velto::VeltoLimitNotice& notice) const noexcept {
        return velto::hashValues(notice.code, notice.message, notice.range, notice.observed, notice.allowed);
    }
};

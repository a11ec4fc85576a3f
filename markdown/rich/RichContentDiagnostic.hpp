#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "markdown/base/Hash.hpp"
#include "markdown/rich/MarkdownSourceRange.hpp"
#include "markdown/syntax/DecodingError.hpp"

namespace velto {

// A limit or syntax problem of math or Mermaid content: "KX-LIM-" codes for
// a reached limit, "KX-SYN-" for a syntax problem. Unlike a limit notice the
// range is always present (`MarkdownSourceRange::zero` for the whole text).
// Built memberwise: `RichContentDiagnostic{code, message, range, observed, allowed}`.
struct RichContentDiagnostic {
    std::string code;
    std::string message; // one sentence without final full stop
    MarkdownSourceRange range;
    std::optional<int64_t> observed;
    std::optional<int64_t> allowed;

    // The same printed form as a limit notice: "code: message", then
    // " (observed N, allowed M)." only when both numbers are present.
    std::string description() const;

    // Keyed form: "code", "message" and "range" ({"location", "length"})
    // required; "observed" and "allowed" written only when present.
    nlohmann::json toJson() const;
    static std::expected<RichContentDiagnostic, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const RichContentDiagnostic&, const RichContentDiagnostic&) = default;
};

std::ostream& operator<<(std::ostream& stream, const RichContentDiagnostic& diagnostic);

} // namespace velto

template <>
struct std::hash<velto::RichContentDiagnostic> {
    std::size_t operator()(const velto::RichContentDiagnostic& diagnostic) const noexcept {
        return velto::hashValues(diagnostic.code, diagnostic.message, diagnostic.range, diagnostic.observed,
                                 diagnostic.allowed);
    }
};

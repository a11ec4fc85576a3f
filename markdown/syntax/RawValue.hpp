#pragma once

#include <optional>

namespace velto {

// Raw-value conversion of an enumeration. Each enumeration with raw values
// specialises `RawValues` with the raw type and a `fromRaw` that gives no
// value for raw values outside the enumeration.
template <typename Enumeration>
struct RawValues;

// The enumerator with raw value `raw`, or none: `fromRaw<MarkdownTokenRole>(3)`.
template <typename Enumeration>
constexpr std::optional<Enumeration> fromRaw(typename RawValues<Enumeration>::Raw raw) {
    return RawValues<Enumeration>::fromRaw(raw);
}

} // namespace velto

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "markdown/base/Hash.hpp"

namespace velto {

// The document-level construct open at a line boundary that can swallow many
// lines: a fenced code block, display math, an HTML block that ends at an end
// marker, or an HTML comment. Equality compares the case and, for the three
// payload cases, the payload.
class StructuralOpening {
public:
    enum class Kind : uint8_t {
        nothing = 0,
        fence = 1,       // payload: the code block's packed fence state word
        mathDisplay = 2, // payload: the display form's raw value
        htmlBlock = 3,   // payload: the HTML block condition's raw value
        comment = 4,
    };

    constexpr StructuralOpening() = default;

    static constexpr StructuralOpening nothing() { return {}; }
    static constexpr StructuralOpening fence(uint64_t stateWord) { return {Kind::fence, stateWord}; }
    static constexpr StructuralOpening mathDisplay(uint64_t form) { return {Kind::mathDisplay, form}; }
    static constexpr StructuralOpening htmlBlock(uint64_t condition) { return {Kind::htmlBlock, condition}; }
    static constexpr StructuralOpening comment() { return {Kind::comment, 0}; }

    constexpr Kind kind() const { return kind_; }
    // 0 for `nothing` and `comment`.
    constexpr uint64_t payload() const { return payload_; }
    constexpr bool isNothing() const { return kind_ == Kind::nothing; }

    friend constexpr bool operator==(StructuralOpening, StructuralOpening) = default;

private:
    constexpr StructuralOpening(Kind kind, uint64_t payload) : kind_(kind), payload_(payload) {}

    Kind kind_ = Kind::nothing;
    uint64_t payload_ = 0;
};

} // namespace velto

template <>
struct std::hash<velto::StructuralOpening> {
    std::size_t operator()(velto::StructuralOpening opening) const noexcept {
        return velto::hashValues(static_cast<uint8_t>(opening.kind()), opening.payload());
    }
};

#pragma once

#include <cstdint>

namespace velto {

// What a list marker shows: an ordinal, a bullet of a nesting level, or a
// task box. Only the payload of the case is meaningful; the others stay 0.
class EditorListMarkerKind {
public:
    enum class Case : uint8_t { ordered, unordered, task };

    static constexpr EditorListMarkerKind ordered(uint64_t ordinal) { return {Case::ordered, ordinal, 0, false}; }
    static constexpr EditorListMarkerKind unordered(uint16_t level) { return {Case::unordered, 0, level, false}; }
    static constexpr EditorListMarkerKind task(bool checked) { return {Case::task, 0, 0, checked}; }

    constexpr Case kind() const { return case_; }
    constexpr uint64_t ordinal() const { return ordinal_; }
    constexpr uint16_t bulletLevel() const { return level_; }
    constexpr bool isChecked() const { return checked_; }

    friend constexpr bool operator==(EditorListMarkerKind, EditorListMarkerKind) = default;

private:
    constexpr EditorListMarkerKind(Case kind, uint64_t ordinal, uint16_t level, bool checked)
        : case_(kind), ordinal_(ordinal), level_(level), checked_(checked) {}

    Case case_;
    uint64_t ordinal_;
    uint16_t level_;
    bool checked_;
};

} // namespace velto

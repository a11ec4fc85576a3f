#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "markdown/base/Hash.hpp"

namespace velto {

// The style a whole display line is measured and drawn in. Only `heading`
// carries a payload, its level; other cases keep level 0.
class EditorTextStyle {
public:
    enum class Case : uint8_t {
        body = 0,        // ordinary text, empty and blank lines
        heading = 1,     // heading text of level 1 to 6
        code = 2,        // monospaced text
        tableHeader = 3, // bold body text
        composing = 4,   // markup being typed and shown literally
    };

    constexpr EditorTextStyle() = default;
    constexpr EditorTextStyle(Case kind) : case_(kind) {} // NOLINT: cases convert
    static constexpr EditorTextStyle heading(int level) {
        EditorTextStyle style(Case::heading);
        style.level_ = level;
        return style;
    }

    static const EditorTextStyle body;
    static const EditorTextStyle code;
    static const EditorTextStyle tableHeader;
    static const EditorTextStyle composing;

    constexpr Case kind() const { return case_; }
    // The heading level; 0 for other cases.
    constexpr int level() const { return level_; }

    friend constexpr bool operator==(EditorTextStyle, EditorTextStyle) = default;

private:
    Case case_ = Case::body;
    int level_ = 0;
};

inline constexpr EditorTextStyle EditorTextStyle::body{EditorTextStyle::Case::body};
inline constexpr EditorTextStyle EditorTextStyle::code{EditorTextStyle::Case::code};
inline constexpr EditorTextStyle EditorTextStyle::tableHeader{EditorTextStyle::Case::tableHeader};
inline constexpr EditorTextStyle EditorTextStyle::composing{EditorTextStyle::Case::composing};

} // namespace velto

template <>
struct std::hash<velto::EditorTextStyle> {
    std::size_t operator()(velto::EditorTextStyle style) const noexcept {
        if (style.kind() == velto::EditorTextStyle::Case::heading) {
            return velto::hashValues(static_cast<int>(style.kind()), style.level());
        }
        return velto::hashValues(static_cast<int>(style.kind()));
    }
};

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "markdown/math/MathNode.hpp"

namespace velto {

// The parse outcome of inline formulas, per text: the tree, or nothing when
// the formula does not parse (a limit, the time limit or a syntax problem).
// Lines are rebuilt for every draw and geometry query while one parse may
// take up to 100 ms, so each text is parsed once; a failure stays a failure.
// Emptied whole when it reaches its limit.
class VeltoInlineMathCache {
public:
    static constexpr std::size_t limit = 1024;

    std::optional<MathNode> parsed(std::string_view text);

    // Parses on every call when off (for measuring what the cache saves).
    void setEnabled(bool enabled);
    std::size_t size() const { return entries_.size(); }

    // One parse with the inline limits: standard limits, 16 MiB of scratch,
    // 100 ms and no cancellation.
    static std::optional<MathNode> parse(std::string_view text);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::optional<MathNode>, Hash, std::equal_to<>> entries_;
    bool enabled_ = true;
};

} // namespace velto

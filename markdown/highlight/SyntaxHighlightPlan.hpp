#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "markdown/base/Hash.hpp"
#include "markdown/highlight/SyntaxHighlightToken.hpp"

namespace velto {

// The colouring of one code block.
// Invariants: tokens ascend by location without overlaps, and two tokens of
// the same kind never touch. A plan that reached a limit holds no tokens.
struct SyntaxHighlightPlan {
    std::vector<SyntaxHighlightToken> tokens;
    // A lexer ran to the end (or the language is plain text).
    bool wasHighlighted = false;
    // A limit stopped highlighting.
    bool reachedLimit = false;

    friend bool operator==(const SyntaxHighlightPlan&, const SyntaxHighlightPlan&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::SyntaxHighlightPlan> {
    std::size_t operator()(const velto::SyntaxHighlightPlan& plan) const noexcept {
        std::size_t seed = 0;
        for (const velto::SyntaxHighlightToken& token : plan.tokens) {
            velto::hashCombine(seed, token);
        }
        velto::hashCombine(seed, plan.wasHighlighted);
        velto::hashCombine(seed, plan.reachedLimit);
        return seed;
    }
};

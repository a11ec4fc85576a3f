#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "markdown/base/Clock.hpp"
#include "markdown/math/MathParseResult.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

// Parses one math formula of the LaTeX subset into a `MathNode` tree. Never
// fails: the first limit, budget, deadline or syntax problem becomes the one
// diagnostic of the result ("KX-LIM-014" or "KX-SYN-201") and the root is
// then the whole source as text. Pure: no shared state, no threads, no locks.
namespace velto::MathParser {

// `source` is UTF-8; an ill-formed sequence counts as one U+FFFD character
// spanning its bytes. `scratchByteLimit` bounds the modelled working memory,
// `timeLimit` runs from the start of the call on `clock` (the real boot-time
// clock when empty), and `isCancelled` (may be empty) is asked on the calling
// thread once before parsing and then every 256 row steps.
MathParseResult parse(std::string_view source, const MarkdownLimits& limits, int64_t scratchByteLimit,
                      std::chrono::duration<double> timeLimit, std::function<bool()> isCancelled,
                      MonotonicClock clock = {});

// Row steps between two consultations of the deadline and the callback.
inline constexpr int64_t guardInterval = 256;

} // namespace velto::MathParser

/*
 * Runs the Mermaid parser on sources that must be refused and checks the one diagnostic each of
 * them gives. A test lists its inputs as FailureCase rows, with the expected diagnostic built by
 * syntax or limit. Then expectFailures passes each row through parseWith and compares the result
 * in both its structured and its text form.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "markdown/mermaid/MermaidParser.hpp"

namespace velto::MermaidTest {

using namespace std::chrono_literals;

inline constexpr int64_t generousScratch = 16'777'216;

// The duration and a callback that returns false are fixed here, so callers vary the source,
// limits and scratch alone.
inline MermaidParseResult parseWith(std::string_view source, const MarkdownLimits& limits = MarkdownLimits::standard(),
                                    int64_t scratch = generousScratch) {
    return MermaidParser::parse(source, limits, scratch, 10s, [] { return false; });
}

inline MarkdownSourceRange range(int64_t location, int64_t length) { return MarkdownSourceRange(location, length); }

inline RichContentDiagnostic syntax(std::string message, MarkdownSourceRange at) {
    return {"KX-SYN-101", std::move(message), at, std::nullopt, std::nullopt};
}

inline RichContentDiagnostic limit(std::string message, MarkdownSourceRange at, int64_t observed, int64_t allowed) {
    return {"KX-LIM-011", std::move(message), at, observed, allowed};
}

// A source whose every diagnostic-relevant detail is in the row.
struct FailureCase {
    const char* label;
    std::string source;
    RichContentDiagnostic expected;
    std::function<void(MarkdownLimits&)> adjust = nullptr;
    int64_t scratch = generousScratch;
};

inline void expectFailures(const std::vector<FailureCase>& cases) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        MarkdownLimits limits = MarkdownLimits::standard();
        // Limits start from the standard set for each row, so one row's adjustment cannot reach
        // the next.
        if (c.adjust) {
            c.adjust(limits);
        }
        MermaidParseResult result = parseWith(c.source, limits, c.scratch);
        EXPECT_FALSE(result.diagram.has_value());
        // A count other than one returns from the whole function, which keeps front() valid but
        // skips the remaining rows.
        ASSERT_EQ(result.diagnosticDetails.size(), 1u);
        EXPECT_EQ(result.diagnosticDetails.front(), c.expected);
        EXPECT_EQ(result.diagnostics, std::vector<std::string>{c.expected.description()});
    }
}

} // namespace velto::MermaidTest

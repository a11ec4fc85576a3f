/*
 * Prints how the text in the VELTO_DUMP environment variable is divided into spans and laid out
 * into lines, for reading by eye; it asserts nothing and is skipped while that variable is unset.
 */
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include "editor/tests/layout/LayoutTestSupport.hpp"
namespace velto {
TEST(SpanDump, Dump) {
    const char* text = std::getenv("VELTO_DUMP");
    if (!text) GTEST_SKIP();
    testing::LaidOutDocument doc(text);
    for (auto& s : doc.spans) std::printf("[%llu,%llu) cat=%d role=%d depth=%d\n", (unsigned long long)s.range.lowerBound, (unsigned long long)s.range.upperBound, (int)s.kind.category(), s.role ? (int)*s.role : -1, s.depth);
    auto r = doc.layout();
    // Positions and sizes are divided by 65536 to print whole units; any fraction is dropped.
    for (auto& l : r.lines) std::printf("line [%llu,%llu) block [%llu,%llu) y=%lld h=%d w=%d d=%d style=%d x=%d\n", (unsigned long long)l.sourceRange.lowerBound, (unsigned long long)l.sourceRange.upperBound, (unsigned long long)l.blockRange.lowerBound, (unsigned long long)l.blockRange.upperBound, (long long)(l.y/65536), l.height/65536, l.width/65536, l.indentDepth, (int)l.style.kind(), l.x/65536);
}
}

/*
 * Prints how the Markdown engine parses the file named by the DUMP variable, and asserts nothing.
 * The bytes go through one engine in windows of WIN bytes, 65536 by default, and each window
 * starts at the offset and in the parser state where the one before it ended. Without DUMP the
 * test returns at once and passes.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
using namespace velto;
static std::string esc(std::string s){std::string o; for(char c: s){ if(c==10) o+="\\n"; else o+=c;} return o;}
TEST(Scratch, Dump) {
    const char* path = std::getenv("DUMP");
    if (!path) return;
    std::ifstream f(path, std::ios::binary);
    std::string t((std::istreambuf_iterator<char>(f)), {});
    BufferMarkdownSource src(std::span((const uint8_t*)t.data(), t.size()));
    ContainerEngine e(FeatureRegistry::registeredFeatures());
    uint64_t win = std::getenv("WIN") ? std::strtoull(std::getenv("WIN"),0,10) : 65536;
    uint64_t off = 0; ParserState st = ParserState::documentStart();
    while (off < t.size()) {
        // The last window is cut at the end of the text: 100 bytes with WIN=64 ask for 0..64 and
        // then, if that was scanned whole, for 64..100.
        auto w = e.parse(src, ByteRange(off, std::min<uint64_t>(off+win, t.size())), ParseContext{off, st});
        printf("== window %llu..%llu entry:", (unsigned long long)w.scannedRange.lowerBound, (unsigned long long)w.scannedRange.upperBound);
        for (auto& c : st.openContainers) printf(" %d", (int)c.kind.category());
        if (st.openLeaf) printf(" leaf%d", (int)st.openLeaf->category);
        printf("\n");
        for (auto& s : w.spans) {
            printf("%*s[%llu,%llu) k%d r%d '%s'\n", s.depth*2, "", (unsigned long long)s.range.lowerBound,(unsigned long long)s.range.upperBound,
              (int)s.kind.category(), s.role? (int)*s.role:0, esc(t.substr(s.range.lowerBound, std::min<uint64_t>(s.range.count(), 30))).c_str());
        }
        // A window that gets no further than its start ends the loop, which would otherwise ask
        // for the same offset for ever.
        st = w.endingState; if (w.scannedRange.upperBound<=off) break; off = w.scannedRange.upperBound;
    }
}

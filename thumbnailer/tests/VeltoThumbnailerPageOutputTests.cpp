#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "updater/tests/UpdaterTestSupport.hpp"

namespace velto {
namespace {

// FNV-1a 64 of a file's bytes.
uint64_t fingerprint(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
    return hash;
}

std::string hex(uint64_t value) {
    char digits[19];
    std::snprintf(digits, sizeof digits, "0x%016llx", static_cast<unsigned long long>(value));
    return digits;
}

// The thumbnailer's PNG of each fixture at each size, as the program wrote it
// when these were taken: the cards below 256 and the pages from there on,
// with footnotes and reference links whose definitions lie below the page
// but inside the inspected prefix, and a file longer than the prefix. The
// default theme, light, as a home without an appearance file gives it.
TEST(ThumbnailerPageOutputTest, ThePNGsStayByteForByteAsTheyWere) {
    testing::ensureWidgetApplication();
    struct Case {
        const char* fixture;
        int size;
        uint64_t png;
    };
    const std::vector<Case> cases{
        {"prose.md", 128, 0x9a9c856a922ded34ULL},
        {"prose.md", 256, 0x71da9c2e8bd2225cULL},
        {"prose.md", 512, 0x5d6a911d2244756fULL},
        {"prose.md", 1024, 0x8eadd3a06e98bc22ULL},
        {"prose.md", 2048, 0x3648d91809d36544ULL},
        {"footnotes.md", 128, 0xfecf6adeb32b1c09ULL},
        {"footnotes.md", 256, 0x68caa3a4bb7ed946ULL},
        {"footnotes.md", 512, 0x8ce008e9d5d3a042ULL},
        {"footnotes.md", 1024, 0x29edd3df0134bd64ULL},
        {"footnotes.md", 2048, 0x1e959269b7f00142ULL},
        {"references.md", 128, 0xa491fb8337730997ULL},
        {"references.md", 256, 0xa9def3ab432b5da6ULL},
        {"references.md", 512, 0x9e58d9374325f435ULL},
        {"references.md", 1024, 0x888fdf58410f4834ULL},
        {"references.md", 2048, 0x24031bb7d2c2b491ULL},
        {"planning.md", 128, 0xc8dd5a8c4fa659e5ULL},
        {"planning.md", 256, 0x7da7184aaac982e0ULL},
        {"planning.md", 512, 0xa14785c0d7c212caULL},
        {"planning.md", 1024, 0x4e950b503f8d1590ULL},
        {"planning.md", 2048, 0xe78663898d387fdaULL},
        {"long.md", 128, 0xcfd9b530b90a82cfULL},
        {"long.md", 256, 0x0efb5d742bdfa77bULL},
        {"long.md", 512, 0x8640bd9517d2782bULL},
        {"long.md", 1024, 0xb2009dd5470d6328ULL},
        {"long.md", 2048, 0x1b189969065dad2aULL},
    };
    testing::TestFolder folder;
    const std::vector<std::string> environment{"HOME=" + folder / "no-such-home"};
    for (const Case& row : cases) {
        const std::string input = std::string(VELTO_THUMBNAILER_FIXTURES) + "/pages/" + row.fixture;
        const std::string output = folder / (std::string(row.fixture) + "-" + std::to_string(row.size) + ".png");
        const testing::HelperRun run = testing::runHelper(
            VELTO_THUMBNAILER_BINARY, {"-s", std::to_string(row.size), input, output}, environment, folder);
        ASSERT_EQ(run.status, 0) << row.fixture << " " << row.size << ": " << run.error;
        EXPECT_EQ(hex(fingerprint(testing::readFile(output))), hex(row.png)) << row.fixture << " " << row.size;
    }
}

} // namespace
} // namespace velto

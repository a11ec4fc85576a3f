/*
 * Checks the limits that bound math and Mermaid renders: how the constructors normalize
 * out-of-range input, what the presets hold, and how equality and hashing treat the fields. Each
 * test walks a table of rows under a SCOPED_TRACE, so a failure names its row. The normalization
 * and equality rows are run through both limit types, whose common fields are reached through
 * their base RenderLimitsFields.
 */
#include "desktop/rich/MathRenderLimits.hpp"
#include "desktop/rich/MermaidRenderLimits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace velto {
namespace {

using Seconds = std::chrono::duration<double>;
constexpr double infinity = std::numeric_limits<double>::infinity();
// Unequal to everything, itself included, so a field that kept it would fail any EXPECT_EQ. The
// expected columns of the normalization table hold none.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The first five numbers go to both constructors. Dimension and scale then have an expected value
// for each type, because the types normalize them differently; the last three expectations are
// shared.
struct NormalizationCase {
    const char* label;
    double dimension;
    double scale;
    int64_t scratch;
    double seconds;
    int64_t cache;
    double mathDimension;
    double mathScale;
    double mermaidDimension;
    double mermaidScale;
    int64_t expectedScratch;
    double expectedSeconds;
    int64_t expectedCache;
};

// The types part ways on three inputs: an infinite dimension becomes 8192 for math but stays
// infinite for Mermaid, a NaN dimension becomes 8192 or 1, and a NaN scale becomes 0.1 or 0.01.
// Otherwise they agree: a dimension of 0.25 rises to 1, scales 0 and 2 are brought to 0.01 and 1,
// and negative or NaN limits become 0.
TEST(RenderLimitsTest, InitializersNormalizeEachTypeByItsOwnRules) {
    const NormalizationCase cases[] = {
        {"infinite dimension", infinity, 0.5, 10, 1, 10, 8192, 0.5, infinity, 0.5, 10, 1, 10},
        {"NaN dimension", notANumber, 0.5, 10, 1, 10, 8192, 0.5, 1, 0.5, 10, 1, 10},
        {"dimension below 1", 0.25, 0.5, 10, 1, 10, 1, 0.5, 1, 0.5, 10, 1, 10},
        {"scale 0", 100, 0, 10, 1, 10, 100, 0.01, 100, 0.01, 10, 1, 10},
        {"scale 2", 100, 2, 10, 1, 10, 100, 1, 100, 1, 10, 1, 10},
        {"scale NaN", 100, notANumber, 10, 1, 10, 100, 0.1, 100, 0.01, 10, 1, 10},
        {"negative limits", 100, 0.5, -1, -2, -3, 100, 0.5, 100, 0.5, 0, 0, 0},
        {"NaN time limit", 100, 0.5, 10, notANumber, 10, 100, 0.5, 100, 0.5, 10, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const MathRenderLimits math(RichContentRenderMode::quickLook, c.dimension, c.scale, c.scratch,
                                    Seconds{c.seconds}, c.cache);
        const MermaidRenderLimits mermaid(RichContentRenderMode::quickLook, c.dimension, c.scale, c.scratch,
                                          Seconds{c.seconds}, c.cache);
        EXPECT_EQ(math.maximumOutputDimension, c.mathDimension);
        EXPECT_EQ(math.minimumLegibleScale, c.mathScale);
        EXPECT_EQ(mermaid.maximumOutputDimension, c.mermaidDimension);
        EXPECT_EQ(mermaid.minimumLegibleScale, c.mermaidScale);
        // The casts give both list elements one type. The list copies just the base part of each
        // object, which is enough for the fields read here.
        for (const RenderLimitsFields& fields : {static_cast<const RenderLimitsFields&>(math),
                                                 static_cast<const RenderLimitsFields&>(mermaid)}) {
            EXPECT_EQ(fields.mode, RichContentRenderMode::quickLook);
            EXPECT_EQ(fields.scratchByteLimit, c.expectedScratch);
            EXPECT_EQ(fields.timeLimit.count(), c.expectedSeconds);
            EXPECT_EQ(fields.memoryCacheByteLimit, c.expectedCache);
        }
    }
}

// The preset is stored by value as the base type, so a row keeps only the shared fields, whichever
// limits type it came from.
struct PresetCase {
    const char* label;
    RenderLimitsFields preset;
    RichContentRenderMode mode;
    int64_t scratch;
    double seconds;
    int64_t cache;
};

// Scratch and cache are in bytes, time in seconds: 16777216 is 16 MiB. Both PDF presets have a
// cache limit of 0, under which the math memory cache refuses every insertion.
TEST(RenderLimitsTest, PresetsHoldTheirTablesValues) {
    const PresetCase cases[] = {
        {"math screen", MathRenderLimits::screen(), RichContentRenderMode::screen, 16777216, 0.1, 8388608},
        {"math quick look", MathRenderLimits::quickLook(), RichContentRenderMode::quickLook, 8388608, 0.1, 8388608},
        {"math pdf", MathRenderLimits::pdf(), RichContentRenderMode::pdf, 16777216, 0.5, 0},
        {"mermaid screen", MermaidRenderLimits::screen(), RichContentRenderMode::screen, 33554432, 0.25, 25165824},
        {"mermaid quick look", MermaidRenderLimits::quickLook(), RichContentRenderMode::quickLook, 16777216, 0.25,
         25165824},
        {"mermaid pdf", MermaidRenderLimits::pdf(), RichContentRenderMode::pdf, 33554432, 1.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.preset.mode, c.mode);
        EXPECT_EQ(c.preset.maximumOutputDimension, 8192);
        EXPECT_EQ(c.preset.minimumLegibleScale, 0.1);
        EXPECT_EQ(c.preset.scratchByteLimit, c.scratch);
        EXPECT_EQ(c.preset.timeLimit.count(), c.seconds);
        EXPECT_EQ(c.preset.memoryCacheByteLimit, c.cache);
    }
}

// Each change is applied to its own fresh screen preset. It takes the base type, so one row serves
// both limit types.
struct EqualityCase {
    const char* label;
    std::function<void(RenderLimitsFields&)> changeFirst;
    std::function<void(RenderLimitsFields&)> changeSecond;
    bool equal;
};

template <typename Limits>
void expectEquality(const EqualityCase& c) {
    Limits first = Limits::screen();
    Limits second = Limits::screen();
    c.changeFirst(first);
    c.changeSecond(second);
    EXPECT_EQ(first == second, c.equal);
    // Equal values must hash alike, while unequal ones may collide, so hashes are compared only
    // for equal rows.
    if (c.equal) {
        EXPECT_EQ(std::hash<Limits>{}(first), std::hash<Limits>{}(second));
    }
}

// The zero rows matter for the hash: 0.0 and -0.0 compare equal but differ in their bits, so
// hashing the raw bits would break the rule. The NaN row shows that equality compares values, not
// bits.
TEST(RenderLimitsTest, EqualityAndHashFollowTheFieldsValues) {
    const auto nothing = [](RenderLimitsFields&) {};
    const EqualityCase cases[] = {
        {"same preset", nothing, nothing, true},
        {"mode alone differs", nothing, [](RenderLimitsFields& f) { f.mode = RichContentRenderMode::pdf; }, false},
        // The initializer raises both to 1, so they are written directly.
        {"dimension 0.0 and -0.0", [](RenderLimitsFields& f) { f.maximumOutputDimension = 0.0; },
         [](RenderLimitsFields& f) { f.maximumOutputDimension = -0.0; }, true},
        {"scale 0.0 and -0.0", [](RenderLimitsFields& f) { f.minimumLegibleScale = 0.0; },
         [](RenderLimitsFields& f) { f.minimumLegibleScale = -0.0; }, true},
        {"time limit differs", nothing, [](RenderLimitsFields& f) { f.timeLimit = Seconds{0.2}; }, false},
        {"cache limit differs", nothing, [](RenderLimitsFields& f) { f.memoryCacheByteLimit = 1; }, false},
        {"NaN dimension is unequal to itself", [](RenderLimitsFields& f) { f.maximumOutputDimension = notANumber; },
         [](RenderLimitsFields& f) { f.maximumOutputDimension = notANumber; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expectEquality<MathRenderLimits>(c);
        expectEquality<MermaidRenderLimits>(c);
    }
}

} // namespace
} // namespace velto

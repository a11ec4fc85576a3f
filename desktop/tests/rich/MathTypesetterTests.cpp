/*
 * Runs MathTypesetter::typeset from source to result and checks its failures, cache, size
 * clamping, shrinking, fallback text and painted pixels. A failure is not an exception: the result
 * carries one diagnostic and shows the source as its text. The fixture's typeset passes a fake
 * clock that stands still by default, or jumps past the deadline at a chosen read, so timeouts can
 * be placed at an exact point of the work.
 */
#include "desktop/rich/MathTypesetter.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "desktop/rich/MathTypesetMemoryCache.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "markdown/math/MathParser.hpp"

namespace velto {
namespace {

// A clock that reads 0 until its `jumpAt`-th read, and from then on a time
// far past any deadline. Counts its reads.
struct JumpingClock {
    // Shared with the closures that clock() returns, so the owner can read the count afterwards
    // and a closure may outlive its JumpingClock, as it does in stoppedClock().
    std::shared_ptr<std::atomic<uint64_t>> reads = std::make_shared<std::atomic<uint64_t>>(0);
    uint64_t jumpAt = std::numeric_limits<uint64_t>::max();

    MonotonicClock clock() const {
        // Reads are counted from one, so jumpAt = 1 makes even the first read late. The >= keeps
        // later reads late as well, so time never runs backwards.
        return [reads = reads, jumpAt = jumpAt] {
            return ++*reads >= jumpAt ? uint64_t{1} << 62 : uint64_t{0};
        };
    }
};

// A clock that never moves, so no deadline passes however loaded the machine.
MonotonicClock stoppedClock() { return JumpingClock().clock(); }

class MathTypesetterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
    // The cache outlives a single test, and an entry left by an earlier one would turn an expected
    // miss into a hit.
    void SetUp() override { MathTypesetter::clearMemoryCache(); }

    VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);

    // An empty callback means no cancellation. The default screen limits allow caching; pass the
    // pdf limits for a call that must neither find nor leave an entry.
    MathTypesetResult typeset(const std::string& source, const MathRenderLimits& limits = MathRenderLimits::screen(),
                              const std::function<bool()>& cancelled = {}, const MonotonicClock& clock = stoppedClock(),
                              double size = 20, bool display = true) {
        return MathTypesetter::typeset(source, theme, size, display, MarkdownLimits::standard(), limits, cancelled,
                                       clock);
    }

    // Clock reads of a whole successful typeset of `source`.
    uint64_t readsOf(const std::string& source) {
        // A cached answer would skip work and could make the count too low.
        MathTypesetter::clearMemoryCache();
        JumpingClock counting;
        // A failed run would stop early and count too few reads, so success is checked before the
        // number is used.
        EXPECT_TRUE(typeset(source, MathRenderLimits::pdf(), {}, counting.clock()).succeeded());
        return *counting.reads;
    }
};

// Returns an empty string when there is no diagnostic, so a caller's comparison fails instead of
// reading past the end.
std::string onlyDiagnostic(const MathTypesetResult& result) {
    EXPECT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnosticDetails.size(), 1u);
    return result.diagnostics.empty() ? "" : result.diagnostics[0];
}

// The limits, callback or clock of a case break one thing at a time, so the full text of the
// diagnostic shows which check spoke.
TEST_F(MathTypesetterTest, EachFailureGivesItsOneDiagnostic) {
    const std::string source = "\\frac{a}{b}";
    const uint64_t reads = readsOf(source);
    const auto parse = MathParser::parse(source, MarkdownLimits::standard(), 1 << 24, std::chrono::seconds(10), {});
    // Mirrors the typesetter's own estimate and has to change with it: four bytes per source byte,
    // 96 per node and four per glyph. For this 11-byte source the first term is 44.
    const int64_t estimate = 4 * static_cast<int64_t>(source.size()) + 96 * parse.nodeCount + 4 * parse.glyphCount;
    // The expected text is taken from the parser, so the typesetter has to pass the message on
    // unchanged.
    const auto syntax = MathParser::parse("\\frac{a", MarkdownLimits::standard(), 1 << 24, std::chrono::seconds(10), {});

    MathRenderLimits invalid = MathRenderLimits::screen();
    invalid.minimumLegibleScale = 0;
    MathRenderLimits scratch = MathRenderLimits::screen();
    // One byte under the estimate is the largest budget that must be refused, and it makes the
    // observed and allowed numbers differ by one.
    scratch.scratchByteLimit = estimate - 1;
    const auto jumpAt = [](uint64_t read) {
        JumpingClock clock;
        clock.jumpAt = read;
        return clock.clock();
    };

    // The deadline cases count back from the end of a successful run: the last read is the final
    // check, the one before it falls inside the layout, and the third before the last comes ahead
    // of the layout. With 9 reads in total the clock would jump at 9, 8 and 6. Adding or removing
    // a clock read in the typesetter moves these positions.
    const struct {
        const char* label;
        std::string source;
        MathRenderLimits limits;
        std::function<bool()> cancelled;
        MonotonicClock clock;
        std::string description;
    } cases[] = {
        {"invalid budget", source, invalid, {}, stoppedClock(), "KX-LIM-014: Math render configuration is invalid"},
        {"cancelled", source, MathRenderLimits::screen(), [] { return true; }, stoppedClock(),
         "KX-LIM-014: Math render was cancelled"},
        {"syntax error passed on", "\\frac{a", MathRenderLimits::screen(), {}, stoppedClock(),
         syntax.diagnostics.at(0)},
        {"scratch estimate over the budget", source, scratch, {}, stoppedClock(),
         "KX-LIM-014: Math scratch storage exceeds the render budget (observed " + std::to_string(estimate) +
             ", allowed " + std::to_string(estimate - 1) + ")."},
        {"deadline passed before the layout", source, MathRenderLimits::screen(), {}, jumpAt(reads - 3),
         "KX-LIM-014: Math render was cancelled or exceeded its layout budget"},
        {"layout stopped by its guard", source, MathRenderLimits::screen(), {}, jumpAt(reads - 1),
         "KX-LIM-014: Math render was cancelled or exceeded its layout budget"},
        {"deadline passed at the end", source, MathRenderLimits::screen(), {}, jumpAt(reads),
         "KX-LIM-014: Math render was cancelled or exceeded its deadline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MathTypesetter::clearMemoryCache();
        const auto result = typeset(c.source, c.limits, c.cancelled, c.clock);
        EXPECT_EQ(onlyDiagnostic(result), c.description);
        EXPECT_FALSE(result.wasCached);
        // Widening byte by byte to UTF-16 is right because the sources here are plain ASCII.
        EXPECT_EQ(result.attributedString->text(), std::u16string(c.source.begin(), c.source.end()));
    }
    EXPECT_TRUE(syntax.diagnosticDetails.at(0).code == "KX-SYN-201");

    // No time at all: the parser's own deadline, or the layout's.
    MathRenderLimits noTime = MathRenderLimits::screen();
    noTime.timeLimit = std::chrono::duration<double>(0);
    // With a jump at read 1 the clock gives the same time on each read, so no time elapses, and a
    // limit of zero must still count as used up. Which check notices it first is left open, so
    // just the code is compared.
    const std::string failure = onlyDiagnostic(typeset(source, noTime, {}, jumpAt(1)));
    EXPECT_TRUE(failure.starts_with("KX-LIM-014: ")) << failure;
    EXPECT_FALSE(typeset(source, noTime, {}, jumpAt(1)).succeeded());
}

TEST_F(MathTypesetterTest, AnInvalidBudgetFailsBeforeTheCallbackAndTheCache) {
    // Puts "x" into the cache, so that a lookup made before the limits are checked would have
    // something to find.
    ASSERT_TRUE(typeset("x").succeeded());
    const struct {
        const char* label;
        void (*change)(MathRenderLimits&);
    } cases[] = {
        {"scale 0", [](MathRenderLimits& l) { l.minimumLegibleScale = 0; }},
        {"scale above 1", [](MathRenderLimits& l) { l.minimumLegibleScale = 1.5; }},
        {"dimension 0", [](MathRenderLimits& l) { l.maximumOutputDimension = 0; }},
        {"dimension negative", [](MathRenderLimits& l) { l.maximumOutputDimension = -1; }},
        {"dimension infinite", [](MathRenderLimits& l) { l.maximumOutputDimension = INFINITY; }},
        {"negative scratch", [](MathRenderLimits& l) { l.scratchByteLimit = -1; }},
        {"negative cache", [](MathRenderLimits& l) { l.memoryCacheByteLimit = -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MathRenderLimits limits = MathRenderLimits::screen();
        c.change(limits);
        int asked = 0;
        // Taken just before the call; an unchanged value afterwards is the evidence that no lookup
        // happened.
        const uint64_t clockBefore = MathTypesetMemoryCache::shared().clock();
        // The callback never cancels, as the count cannot be negative; it just records whether it
        // was asked.
        const auto result = typeset("x", limits, [&asked] { return ++asked < 0; });
        EXPECT_EQ(onlyDiagnostic(result), "KX-LIM-014: Math render configuration is invalid");
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(MathTypesetMemoryCache::shared().clock(), clockBefore) << "the cache was not looked at";
    }
}

TEST_F(MathTypesetterTest, CachedResultsAndTheirKeys) {
    const auto first = typeset("x^2");
    ASSERT_TRUE(first.succeeded());
    EXPECT_FALSE(first.wasCached);
    EXPECT_EQ(first.accessibilityDescription,
              "Math: " + MathParser::parse("x^2", MarkdownLimits::standard(), 1 << 24, std::chrono::seconds(1), {})
                             .root.accessibilityDescription() +
                  ". Source: x^2");
    const auto second = typeset("x^2");
    EXPECT_TRUE(second.wasCached);
    EXPECT_TRUE(second.diagnostics.empty());
    EXPECT_EQ(second.attributedString, first.attributedString);
    // Source, size and limits match the cached entry, so a miss here shows that the display flag
    // is part of the key.
    EXPECT_FALSE(typeset("x^2", MathRenderLimits::screen(), {}, stoppedClock(), 20, false).wasCached)
        << "display alone differs";

    int asked = 0;
    // The first poll lets the call through and the second cancels it: a hit is followed by another
    // poll, and a cancellation there wins over the cached result.
    const auto cancelledAfterHit = typeset("x^2", MathRenderLimits::screen(), [&asked] { return ++asked == 2; });
    EXPECT_EQ(onlyDiagnostic(cancelledAfterHit), "KX-LIM-014: Math render was cancelled");
    EXPECT_EQ(asked, 2);

    // The first round would fill the cache if this budget allowed it; the second would then report
    // a hit.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(typeset("y", MathRenderLimits::pdf()).wasCached) << "the pdf budget caches nothing";
    }
}

TEST_F(MathTypesetterTest, FontSizesAreClamped) {
    // Values that are not finite fall back to 16 and are not clamped to an end of the range, so
    // infinity gives 16 while 1000 gives 512.
    const struct {
        double requested;
        double effective;
    } cases[] = {{NAN, 16}, {INFINITY, 16}, {0.5, 1}, {1000, 512}, {20, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        const auto result = typeset("x", MathRenderLimits::screen(), {}, stoppedClock(), c.requested);
        ASSERT_TRUE(result.succeeded());
        EXPECT_DOUBLE_EQ(result.attributedString->runs().at(0).attributes.font.size, c.effective);
    }
}

TEST_F(MathTypesetterTest, LargeOutputShrinksWhileItStaysLegible) {
    const auto natural = typeset("x", MathRenderLimits::pdf());
    const QSizeF size = naturalSize(*natural.attributedString);
    const double extent = std::max(size.width(), size.height());

    MathRenderLimits shrinking = MathRenderLimits::pdf();
    // Forces a scale of 1 / 1.5: an extent of 30 gets a limit of 20 and the font goes from 20 to
    // about 13.33. The tiny surplus keeps rounding from pushing the shrunk output over the limit
    // again.
    shrinking.maximumOutputDimension = extent / 1.5 + 1e-6;
    const auto shrunk = typeset("x", shrinking);
    ASSERT_TRUE(shrunk.succeeded()) << ::testing::PrintToString(shrunk.diagnostics);
    EXPECT_NEAR(shrunk.attributedString->runs().at(0).attributes.font.size, 20 / 1.5, 1e-3);

    // A fraction's gaps do not shrink with its parts, so 90 % of the size
    // still overflows 90 % of the extent.
    const auto fraction = typeset("\\frac{a}{b}", MathRenderLimits::pdf());
    const QSizeF fractionSize = naturalSize(*fraction.attributedString);
    MathRenderLimits gaps = MathRenderLimits::pdf();
    gaps.maximumOutputDimension = 0.9 * std::max(fractionSize.width(), fractionSize.height());
    EXPECT_EQ(onlyDiagnostic(typeset("\\frac{a}{b}", gaps)),
              "KX-LIM-014: Math output exceeds the dimension limit after scaling");

    MathRenderLimits illegible = MathRenderLimits::pdf();
    // The message rounds outwards: the extent goes up to the next whole number and the limit of
    // 2.5 is cut to 2. The scale needed is far below the 0.5 still allowed, so this fails before a
    // smaller layout could help.
    illegible.maximumOutputDimension = 2.5;
    illegible.minimumLegibleScale = 0.5;
    EXPECT_EQ(onlyDiagnostic(typeset("x", illegible)),
              "KX-LIM-014: Math output cannot remain legible within the dimension limit (observed " +
                  std::to_string(static_cast<int64_t>(std::ceil(extent))) + ", allowed 2).");
}

TEST_F(MathTypesetterTest, TheFallbackShowsTheSourceInTheMonospacedFace) {
    const auto result = typeset("\\frac{a");
    ASSERT_FALSE(result.succeeded());
    const auto& text = *result.attributedString;
    ASSERT_EQ(text.runs().size(), 1u);
    const auto& attributes = text.runs()[0].attributes;
    // The fallback has a fixed size of 13 and ignores the 20 that was requested.
    EXPECT_EQ(attributes.font, theme.monoFont(13, VeltoFontWeight::regular));
    EXPECT_EQ(attributes.foreground, VeltoColors::qColor(theme.danger));
    EXPECT_EQ(attributes.background, VeltoColors::qColor(VeltoColors::color(theme.danger, 0.08)));
    EXPECT_EQ(attributes.toolTip, result.diagnostics.at(0));
    EXPECT_EQ(text.paragraphStyle().lineBreak, VeltoParagraphStyle::LineBreak::byCharacter);
    EXPECT_EQ(result.accessibilityDescription,
              "Math source fallback. " + result.diagnostics.at(0) + ". Source: \\frac{a");
    // The cache is not cleared between the two calls, so a stored fallback would show up as a hit
    // here.
    EXPECT_FALSE(typeset("\\frac{a").wasCached) << "a fallback is never cached";

    // The short form must agree with typeset in both the text and the diagnostics.
    const auto [string, diagnostics] = MathTypesetter::attributedString("\\frac{a", theme, 20, true);
    EXPECT_EQ(diagnostics, result.diagnostics);
    EXPECT_EQ(string->text(), text.text());
}

TEST_F(MathTypesetterTest, FractionRootAndMatrixShowInPixels) {
    const struct {
        const char* source;
        std::function<void(const QImage&, const QSizeF&)> check;
    } cases[] = {
        {"\\frac{a}{b}",
         [](const QImage& image, const QSizeF&) {
             // A dark row spanning most of the width: the rule.
             bool rule = false;
             for (int y = 0; y < image.height() && !rule; ++y) {
                 int dark = 0;
                 // Counts the dark pixels of one row; more than half the width must be dark, so an
                 // image 40 pixels wide needs at least 21.
                 for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
                 rule = dark > image.width() / 2;
             }
             EXPECT_TRUE(rule);
         }},
        {"\\sqrt{x}",
         [](const QImage& image, const QSizeF&) {
             bool underline = false;
             for (int y = 0; y < image.height() && !underline; ++y) {
                 int dark = 0;
                 // Scans the right half alone, to keep clear of the root sign, but measures
                 // against the full width: of 30 columns, 15 are scanned and at least 11 must be
                 // dark. The threshold of 160 admits greyer pixels than the 128 used for the
                 // fraction rule.
                 for (int x = image.width() / 2; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 160;
                 underline = dark > image.width() / 3;
             }
             EXPECT_TRUE(underline);
         }},
        {"\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}",
         [](const QImage& image, const QSizeF&) {
             // Looks at full columns from `from` up to but not including `to`, and a single dark
             // pixel is enough.
             const auto darkInColumns = [&image](int from, int to) {
                 for (int x = from; x < to; ++x) {
                     for (int y = 0; y < image.height(); ++y) {
                         if (qGray(image.pixel(x, y)) < 128) return true;
                     }
                 }
                 return false;
             };
             EXPECT_TRUE(darkInColumns(0, 8)) << "left parenthesis";
             EXPECT_TRUE(darkInColumns(image.width() - 8, image.width())) << "right parenthesis";
         }},
    };
    // The light appearance gives dark ink on the white background, which the grey thresholds above
    // depend on.
    VeltoTheme light = VeltoTheme::forAppearance(VeltoAppearance::light, 1, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto result =
            MathTypesetter::typeset(c.source, light, 24, true, MarkdownLimits::standard(), MathRenderLimits::pdf());
        ASSERT_TRUE(result.succeeded());
        const VeltoTextLine line(*result.attributedString);
        const QSizeF size = line.naturalSize();
        // Rounded up so that a fractional last row or column is not cut off.
        QImage image(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())),
                     QImage::Format_ARGB32);
        // A new QImage has undefined contents, and leftover dark pixels could satisfy the checks.
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is read.
            QPainter painter(&image);
            // The y coordinate is the baseline, so the ascent brings the top of the line to 0. It
            // is stored in units of 1/65536: 1310720 is 20 pixels.
            line.draw(painter, QPointF(0, line.ascent() / 65536.0));
        }
        c.check(image, size);
    }
}

} // namespace
} // namespace velto

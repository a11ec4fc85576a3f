/*
 * Turns math source into an attributed line, or into the source text in a danger style with one
 * diagnostic. A render checks its budget, tries the shared cache, parses, estimates scratch
 * storage and lays the formula out, a second time at a smaller font size if the result is too
 * large. One deadline, set after a cache miss, spans the parse and both passes. Failures leave
 * through the fallback and are not cached; only a result that passes the last check is stored.
 */
#include "desktop/rich/MathTypesetter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "desktop/rich/MathTypesetMemoryCache.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"
#include "markdown/math/MathParser.hpp"

namespace velto::MathTypesetter {
namespace {

constexpr double defaultFontSize = 16;
constexpr double smallestFontSize = 1;
constexpr double largestFontSize = 512;
constexpr double fallbackFontSize = 13;
constexpr double fallbackBackgroundAlpha = 0.08;
constexpr int64_t scratchPerSourceByte = 4;
constexpr int64_t scratchPerNode = 96;
constexpr int64_t scratchPerGlyph = 4;
constexpr int64_t largest = std::numeric_limits<int64_t>::max();

RichContentDiagnostic limitDiagnostic(std::string message, std::optional<int64_t> observed = std::nullopt,
                                      std::optional<int64_t> allowed = std::nullopt) {
    return {"KX-LIM-014", std::move(message), MarkdownSourceRange::zero, observed, allowed};
}

const char* const cancelledMessage = "Math render was cancelled";
const char* const layoutBudgetMessage = "Math render was cancelled or exceeded its layout budget";

// The description is taken first, since the diagnostic is moved into the result at the end. The
// same text serves as tool tip and as part of the accessibility string.
MathTypesetResult fallback(std::string_view source, const VeltoTheme& theme, RichContentDiagnostic diagnostic) {
    const std::string description = diagnostic.description();
    VeltoTextAttributes attributes;
    attributes.font = theme.monoFont(fallbackFontSize, VeltoFontWeight::regular);
    attributes.foreground = VeltoColors::qColor(theme.danger);
    attributes.background = VeltoColors::qColor(VeltoColors::color(theme.danger, fallbackBackgroundAlpha));
    attributes.toolTip = description;
    VeltoAttributedLine text;
    text.append(source, attributes);
    text.setParagraphStyle({VeltoParagraphStyle::LineBreak::byCharacter, VeltoParagraphStyle::Alignment::natural});
    std::string accessibility = "Math source fallback. " + description + ". Source: " + std::string(source);
    return MathTypesetResult(std::move(text).frozen(), {std::move(diagnostic)}, std::move(accessibility), false);
}

// The MathRenderLimits constructor already normalizes these values, but the fields can be changed
// afterwards, so they are tested again before use.
bool validBudget(const MathRenderLimits& limits) {
    return std::isfinite(limits.maximumOutputDimension) && limits.maximumOutputDimension > 0 &&
           std::isfinite(limits.minimumLegibleScale) && limits.minimumLegibleScale > 0 &&
           limits.minimumLegibleScale <= 1 && limits.scratchByteLimit >= 0 && limits.memoryCacheByteLimit >= 0;
}

// A non-negative finite value rounded to the Int range.
int64_t saturatedInteger(double value) {
    // The constant is 2^63, one past the largest int64_t, where the cast would be undefined.
    // Negating the comparison sends NaN to the largest value as well.
    if (!(value < 9.2233720368547758e18)) return largest;
    return static_cast<int64_t>(value);
}

bool validSize(QSizeF size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 0 && size.height() >= 0;
}

int64_t attachmentRuns(const VeltoAttributedLine& text) {
    return static_cast<int64_t>(std::count_if(text.runs().begin(), text.runs().end(),
                                              [](const auto& run) { return run.attributes.attachment != nullptr; }));
}

} // namespace

MathTypesetResult typeset(std::string_view source, const VeltoTheme& theme, double fontSize, bool display,
                          const MarkdownLimits& markdownLimits, const MathRenderLimits& renderLimits,
                          const std::function<bool()>& isCancelled, const MonotonicClock& clock) {
    // An empty callback means the render cannot be cancelled; it is tested first because calling
    // an empty std::function throws.
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    // The cache key and the layout both use this clamped size, so requests for 600 and 512 points
    // share one entry. NaN and infinity become 16, since clamping would not remove NaN.
    const double size = std::isfinite(fontSize) ? std::clamp(fontSize, smallestFontSize, largestFontSize)
                                                : defaultFontSize;
    if (!validBudget(renderLimits)) return fallback(source, theme, limitDiagnostic("Math render configuration is invalid"));
    if (cancelled()) return fallback(source, theme, limitDiagnostic(cancelledMessage));

    MathTypesetCacheKey key;
    key.source = std::string(source);
    key.themeIdentity = theme.cacheIdentity;
    key.appearance = theme.appearance;
    key.textScaleBits = std::bit_cast<uint64_t>(theme.textScale);
    key.contrast = theme.increasedContrast;
    key.fontSizeBits = std::bit_cast<uint64_t>(size);
    key.display = display;
    key.markdownLimits = markdownLimits;
    key.renderLimits = renderLimits;
    key.rendererVersion = rendererVersion;
    auto& cache = MathTypesetMemoryCache::shared();
    if (auto cached = cache.value(key)) {
        // Asked again after the lookup, so that a render cancelled meanwhile does not return a
        // cached formula.
        if (cancelled()) return fallback(source, theme, limitDiagnostic(cancelledMessage));
        return MathTypesetResult(std::move(cached->attributedString), {}, std::move(cached->accessibilityDescription),
                                 true);
    }

    // Starts before parsing, so time spent there shortens what the layout passes get. The sum
    // saturates, so a huge time limit cannot wrap into a deadline in the past.
    const uint64_t deadline = saturatingAdvance(clock(), saturatingNanoseconds(renderLimits.timeLimit.count()));
    const auto remaining = [&]() -> std::optional<std::chrono::duration<double>> {
        const uint64_t now = clock();
        // The test also protects the unsigned subtraction below, which would wrap to a huge time
        // if now were past the deadline.
        if (now >= deadline) return std::nullopt;
        return std::chrono::duration<double>(static_cast<double>(deadline - now) / 1e9);
    };

    const auto parse = MathParser::parse(source, markdownLimits, renderLimits.scratchByteLimit,
                                         renderLimits.timeLimit, isCancelled, clock);
    if (!parse.succeeded()) return fallback(source, theme, parse.diagnosticDetails.front());
    std::string accessibility = "Math: " + parse.root.accessibilityDescription() + ". Source: " + std::string(source);

    // A source of 20 bytes with 10 nodes and 8 glyphs is estimated at 80 + 960 + 32 = 1072 bytes.
    const int64_t estimate = saturatingAdd(
        saturatingAdd(saturatingMultiply(scratchPerSourceByte, static_cast<int64_t>(source.size())),
                      saturatingMultiply(scratchPerNode, parse.nodeCount)),
        saturatingMultiply(scratchPerGlyph, parse.glyphCount));
    // An estimate equal to the largest value may have saturated, so it is refused even when the
    // limit is that large itself.
    if (estimate == largest || estimate > renderLimits.scratchByteLimit) {
        return fallback(source, theme, limitDiagnostic("Math scratch storage exceeds the render budget", estimate,
                                                       renderLimits.scratchByteLimit));
    }

    // One layout pass with the time left, or none when it was stopped.
    const auto pass = [&](double passSize) -> std::optional<VeltoAttributedLine> {
        const auto timeLeft = remaining();
        if (!timeLeft) return std::nullopt;
        MathLayoutWork work(
            RichContentWorkGuard(estimate, renderLimits.scratchByteLimit, *timeLeft, isCancelled, clock));
        VeltoAttributedLine output = layout(parse.root, theme, passSize, display, work);
        // Visits ask the guard only on every 64th call, so a short pass may never have asked. This
        // last question catches a cancellation or timeout before the output is accepted.
        if (work.guardState().shouldStop()) work.stop();
        if (work.stopped()) return std::nullopt;
        return output;
    };

    auto output = pass(size);
    if (!output) return fallback(source, theme, limitDiagnostic(layoutBudgetMessage));
    QSizeF measured = naturalSize(*output);
    if (!validSize(measured)) {
        return fallback(source, theme, limitDiagnostic("Math layout produced invalid output geometry"));
    }
    const double maximum = renderLimits.maximumOutputDimension;
    const double extent = std::max(measured.width(), measured.height());
    if (extent > maximum) {
        // With a maximum of 8192, an extent of 10000 gives a scale of 0.8192, and a 16 point
        // formula is laid out again at about 13.1. At a minimum scale of 0.1, an extent above
        // 81920 is refused.
        const double scale = maximum / extent;
        if (scale < renderLimits.minimumLegibleScale) {
            return fallback(source, theme,
                            limitDiagnostic("Math output cannot remain legible within the dimension limit",
                                            saturatedInteger(std::ceil(extent)), saturatedInteger(std::floor(maximum))));
        }
        // Lays out afresh from the parsed tree instead of shrinking the first output. The new pass
        // gets only the time still left, and its size is not clamped again.
        output = pass(size * scale);
        if (!output) return fallback(source, theme, limitDiagnostic(layoutBudgetMessage));
        measured = naturalSize(*output);
    }
    // Layout need not shrink in proportion to the font size, so the second output is measured
    // against the limit too. A first output that already fitted passes here unchanged.
    if (!std::isfinite(measured.width()) || !std::isfinite(measured.height()) || measured.width() > maximum ||
        measured.height() > maximum) {
        return fallback(source, theme, limitDiagnostic("Math output exceeds the dimension limit after scaling"));
    }
    // Comes before the insert, so a late or cancelled render leaves nothing in the cache.
    if (cancelled() || clock() >= deadline) {
        return fallback(source, theme, limitDiagnostic("Math render was cancelled or exceeded its deadline"));
    }

    // Must be computed before the next statement moves the output away.
    const int64_t cost = MathTypesetMemoryCache::cost(source, static_cast<int64_t>(output->text().size()),
                                                      attachmentRuns(*output));
    auto frozen = std::move(*output).frozen();
    // The cache gets copies of the pointer and the description, and the result then takes the
    // originals by move, so this order matters. Both share the one frozen line.
    cache.insert(frozen, accessibility, key, cost, renderLimits.memoryCacheByteLimit);
    return MathTypesetResult(std::move(frozen), {}, std::move(accessibility), false);
}

std::pair<std::shared_ptr<const VeltoAttributedLine>, std::vector<std::string>>
attributedString(std::string_view source, const VeltoTheme& theme, double fontSize, bool display,
                 const MonotonicClock& clock) {
    // Passes no cancel callback, so only the screen preset's limits can stop this render. A
    // failure still yields the fallback line, with its diagnostic in the second member.
    auto result = typeset(source, theme, fontSize, display, MarkdownLimits::standard(), MathRenderLimits::screen(),
                          {}, clock);
    return {std::move(result.attributedString), std::move(result.diagnostics)};
}

void clearMemoryCache() { MathTypesetMemoryCache::shared().removeAll(); }

} // namespace velto::MathTypesetter

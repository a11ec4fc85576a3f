/*
 * Measures words, the spaces at break opportunities and the parts of overlong words for one line
 * style. uniformStyle asks plain first and then walks the attributes below the cursor that plain
 * left. wordWidth and opportunityWidth take its answer to avoid collecting runs, and go to the run
 * table when it gives none. splitWord calls wordWidth on growing, then bisected prefixes to find
 * each cut. These const methods share the mutable attributeCursor, so one instance must not be
 * used from two threads at once.
 */
#include "editor/layout/EditorLayoutMeasure.hpp"

#include <cmath>

#include "editor/layout/EditorLineBreaking.hpp"

namespace velto {

using EditorLineBreaking::clampInt32;
using EditorLineBreaking::scalarEnd;
using EditorLineBreaking::scalarStart;

bool EditorLayoutMeasure::plain(ByteRange range) const {
    // Attributes are sorted by lower bound with a running maximum of their
    // upper bounds: none reaches into the range when the last one starting
    // before its end has no upper bound past its start. Words come in source
    // order, so the search starts where the previous one ended.
    const std::vector<uint64_t>& starts = runs.starts();
    // (An opportunity is measured after the word that follows it: a step back.)
    std::size_t below = std::min(attributeCursor, starts.size());
    // Either branch leaves `below` as the count of attributes that start before the range's end:
    // with starts 5, 20 and 40 and the range 10..25 it is 2. A nearby cursor needs a few steps;
    // after eight, a binary search covers the side still open.
    if (below > 0 && starts[below - 1] >= range.upperBound) {
        for (int step = 0; below > 0 && starts[below - 1] >= range.upperBound; ++step, --below) {
            if (step == 8) {
                below = static_cast<std::size_t>(
                    std::lower_bound(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(below),
                                     range.upperBound) -
                    starts.begin());
                break;
            }
        }
    } else {
        for (int step = 0; below < starts.size() && starts[below] < range.upperBound; ++step, ++below) {
            if (step == 8) {
                below = static_cast<std::size_t>(
                    std::lower_bound(starts.begin() + static_cast<std::ptrdiff_t>(below), starts.end(),
                                     range.upperBound) -
                    starts.begin());
                break;
            }
        }
    }
    // Stored before answering, because uniformStyle starts its walk from this count.
    attributeCursor = below;
    return below == 0 || runs.maxUpper()[below - 1] <= range.lowerBound;
}

std::optional<EditorInlineRunStyle> EditorLayoutMeasure::uniformStyle(ByteRange range) const {
    if (range.isEmpty()) return std::nullopt;
    // This call also places attributeCursor for the range, so the loop below must not run without
    // it.
    if (plain(range)) return EditorInlineRunStyle{};
    // The attributes reaching into the range, as the run table collects them;
    // a bound inside the range, a substitution or an image needs the full runs.
    constexpr int maximumAttributes = 16;
    const auto& attributes = runs.attributes();
    const std::vector<uint64_t>& maxUpper = runs.maxUpper();
    EditorInlineRunStyle combined;
    int visited = 0;
    // Walks down from the last attribute starting before the range's end. For the range 10..14 an
    // attribute 8..20 adds its flags, while one at 12..13 changes style midway and ends the search
    // without an answer.
    for (std::size_t index = attributeCursor; index > 0; --index) {
        const std::size_t at = index - 1;
        // The maximum covers this attribute and those before it, so none further down can reach
        // the range.
        if (maxUpper[at] <= range.lowerBound) break;
        if (++visited > maximumAttributes) return std::nullopt;
        const EditorInlineRunTable::Attribute& attribute = attributes[at];
        if (attribute.range.upperBound <= range.lowerBound) continue;
        if (attribute.range.lowerBound > range.lowerBound || attribute.range.upperBound < range.upperBound) {
            return std::nullopt;
        }
        // A substitution matters here when its attribute is exactly this range; one spanning more
        // adds just its flags.
        if (attribute.attachment || (attribute.substitution && attribute.range == range)) return std::nullopt;
        combined |= attribute.flags;
    }
    if (combined.contains(EditorInlineRunStyle::code) || combined.contains(EditorInlineRunStyle::image)) {
        return std::nullopt;
    }
    return combined;
}

int32_t EditorLayoutMeasure::opportunityWidth(std::optional<ByteRange> range) const {
    if (range) {
        if (std::optional<EditorInlineRunStyle> uniform = uniformStyle(*range)) {
            return engine.measurer->width(std::string_view(" "), style, *uniform);
        }
    }
    if (range) {
        // Without one uniform style the space takes the style of the first run.
        const std::vector<EditorInlineRun> pieces = runs.runs(*range, source);
        if (!pieces.empty()) return engine.measurer->width(std::string_view(" "), style, pieces.front().style);
    }
    return engine.measurer->spaceWidth(style);
}

int32_t EditorLayoutMeasure::inlineCodePadding() const {
    // The size is kept in quarter points: 52 quarters at 150 percent zoom give 52 * 0.25 * 1.5 =
    // 19.5 points.
    const double monoPoints = static_cast<double>(engine.metrics.monoPointSizeQuarters()) * 0.25 *
                              static_cast<double>(engine.metrics.zoomPercent()) / 100.0;
    const double pad = std::round(engine.rhythm.inlineCodeHorizontalPadding(monoPoints) * 65536.0);
    // std::clamp lets a NaN through, and converting a NaN or an out-of-range double to an integer
    // is undefined, so both are dealt with before the cast.
    if (!std::isfinite(pad)) return 0;
    return clampInt32(static_cast<int64_t>(std::clamp(pad, -2147483648.0, 2147483647.0)));
}

int32_t EditorLayoutMeasure::wordWidth(ByteRange range) const {
    // A word in one style is one run: no image, substitution or code padding.
    if (std::optional<EditorInlineRunStyle> uniform = uniformStyle(range)) {
        return engine.measurer->width(range, source, style, *uniform);
    }
    if (std::optional<std::string> destination = runs.image(range)) {
        // When the measurer has no width for the image, the word is measured by its runs instead.
        if (std::optional<int32_t> width =
                engine.measurer->inlineImageWidth(*destination, style, maximumWidth, runs.imageHint(range))) {
            return *width;
        }
    }
    // Summed in 64 bits and clamped once at the end, so that many wide runs cannot overflow on the
    // way.
    int64_t sum = 0;
    bool measured = false;
    for (const EditorInlineRun& run : runs.runs(range, source)) {
        if (run.range.isEmpty()) continue;
        measured = true;
        sum += run.substitution ? engine.measurer->width(std::string_view(*run.substitution), style, run.style)
                                : engine.measurer->width(run.range, source, style, run.style);
    }
    // With no run that holds bytes, the source bytes are measured in the plain line style rather
    // than answering zero.
    if (!measured) return engine.measurer->width(range, source, style);
    const EditorInlineRunTable::PaddingEdges edges = runs.inlineCodePaddingEdges(range);
    if (edges.leading || edges.trailing) {
        const int64_t pad = inlineCodePadding();
        if (edges.leading) sum += pad;
        if (edges.trailing) sum += pad;
    }
    return clampInt32(sum);
}

std::vector<EditorLayoutSegment> EditorLayoutMeasure::splitWord(ByteRange range, int32_t maximum) const {
    const int32_t limit = std::max(maximum, 1);
    if (range.isEmpty()) return {{ByteRange::empty(range.lowerBound), 0}};
    bool whole = runs.image(range).has_value();
    if (!whole) {
        for (const EditorInlineRun& run : runs.runs(range, source)) {
            if (run.substitution || run.attachment) whole = true;
        }
    }
    // An image or substituted text cannot be cut at source bytes, so it stays one segment even
    // when wider than the limit.
    if (whole) return {{range, wordWidth(range)}};

    // A separate instance, so the many prefix probes move its cursor and not the caller's.
    const EditorLayoutMeasure prefix{engine, style, source, runs, maximum};
    const auto widthTo = [&](uint64_t from, uint64_t to) { return prefix.wordWidth({from, to}); };
    const uint64_t space = static_cast<uint64_t>(std::max(engine.measurer->spaceWidth(style), 1));
    // The first probe is a guess of four bytes per space-wide column, at least 64: a limit of 6000
    // with a space of 50 gives 120 columns and a step of 480 bytes.
    const uint64_t columns = std::max<uint64_t>(static_cast<uint64_t>(limit) / space, 1);
    const uint64_t step = std::max<uint64_t>(4 * columns, 64);
    const uint64_t upper = range.upperBound;
    const auto capped = [&](uint64_t from, uint64_t distance) {
        // Compares with the bytes left instead of adding first, so the sum cannot wrap.
        return distance >= upper - std::min(from, upper) ? upper : from + distance;
    };

    std::vector<EditorLayoutSegment> segments;
    uint64_t start = range.lowerBound;
    while (start < upper) {
        const auto fits = [&](uint64_t end) { return widthTo(start, end) <= limit; };
        uint64_t probe = scalarStart(capped(start, step), start, upper, source);
        if (probe <= start) probe = scalarEnd(start, upper, source);
        uint64_t good = start;
        std::optional<uint64_t> end;
        // Probes grow until one is too wide, the distance from `start` about doubling each time:
        // 64, 128, 256 bytes. `good` trails as the last probe known to fit when a wider one is
        // tried.
        while (fits(probe)) {
            if (probe >= upper) {
                end = probe;
                break;
            }
            const uint64_t next = scalarStart(capped(probe, std::max(probe - start, step)), start, upper, source);
            if (next <= probe) {
                end = probe;
                break;
            }
            good = probe;
            probe = next;
        }
        // The cut lies between `good`, which fits or is the start, and `probe`, which does not.
        // The search bisects over bytes, so `best` may land inside a UTF-8 sequence until
        // scalarStart pulls it back.
        if (!end) {
            uint64_t low = good + 1;
            uint64_t high = probe;
            uint64_t best = good;
            while (low <= high) {
                const uint64_t middle = low + (high - low) / 2;
                if (fits(middle)) {
                    best = middle;
                    low = middle + 1;
                } else {
                    if (middle == 0 || middle - 1 < low) break;
                    high = middle - 1;
                }
            }
            // Shaping can make a shorter prefix wider: step back until one fits.
            while (true) {
                best = scalarStart(best, start, upper, source);
                if (best <= start || fits(best)) break;
                best -= 1;
            }
            end = best;
        }
        // Takes at least one character even when it is wider than the limit; otherwise `start`
        // would stand still and the loop would not end.
        if (*end <= start) end = scalarEnd(start, upper, source);
        segments.push_back({{start, *end}, widthTo(start, *end)});
        start = *end;
    }
    return segments;
}

} // namespace velto

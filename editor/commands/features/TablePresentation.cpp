/*
 * Turns theme metrics into 16.16 fixed-point lengths and shares a table's width out over its
 * columns. The metric getters each pass one rhythm ratio to scaledBody. The column layout first
 * brings its inputs to consistent least and wanted widths, then chooses a case by comparing their
 * sums with the room, and shared() hands out what is left. No state is kept between calls; sums
 * run in wider integers and are narrowed to 32 bits at the end.
 */
#include "editor/commands/features/TablePresentation.hpp"

#include <algorithm>
#include <limits>

namespace velto {

namespace {

constexpr int64_t int32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t int32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t quarterPointQ16 = 16384;

int32_t clampedToInt32(__int128 value) {
    return static_cast<int32_t>(std::clamp<__int128>(value, int32Min, int32Max));
}

// The body size times `ratio` at the zoom, in 16.16 fixed point.
int32_t scaledBody(const StyleMetricsID& metrics, VeltoRatio ratio) {
    if (ratio.denominator == 0) return 0;
    // All factors are multiplied before the single division, so only the final quotient is
    // truncated. 64 quarters (16 points) at 100 percent with ratio 1/2 give 64 * 16384 * 100 / 200
    // = 524288, which is 8 points.
    const __int128 numerator =
        static_cast<__int128>(metrics.bodyPointSizeQuarters()) * quarterPointQ16 * metrics.zoomPercent() *
        ratio.numerator;
    return clampedToInt32(numerator / (static_cast<__int128>(ratio.denominator) * 100));
}

// `remainder` added to `base` in proportion to `weights`; the rounding rest
// goes to the last column.
std::vector<int64_t> shared(std::vector<int64_t> base, int64_t remainder, std::vector<int64_t> weights) {
    if (remainder < 1 || base.empty()) return base;
    int64_t total = 0;
    for (int64_t weight : weights) total += weight;
    // Weights that do not match the columns, or add up to nothing, are replaced by ones, which
    // makes the split even.
    if (weights.size() != base.size() || total <= 0) {
        weights.assign(base.size(), 1);
        total = static_cast<int64_t>(base.size());
    }
    for (std::size_t index = 0; index < base.size(); ++index) {
        int64_t share = 0;
        if (index + 1 == base.size()) {
            // The last column takes all that is left, so the result adds up to the base plus the
            // whole remainder.
            share = remainder;
        } else if (total >= 1) {
            // Both the remainder and the total shrink as columns are served, so a truncated
            // fraction carries over to later columns. Sharing 10 over weights 1, 1, 1 gives 10/3 =
            // 3, then 7/2 = 3, then the last 4.
            share = static_cast<int64_t>(static_cast<__int128>(remainder) * weights[index] / total);
        }
        base[index] += share;
        remainder -= share;
        total -= weights[index];
    }
    return base;
}

} // namespace

int32_t TablePresentation::horizontalPadding(const StyleMetricsID& metrics, const VeltoRhythm& rhythm) {
    return scaledBody(metrics, rhythm.tableCellPaddingXEm);
}

int32_t TablePresentation::verticalPadding(const StyleMetricsID& metrics, const VeltoRhythm& rhythm) {
    return scaledBody(metrics, rhythm.tableCellPaddingYEm);
}

int32_t TablePresentation::minimumContentWidth(const StyleMetricsID& metrics, const VeltoRhythm& rhythm) {
    return scaledBody(metrics, rhythm.tableMinimumContentEm);
}

TablePresentation::ColumnLayout TablePresentation::columns(std::span<const int32_t> preferred,
                                                           std::span<const int32_t> minimum, int32_t available,
                                                           int32_t floor) {
    // The longer span sets the column count; entries missing from the shorter one get fallbacks
    // below.
    const std::size_t count = std::max(preferred.size(), minimum.size());
    if (count == 0) return {};
    const int64_t f = std::max<int64_t>(floor, 0);
    const int64_t room = std::max<int64_t>(available, 0);
    std::vector<int64_t> least(count);
    std::vector<int64_t> wanted(count);
    int64_t leastSum = 0;
    int64_t wantedSum = 0;
    for (std::size_t index = 0; index < count; ++index) {
        // A missing or negative minimum counts as the floor. The wanted width is never below the
        // least, so the slack computed further down cannot be negative.
        least[index] = index < minimum.size() && minimum[index] >= 0 ? std::max<int64_t>(f, minimum[index]) : f;
        wanted[index] = index < preferred.size() && preferred[index] >= 0
                            ? std::max<int64_t>(least[index], preferred[index])
                            : least[index];
        leastSum += least[index];
        wantedSum += wanted[index];
    }

    std::vector<int64_t> widths;
    bool overflows = false;
    if (leastSum == room) {
        widths = least;
    } else if (leastSum < room) {
        if (wantedSum == room) {
            widths = wanted;
        } else if (wantedSum < room) {
            std::vector<int64_t> weights(count);
            for (std::size_t index = 0; index < count; ++index) weights[index] = std::max<int64_t>(wanted[index], 1);
            widths = shared(wanted, room - wantedSum, weights);
        } else {
            // Each column grows from its least towards its wanted width in proportion to the gap.
            // Least 10, 20 and wanted 30, 60 in a room of 60 have slack 20, 40; the spare 30
            // splits into 10 and 20, giving 20 and 40.
            std::vector<int64_t> slack(count);
            for (std::size_t index = 0; index < count; ++index) slack[index] = wanted[index] - least[index];
            widths = shared(least, room - leastSum, slack);
        }
    } else if (static_cast<int64_t>(count) * f > room) {
        widths.assign(count, f);
        overflows = true;
    } else {
        // The minimums do not fit but the floors do, so columns start at the floor and share the
        // rest by their least widths. A column may end up narrower than its minimum here.
        std::vector<int64_t> weights(count);
        for (std::size_t index = 0; index < count; ++index) weights[index] = std::max<int64_t>(least[index], 1);
        widths = shared(std::vector<int64_t>(count, f), room - static_cast<int64_t>(count) * f, weights);
    }

    ColumnLayout layout;
    layout.overflows = overflows;
    for (int64_t width : widths) layout.widths.push_back(clampedToInt32(width));
    return layout;
}

int32_t TablePresentation::horizontalOffset(int32_t current, int32_t delta, int32_t contentWidth,
                                            int32_t viewportWidth) {
    // Content narrower than the viewport gives a largest offset of 0, which pulls the table back
    // to its start. With content 500 and viewport 300, offset 150 moved by 100 stops at 200.
    const int64_t largest = std::max<int64_t>(int64_t{contentWidth} - viewportWidth, 0);
    const int64_t offset = std::clamp<int64_t>(int64_t{current} + delta, 0, largest);
    // A negative viewport width can push the largest offset past 32 bits, hence the cap before
    // narrowing.
    return static_cast<int32_t>(std::min<int64_t>(offset, int32Max));
}

} // namespace velto

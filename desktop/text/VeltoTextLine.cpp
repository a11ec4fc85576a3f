/*
 * Turns an attributed line into positioned glyphs and answers questions about offsets in it. build
 * cuts the text into segments that share attributes, face, direction and script, has HarfBuzz
 * shape them, puts the runs into visual order, and walks them with a pen to set positions and line
 * metrics. The clusters derived last are what offsetForStringIndex and, through it,
 * stringIndexForPosition search. For long left-to-right text the raw shapings are kept, so a later
 * line that differs by one edit can copy or patch them instead of shaping everything again.
 */
#include "desktop/text/VeltoTextLine.hpp"

#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "desktop/text/VeltoFontFallback.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf16.hpp"

namespace velto {
namespace {

// A stretch of text shaped as one item: its units share attribute run, face, level and script, and
// it grows while all four stay the same. A null face marks a placeholder, which is not shaped.
struct Segment {
    uint32_t attributeRun = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    const VeltoShapingFace* face = nullptr;
    uint8_t level = 0;
    uint32_t script = Unicode::commonScriptTag;
};

char32_t scalarAt(std::u16string_view text, std::size_t index, std::size_t& units) {
    const char16_t unit = text[index];
    units = 1;
    if (Utf16::isHighSurrogate(unit) && index + 1 < text.size() && Utf16::isLowSurrogate(text[index + 1])) {
        units = 2;
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[index + 1] - 0xDC00);
    }
    // An unpaired surrogate reads as the replacement character and takes one unit, so callers
    // still move on.
    if (Utf16::isHighSurrogate(unit) || Utf16::isLowSurrogate(unit)) return 0xFFFD;
    return unit;
}

// Below U+0300 every unit starts a grapheme and scripts are looked up once.
constexpr char32_t simpleLimit = 0x300;

std::vector<std::size_t> graphemeBoundaries(std::u16string_view text) {
    // Without CR every unit starts a grapheme.
    const bool simple =
        std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < simpleLimit && unit != u'\r'; });
    if (!simple) return Unicode::graphemeBoundariesUtf16(text);
    std::vector<std::size_t> boundaries(text.size() + 1);
    for (std::size_t i = 0; i <= text.size(); ++i) boundaries[i] = i;
    return boundaries;
}

// Scalars that must have a glyph: joiners, variation selectors and C0
// controls do not count.
bool needsGlyph(char32_t c) {
    return c >= 0x20 && c != 0x200C && c != 0x200D && !(c >= 0xFE00 && c <= 0xFE0F) &&
           !(c >= 0xE0100 && c <= 0xE01EF);
}

uint32_t scriptOf(char32_t c) {
    static const auto simple = [] {
        std::array<uint32_t, simpleLimit> scripts{};
        for (char32_t i = 0; i < simpleLimit; ++i) scripts[i] = Unicode::scriptTag(i);
        return scripts;
    }();
    return c < simpleLimit ? simple[c] : Unicode::scriptTag(c);
}

// Script per unit of one run; Common and Inherited take the preceding
// script, or the following one at the start.
std::vector<uint32_t> scriptsOf(std::u16string_view text) {
    std::vector<uint32_t> scripts(text.size(), Unicode::commonScriptTag);
    uint32_t previous = 0;
    std::size_t firstResolved = text.size();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = scalarAt(text, i, units);
        uint32_t script = scriptOf(c);
        const bool weak = script == Unicode::commonScriptTag || script == Unicode::inheritedScriptTag ||
                          script == 0x5A7A7A7A;
        if (weak) {
            script = previous != 0 ? previous : Unicode::commonScriptTag;
        } else {
            // In "(abc" the bracket is weak and `a` sets firstResolved to 1, so the fill below
            // gives the bracket Latin as well and all four units can shape together.
            if (previous == 0) firstResolved = i;
            previous = script;
        }
        for (std::size_t k = 0; k < units; ++k) scripts[i + k] = script;
        i += units;
    }
    if (firstResolved < text.size()) {
        std::fill(scripts.begin(), scripts.begin() + static_cast<std::ptrdiff_t>(firstResolved), scripts[firstResolved]);
    }
    return scripts;
}

int32_t unitsOfPoints(double points) {
    const double units = std::round(points * 65536);
    // NaN is the one value unequal to itself; it would pass through the clamp, and converting it
    // to an integer is undefined, as it is for values out of range.
    if (!(units == units)) return 0;
    return static_cast<int32_t>(std::clamp(units, -2147483648.0, 2147483647.0));
}

// One buffer per thread, reused by each shaping and freed when the thread ends. Its contents last
// only until the next shapeRange on that thread, so results are copied out before returning.
hb_buffer_t* sharedBuffer() {
    struct Holder {
        hb_buffer_t* buffer = hb_buffer_create();
        ~Holder() { hb_buffer_destroy(buffer); }
    };
    thread_local Holder holder;
    return holder.buffer;
}

// Adds the kern to the advance of the last glyph of every cluster.
void addKern(VeltoTextLine::GlyphRun& run, double kern) {
    const int32_t units = unitsOfPoints(kern);
    if (units == 0) return;
    for (std::size_t i = 0; i < run.advances.size(); ++i) {
        // The glyphs of a cluster lie side by side, so a change of index marks its last glyph:
        // with indices {0, 0, 1} the second and third glyphs get the kern, and no gap opens inside
        // the first cluster.
        if (i + 1 == run.advances.size() || run.stringIndices[i + 1] != run.stringIndices[i]) {
            run.advances[i] += units;
        }
    }
}

bool hasAllGlyphs(const VeltoShapingFace& face, std::span<const char32_t> scalars) {
    return std::all_of(scalars.begin(), scalars.end(), [&](char32_t c) { return face.hasGlyph(c); });
}

using ShapedGlyph = VeltoTextLine::ShapedGlyph;

// What one run of a line is shaped with.
struct ShapeInput {
    std::u16string_view text; // the line's
    const VeltoAttributedLine::Run& run;
    const VeltoScaledFace& face;
    bool rightToLeft = false;
    uint32_t script = 0;
    std::span<const hb_feature_t> features;
};

// Shapes text[start, end) of the input's attribute run, the rest of the run
// as context, so a run shapes as it would alone.
void shapeRange(const ShapeInput& in, uint32_t start, uint32_t end, std::vector<ShapedGlyph>& out) {
    hb_buffer_t* buffer = sharedBuffer();
    hb_buffer_clear_contents(buffer);
    // HarfBuzz gets the whole attribute run as text but shapes only the item inside it. Its
    // cluster values count from the run's first unit, so run.start is added back below to get
    // indices into the line.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(in.text.data() + in.run.start),
                        static_cast<int>(in.run.length), start - in.run.start, static_cast<int>(end - start));
    // Right-to-left text comes back in visual order, with clusters descending.
    hb_buffer_set_direction(buffer, in.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_iso15924_tag(in.script));
    hb_shape(in.face.font, buffer, in.features.data(), static_cast<unsigned int>(in.features.size()));
    unsigned int count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    out.resize(count);
    for (unsigned int i = 0; i < count; ++i) {
        out[i] = {infos[i].codepoint, infos[i].cluster + in.run.start, hb_glyph_info_get_glyph_flags(&infos[i]),
                  positions[i].x_advance, positions[i].x_offset, positions[i].y_offset};
    }
}

void fillRun(const ShapeInput& in, const std::vector<ShapedGlyph>& glyphs, VeltoTextLine::GlyphRun& out) {
    const std::size_t count = glyphs.size();
    out.glyphs.resize(count);
    out.xs.resize(count);
    out.ys.resize(count);
    out.advances.resize(count);
    out.stringIndices.resize(count);
    out.drawn.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ShapedGlyph& glyph = glyphs[i];
        const bool control = in.text[glyph.cluster] < 0x20;
        out.glyphs[i] = glyph.glyph;
        // Only the glyph's own offset for now; build adds the pen position once the runs are in
        // visual order.
        out.xs[i] = glyph.xOffset;
        // HarfBuzz's y offsets grow upwards and the line's positions downwards, hence the
        // subtraction. baselineShift must be set before this call.
        out.ys[i] = out.baselineShift - glyph.yOffset;
        out.stringIndices[i] = glyph.cluster;
        // Control characters take no room of their own and are not drawn; build later gives a tab
        // its advance.
        out.advances[i] = control ? 0 : glyph.advance;
        out.drawn[i] = control ? 0 : 1;
    }
    out.ascent = in.face.metrics.ascent;
    out.descent = in.face.metrics.descent;
    out.leading = in.face.metrics.leading;
    addKern(out, in.run.attributes.kern);
}

// An edit of a line's text: the old and the new text agree before `start`,
// and from `oldEnd` in the old text on as from `newEnd` in the new one.
struct Edit {
    uint32_t start = 0;
    uint32_t oldEnd = 0;
    uint32_t newEnd = 0;

    // Where a position of the new text was before the edit, unless inside it.
    std::optional<uint32_t> oldPosition(uint32_t at) const {
        // With start 5, oldEnd 7 and newEnd 10, two units were replaced by five: new position 12
        // was 9, while 7 lies inside the edit and has no old position.
        if (at <= start) return at;
        if (at >= newEnd) return at - newEnd + oldEnd;
        return std::nullopt;
    }
};

// Whether the shaping may be cut before glyph `i` and the two sides shaped
// apart (left-to-right, clusters ascending).
bool safeAt(const std::vector<ShapedGlyph>& glyphs, std::size_t i) {
    // A cluster cannot be divided, so `i` has to be its first glyph; HarfBuzz's flag rules out
    // places where shaping depends on both sides of the cut. `i` must be a valid index.
    return (i == 0 || glyphs[i - 1].cluster != glyphs[i].cluster) &&
           (glyphs[i].flags & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0;
}

bool sameShape(const ShapedGlyph& a, const ShapedGlyph& b) {
    return a.glyph == b.glyph && a.advance == b.advance && a.xOffset == b.xOffset && a.yOffset == b.yOffset;
}

// The glyphs of the new text's [start, end), which holds the edit, taking
// those of `old` (the same range before the edit) before a safe point at
// least `margin` units ahead of the edit, and from the first safe point at
// least `margin` units past it at which the two shapings agree; only the
// text between is shaped. A window shaped past the edit must agree with the
// old glyphs over `margin` units beyond the join too, so a lookup reaching
// across a cut from the edit would show. False where no such points exist.
bool reshapeAround(const ShapeInput& in, uint32_t start, uint32_t end, const std::vector<ShapedGlyph>& old,
                   const Edit& edit, std::vector<ShapedGlyph>& out, std::size_t& shapedUnits) {
    constexpr uint32_t margin = 8;
    constexpr uint64_t firstReach = 32;
    // Shift from old to new positions after the edit; negative when the text became shorter.
    const int64_t delta = static_cast<int64_t>(edit.newEnd) - edit.oldEnd;
    const auto byCluster = [](const ShapedGlyph& glyph, uint32_t cluster) { return glyph.cluster < cluster; };
    // The search starts about `margin` units before the edit, without passing the segment's start,
    // and then walks back to a safe glyph. If there is none, cut is 0 and shaping begins at the
    // segment's start.
    std::size_t cut = static_cast<std::size_t>(
        std::lower_bound(old.begin(), old.end(), edit.start - std::min(edit.start - start, margin), byCluster) -
        old.begin());
    if (cut == old.size()) cut = old.empty() ? 0 : old.size() - 1;
    while (cut > 0 && (old[cut].cluster + margin > edit.start || !safeAt(old, cut))) --cut;
    const uint32_t from = cut == 0 ? start : old[cut].cluster;
    thread_local std::vector<ShapedGlyph> middle;
    // The window reaches 32, 64, 128 and more units past the edit until the shapings agree or it
    // meets the segment's end, where no join is needed, so the loop cannot run on. For three units
    // inserted at 100 in a long segment, the shift is 3, the cut lies at cluster 92 or lower, the
    // first window ends at 135, and joins are tried from 111 to 127; new cluster 111 is compared
    // with old 108.
    for (uint64_t reach = firstReach;; reach *= 2) {
        const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(end, edit.newEnd + reach));
        shapeRange(in, from, to, middle);
        shapedUnits += to - from;
        // The kept glyphs end where this window begins, so the new shaping must also allow a cut
        // there.
        if (cut > 0 && (middle.empty() || !safeAt(middle, 0))) return false;
        // These values hold when the window reaches the segment's end: all the new glyphs are used
        // and none of the old tail.
        std::size_t join = middle.size();
        std::size_t resume = old.size();
        if (to < end) {
            for (join = 0; join < middle.size(); ++join) {
                const uint32_t cluster = middle[join].cluster;
                if (cluster < edit.newEnd + margin || !safeAt(middle, join)) continue;
                // Fewer than `margin` units remain to compare, and later glyphs have fewer still;
                // join at the end asks for a wider window.
                if (cluster + margin > to) {
                    join = middle.size();
                    break;
                }
                resume = static_cast<std::size_t>(
                    std::lower_bound(old.begin(), old.end(), static_cast<uint32_t>(cluster - delta), byCluster) -
                    old.begin());
                // The old shaping must have a glyph at the same shifted place and allow a cut
                // there, or the next glyph is tried.
                if (resume == old.size() || old[resume].cluster + delta != cluster || !safeAt(old, resume)) continue;
                std::size_t i = join;
                std::size_t k = resume;
                while (i < middle.size() && middle[i].cluster + margin <= to && k < old.size() &&
                       old[k].cluster + delta == middle[i].cluster && sameShape(old[k], middle[i])) {
                    ++i;
                    ++k;
                }
                // The join holds only if the comparison ran up to the margin at the window's end;
                // stopping earlier means a difference, and the next glyph is tried.
                if (i == middle.size() || middle[i].cluster + margin > to) break;
            }
            if (join == middle.size()) continue;
        }
        // Old head, new middle, old tail; the tail's clusters move by the shift so that they index
        // the new text.
        out.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(cut));
        out.insert(out.end(), middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(join));
        for (std::size_t i = resume; i < old.size(); ++i) {
            out.push_back(old[i]);
            out.back().cluster = static_cast<uint32_t>(old[i].cluster + delta);
        }
        return true;
    }
}

// Reverses runs into visual order by their levels.
void reorder(std::vector<VeltoTextLine::GlyphRun>& runs, const std::vector<uint8_t>& levels) {
    if (levels.empty()) return;
    const uint8_t highest = *std::max_element(levels.begin(), levels.end());
    uint8_t lowestOdd = 255;
    for (uint8_t level : levels) {
        if (level % 2 == 1) lowestOdd = std::min(lowestOdd, level);
    }
    if (lowestOdd == 255) return;
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // From the highest level down to the lowest odd one, each stretch of runs at or above the
    // level is reversed: levels {0, 1, 2, 1, 0} end as runs 0, 3, 2, 1, 4. Glyphs inside a run
    // need no reversal, as HarfBuzz already gives them in visual order.
    for (int level = highest; level >= lowestOdd; --level) {
        std::size_t i = 0;
        while (i < order.size()) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && levels[order[j]] >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    std::vector<VeltoTextLine::GlyphRun> visual;
    visual.reserve(runs.size());
    for (std::size_t index : order) visual.push_back(std::move(runs[index]));
    runs = std::move(visual);
}

} // namespace

std::pair<std::size_t, std::size_t> commonEnds(std::u16string_view a, std::u16string_view b) {
    const std::size_t prefix =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    // The suffix may not reach into the prefix in either text. From "aa" to "aaa" the prefix is 2
    // and nothing is left for the suffix, so the edit inserts one unit at 2.
    const std::size_t most = std::min(a.size(), b.size()) - prefix;
    const std::size_t suffix = static_cast<std::size_t>(
        std::mismatch(a.rbegin(), a.rbegin() + static_cast<std::ptrdiff_t>(most), b.rbegin()).first - a.rbegin());
    return {prefix, suffix};
}

VeltoTextLine::VeltoTextLine(const VeltoAttributedLine& line, const VeltoTextLine* previous)
    : text_(line.text()), attributes_(line.runs()) {
    build(previous);
}

VeltoTextLine::VeltoTextLine(VeltoAttributedLine&& line, const VeltoTextLine* previous)
    : text_(std::move(line.text_)), attributes_(std::move(line.runs_)) {
    build(previous);
}

bool VeltoTextLine::shapesLike(const VeltoAttributedLine& line) const {
    // Compares what glyphs and positions depend on. Colours, underlines and the like are left out,
    // so a line that differs in those alone can go through restyled instead of being shaped again.
    const auto sameShaping = [](const VeltoAttributedLine::Run& a, const VeltoAttributedLine::Run& b) {
        return a.start == b.start && a.length == b.length && a.placeholder == b.placeholder &&
               a.attributes.font == b.attributes.font && a.attributes.kern == b.attributes.kern &&
               a.attributes.baselineOffset == b.attributes.baselineOffset &&
               a.attributes.preferredFallback == b.attributes.preferredFallback;
    };
    return text_ == line.text() && std::equal(attributes_.begin(), attributes_.end(), line.runs().begin(),
                                              line.runs().end(), sameShaping);
}

VeltoTextLine VeltoTextLine::restyled(const VeltoAttributedLine& line) const {
    VeltoTextLine copy = *this; // shares the glyphs
    // Glyph runs refer to attributes by index, so `line` has to pass shapesLike first; with other
    // run bounds the indices would pick the wrong attributes.
    copy.attributes_ = line.runs();
    return copy;
}

std::shared_ptr<const VeltoTextLine::Shaped> VeltoTextLine::nothingShaped() {
    static const auto nothing = std::make_shared<const Shaped>();
    return nothing;
}

void VeltoTextLine::build(const VeltoTextLine* previous) {
    const std::u16string_view text = text_;
    auto shaped = std::make_shared<Shaped>();
    shaped->graphemes = graphemeBoundaries(text);
    const auto& graphemes = shaped->graphemes;

    bool hasRightToLeft = false;
    for (std::size_t i = 0; i < text.size() && !hasRightToLeft;) {
        std::size_t units = 1;
        const char32_t c = scalarAt(text, i, units);
        hasRightToLeft = c >= 0x590 && Unicode::isStrongRightToLeft(c);
        i += units;
    }
    // An empty vector stands for level 0 everywhere; it spares plain left-to-right text the bidi
    // pass and is what keepShapings tests below.
    std::vector<uint8_t> levels = hasRightToLeft ? Unicode::bidiLevelsUtf16(text) : std::vector<uint8_t>{};
    const auto levelAt = [&](std::size_t index) -> uint8_t { return levels.empty() ? 0 : levels[index]; };

    std::vector<Segment> segments;
    std::vector<char32_t> scalars;
    for (uint32_t r = 0; r < attributes_.size(); ++r) {
        const auto& run = attributes_[r];
        if (run.length == 0) continue;
        if (run.placeholder) {
            segments.push_back({r, run.start, run.start + run.length, nullptr, levelAt(run.start), 0});
            continue;
        }
        const VeltoShapingFace& runFace = VeltoShapingFaces::face(run.attributes.font.face);
        // The run face's coverage below U+0300 in a long run, asked once per scalar.
        std::array<int8_t, simpleLimit> simpleCoverage;
        // -1 means not asked yet. Short runs leave the array unset, so the lambda must test the
        // run's length before reading it.
        if (run.length >= reusableLength) simpleCoverage.fill(-1);
        const auto hasGlyph = [&](char32_t c) {
            if (c >= simpleLimit || run.length < reusableLength) return runFace.hasGlyph(c);
            if (simpleCoverage[c] < 0) simpleCoverage[c] = runFace.hasGlyph(c) ? 1 : 0;
            return simpleCoverage[c] == 1;
        };
        // Scripts are resolved within one attribute run, so a weak character at its start looks
        // ahead in the run, not back at the previous one.
        const auto scripts = scriptsOf(text.substr(run.start, run.length));
        const uint32_t runEnd = run.start + run.length;
        auto boundary = std::upper_bound(graphemes.begin(), graphemes.end(), run.start);
        uint32_t clusterStart = run.start;
        while (clusterStart < runEnd) {
            // A grapheme that crosses the end of an attribute run is cut there, as a segment has
            // one set of attributes.
            uint32_t clusterEnd = boundary == graphemes.end() ? runEnd : std::min<uint32_t>(runEnd, static_cast<uint32_t>(*boundary));
            if (boundary != graphemes.end()) ++boundary;
            if (clusterEnd <= clusterStart) continue;
            scalars.clear();
            bool emoji = false;
            bool covered = true;
            for (std::size_t i = clusterStart; i < clusterEnd;) {
                std::size_t units = 1;
                const char32_t c = scalarAt(text, i, units);
                if (i == clusterStart && c >= 0x2000 && Unicode::isEmojiPresentation(c)) emoji = true;
                // The variation selector U+FE0F asks for the emoji form even after a scalar that
                // is shown as text by default.
                if (c == 0xFE0F) emoji = true;
                if (needsGlyph(c)) {
                    // Collected even after coverage has failed, because a fallback is tested
                    // against the full list.
                    scalars.push_back(c);
                    if (covered && !hasGlyph(c)) covered = false;
                }
                i += units;
            }
            const VeltoShapingFace* face = &runFace;
            // The face is chosen for a whole grapheme, so a letter and its marks come from one
            // font: first the run's face, then the preferred fallback, then the cascade. If that
            // finds nothing, the run's face stays.
            if (!covered) {
                const auto& preferred = run.attributes.preferredFallback;
                const VeltoShapingFace* fallback = preferred ? &VeltoShapingFaces::face(*preferred) : nullptr;
                if (fallback == nullptr || !hasAllGlyphs(*fallback, scalars)) {
                    fallback = VeltoFontFallback::faceFor(scalars, runFace, emoji);
                }
                if (fallback != nullptr) face = fallback;
            }
            for (uint32_t i = clusterStart; i < clusterEnd; ++i) {
                const uint8_t level = levelAt(i);
                const uint32_t script = scripts[i - run.start];
                if (!segments.empty()) {
                    auto& last = segments.back();
                    if (last.attributeRun == r && last.end == i && last.face == face && last.level == level &&
                        last.script == script) {
                        last.end = i + 1;
                        continue;
                    }
                }
                segments.push_back({r, i, i + 1, face, level, script});
            }
            clusterStart = clusterEnd;
        }
    }

    shaped->runs.resize(segments.size());
    std::vector<uint8_t> runLevels(segments.size());
    // Kept only where run order equals text order: reuse searches the old runs by stringStart, and
    // reshapeAround needs ascending clusters. The same index then names a segment in both `runs`
    // and `shapings`.
    const bool keepShapings = levels.empty() && text.size() >= reusableLength;
    if (keepShapings) shaped->shapings.resize(segments.size());
    thread_local std::vector<ShapedGlyph> scratch;
    thread_local std::vector<hb_feature_t> features;

    // The previous line's glyphs serve where its text differs by one edit.
    std::optional<Edit> edit;
    if (previous != nullptr && keepShapings && previous->shaped_->shapings.size() == previous->shaped_->runs.size()) {
        const auto [prefix, suffix] = commonEnds(previous->text_, text);
        edit = Edit{static_cast<uint32_t>(prefix), static_cast<uint32_t>(previous->text_.size() - suffix),
                    static_cast<uint32_t>(text.size() - suffix)};
    }
    // Fills `glyphs` from the previous line and returns true, or returns false to have the segment
    // shaped in full. It needs `edit` to be set, and takes over glyphs only where run range, face,
    // font, script and context match.
    const auto reuse = [&](std::size_t s, const ShapeInput& input, std::vector<ShapedGlyph>& glyphs) {
        const Segment& segment = segments[s];
        // A segment that begins or ends inside the edit has no counterpart in the old text.
        const auto oldStart = edit->oldPosition(segment.start);
        const auto oldEnd = edit->oldPosition(segment.end);
        if (!oldStart || !oldEnd) return false;
        const auto& oldRuns = previous->shaped_->runs;
        const auto found = std::lower_bound(oldRuns.begin(), oldRuns.end(), *oldStart,
                                            [](const GlyphRun& run, uint32_t at) { return run.stringStart < at; });
        if (found == oldRuns.end() || found->stringStart != *oldStart || found->stringEnd != *oldEnd ||
            found->placeholder || found->face != &input.face || found->font != shaped->runs[s].font)
            return false;
        const auto& old = previous->shaped_->shapings[static_cast<std::size_t>(found - oldRuns.begin())];
        if (old.script != segment.script) return false;
        // The context the shaper sees around the run is the same.
        constexpr uint32_t context = 10;
        const auto& oldRun = previous->attributes_[found->attributeRun];
        const std::u16string_view oldText = previous->text_;
        // The context stops at the attribute run's bounds, since shapeRange passes HarfBuzz that
        // run and no more.
        const auto contextBefore = [&](std::u16string_view in, uint32_t runStart, uint32_t at) {
            return in.substr(at - std::min(context, at - runStart), std::min(context, at - runStart));
        };
        const auto contextAfter = [&](std::u16string_view in, uint32_t runEnd, uint32_t at) {
            return in.substr(at, std::min(context, runEnd - at));
        };
        if (contextBefore(oldText, oldRun.start, *oldStart) != contextBefore(text, input.run.start, segment.start) ||
            contextAfter(oldText, oldRun.start + oldRun.length, *oldEnd) !=
                contextAfter(text, input.run.start + input.run.length, segment.end))
            return false;
        const bool before = segment.end <= edit->start && *oldEnd <= edit->start;
        const bool after = segment.start >= edit->newEnd && *oldStart >= edit->oldEnd;
        // The edit does not touch this segment, so its glyphs are copied, with clusters shifted if
        // they come after it.
        if (before || after) {
            const int64_t delta = after ? static_cast<int64_t>(edit->newEnd) - edit->oldEnd : 0;
            glyphs = old.glyphs;
            for (auto& glyph : glyphs) glyph.cluster = static_cast<uint32_t>(glyph.cluster + delta);
            return true;
        }
        // What remains must hold the whole edit in both texts, as reshapeAround requires.
        if (segment.start > edit->start || *oldStart > edit->start || segment.end < edit->newEnd ||
            *oldEnd < edit->oldEnd)
            return false;
        return reshapeAround(input, segment.start, segment.end, old.glyphs, *edit, glyphs, shaped->shapedUnits);
    };
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const auto& segment = segments[s];
        const auto& run = attributes_[segment.attributeRun];
        auto& out = shaped->runs[s];
        out.attributeRun = segment.attributeRun;
        out.stringStart = segment.start;
        out.stringEnd = segment.end;
        out.rightToLeft = segment.level % 2 == 1;
        // Positive offsets raise, while y grows downwards, hence the sign.
        out.baselineShift = -unitsOfPoints(run.attributes.baselineOffset);
        runLevels[s] = segment.level;
        if (run.placeholder) {
            out.placeholder = true;
            out.font = run.attributes.font;
            // One undrawn glyph stands for the placeholder, and its advance keeps the room: a
            // width of 12.5 points gives 819200 units. Negative metrics count as 0.
            out.glyphs = {0};
            out.xs = {0};
            out.ys = {out.baselineShift};
            out.advances = {std::max(0, unitsOfPoints(run.placeholder->width))};
            out.stringIndices = {segment.start};
            out.drawn = {0};
            out.ascent = std::max(0, unitsOfPoints(run.placeholder->ascent));
            out.descent = std::max(0, unitsOfPoints(run.placeholder->descent));
            addKern(out, run.attributes.kern);
            continue;
        }
        const auto& font = run.attributes.font;
        const VeltoScaledFace& face = VeltoShapingFaces::scaled(*segment.face, font.size);
        out.face = &face;
        out.font.face = segment.face->description;
        out.font.size = font.size;
        out.font.features = font.features;
        features.clear();
        for (const auto& feature : font.features) {
            // HB_TAG takes four characters, so tags of other lengths are passed over.
            if (feature.tag.size() != 4) continue;
            features.push_back({HB_TAG(feature.tag[0], feature.tag[1], feature.tag[2], feature.tag[3]),
                                static_cast<uint32_t>(feature.value), HB_FEATURE_GLOBAL_START,
                                HB_FEATURE_GLOBAL_END});
        }
        const ShapeInput input{text, run, face, out.rightToLeft, segment.script, features};
        std::vector<ShapedGlyph>& glyphs = keepShapings ? shaped->shapings[s].glyphs : scratch;
        if (keepShapings) shaped->shapings[s].script = segment.script;
        if (!edit || !reuse(s, input, glyphs)) {
            shapeRange(input, segment.start, segment.end, glyphs);
            shaped->shapedUnits += segment.end - segment.start;
        }
        fillRun(input, glyphs, out);
    }
    // Must come before the pen walk, since positions follow the visual order, and after the loop,
    // which relies on runs lining up with segments.
    reorder(shaped->runs, runLevels);

    int64_t x = 0;
    for (auto& run : shaped->runs) {
        run.x = x;
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            if (!run.placeholder && text[run.stringIndices[i]] == u'\t') {
                // Moves to the next multiple of tabInterval strictly past x: were the interval
                // 100, x = 250 would give 50 and x = 200 a full 100. The result depends on x, so
                // it can only be set here, and it replaces any kern added before.
                run.advances[i] = static_cast<int32_t>((x / tabInterval + 1) * tabInterval - x);
            }
            run.xs[i] += x;
            x += run.advances[i];
        }
        run.width = x - run.x;
        // A raised run has a negative shift, which adds to its ascent and takes from its descent.
        ascent_ = std::max<int32_t>(ascent_, run.ascent - run.baselineShift);
        descent_ = std::max<int32_t>(descent_, run.descent + run.baselineShift);
        leading_ = std::max(leading_, run.leading);
    }
    width_ = x;
    // Clusters add up advances, so the tabs must have theirs by now.
    buildClusters(*shaped);
    shaped_ = std::move(shaped);
}

void VeltoTextLine::buildClusters(Shaped& shaped) {
    shaped.clusters.clear();
    std::vector<uint32_t> starts;
    for (const auto& run : shaped.runs) {
        // Right-to-left runs list their clusters descending, so sorted, unique starts are needed
        // to find where a cluster ends. With starts {0, 1, 2, 5}, an "ffi" ligature at 2 covers
        // [2, 5); the last cluster extends to the end of the run.
        starts.assign(run.stringIndices.begin(), run.stringIndices.end());
        if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        int64_t pen = run.x;
        std::size_t i = 0;
        while (i < run.glyphs.size()) {
            const uint32_t start = run.stringIndices[i];
            int64_t advance = 0;
            std::size_t j = i;
            while (j < run.glyphs.size() && run.stringIndices[j] == start) advance += run.advances[j++];
            const auto next = std::upper_bound(starts.begin(), starts.end(), start);
            const uint32_t end = next == starts.end() ? run.stringEnd : *next;
            shaped.clusters.push_back({start, end, pen, advance, run.rightToLeft});
            pen += advance;
            i = j;
        }
    }
    // Runs were visited in visual order, while the offset lookup searches by text position.
    const auto byStart = [](const Cluster& a, const Cluster& b) { return a.start < b.start; };
    auto& clusters = shaped.clusters;
    if (!std::is_sorted(clusters.begin(), clusters.end(), byStart))
        std::sort(clusters.begin(), clusters.end(), byStart);
}

QSizeF VeltoTextLine::naturalSize() const {
    return {static_cast<double>(width_) / 65536, (static_cast<double>(ascent_) + descent_) / 65536};
}

QSizeF naturalSize(const VeltoAttributedLine& text) { return VeltoTextLine(text).naturalSize(); }

int64_t VeltoTextLine::offsetForStringIndex(std::size_t index) const {
    if (index >= text_.size()) return width_;
    auto found = std::upper_bound(shaped_->clusters.begin(), shaped_->clusters.end(), index,
                                  [](std::size_t value, const Cluster& cluster) { return value < cluster.start; });
    if (found == shaped_->clusters.begin()) return 0;
    const Cluster& cluster = *std::prev(found);
    // Units that no cluster covers sit at the far edge of the one before: its right edge in
    // left-to-right text, its left edge in right-to-left.
    if (index >= cluster.end) return cluster.rightToLeft ? cluster.x : cluster.x + cluster.advance;
    // Graphemes of the cluster share its advance evenly.
    const auto first = std::upper_bound(shaped_->graphemes.begin(), shaped_->graphemes.end(), cluster.start);
    const auto last = std::lower_bound(shaped_->graphemes.begin(), shaped_->graphemes.end(), cluster.end);
    const auto within = std::upper_bound(shaped_->graphemes.begin(), shaped_->graphemes.end(), index);
    // For an "ffi" ligature [2, 5) with advance 90 there are three graphemes: index 2 gives 0,
    // index 3 gives 30 and index 4 gives 60 from its left edge. In right-to-left text the share is
    // taken off the right edge instead.
    const int64_t count = std::max<int64_t>(1, last - first + 1);
    const int64_t before = std::clamp<int64_t>(within - first, 0, count - 1);
    const int64_t share = cluster.advance * before / count;
    return cluster.rightToLeft ? cluster.x + cluster.advance - share : cluster.x + share;
}

std::size_t VeltoTextLine::stringIndexForPosition(int64_t x) const {
    std::size_t best = 0;
    int64_t bestDistance = INT64_MAX;
    // Tries every boundary, as offsets need not ascend where text runs right to left. On a tie the
    // earlier boundary stays, and empty text gives 0.
    for (std::size_t boundary : shaped_->graphemes) {
        const int64_t distance = std::abs(offsetForStringIndex(boundary) - x);
        if (distance < bestDistance) {
            best = boundary;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace velto

/*
 * Opens font files through HarfBuzz and keeps one face per file and index, and one scaled font per
 * face and size, in a registry shared by the whole process. A caller first gets a face, which is
 * loaded on first request together with its style name, 'head' table and fixed-pitch flag, and
 * then passes it on to get a size with its metrics. Both lookups take the same mutex, and the
 * references they return stay valid because entries are not erased.
 */
#include "desktop/text/VeltoShapingFaces.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace velto {
namespace {

// The first call only asks for the length. The second passes one byte more, because HarfBuzz
// counts the terminator in the capacity it is given but not in the length it reports.
std::string nameOf(hb_face_t* face, hb_ot_name_id_t id) {
    unsigned int length = 0;
    length = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &length, nullptr);
    if (length == 0) return {};
    std::string text(length + 1, '\0');
    unsigned int capacity = length + 1;
    hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &capacity, text.data());
    text.resize(capacity);
    return text;
}

// The 'post' table's flag, or 'i' as wide as 'M' (some monospaced faces
// leave the flag off because of their zero-width marks).
bool isFixedPitch(hb_face_t* face, hb_font_t* font) {
    hb_codepoint_t narrow = 0;
    hb_codepoint_t wide = 0;
    if (hb_font_get_nominal_glyph(font, 'i', &narrow) && hb_font_get_nominal_glyph(font, 'M', &wide) &&
        hb_font_get_glyph_h_advance(font, narrow) == hb_font_get_glyph_h_advance(font, wide)) {
        return true;
    }
    hb_blob_t* post = hb_face_reference_table(face, HB_TAG('p', 'o', 's', 't'));
    unsigned int length = 0;
    const char* data = hb_blob_get_data(post, &length);
    bool fixed = false;
    // The flag fills bytes 12 to 15, so a shorter or absent table counts as not fixed; testing for
    // any nonzero byte makes byte order irrelevant.
    if (length >= 16) {
        fixed = (data[12] | data[13] | data[14] | data[15]) != 0;
    }
    hb_blob_destroy(post);
    return fixed;
}

int32_t clampedUnits(hb_position_t value) { return static_cast<int32_t>(value); }

// Results are points times 65536, the scale `scaled` gives the font. HarfBuzz measures upwards
// from the baseline, so descender and line offsets are negated to grow downwards. Where the font
// gives no underline values, size 14 yields a thickness of 65536 (1 point) and a position of 91750
// (1.4 points below the baseline).
VeltoFontMetrics metricsOf(hb_font_t* font, double size) {
    VeltoFontMetrics metrics;
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font, &extents);
    metrics.ascent = clampedUnits(extents.ascender);
    metrics.descent = clampedUnits(-extents.descender);
    metrics.leading = clampedUnits(extents.line_gap);
    hb_position_t value = 0;
    const auto unitsOfPoints = [](double points) { return static_cast<int32_t>(std::lround(points * 65536)); };
    metrics.underlinePosition = hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &value)
                                    ? -clampedUnits(value)
                                    : unitsOfPoints(size * 0.1);
    metrics.underlineThickness = hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &value) && value > 0
                                     ? clampedUnits(value)
                                     : unitsOfPoints(size / 14);
    metrics.strikeoutPosition = hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, &value)
                                    ? -clampedUnits(value)
                                    : -unitsOfPoints(size * 0.3);
    // Falls back to the underline's thickness, which must therefore be set first.
    metrics.strikeoutThickness = hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_STRIKEOUT_SIZE, &value) && value > 0
                                     ? clampedUnits(value)
                                     : metrics.underlineThickness;
    return metrics;
}

// Faces by file and index; looked up without building a key.
struct FaceOrder {
    using is_transparent = void;
    using Key = std::pair<std::string_view, int>;
    static Key view(const std::pair<std::string, int>& key) { return {key.first, key.second}; }
    static Key view(const Key& key) { return key; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return view(a) < view(b);
    }
};

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, int>, std::unique_ptr<VeltoShapingFace>, FaceOrder> faces;
    // Keyed by the face's address, which holds because `faces` owns each face through a pointer.
    std::map<std::pair<const VeltoShapingFace*, int64_t>, std::unique_ptr<VeltoScaledFace>> sizes;

    static Registry& shared() {
        static auto* registry = new Registry; // lives as long as the process
        return *registry;
    }
};

} // namespace

// Glyph 0 stands for a missing character, so a mapping to it counts as absent.
bool VeltoShapingFace::hasGlyph(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(unitFont, c, &glyph) && glyph != 0;
}

namespace VeltoShapingFaces {

const VeltoShapingFace& face(const VeltoFontFace& description) {
    auto& registry = Registry::shared();
    std::lock_guard lock(registry.mutex);
    auto found = registry.faces.find(FaceOrder::Key{description.file, description.index});
    if (found == registry.faces.end()) {
        found = registry.faces.emplace(std::pair{description.file, description.index}, nullptr).first;
    }
    auto& entry = found->second;
    if (!entry) {
        entry = std::make_unique<VeltoShapingFace>();
        auto& face = *entry;
        face.description = description;
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(description.file.c_str());
        // A file that cannot be opened gives HarfBuzz's empty face, and that result is kept for
        // later calls too. A negative index opens face 0.
        face.face = blob != nullptr ? hb_face_create(blob, static_cast<unsigned int>(std::max(description.index, 0)))
                                    : hb_face_get_empty();
        if (blob != nullptr) hb_blob_destroy(blob);
        hb_face_make_immutable(face.face);
        face.unitFont = hb_font_create(face.face);
        hb_font_make_immutable(face.unitFont);
        face.fixedPitch = isFixedPitch(face.face, face.unitFont);
        hb_blob_t* head = hb_face_reference_table(face.face, HB_TAG('h', 'e', 'a', 'd'));
        unsigned int length = 0;
        const char* data = hb_blob_get_data(head, &length);
        // Copies the bytes, since the blob they belong to is released next.
        face.headTable = QByteArray(data, static_cast<qsizetype>(length));
        hb_blob_destroy(head);
        face.styleName = nameOf(face.face, HB_OT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
        // Fonts often carry the typographic name only when it differs from the plain subfamily
        // name.
        if (face.styleName.empty()) face.styleName = nameOf(face.face, HB_OT_NAME_ID_FONT_SUBFAMILY);
    }
    return *entry;
}

const VeltoScaledFace& scaled(const VeltoShapingFace& face, double size) {
    auto& registry = Registry::shared();
    // The cap keeps the scale at or below 2^30, which fits a 32-bit int; a size that is not finite
    // or not above 0 becomes 0.
    const double safeSize = std::isfinite(size) && size > 0 ? std::min(size, 16384.0) : 0;
    // Sizes are keyed after rounding: 12 becomes 786432, and sizes that round to the same scale
    // share the entry made first.
    const auto scale = static_cast<int64_t>(std::llround(safeSize * 65536));
    std::lock_guard lock(registry.mutex);
    auto& sized = registry.sizes[{&face, scale}];
    if (!sized) {
        sized = std::make_unique<VeltoScaledFace>();
        sized->face = &face;
        sized->size = safeSize;
        sized->font = hb_font_create(face.face);
        hb_font_set_scale(sized->font, static_cast<int>(scale), static_cast<int>(scale));
        hb_font_make_immutable(sized->font);
        sized->metrics = metricsOf(sized->font, safeSize);
    }
    return *sized;
}

} // namespace VeltoShapingFaces

} // namespace velto

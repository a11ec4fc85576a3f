/*
 * Picks a substitute face in two stages: a small table of preferred families, then fontconfig's
 * own order for the cluster's first character. Both stages yield pointers from VeltoShapingFaces,
 * and a candidate wins when its glyph table covers the whole cluster. The answers of both stages
 * are kept for the life of the process behind one mutex, so the catalog and fontconfig are asked
 * once per distinct key.
 */
#include "desktop/text/VeltoFontFallback.hpp"

#include <fontconfig/fontconfig.h>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "desktop/fonts/VeltoFontCatalog.hpp"

namespace velto {
namespace {

std::optional<VeltoFontFace> nearestInFamily(std::string_view family, int weight, VeltoFontSlant slant) {
    // The lowest score wins and the first face stays on a tie. A slant mismatch costs 10000, a
    // unit of weight distance 2 and a different family name 1, so the name can decide only between
    // equal weights. For weight 600, a 700 face scores 200 and a 400 face 400. An empty family
    // gives nothing.
    const auto faces = VeltoFontCatalog::shared().family(family);
    std::optional<VeltoFontFace> best;
    int bestScore = 0;
    for (const auto& face : faces) {
        const bool sameSlant = (face.slant == VeltoFontSlant::upright) == (slant == VeltoFontSlant::upright);
        const int score = (sameSlant ? 0 : 10000) + std::abs(face.weight - weight) * 2 + (face.familyName == family ? 0 : 1);
        if (!best || score < bestScore) {
            best = face;
            bestScore = score;
        }
    }
    return best;
}

struct Cascade {
    const VeltoShapingFace* emoji = nullptr;
    const VeltoShapingFace* sans = nullptr;
    const VeltoShapingFace* cjk = nullptr;
};

const VeltoShapingFace* shapingFace(const std::optional<VeltoFontFace>& face) {
    return face ? &VeltoShapingFaces::face(*face) : nullptr;
}

// Faces in fontconfig's order for one character.
std::vector<const VeltoShapingFace*> sortedFaces(char32_t c) {
    std::vector<const VeltoShapingFace*> result;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* charset = FcCharSetCreate();
    FcCharSetAddChar(charset, static_cast<FcChar32>(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    // Substitution and defaults have to be applied before FcFontSort, which expects a completed
    // pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &status);
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            // The charset and file string read below still belong to the font's pattern, so
            // neither is freed here. The sort prefers fonts with the character but also lists
            // others, hence the check.
            FcCharSet* fontChars = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fontChars) != FcResultMatch ||
                !FcCharSetHasChar(fontChars, static_cast<FcChar32>(c))) {
                continue;
            }
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            VeltoFontFace face;
            face.file = reinterpret_cast<const char*>(file);
            face.index = index;
            // A face at index 0 takes the catalog's description when there is one; other indices
            // carry just file and index.
            if (index == 0) {
                auto described = VeltoFontCatalog::facesInFile(face.file);
                if (!described.empty()) face = described.front();
            }
            result.push_back(&VeltoShapingFaces::face(face));
        }
        FcFontSetDestroy(set);
    }
    FcCharSetDestroy(charset);
    FcPatternDestroy(pattern);
    return result;
}

class FallbackTables {
public:
    static FallbackTables& shared() {
        static auto* tables = new FallbackTables; // lives as long as the process
        return *tables;
    }

    Cascade cascade(int weight, VeltoFontSlant slant, bool monospaced) {
        // The lock is held while a missing entry is built, so that work must not call back into
        // these tables: the mutex is not recursive.
        std::lock_guard lock(mutex_);
        // Upright or not is enough for the key because nearestInFamily compares slants no more
        // finely than that.
        const auto key = std::make_tuple(weight, slant == VeltoFontSlant::upright, monospaced);
        auto found = cascades_.find(key);
        if (found != cascades_.end()) return found->second;
        Cascade cascade;
        cascade.emoji = shapingFace(nearestInFamily("Noto Color Emoji", weight, slant));
        cascade.sans = shapingFace(nearestInFamily(monospaced ? "DejaVu Sans Mono" : "DejaVu Sans", weight, slant));
        cascade.cjk = shapingFace(nearestInFamily("Droid Sans Fallback", weight, slant));
        cascades_.emplace(key, cascade);
        return cascade;
    }

    std::vector<const VeltoShapingFace*> sorted(char32_t c) {
        std::lock_guard lock(mutex_);
        auto found = sorted_.find(c);
        if (found != sorted_.end()) return found->second;
        return sorted_.emplace(c, sortedFaces(c)).first->second;
    }

private:
    std::mutex mutex_;
    std::map<std::tuple<int, bool, bool>, Cascade> cascades_;
    std::unordered_map<char32_t, std::vector<const VeltoShapingFace*>> sorted_;
};

bool covers(const VeltoShapingFace* face, std::span<const char32_t> scalars) {
    if (face == nullptr) return false;
    for (char32_t c : scalars) {
        if (!face->hasGlyph(c)) return false;
    }
    return true;
}

} // namespace

namespace VeltoFontFallback {

const VeltoShapingFace* faceFor(std::span<const char32_t> scalars, const VeltoShapingFace& runFace, bool emoji) {
    // An empty cluster would pass covers() for any non-null face, and front() below needs an
    // element.
    if (scalars.empty()) return nullptr;
    const auto& run = runFace.description;
    const Cascade cascade = FallbackTables::shared().cascade(run.weight, run.slant, runFace.fixedPitch);
    // A null slot, from a missing family or a cluster not shown as emoji, is passed over by
    // covers().
    std::array<const VeltoShapingFace*, 4> order{emoji ? cascade.emoji : nullptr, cascade.sans, cascade.cjk,
                                                 cascade.emoji};
    for (const auto* face : order) {
        if (covers(face, scalars)) return face;
    }
    for (const auto* face : FallbackTables::shared().sorted(scalars.front())) {
        if (covers(face, scalars)) return face;
    }
    return nullptr;
}

} // namespace VeltoFontFallback

} // namespace velto

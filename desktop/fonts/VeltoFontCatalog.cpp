/*
 * Turns fontconfig patterns into face entries and answers name lookups from two lists, the faces
 * registered from files and a system list loaded on the first lookup. Patterns from all the
 * queries pass through entriesOf, so the same index filter and weight conversion apply to them.
 * Lookups hold the mutex while they search and return copies of faces, so a result stays valid
 * when the lists grow later. The file query and the generic match use neither list and take no
 * lock.
 */
#include "desktop/fonts/VeltoFontCatalog.hpp"

#include <algorithm>
#include <cstdlib>

#include <fontconfig/fontconfig.h>

namespace velto {

namespace {

// A pattern can hold several values for one object, such as family names in different languages.
// The index rises until fontconfig reports no further match, so an absent object gives an empty
// list. The text belongs to the pattern and is copied here, before the pattern is destroyed.
std::vector<std::string> stringsOf(FcPattern* pattern, const char* object) {
    std::vector<std::string> values;
    FcChar8* value = nullptr;
    for (int index = 0; FcPatternGetString(pattern, object, index, &value) == FcResultMatch; ++index) {
        values.emplace_back(reinterpret_cast<const char*>(value));
    }
    return values;
}

VeltoFontSlant slantOf(int slant) {
    // Oblique has the larger fontconfig constant (110 against 100 for italic), so it must be
    // tested first; the italic test alone would also accept it.
    if (slant >= FC_SLANT_OBLIQUE) {
        return VeltoFontSlant::oblique;
    }
    return slant >= FC_SLANT_ITALIC ? VeltoFontSlant::italic : VeltoFontSlant::upright;
}

// Distance from regular upright, for picking a family's default face.
int distanceFromRegular(const VeltoFontFace& face) {
    // The slant penalty exceeds any real weight difference: an upright face of weight 900 scores
    // 500, an italic one of weight 400 scores 10000, so the upright face wins.
    return std::abs(face.weight - VeltoFontWeight::regular) + (face.slant == VeltoFontSlant::upright ? 0 : 10000);
}

void ensureInitialised() {
    // A function-local static makes concurrent first callers wait until fontconfig is set up, and
    // later calls cost nothing.
    static const bool initialised = FcInit() == FcTrue;
    (void)initialised;
}

} // namespace

// The set stays the caller's to destroy. It comes as a void pointer because the header does not
// include fontconfig; anything but a font set or null is invalid.
std::vector<VeltoFontCatalog::Entry> VeltoFontCatalog::entriesOf(void* set) {
    auto* fontSet = static_cast<FcFontSet*>(set);
    std::vector<Entry> entries;
    if (fontSet == nullptr) {
        return entries;
    }
    for (int index = 0; index < fontSet->nfont; ++index) {
        FcPattern* pattern = fontSet->fonts[index];
        int faceIndex = 0;
        FcPatternGetInteger(pattern, FC_INDEX, 0, &faceIndex);
        // Fontconfig keeps the named-instance number in the upper 16 bits of the index, so one
        // test drops both cases: instance 2 of face 0 reads as 131072. A pattern without an index
        // keeps the 0 and is accepted.
        if (faceIndex != 0) {
            continue;  // later faces of collections and named instances
        }
        FcChar8* file = nullptr;
        // Without a file there is nothing a font could be loaded from, so the pattern is dropped.
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        Entry entry;
        entry.face.file = reinterpret_cast<const char*>(file);
        entry.postScriptNames = stringsOf(pattern, FC_POSTSCRIPT_NAME);
        entry.fullNames = stringsOf(pattern, FC_FULLNAME);
        entry.familyNames = stringsOf(pattern, FC_FAMILY);
        // The first name of each kind represents the face, while the full lists stay in the entry
        // so that a lookup can match any of them.
        entry.face.postScriptName = entry.postScriptNames.empty() ? "" : entry.postScriptNames.front();
        entry.face.fullName = entry.fullNames.empty() ? "" : entry.fullNames.front();
        entry.face.familyName = entry.familyNames.empty() ? "" : entry.familyNames.front();
        // A failed read leaves this default in place, so a face without a readable weight counts
        // as regular.
        double weight = FC_WEIGHT_REGULAR;
        FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight);
        // Converts fontconfig's own scale to the OpenType one (80 becomes 400, 200 becomes 700).
        // Adding 0.5 before the cut rounds to the nearest whole weight.
        entry.face.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight) + 0.5);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
        entry.face.slant = slantOf(slant);
        entries.push_back(std::move(entry));
    }
    return entries;
}

VeltoFontCatalog& VeltoFontCatalog::shared() {
    // The catalogue is never deleted, so it can still be used while other static objects are being
    // destroyed.
    static VeltoFontCatalog* catalog = new VeltoFontCatalog();
    return *catalog;
}

std::vector<VeltoFontFace> VeltoFontCatalog::facesInFile(const std::string& path) {
    ensureInitialised();
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    std::vector<VeltoFontFace> faces;
    if (pattern == nullptr) {
        return faces;
    }
    FcFontSet* set = FcFontSetCreate();
    // The set takes over the pattern, and destroying the set frees both; destroying the pattern as
    // well would be a double free.
    FcFontSetAdd(set, pattern);
    for (Entry& entry : entriesOf(set)) {
        faces.push_back(entry.face);
    }
    FcFontSetDestroy(set);
    return faces;
}

std::size_t VeltoFontCatalog::registerFile(const std::string& path) {
    ensureInitialised();
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    if (pattern == nullptr) {
        return 0;
    }
    FcFontSet* set = FcFontSetCreate();
    FcFontSetAdd(set, pattern);
    std::vector<Entry> entries = entriesOf(set);
    FcFontSetDestroy(set);
    // The font file is parsed before the lock is taken, so other threads wait only for the append.
    // Registering a file again appends its faces again.
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries) {
        registered_.push_back(std::move(entry));
    }
    return entries.size();
}

// The caller must hold the mutex, since the first call fills the list.
const std::vector<VeltoFontCatalog::Entry>& VeltoFontCatalog::systemLocked() {
    if (!systemLoaded_) {
        ensureInitialised();
        FcPattern* pattern = FcPatternCreate();
        // An empty pattern lists all fonts, and the object set names the properties to return. A
        // property that entriesOf reads has to be named here too.
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY,
                                                FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        system_ = entriesOf(set);
        // A stable order whatever the cache's order: by file.
        std::stable_sort(system_.begin(), system_.end(),
                         [](const Entry& a, const Entry& b) { return a.face.file < b.face.file; });
        if (set != nullptr) {
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        // Set even when the listing gave nothing, so an empty result is not queried again.
        systemLoaded_ = true;
    }
    return system_;
}

std::optional<VeltoFontFace> VeltoFontCatalog::face(std::string_view name) {
    std::lock_guard lock(mutex_);
    const std::vector<Entry>* sources[] = {&registered_, &systemLocked()};
    auto has = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // The kind of name is the outer loop, so a system face matching by PostScript name beats a
    // registered face matching only by full name.
    for (auto names : {&Entry::postScriptNames, &Entry::fullNames}) {
        for (const auto* source : sources) {
            for (const Entry& entry : *source) {
                if (has(entry.*names)) {
                    return entry.face;
                }
            }
        }
    }
    for (const auto* source : sources) {
        const Entry* best = nullptr;
        for (const Entry& entry : *source) {
            // The strict comparison keeps the earlier face when two are equally near.
            if (has(entry.familyNames) &&
                (best == nullptr || distanceFromRegular(entry.face) < distanceFromRegular(best->face))) {
                best = &entry;
            }
        }
        // A registered family ends the search even if its only face is bold and the system has a
        // regular one.
        if (best != nullptr) {
            return best->face;
        }
    }
    return std::nullopt;
}

std::vector<VeltoFontFace> VeltoFontCatalog::family(std::string_view family) {
    std::lock_guard lock(mutex_);
    std::vector<VeltoFontFace> faces;
    const std::vector<Entry>* sources[] = {&registered_, &systemLocked()};
    for (const auto* source : sources) {
        for (const Entry& entry : *source) {
            if (std::find(entry.familyNames.begin(), entry.familyNames.end(), family) != entry.familyNames.end()) {
                faces.push_back(entry.face);
            }
        }
    }
    return faces;
}

std::optional<VeltoFontFace> VeltoFontCatalog::bestMatch(const char* generic) {
    ensureInitialised();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
    // Both substitutions must come before the match: the first applies the configured aliases for
    // the generic name, the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return std::nullopt;
    }
    FcFontSet* set = FcFontSetCreate();
    FcFontSetAdd(set, match);
    std::vector<Entry> entries = entriesOf(set);
    FcFontSetDestroy(set);
    // A match can still be dropped by entriesOf, for instance when it is a later face of a
    // collection.
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries.front().face;
}

} // namespace velto

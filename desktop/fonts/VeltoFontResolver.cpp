/*
 * Maps font names and system-font requests to concrete faces, using the shared catalogue for all
 * lookups. Named requests go through resolve, which tries the system names, the installed faces
 * and the pinned table in that order, and the caller's fallback runs only after all three fail.
 * System fonts start from a pinned family and widen the search step by step, so they return a font
 * even when no face is found. The conversions look for a sibling face in the family of the font
 * they are given.
 */
#include "desktop/fonts/VeltoFontResolver.hpp"

#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

#include "desktop/fonts/VeltoFontCatalog.hpp"

namespace velto {

namespace {

constexpr std::string_view pinnedSansFamily = "Inter";
constexpr std::string_view pinnedMonospacedFamily = "JetBrains Mono";

// One row of the table: the requested name, the PostScript name looked up in its place, and
// whether the result gets the feature list that turns ligatures off.
struct PinnedName {
    std::string_view name;
    std::string_view postScriptName;
    bool noLigatures;
};

// Built-in names that Debian does not ship, answered by the pinned packages.
constexpr std::array pinnedNames{
    PinnedName{"AvenirNext-Regular", "Inter-Regular", false},
    PinnedName{"Avenir Next", "Inter-Regular", false},
    PinnedName{"AvenirNext-Medium", "Inter-Medium", false},
    PinnedName{"Avenir Next Medium", "Inter-Medium", false},
    PinnedName{"AvenirNext-DemiBold", "Inter-SemiBold", false},
    PinnedName{"Avenir Next Demi Bold", "Inter-SemiBold", false},
    PinnedName{"AvenirNext-Bold", "Inter-Bold", false},
    PinnedName{"Avenir Next Bold", "Inter-Bold", false},
    PinnedName{"AvenirNext-Heavy", "Inter-ExtraBold", false},
    PinnedName{"Avenir Next Heavy", "Inter-ExtraBold", false},
    PinnedName{"AvenirNext-Italic", "Inter-Italic", false},
    PinnedName{"Avenir Next Italic", "Inter-Italic", false},
    PinnedName{"JetBrainsMonoNL-Light", "JetBrainsMono-Light", true},
    PinnedName{"JetBrainsMonoNL-Bold", "JetBrainsMono-Bold", true},
    PinnedName{"STIX Two Math", "STIXMath-Regular", false},
};

// The face of `faces` nearest `weight` among those that `accept`.
template <typename Accept>
std::optional<VeltoFontFace> nearest(const std::vector<VeltoFontFace>& faces, int weight, Accept accept) {
    std::optional<VeltoFontFace> best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const VeltoFontFace& face : faces) {
        if (!accept(face)) {
            continue;
        }
        int distance = std::abs(face.weight - weight);
        // A tie keeps the earlier face: for weight 450, faces of 400 and 500 are both 50 away and
        // the first in the list is taken. If no face is accepted, the result is empty.
        if (distance < bestDistance) {
            best = face;
            bestDistance = distance;
        }
    }
    return best;
}

// Tries the family with the wanted slant, then the family with any slant, then fontconfig's match
// for the generic name.
VeltoFont pinnedFamilyFont(std::string_view family, const char* generic, double size, int weight,
                           VeltoFontSlant slant, std::vector<VeltoFontFeature> features) {
    VeltoFontCatalog& catalog = VeltoFontCatalog::shared();
    auto faces = catalog.family(family);
    auto face = nearest(faces, weight, [&](const VeltoFontFace& candidate) {
        // Only upright against not upright is compared, so an italic request also accepts an
        // oblique face.
        return (candidate.slant == VeltoFontSlant::upright) == (slant == VeltoFontSlant::upright);
    });
    if (!face) {
        face = nearest(faces, weight, [](const VeltoFontFace&) { return true; });
    }
    if (!face) {
        face = catalog.bestMatch(generic);
    }
    // If all three steps fail, the font carries an empty face; its empty file name is how resolve
    // recognises this.
    return VeltoFont{face.value_or(VeltoFontFace{}), size, std::move(features)};
}

std::optional<VeltoFont> systemFontNamed(std::string_view name, double size) {
    if (name == ".AppleSystemUIFont") {
        return VeltoFontResolver::systemFont(size, VeltoFontWeight::regular);
    }
    if (name == ".AppleSystemUIFontDemi") {
        return VeltoFontResolver::systemFont(size, VeltoFontWeight::semibold);
    }
    if (name == ".AppleSystemUIFontMedium") {
        return VeltoFontResolver::systemFont(size, VeltoFontWeight::medium);
    }
    if (name == ".AppleSystemUIFontItalic") {
        return VeltoFontResolver::italicSystemFont(size);
    }
    return std::nullopt;
}

} // namespace

namespace VeltoFontResolver {

std::vector<VeltoFontFeature> noLigatureFeatures() { return {VeltoFontFeature{"calt", 0}}; }

VeltoFont systemFont(double size, int weight) {
    return pinnedFamilyFont(pinnedSansFamily, "sans-serif", size, weight, VeltoFontSlant::upright, {});
}

VeltoFont italicSystemFont(double size) { return VeltoFontManager::convertToItalic(systemFont(size)); }

VeltoFont monospacedSystemFont(double size, int weight) {
    return pinnedFamilyFont(pinnedMonospacedFamily, "monospace", size, weight, VeltoFontSlant::upright,
                            noLigatureFeatures());
}

std::optional<VeltoFont> resolve(std::string_view name, double size) {
    // A system name for which no face was found is not returned here but goes on to the later
    // steps.
    if (auto system = systemFontNamed(name, size); system && !system->face.file.empty()) {
        return system;
    }
    VeltoFontCatalog& catalog = VeltoFontCatalog::shared();
    // Installed faces come before the table, so a machine that has Avenir Next uses it and not the
    // Inter replacement.
    if (auto face = catalog.face(name)) {
        return VeltoFont{*face, size, {}};
    }
    for (const PinnedName& pinned : pinnedNames) {
        if (pinned.name == name) {
            // The replacement must itself be installed. "JetBrainsMonoNL-Bold", when not
            // installed, becomes JetBrainsMono-Bold with "calt" set to 0; if that is absent too,
            // the name fails.
            if (auto face = catalog.face(pinned.postScriptName)) {
                return VeltoFont{*face, size, pinned.noLigatures ? noLigatureFeatures() : std::vector<VeltoFontFeature>{}};
            }
        }
    }
    return std::nullopt;
}

// The fallback is called only when the name fails, and it must then hold a function, as calling an
// empty one throws.
VeltoFont font(std::string_view name, double size, const Fallback& fallback) {
    if (auto resolved = resolve(name, size)) {
        return *resolved;
    }
    return fallback();
}

VeltoFont firstFont(std::span<const std::string> names, double size, const Fallback& fallback) {
    // Each name goes through all the steps of resolve before the next is tried, so an early name
    // answered by the table beats a later one that is installed.
    for (const std::string& name : names) {
        if (auto resolved = resolve(name, size)) {
            return *resolved;
        }
    }
    return fallback();
}

} // namespace VeltoFontResolver

namespace VeltoFontManager {

VeltoFont convertToBold(const VeltoFont& font) {
    auto faces = VeltoFontCatalog::shared().family(font.face.familyName);
    auto face = nearest(faces, VeltoFontWeight::bold, [&](const VeltoFontFace& candidate) {
        // With 700 as both lower limit and target, the lightest face that qualifies wins. Semibold
        // at 600 is never taken, and a font at 800 becomes 700 if the family has that cut.
        return candidate.weight >= VeltoFontWeight::bold && candidate.slant == font.face.slant;
    });
    if (!face) {
        return font;
    }
    return VeltoFont{*face, font.size, font.features};
}

VeltoFont convertToItalic(const VeltoFont& font) {
    auto faces = VeltoFontCatalog::shared().family(font.face.familyName);
    // The current weight is kept as nearly as possible: from 600, with italics at 400 and 700, the
    // 700 one is chosen.
    auto face = nearest(faces, font.face.weight,
                        [](const VeltoFontFace& candidate) { return candidate.slant != VeltoFontSlant::upright; });
    if (!face) {
        return font;
    }
    return VeltoFont{*face, font.size, font.features};
}

// The face does not depend on the size, so no lookup is needed.
VeltoFont convertToSize(const VeltoFont& font, double size) { return VeltoFont{font.face, size, font.features}; }

} // namespace VeltoFontManager

} // namespace velto

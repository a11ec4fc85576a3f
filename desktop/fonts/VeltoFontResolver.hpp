#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/fonts/VeltoFont.hpp"

namespace velto {

// How a theme's font names become platform fonts.
//
// A name is first one of the four system-font names (".AppleSystemUIFont",
// "...Demi", "...Medium", "...Italic"), then the installed face of that name
// (VeltoFontCatalog), then a built-in name answered by the pinned table
// (Avenir Next names → Inter faces, the no-ligature JetBrains Mono cuts →
// JetBrains Mono with `calt` off, "STIX Two Math" → STIX Math). Any other
// name fails and the caller's fallback is used.
//
// The system font is Inter (the monospaced system font JetBrains Mono with
// `calt` off), pinned so that layout, PDF bytes and thumbnails do not follow
// the desktop's interface font; when the pinned family is missing,
// fontconfig's best match for "sans-serif" or "monospace" stands in.
namespace VeltoFontResolver {

using Fallback = std::function<VeltoFont()>;

// The name at the size, or none when the name fails.
std::optional<VeltoFont> resolve(std::string_view name, double size);

VeltoFont font(std::string_view name, double size, const Fallback& fallback);
// The first name of the list that gives a font; the fallback's when all
// fail or the list is empty.
VeltoFont firstFont(std::span<const std::string> names, double size, const Fallback& fallback);

// The system font at the weight nearest `weight`, upright.
VeltoFont systemFont(double size, int weight = VeltoFontWeight::regular);
// The system font converted to italic.
VeltoFont italicSystemFont(double size);
VeltoFont monospacedSystemFont(double size, int weight = VeltoFontWeight::regular);

// The feature list that turns contextual alternates (and so ligatures) off.
std::vector<VeltoFontFeature> noLigatureFeatures();

} // namespace VeltoFontResolver

// The font manager's conversions, also used by the text measurer. They stay
// in the face's family: bold is the face of weight 700 or more nearest 700
// with the same slant; italic is the italic or oblique face nearest the same
// weight. When no such face exists the font is returned unchanged (no
// synthetic bold or slant). Feature settings are kept.
namespace VeltoFontManager {

VeltoFont convertToBold(const VeltoFont& font);
VeltoFont convertToItalic(const VeltoFont& font);
VeltoFont convertToSize(const VeltoFont& font, double size);

} // namespace VeltoFontManager

} // namespace velto

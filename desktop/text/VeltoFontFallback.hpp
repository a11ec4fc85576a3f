#pragma once

#include <span>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/text/VeltoShapingFaces.hpp"

namespace velto {

// The face that draws a grapheme cluster the run's face cannot: the first
// face of a fixed cascade that has a glyph for every scalar (Noto Color Emoji
// first for a cluster shown as emoji; then DejaVu Sans, or DejaVu Sans Mono
// for a monospaced run, Droid Sans Fallback and Noto Color Emoji, each in the
// weight and slant nearest the run's), then fontconfig's sorted list for the
// first scalar. None when no face has them all. Thread-safe.
namespace VeltoFontFallback {

const VeltoShapingFace* faceFor(std::span<const char32_t> scalars, const VeltoShapingFace& runFace, bool emoji);

} // namespace VeltoFontFallback

} // namespace velto

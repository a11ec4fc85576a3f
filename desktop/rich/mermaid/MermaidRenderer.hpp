#pragma once

#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/rich/MermaidImageCacheKey.hpp"
#include "desktop/rich/MermaidImageResult.hpp"
#include "desktop/rich/MermaidRenderLimits.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/base/Clock.hpp"
#include "markdown/mermaid/MermaidDiagram.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto {

class VeltoImage;

// Turns Mermaid flowcharts and sequence diagrams into vector images, keeping
// finished images in the process's Mermaid cache. Holds no other state; any
// thread may call it. Every refusal is a result without an image and with
// one "KX-LIM-011" diagnostic; a parse failure carries the parser's.
namespace MermaidRenderer {

inline constexpr int64_t rendererVersion = 2;
inline constexpr double defaultKeyWidth = 760;      // for a width that is not finite
inline constexpr double defaultKeyDimension = 8192; // for an output limit that is not finite
inline constexpr double placeholderHeight = 92;
inline constexpr double placeholderMinimumWidth = 240;
inline constexpr double placeholderMaximumWidth = 520;

// FNV-1a 64 over the bytes, multiplying with wrap-around.
uint64_t sourceDigest(std::string_view source);

// The cache key of a render: the text scale times 1000 and the key width
// (the width, else 760, within the output limit, else 8192) times 10, each
// rounded half away from zero and saturated to 64 bits.
MermaidImageCacheKey cacheKey(std::string_view source, const VeltoTheme& theme, double maximumWidth,
                              const MarkdownLimits& markdownLimits, const MermaidRenderLimits& renderLimits);

// Bytes a cached image is charged: 16 per whole square point (each side at
// least 1) plus the source's bytes, saturating; the largest value for a
// side that is not finite, is negative or exceeds 2^63.
int64_t imageCost(QSizeF size, std::size_t sourceBytes);

// Parses and renders a block's text, answering from the cache when it can
// and storing a finished image under the budget's cache limit. Parsing and
// layout share the budget's time limit, timed on `clock`. `isCancelled`
// (may be empty) is asked here and later, from the drawing thread, whenever
// the image draws.
MermaidImageResult render(std::string_view source, const VeltoTheme& theme, double maximumWidth,
                          const MarkdownLimits& markdownLimits, const MermaidRenderLimits& renderLimits,
                          const std::function<bool()>& isCancelled, const MonotonicClock& clock = bootTimeClock());

// Renders a parsed diagram; never touches the cache.
MermaidImageResult render(const MermaidDiagram& diagram, const VeltoTheme& theme, double maximumWidth,
                          const MarkdownLimits& markdownLimits, const MermaidRenderLimits& renderLimits,
                          std::string accessibilityDescription, const std::function<bool()>& isCancelled,
                          const MonotonicClock& clock = bootTimeClock());

// The diagram under the standard limits and the screen budget, or a card
// 92 points high and 240 to 520 wide that shows why it could not be drawn.
std::shared_ptr<const VeltoImage> image(const MermaidDiagram& diagram, const VeltoTheme& theme, double maximumWidth);

// Empties the process's Mermaid cache.
void clearMemoryCache();

} // namespace MermaidRenderer

} // namespace velto

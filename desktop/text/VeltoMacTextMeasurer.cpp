/*
 * Answers the layout's questions about the size of text, rich blocks and inline images, in units
 * of 1/65,536 point. The constructor resolves the theme's fonts into a list, and styles are then
 * turned into indexes of that list. Text widths all end in `measure`, which caches them by text
 * and font index; blocks and pictures are sized through the rich block object and its image cache.
 * The const methods fill caches, the font list and a scratch string without taking a lock, so
 * calls on one instance must not overlap.
 */
#include "desktop/text/VeltoMacTextMeasurer.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QGuiApplication>
#include <QThread>

#include "desktop/fonts/VeltoFontRegistration.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/base/Utf16.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

constexpr double unitsPerPoint = 65536;

// Points × 65,536 rounded half away from zero, saturating at the Int32 bounds.
int32_t layoutUnits(double points) {
    const double units = std::round(points * unitsPerPoint);
    // NaN passes neither bound test below, so it is caught first.
    if (std::isnan(units)) return 0;
    // The bounds are tested before the cast, because converting a double outside the Int32 range
    // is undefined behaviour. Saturation begins just below 32,768 points.
    if (units >= 2147483647.0) return INT32_MAX;
    if (units <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(units);
}

int clampedHeadingLevel(int level) { return std::clamp(level, 1, 6); }

// Packs a style into one key for the face cache: the kind from bit 24, the heading level from bit
// 16, the inline flags below. The flags must stay within 16 bits or they would run into the level.
// Levels are clamped first, so headings 6 and 9 share a key, and other kinds use level 0.
uint32_t faceKey(EditorTextStyle style, EditorInlineRunStyle inlineStyle) {
    const int level = style.kind() == EditorTextStyle::Case::heading ? clampedHeadingLevel(style.level()) : 0;
    return static_cast<uint32_t>(style.kind()) << 24 | static_cast<uint32_t>(level) << 16 | inlineStyle.rawValue;
}

} // namespace

// Hashes a view of the text, so a lookup needs no string of its own; `measure` makes an owned copy
// only when it stores a new width.
std::size_t VeltoMacTextMeasurer::WidthKeyHash::operator()(const WidthKeyView& key) const {
    return hashValues(std::hash<std::string_view>{}(key.text), key.font);
}

// The member order matters for `zoom_`, which the body below uses for every font size. A null
// `richBlocks` selects the shared standard instance.
VeltoMacTextMeasurer::VeltoMacTextMeasurer(const VeltoThemeDefinition& theme, const StyleMetricsID& metrics,
                                           std::optional<std::string> documentURL,
                                           VeltoRemoteImageAuthorization remoteImageAuthorization,
                                           std::shared_ptr<const VeltoMacRichBlocks> richBlocks)
    : zoom_(static_cast<double>(metrics.zoomPercent()) / 100),
      themeName_(metrics.themeName()),
      materializedTheme_(VeltoTheme::fromSnapshot(
          VeltoThemeSnapshot{metrics.themeIdentity().identifier, metrics.themeIdentity().revision,
                             std::string(displayName(metrics.themeName())), metrics.themeName(), theme},
          1.0, false)),
      rhythm_(theme.rhythm),
      documentURL_(std::move(documentURL)),
      remoteImageAuthorization_(remoteImageAuthorization),
      richBlocks_(richBlocks ? std::move(richBlocks) : VeltoMacRichBlocks::standard()) {
    // Comes before the first lookup, so that a theme can name a bundled face.
    VeltoFonts::registerBundledFaces();
    const auto& typography = theme.typography;
    // The body size is stored in quarter points: 68 quarters at a zoom of 150 percent give 1.5 ×
    // 68 × 0.25 = 25.5 points.
    const double bodySize = zoom_ * static_cast<double>(metrics.bodyPointSizeQuarters()) * 0.25;
    const VeltoFont body =
        VeltoFontResolver::font(typography.bodyName, bodySize, [&] { return VeltoFontResolver::systemFont(bodySize); });
    body_ = intern(body);
    // The fallbacks for bold and italic are derived from `body`, so the body font has to be
    // resolved before them.
    bodyBold_ = intern(VeltoFontResolver::font(typography.bodyBoldName, bodySize,
                                               [&] { return VeltoFontManager::convertToBold(body); }));
    bodyItalic_ = intern(VeltoFontResolver::font(typography.bodyItalicName, bodySize,
                                                 [&] { return VeltoFontManager::convertToItalic(body); }));
    const auto& sizes = typography.canvasHeadingSizes;
    for (int level = 1; level <= 6; ++level) {
        // A list shorter than six repeats its last size; an empty one gives the body size.
        const double size = sizes.empty() ? bodySize
                                          : zoom_ * sizes[std::min<std::size_t>(static_cast<std::size_t>(level - 1),
                                                                                sizes.size() - 1)];
        // With sizes 28 and 22, level 1 gets 28 and levels 2 to 6 get 22, each times the zoom.
        headings_[level - 1] = intern(VeltoFontResolver::firstFont(typography.displayBoldNames, size, [&] {
            return VeltoFontResolver::systemFont(size, VeltoFontWeight::bold);
        }));
    }
    const double codeSize = typography.canvasMonoSize * zoom_;
    code_ = intern(VeltoFontResolver::font(typography.monoName, codeSize,
                                           [&] { return VeltoFontResolver::monospacedSystemFont(codeSize); }));
    codeBold_ = intern(VeltoFontResolver::font(typography.monoBoldName, codeSize, [&] {
        return VeltoFontResolver::monospacedSystemFont(codeSize, VeltoFontWeight::bold);
    }));
}

// Returns the index of an equal font or appends a new one. Entries are not removed or reordered
// here, so an index stays good, and equal fonts share their cached widths. Each font has its own
// allocation, so references handed out by `font` or `face` survive the growth of the list.
uint32_t VeltoMacTextMeasurer::intern(const VeltoFont& font) const {
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        if (*fonts_[i] == font) return static_cast<uint32_t>(i);
    }
    fonts_.push_back(std::make_unique<VeltoFont>(font));
    return static_cast<uint32_t>(fonts_.size() - 1);
}

const VeltoFont& VeltoMacTextMeasurer::headingFont(int level) const {
    return *fonts_[headings_[clampedHeadingLevel(level) - 1]];
}

uint32_t VeltoMacTextMeasurer::fontIndex(EditorTextStyle style) const {
    switch (style.kind()) {
    case EditorTextStyle::Case::body: return body_;
    case EditorTextStyle::Case::heading: return headings_[clampedHeadingLevel(style.level()) - 1];
    case EditorTextStyle::Case::code: return code_;
    case EditorTextStyle::Case::tableHeader:
    case EditorTextStyle::Case::composing: return bodyBold_;
    }
    // Reached only by a value outside the listed cases.
    return body_;
}

const VeltoFont& VeltoMacTextMeasurer::font(EditorTextStyle style) const { return *fonts_[fontIndex(style)]; }

// Builds the face for a style with inline styles in a fixed order: base font, weight, slant, then
// size. The result is interned and remembered under its key, so later calls skip the conversions.
uint32_t VeltoMacTextMeasurer::faceIndex(EditorTextStyle style, EditorInlineRunStyle inlineStyle) const {
    const uint32_t key = faceKey(style, inlineStyle);
    if (auto found = faceCache_.find(key); found != faceCache_.end()) return found->second;
    using Inline = EditorInlineRunStyle;
    const bool inlineCode = inlineStyle.contains(Inline::code);
    const bool codeLike = inlineCode || style.kind() == EditorTextStyle::Case::code;
    const bool bodyLine = style.kind() == EditorTextStyle::Case::body;
    const bool bold = inlineStyle.contains(Inline::bold);
    // Inline code replaces the line's own font, so code inside a heading starts from the code font
    // at the code size. This is a copy, which the steps below may change.
    VeltoFont face = inlineCode ? codeFont() : font(style);
    // Code and body lines have a bold font resolved from the theme; headings and the remaining
    // styles get one by conversion.
    if (bold) {
        if (codeLike) face = codeBoldFont();
        else if (bodyLine) face = bodyBoldFont();
        else face = VeltoFontManager::convertToBold(face);
    }
    if (inlineStyle.contains(Inline::italic)) {
        // The theme's italic fits only plain body text. Bold italic has to convert the bold face
        // instead, because assigning the italic font would lose the weight.
        if (bodyLine && !codeLike && !bold) face = bodyItalicFont();
        else face = VeltoFontManager::convertToItalic(face);
    }
    // One scale at most is applied: a chip that is also superscript takes the chip scale alone. It
    // multiplies the size chosen above, so it follows the heading or code size.
    if (inlineStyle.contains(Inline::footnoteChip)) {
        face = VeltoFontManager::convertToSize(face, face.size * rhythm_.footnoteChipScale);
    } else if (inlineStyle.contains(Inline::superscript) || inlineStyle.contains(Inline::subscripted)) {
        face = VeltoFontManager::convertToSize(face, face.size * rhythm_.smallScriptScale);
    }
    const uint32_t index = intern(face);
    faceCache_.emplace(key, index);
    return index;
}

const VeltoFont& VeltoMacTextMeasurer::face(EditorTextStyle style, EditorInlineRunStyle inlineStyle) const {
    return *fonts_[faceIndex(style, inlineStyle)];
}

// Every width comes through here. `font` must be an index given out by `intern`.
int32_t VeltoMacTextMeasurer::measure(std::string_view text, uint32_t font) const {
    if (auto found = widthCache_.find(WidthKeyView{text, font}); found != widthCache_.end()) return found->second;
    VeltoTextAttributes attributes;
    attributes.font = *fonts_[font];
    VeltoAttributedLine attributed;
    attributed.append(Utf16::fromUtf8(text), std::move(attributes));
    // A word that grows by a keystroke reuses the glyphs of its last width.
    const VeltoTextLine* previous = recentMeasures_.closest(attributed);
    VeltoTextLine line(std::move(attributed), previous);
    // Read before the line may be moved into the recent measures below.
    const int64_t units = line.width();
    if (line.text().size() >= VeltoTextLine::reusableLength)
        recentMeasures_.keep(std::make_shared<const VeltoTextLine>(std::move(line)));
    const int32_t width = units >= INT32_MAX ? INT32_MAX : units <= INT32_MIN ? INT32_MIN : static_cast<int32_t>(units);
    ++widthComputations_;
    // A full cache is emptied as a whole before the new entry goes in, so it does not grow past
    // the limit; the widths dropped are simply measured again.
    if (widthCache_.size() >= widthCacheLimit) widthCache_.clear();
    widthCache_.emplace(WidthKey{std::string(text), font}, width);
    return width;
}

// Uses the source's bytes in place when they lie in one piece, and otherwise joins them in
// `scratch_`. Bounds past the end of the source are cut to its byte count.
int32_t VeltoMacTextMeasurer::measureRange(ByteRange range, const MarkdownSource& source, uint32_t font) const {
    std::string_view text;
    const auto direct = source.contiguousBytes(range);
    // A direct answer counts only if it covers the whole clipped range; a shorter or shifted one
    // would give the width of other text.
    if (direct && direct->range == ByteRange{std::min(range.lowerBound, source.byteCount()),
                                             std::min(range.upperBound, source.byteCount())}) {
        text = Utf8::textOf(direct->bytes);
    } else {
        scratch_.clear();
        uint64_t at = std::min(range.lowerBound, source.byteCount());
        const uint64_t end = std::min(range.upperBound, source.byteCount());
        while (at < end) {
            const ByteWindow window = source.bytes(ByteRange{at, end});
            // An empty window would leave `at` where it is and the loop without an end.
            if (window.isEmpty()) break;
            scratch_.append(Utf8::textOf(window.bytes));
            at = window.range.upperBound;
        }
        text = scratch_;
    }
    // Checked after the windows are joined, since a character split between two windows is broken
    // in each but whole in the joined text.
    if (!Utf8::isValid(text)) {
        scratch_ = Utf8::decodeReplacingInvalid(Utf8::bytesOf(text));
        text = scratch_;
    }
    return measure(text, font);
}

// Interns the font, so each new distinct font stays in the list as long as the measurer does.
int32_t VeltoMacTextMeasurer::width(std::string_view text, const VeltoFont& font) const {
    return measure(text, intern(font));
}

int32_t VeltoMacTextMeasurer::width(ByteRange range, const MarkdownSource& source, EditorTextStyle style) const {
    if (range.isEmpty()) return 0;
    return measureRange(range, source, fontIndex(style));
}

int32_t VeltoMacTextMeasurer::width(ByteRange range, const MarkdownSource& source, EditorTextStyle style,
                                    EditorInlineRunStyle inlineStyle) const {
    // Without inline styles the line's own font is used directly, with no entry in the face cache.
    if (inlineStyle.isEmpty()) return width(range, source, style);
    if (range.isEmpty()) return 0;
    return measureRange(range, source, faceIndex(style, inlineStyle));
}

int32_t VeltoMacTextMeasurer::width(std::string_view text, EditorTextStyle style,
                                    EditorInlineRunStyle inlineStyle) const {
    const uint32_t font = faceIndex(style, inlineStyle);
    if (Utf8::isValid(text)) return measure(text, font);
    const std::string repaired = Utf8::decodeReplacingInvalid(Utf8::bytesOf(text));
    return measure(repaired, font);
}

int32_t VeltoMacTextMeasurer::lineHeight(EditorTextStyle style) const {
    if (auto found = lineHeightCache_.find(style); found != lineHeightCache_.end()) return found->second;
    const VeltoFont& face = font(style);
    double points = 0;
    if (style.kind() == EditorTextStyle::Case::code) {
        points = face.size * rhythm_.codeLineHeightFactor;
    } else {
        const auto& metrics = VeltoShapingFaces::scaled(VeltoShapingFaces::face(face.face), face.size).metrics;
        points = (static_cast<double>(metrics.ascent) + metrics.descent + metrics.leading) / unitsPerPoint *
                 rhythm_.bodyLineHeightFactor;
    }
    const int32_t height = layoutUnits(points);
    lineHeightCache_.emplace(style, height);
    return height;
}

// Kept apart from the width cache, so the space of a style stays known when that cache is emptied.
int32_t VeltoMacTextMeasurer::spaceWidth(EditorTextStyle style) const {
    if (auto found = spaceWidthCache_.find(style); found != spaceWidthCache_.end()) return found->second;
    const int32_t width = measure(" ", fontIndex(style));
    spaceWidthCache_.emplace(style, width);
    return width;
}

// For the sides of boxes: negative values, NaN and infinity all give 0, whereas `layoutUnits`
// keeps negatives and saturates at infinity.
int32_t VeltoMacTextMeasurer::quantized(double points) {
    if (!std::isfinite(points) || !(points > 0)) return 0;
    if (points * unitsPerPoint >= 2147483647.0) return INT32_MAX;
    return layoutUnits(points);
}

// Detects, renders and measures a block in one pass. An empty result means that the block is no
// rich block. The width is filled in only when `box` is set and is 0 otherwise.
std::optional<EditorLayoutBox> VeltoMacTextMeasurer::renderedBlock(const SyntaxSpan& block,
                                                                   std::span<const SyntaxSpan> spans,
                                                                   const MarkdownSource& source, int32_t width,
                                                                   bool box) const {
    const auto kind = richBlocks_->detectKind(block, spans, source, documentURL_);
    if (!kind) return std::nullopt;
    const double points = static_cast<double>(width) / unitsPerPoint;
    const auto rendered = renderRichBlock(*kind, points, block.range.lowerBound);
    EditorLayoutBox result{0, quantized(rendered.blockHeight())};
    if (box) {
        double boxWidth = points;
        // A bare picture takes only the width it is displayed at: one 300 points wide in a column
        // of 600 gives a box of 300. Panels and fallback text keep the full column.
        if (rendered.isBareImage() && rendered.image->size().width() > 0) {
            const auto hint = kind->kind == VeltoMacRichBlocks::Kind::Case::image ? kind->sizeHint : std::nullopt;
            boxWidth = VeltoMacRichBlocks::imageDisplaySize(rendered.image->size(), hint, points).width();
        }
        result.width = quantized(boxWidth);
    }
    return result;
}

VeltoImageDelivery VeltoMacTextMeasurer::imageDelivery() const {
    if (!loadsImagesLater_) return VeltoImageDelivery::now();
    VeltoImageDelivery delivery = VeltoImageDelivery::later(imageRequester_);
    // The screens are read on the application's own thread only.
    if (qGuiApp != nullptr && QThread::currentThread() == qGuiApp->thread())
        delivery.deviceScale = qGuiApp->devicePixelRatio();
    return delivery;
}

// While a formula or diagram is still being rendered, returns the last finished render at the same
// block start, so the block keeps its height instead of collapsing to the empty panel. If a
// formula 60 points high at byte 120 is edited, it stays 60 high until the new render is there.
// Text inserted before the block moves its start, and then an earlier render may not be found.
VeltoMacRichBlocks::Rendered VeltoMacTextMeasurer::renderRichBlock(const VeltoMacRichBlocks::Kind& kind, double width,
                                                                  uint64_t blockStart) const {
    // Enough for the blocks of a band; past it the memory starts again.
    constexpr std::size_t maximumLastRenders = 1024;
    auto rendered = richBlocks_->render(kind, width, materializedTheme_, remoteImageAuthorization_, richBlockTarget_,
                                        imageDelivery());
    if (kind.kind == VeltoMacRichBlocks::Kind::Case::image) return rendered;
    if (!rendered.loading) {
        if (lastRenders_.size() >= maximumLastRenders) lastRenders_.clear();
        lastRenders_.insert_or_assign(blockStart, rendered);
        return rendered;
    }
    const auto last = lastRenders_.find(blockStart);
    // A diagram now starting where a formula was must not show the formula.
    if (last == lastRenders_.end() || last->second.kind.kind != kind.kind) return rendered;
    VeltoMacRichBlocks::Rendered standIn = last->second;
    // Set on a copy: the caller learns that this is not the final render, and the remembered one
    // stays marked as finished.
    standIn.loading = true;
    return standIn;
}

std::optional<int32_t> VeltoMacTextMeasurer::richBlockHeight(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                                             const MarkdownSource& source, int32_t width) const {
    const auto result = renderedBlock(block, spans, source, width, false);
    if (!result) return std::nullopt;
    return result->height;
}

std::optional<EditorLayoutBox> VeltoMacTextMeasurer::richBlockBox(const SyntaxSpan& block,
                                                                  std::span<const SyntaxSpan> spans,
                                                                  const MarkdownSource& source, int32_t width) const {
    return renderedBlock(block, spans, source, width, true);
}

std::optional<VeltoMacTextMeasurer::InlineImage> VeltoMacTextMeasurer::inlineImage(
    std::string_view destination, EditorTextStyle, int32_t maximumWidth, std::optional<EditorImageSizeHint> hint) const {
    // A maximum that is not above 0 means no limit was given, and the default width applies.
    const double maximum = maximumWidth > 0 ? maximumWidth / unitsPerPoint : defaultMaximumImageWidth;
    VeltoImageDelivery delivery = imageDelivery();
    if (delivery.isLater)
        delivery.shownSize = [hint, maximum](QSizeF natural) {
            return VeltoMacRichBlocks::imageDisplaySize(natural, hint, maximum);
        };
    auto answer = richBlocks_->imageCache().image(destination, documentURL_, maximum, remoteImageAuthorization_, delivery);
    // Both an image on its way and one that cannot be had end here, so the caller gets no box for
    // either.
    if (!answer.ready) return std::nullopt;
    const QSizeF natural = answer.ready->size();
    if (!(natural.width() > 0) || !(natural.height() > 0)) return std::nullopt;
    const QSizeF display = VeltoMacRichBlocks::imageDisplaySize(natural, hint, maximum);
    if (!(display.width() > 0) || !(display.height() > 0)) return std::nullopt;
    // The sizes are worked out before this line because the image is moved out of the answer.
    return InlineImage{std::move(answer.ready), layoutUnits(display.width()), layoutUnits(display.height())};
}

// Takes the same path as `inlineImage`, so the box measured and the picture drawn agree in size.
std::optional<EditorLayoutBox> VeltoMacTextMeasurer::inlineImageBox(std::string_view destination, EditorTextStyle style,
                                                                    int32_t maximumWidth,
                                                                    std::optional<EditorImageSizeHint> hint) const {
    const auto image = inlineImage(destination, style, maximumWidth, hint);
    if (!image) return std::nullopt;
    return EditorLayoutBox{image->width, image->height};
}

std::optional<int32_t> VeltoMacTextMeasurer::inlineImageWidth(std::string_view destination, EditorTextStyle style,
                                                              int32_t maximumWidth,
                                                              std::optional<EditorImageSizeHint> hint) const {
    const auto box = inlineImageBox(destination, style, maximumWidth, hint);
    if (!box) return std::nullopt;
    return box->width;
}

} // namespace velto

#pragma once

#include <QSizeF>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/text/VeltoInlineMathCache.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/text/VeltoRecentShapings.hpp"
#include "desktop/text/VeltoShapedLines.hpp"
#include "desktop/images/VeltoRemoteImageAuthorization.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "editor/presentation/EditorTextMeasuring.hpp"
#include "editor/theme/StyleMetricsID.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"

namespace velto {

// Measures text for layout with the faces of one theme and one set of style
// metrics, through the same shaped lines that drawing uses. Widths are cached
// per (text, font) and faces per (line style, inline style); the fonts never
// change. One thread at a time.
class VeltoMacTextMeasurer final : public EditorTextMeasuring {
public:
    static constexpr std::size_t widthCacheLimit = 32768;
    static constexpr double defaultMaximumImageWidth = 679;

    struct InlineImage {
        std::shared_ptr<const VeltoImage> image;
        int32_t width = 0;
        int32_t height = 0;
    };

    VeltoMacTextMeasurer(const VeltoThemeDefinition& theme, const StyleMetricsID& metrics,
                         std::optional<std::string> documentURL, VeltoRemoteImageAuthorization remoteImageAuthorization,
                         std::shared_ptr<const VeltoMacRichBlocks> richBlocks = VeltoMacRichBlocks::standard());

    const VeltoFont& bodyFont() const { return *fonts_[body_]; }
    const VeltoFont& bodyBoldFont() const { return *fonts_[bodyBold_]; }
    const VeltoFont& bodyItalicFont() const { return *fonts_[bodyItalic_]; }
    const VeltoFont& headingFont(int level) const;
    const VeltoFont& codeFont() const { return *fonts_[code_]; }
    const VeltoFont& codeBoldFont() const { return *fonts_[codeBold_]; }
    double zoom() const { return zoom_; }
    VeltoThemeName themeName() const { return themeName_; }
    const VeltoTheme& materializedTheme() const { return materializedTheme_; }
    const VeltoRhythm& rhythm() const { return rhythm_; }

    const std::optional<std::string>& documentURL() const { return documentURL_; }
    void setDocumentURL(std::optional<std::string> url) { documentURL_ = std::move(url); }
    VeltoRemoteImageAuthorization remoteImageAuthorization() const { return remoteImageAuthorization_; }
    void setRemoteImageAuthorization(VeltoRemoteImageAuthorization authorization) {
        remoteImageAuthorization_ = authorization;
    }
    // Whether images not loaded yet, and formulas and diagrams not rendered
    // yet, are made on a work queue, standing in as placeholders until they
    // arrive, rather than while measuring or drawing.
    bool loadsImagesLater() const { return loadsImagesLater_; }
    void setLoadsImagesLater(bool later) { loadsImagesLater_ = later; }
    // What rich blocks are rendered for: PDF pages measure with the renders they draw.
    RichContentRenderMode richBlockTarget() const { return richBlockTarget_; }
    void setRichBlockTarget(RichContentRenderMode target) { richBlockTarget_ = target; }

    // The face of a line style, and of a run with inline styling.
    const VeltoFont& font(EditorTextStyle style) const;
    const VeltoFont& face(EditorTextStyle style, EditorInlineRunStyle inlineStyle) const;

    using EditorTextMeasuring::width;
    int32_t width(ByteRange range, const MarkdownSource& source, EditorTextStyle style) const override;
    int32_t width(ByteRange range, const MarkdownSource& source, EditorTextStyle style,
                  EditorInlineRunStyle inlineStyle) const override;
    int32_t width(std::string_view text, EditorTextStyle style, EditorInlineRunStyle inlineStyle) const override;
    int32_t lineHeight(EditorTextStyle style) const override;
    int32_t spaceWidth(EditorTextStyle style) const override;
    std::optional<int32_t> richBlockHeight(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                           const MarkdownSource& source, int32_t width) const override;
    std::optional<EditorLayoutBox> richBlockBox(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                                const MarkdownSource& source, int32_t width) const override;
    std::optional<EditorLayoutBox> inlineImageBox(std::string_view destination, EditorTextStyle style,
                                                  int32_t maximumWidth,
                                                  std::optional<EditorImageSizeHint> hint) const override;
    std::optional<int32_t> inlineImageWidth(std::string_view destination, EditorTextStyle style, int32_t maximumWidth,
                                            std::optional<EditorImageSizeHint> hint) const override;
    // The same query as inlineImageBox, with the image to draw.
    std::optional<InlineImage> inlineImage(std::string_view destination, EditorTextStyle style, int32_t maximumWidth,
                                           std::optional<EditorImageSizeHint> hint) const;

    // The rich block starting at `blockStart` as this measurer lays it out,
    // at a width in points; drawing asks the same, so it never waits for
    // what the layout left to arrive. While a formula or diagram is rendered
    // later, the block's last render stands in for it, so typing in it keeps
    // its height and picture until the new one arrives.
    VeltoMacRichBlocks::Rendered renderRichBlock(const VeltoMacRichBlocks::Kind& kind, double width,
                                                 uint64_t blockStart) const;
    const VeltoMacRichBlocks& richBlocks() const { return *richBlocks_; }

    // The shaped line of an attributed line, kept with these faces.
    std::shared_ptr<const VeltoTextLine> shapedLine(const VeltoAttributedLine& line) const {
        return shapedLines_.line(line);
    }
    const VeltoShapedLines& shapedLinesForTesting() const { return shapedLines_; }

    // Parse outcomes of inline formulas, kept for the measurer's lifetime.
    VeltoInlineMathCache& inlineMathCache() const { return inlineMathCache_; }

    // UTF-8 text (valid) in a font, through the width cache.
    int32_t width(std::string_view text, const VeltoFont& font) const;
    // A length in points as layout units: 0 unless finite and above 0, saturating.
    static int32_t quantized(double points);

    std::size_t widthCacheCountForTesting() const { return widthCache_.size(); }
    std::size_t widthComputationsForTesting() const { return widthComputations_; }

private:
    // Pictures loaded later are also readied for the highest device scale
    // of the screens.
    VeltoImageDelivery imageDelivery() const;

    struct WidthKey {
        std::string text;
        uint32_t font = 0;
    };
    struct WidthKeyView {
        std::string_view text;
        uint32_t font = 0;
    };
    struct WidthKeyHash {
        using is_transparent = void;
        std::size_t operator()(const WidthKey& key) const { return (*this)(WidthKeyView{key.text, key.font}); }
        std::size_t operator()(const WidthKeyView& key) const;
    };
    struct WidthKeyEqual {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return a.font == b.font && std::string_view(a.text) == std::string_view(b.text);
        }
    };

    // Fonts compared by value, each kept once; keys carry the index.
    mutable std::deque<std::unique_ptr<VeltoFont>> fonts_;
    uint32_t body_ = 0, bodyBold_ = 0, bodyItalic_ = 0, code_ = 0, codeBold_ = 0;
    uint32_t headings_[6] = {};
    double zoom_ = 1;
    VeltoThemeName themeName_;
    VeltoTheme materializedTheme_;
    VeltoRhythm rhythm_;
    std::optional<std::string> documentURL_;
    VeltoRemoteImageAuthorization remoteImageAuthorization_;
    RichContentRenderMode richBlockTarget_ = RichContentRenderMode::screen;
    bool loadsImagesLater_ = false;
    // Alive as long as the measurer: the requester of the images it loads later.
    std::shared_ptr<const bool> imageRequester_ = std::make_shared<const bool>(true);
    std::shared_ptr<const VeltoMacRichBlocks> richBlocks_;
    // The last formula or diagram rendered at each block start.
    mutable std::unordered_map<uint64_t, VeltoMacRichBlocks::Rendered> lastRenders_;

    mutable std::unordered_map<WidthKey, int32_t, WidthKeyHash, WidthKeyEqual> widthCache_;
    mutable std::unordered_map<uint32_t, uint32_t> faceCache_; // (style, inline) packed → font index
    mutable std::unordered_map<EditorTextStyle, int32_t> lineHeightCache_;
    mutable std::unordered_map<EditorTextStyle, int32_t> spaceWidthCache_;
    mutable VeltoInlineMathCache inlineMathCache_;
    mutable VeltoShapedLines shapedLines_;
    mutable VeltoRecentShapings recentMeasures_;
    mutable std::string scratch_;
    mutable std::size_t widthComputations_ = 0;

    uint32_t intern(const VeltoFont& font) const;
    uint32_t fontIndex(EditorTextStyle style) const;
    uint32_t faceIndex(EditorTextStyle style, EditorInlineRunStyle inlineStyle) const;
    int32_t measure(std::string_view text, uint32_t font) const;
    int32_t measureRange(ByteRange range, const MarkdownSource& source, uint32_t font) const;
    std::optional<EditorLayoutBox> renderedBlock(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                                 const MarkdownSource& source, int32_t width, bool box) const;
};

} // namespace velto

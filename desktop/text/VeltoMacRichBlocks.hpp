#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "desktop/images/VeltoMacImageCache.hpp"
#include "desktop/rich/RichBlockFailure.hpp"
#include "desktop/rich/RichBlockString.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "editor/presentation/EditorImageSizeHint.hpp"
#include "markdown/base/Clock.hpp"
#include "markdown/rich/RichContentRenderMode.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

class QPainter;

namespace velto {

class RichBlockLaterRenders;
class Scheduler;
class VeltoAttributedLine;
class VeltoMacTextMeasurer;
class VeltoTextFrame;

// Rich blocks: display math, Mermaid blocks and paragraphs that hold one
// image, which the canvas and PDF pages show rendered instead of as text.
// Recognition, rendering through one process-wide render cache, and drawing.
// Members stay virtual so the measurer's and canvas's tests can fake them;
// `standard()` is the one instance everything else goes through.
class VeltoMacRichBlocks {
public:
    // What a rich block is, with its payload read from the source.
    struct Kind {
        enum class Case : uint8_t { math = 0, mermaid = 1, image = 2 };
        Case kind = Case::math;
        RichBlockString source;                 // math or Mermaid text; an image's destination
        RichBlockString altText;                // images only
        std::optional<std::string> documentURL; // images only: the base of relative destinations
        std::optional<EditorImageSizeHint> sizeHint;

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    // The key of the render cache: the width is in whole points.
    struct RenderKey {
        Kind kind;
        int32_t width = 0;
        VeltoThemeCacheIdentity themeIdentity;
        VeltoRemoteImageAuthorization remoteAuthorization = VeltoRemoteImageAuthorization::withheld;
        RichContentRenderMode target = RichContentRenderMode::screen;

        friend bool operator==(const RenderKey&, const RenderKey&) = default;
    };

    // A rendered block: a typeset formula, a picture or diagram, or fallback
    // text, with the height of its content. Copies share what they point at.
    struct Rendered {
        Kind kind;
        std::shared_ptr<const VeltoAttributedLine> mathText; // a formula that typeset cleanly
        std::shared_ptr<const VeltoTextFrame> mathFrame;     // mathText laid out at mathFrameWidth
        double mathFrameWidth = 0;
        std::shared_ptr<const VeltoImage> image; // a picture or a drawn diagram
        std::optional<std::string> fallback;
        // Why a formula or diagram shows its source: the first diagnostic.
        std::optional<RichBlockFailure> failure;
        std::optional<std::string> label;
        double contentHeight = 0; // points
        VeltoRhythm rhythm;
        // An image still on its way stands in as text: not kept, asked again.
        bool loading = false;

        // A loaded picture, drawn without a panel.
        bool isBareImage() const { return image && !mathText && !label; }
        // The content plus the panel's padding and label.
        double blockHeight() const;
    };

    static constexpr std::size_t renderCacheLimit = 512;
    static constexpr double mathFontSize = 20;
    static constexpr double minimumContentHeight = 28;
    static constexpr double minimumDiagramWidth = 200;
    static constexpr double labelFontSize = 11;
    static constexpr double labelInset = 10;

    // `screenClock` times the deadlines of screen renders. Formulas and
    // diagrams asked for later are rendered through `work` (painting work,
    // VeltoPaintingWork, when not given) and told on `mainQueue` (the
    // standard main queue when not given).
    explicit VeltoMacRichBlocks(MonotonicClock screenClock = bootTimeClock(), VeltoMacImageCache::Work work = {},
                                std::shared_ptr<Scheduler> mainQueue = nullptr);
    virtual ~VeltoMacRichBlocks() = default;

    // The kind of a block span (math, fenced code or paragraph) of a window's
    // span list; none when the block is no rich block. Reads only the spans
    // of the block and their text.
    virtual std::optional<Kind> detectKind(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                           const MarkdownSource& source,
                                           const std::optional<std::string>& documentURL) const;
    // Never fails: a block that cannot be rendered gets fallback text. The
    // width must be finite and within Int32. A `pdf` target renders under the
    // PDF budgets with a clock that stands still, so its result depends on
    // the input alone, and is cached apart from screen renders.
    virtual Rendered render(const Kind& kind, double width, const VeltoTheme& theme,
                            VeltoRemoteImageAuthorization authorization,
                            RichContentRenderMode target = RichContentRenderMode::screen) const;
    // The same, with an image not loaded yet, or a formula or diagram of a
    // long source not rendered yet, delivered as `delivery` says: later, the
    // formula or diagram is rendered on the work queue while an empty panel
    // stands in (`loading`), and told through the render arrival callback.
    Rendered render(const Kind& kind, double width, const VeltoTheme& theme,
                    VeltoRemoteImageAuthorization authorization, RichContentRenderMode target,
                    const VeltoImageDelivery& delivery) const;
    // The one image cache of the process.
    virtual VeltoMacImageCache& imageCache() const;
    // Drops the rendered image blocks of a destination; true when any was dropped.
    virtual bool retireRenders(const std::string& destination) const;
    virtual void clearRenderCache() const;
    virtual std::size_t renderCacheCount() const;
    // Told, on the main queue, the kind of every formula or diagram rendered
    // for those that asked for it later. One slot: the last one set receives
    // every arrival.
    void setOnRenderArrival(std::function<void(const Kind& kind)> arrival) const;
    // Formulas and diagrams being rendered for later.
    std::size_t rendersUnderWayForTesting() const;

    // The size an image is displayed at: zero when a natural side is not
    // above 0; a positive hinted width sets the width and the height follows
    // the aspect unless a positive height is hinted too; a hinted height
    // alone sets the height; a width above the natural width scales both
    // down to it; a positive maximum width scales both by min(maximum / width, 1).
    static QSizeF imageDisplaySize(QSizeF natural, const std::optional<EditorImageSizeHint>& hint, double maximumWidth);
    // A measured height as a content height: rounded up, at least 28.
    static double contentHeight(double measured);
    // Fallback text laid out as it is measured and drawn: wrapped by
    // character, with the font's leading.
    static VeltoTextFrame fallbackFrame(const std::string& text, const VeltoFont& font, const QColor& color,
                                        double width);

    // Draws a rendered block into a canvas line's rectangle (y down).
    static void drawCanvasBlock(const Rendered& rendered, const VeltoThemeDefinition& theme,
                                const VeltoMacTextMeasurer& measurer, QPainter& painter, const QRectF& rect);
    // Draws a rendered block into a rectangle of a PDF page (one unit a
    // point, y down), in greys and black when the page is monochrome.
    static void drawPDFBlock(const Rendered& rendered, const VeltoThemeDefinition& theme,
                             const VeltoMacTextMeasurer& measurer, bool monochrome, QPainter& painter,
                             const QRectF& rect);

    // The defaults, shared by the process.
    static std::shared_ptr<const VeltoMacRichBlocks> standard();

private:
    MonotonicClock screenClock_;
    std::shared_ptr<RichBlockLaterRenders> laterRenders_;

    Rendered renderCached(const Kind& kind, double width, const VeltoTheme& theme,
                          VeltoRemoteImageAuthorization authorization, RichContentRenderMode target,
                          const VeltoImageDelivery& delivery) const;
    Rendered renderUncached(const Kind& kind, double width, const VeltoTheme& theme,
                            VeltoRemoteImageAuthorization authorization, RichContentRenderMode target,
                            const VeltoImageDelivery& delivery) const;
};

} // namespace velto

template <>
struct std::hash<velto::VeltoMacRichBlocks::Kind> {
    std::size_t operator()(const velto::VeltoMacRichBlocks::Kind& kind) const noexcept;
};

template <>
struct std::hash<velto::VeltoMacRichBlocks::RenderKey> {
    std::size_t operator()(const velto::VeltoMacRichBlocks::RenderKey& key) const noexcept;
};

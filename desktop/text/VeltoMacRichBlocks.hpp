#pragma once

#include <QSizeF>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "desktop/images/VeltoMacImageCache.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "editor/presentation/EditorImageSizeHint.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// What the text measurer asks of rich block rendering (math, Mermaid and
// image-only paragraphs). Until that component lands, no block is rich and
// the shared image cache only answers placeholders, so layout measures text.
class VeltoMacRichBlocks {
public:
    struct Kind {
        enum class Case : uint8_t { math, mermaid, image };
        Case kind = Case::math;
        std::string source;                   // math or Mermaid text; an image's destination
        std::string documentPath;             // images only
        std::optional<std::string> url;       // images only
        std::optional<EditorImageSizeHint> sizeHint;

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    struct Rendered {
        std::shared_ptr<const VeltoImage> image;
        double blockHeight = 0; // points
        bool isBareImage = false;
    };

    virtual ~VeltoMacRichBlocks() = default;

    virtual std::optional<Kind> detectKind(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                           const MarkdownSource& source,
                                           const std::optional<std::string>& documentURL) const;
    // Never fails: a block that cannot be rendered gets fallback text.
    virtual Rendered render(const Kind& kind, double width, const VeltoTheme& theme,
                            VeltoRemoteImageAuthorization authorization) const;
    // The one image cache of the process.
    virtual VeltoMacImageCache& imageCache() const;
    // Drops the rendered image blocks of a destination; true when any was dropped.
    virtual bool retireRenders(const std::string& /*destination*/) const { return false; }
    virtual void clearRenderCache() const {}
    virtual std::size_t renderCacheCount() const { return 0; }

    // The size an image is displayed at: zero when a natural side is not
    // above 0; a positive hinted width sets the width and the height follows
    // the aspect unless a positive height is hinted too; a hinted height
    // alone sets the height; a width above the natural width scales both
    // down to it; a positive maximum width scales both by min(maximum / width, 1).
    static QSizeF imageDisplaySize(QSizeF natural, const std::optional<EditorImageSizeHint>& hint, double maximumWidth);

    // The defaults, shared by the process.
    static std::shared_ptr<const VeltoMacRichBlocks> standard();
};

} // namespace velto

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "editor/presentation/EditorImageSizeHint.hpp"
#include "editor/presentation/EditorInlineRunStyle.hpp"
#include "editor/presentation/EditorTextStyle.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// A box in 16.16 fixed-point units.
struct EditorLayoutBox {
    int32_t width = 0;
    int32_t height = 0;

    friend constexpr bool operator==(EditorLayoutBox, EditorLayoutBox) = default;
};

// How the platform-free layout asks a text system for widths and heights, in
// 16.16 fixed-point units. Only the plain width, the line height and the space
// width must be given; the defaults lay out every document as text: inline
// styles ignored, no rich blocks, images shown as their alternative text.
// An implementation that overrides one `width` brings the others in with
// `using EditorTextMeasuring::width;`.
class EditorTextMeasuring {
public:
    virtual ~EditorTextMeasuring() = default;

    virtual int32_t width(ByteRange range, const MarkdownSource& source, EditorTextStyle style) const = 0;
    // Default: the plain width.
    virtual int32_t width(ByteRange range, const MarkdownSource& source, EditorTextStyle style,
                          EditorInlineRunStyle inlineStyle) const;
    // A text not in the source (a substitution). Default: the text's bytes
    // measured as a source of their own.
    virtual int32_t width(std::string_view text, EditorTextStyle style, EditorInlineRunStyle inlineStyle) const;
    virtual int32_t lineHeight(EditorTextStyle style) const = 0;
    virtual int32_t spaceWidth(EditorTextStyle style) const = 0;

    // The height of a code, Mermaid or math block drawn as a picture at
    // `width`, or none when it is laid out as text. Default: none.
    virtual std::optional<int32_t> richBlockHeight(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                                   const MarkdownSource& source, int32_t width) const;
    // The box of a paragraph drawn as a picture. Default: the full width by
    // the rich block height, when there is one.
    virtual std::optional<EditorLayoutBox> richBlockBox(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                                        const MarkdownSource& source, int32_t width) const;
    // The box of an inline image no wider than `maximumWidth`, or none when
    // it is not drawn as a picture. Default: none.
    virtual std::optional<EditorLayoutBox> inlineImageBox(std::string_view destination, EditorTextStyle style,
                                                          int32_t maximumWidth,
                                                          std::optional<EditorImageSizeHint> hint) const;
    // The width such an image takes in a line. Default: none.
    virtual std::optional<int32_t> inlineImageWidth(std::string_view destination, EditorTextStyle style,
                                                    int32_t maximumWidth,
                                                    std::optional<EditorImageSizeHint> hint) const;

protected:
    EditorTextMeasuring() = default;
    EditorTextMeasuring(const EditorTextMeasuring&) = default;
    EditorTextMeasuring& operator=(const EditorTextMeasuring&) = default;
};

} // namespace velto

/*
 * Renders links and images, finding the target in the node's own tokens, in an autolink or in a
 * reference definition. linkDestination and linkTitle return decoded text; renderLink and
 * renderImage pass the destination through safeURL and escape both values before placing them in
 * attributes. When that yields no URL, a link falls back to its content or its source text, and an
 * image to its alternative text or its source text.
 */
#include "editor/html/HTMLEscapes.hpp"
#include "editor/html/HTMLFragmentRenderer.hpp"
#include "editor/html/HTMLLinkText.hpp"
#include "editor/presentation/EditorImageSizeHint.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/features/AutolinkSyntax.hpp"
#include "markdown/features/LinkSyntax.hpp"

namespace velto {
namespace {

// The text without the angle brackets around it, when it has them.
std::string_view withoutAngleBrackets(std::string_view text) {
    // The size is tested first because front() and back() need a non-empty text. The result is a
    // view into the argument's bytes and lives no longer than they do; a bare pair of brackets
    // gives an empty view.
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// A title's text between its delimiters, decoded; none for a text of one
// character or less.
std::optional<std::string> titleBetweenDelimiters(std::string_view text) {
    // One byte is cut from each end without looking at it, so a title of two quotes and nothing
    // between gives an empty string, not none. The renderers leave out an empty title.
    if (text.size() < 2) {
        return std::nullopt;
    }
    return decodeLinkText(text.substr(1, text.size() - 2));
}

} // namespace

// No answer means that there is no label or that it could not be normalized. A label that was
// looked up but has no definition gives Unknown instead, and renderLink relies on that difference.
std::optional<ReferenceDefinitionIndex::Answer> HTMLFragmentRenderer::referenceAnswer(HTMLNode node) const {
    const std::optional<HTMLNode> label = HTMLNodeQueries::firstNode(node, MarkdownTokenRole::referenceLabel);
    if (!label) {
        return std::nullopt;
    }
    const std::optional<std::string> normalized =
        LinkSyntax::normalizedLabel(source_, label->span().range, tree_.spans());
    return normalized ? std::optional(references_.lookup(*normalized)) : std::nullopt;
}

std::optional<std::string> HTMLFragmentRenderer::linkDestination(HTMLNode node) const {
    // The order decides which target wins: an explicit destination, then an autolink, then a
    // reference. An explicit destination that is empty still returns here, as an empty string, and
    // the other two are not tried.
    if (const std::optional<HTMLNode> token = HTMLNodeQueries::firstNode(node, MarkdownTokenRole::linkDestination)) {
        // The view from text() may point into storage, so storage has to outlive the decoding.
        std::string storage;
        return decodeLinkText(withoutAngleBrackets(text(token->span().range, storage)));
    }
    if (std::optional<std::string> autolink = autolinkDestination(node)) {
        return autolink;
    }
    if (const std::optional<ReferenceDefinitionIndex::Answer> answer = referenceAnswer(node)) {
        if (const auto* definition = std::get_if<ReferenceDefinitionIndex::Definition>(&*answer)) {
            std::string storage;
            return decodeLinkText(withoutAngleBrackets(text(definition->destination, storage)));
        }
    }
    return std::nullopt;
}

std::optional<std::string> HTMLFragmentRenderer::linkTitle(HTMLNode node) const {
    std::string storage;
    if (const std::optional<HTMLNode> token = HTMLNodeQueries::firstNode(node, MarkdownTokenRole::linkTitle)) {
        return titleBetweenDelimiters(text(token->span().range, storage));
    }
    if (const std::optional<ReferenceDefinitionIndex::Answer> answer = referenceAnswer(node)) {
        // A definition without a title ends up at the same empty result as a label without a
        // definition.
        if (const auto* definition = std::get_if<ReferenceDefinitionIndex::Definition>(&*answer);
            definition && definition->title) {
            return titleBetweenDelimiters(text(*definition->title, storage));
        }
    }
    return std::nullopt;
}

std::optional<std::string> HTMLFragmentRenderer::autolinkDestination(HTMLNode node) const {
    const ByteRange range = node.span().range;
    const std::vector<uint8_t> bytes = source_.readBytes(range);
    // After a short read, byteAt could index past the end of bytes, so the node is treated as no
    // autolink.
    if (bytes.size() < range.count()) {
        return std::nullopt;
    }
    // LinkSyntax works with source offsets, while bytes begins at range.lowerBound: for a range
    // from 40, offset 41 is bytes[1]. An interior from 41 to 50 likewise becomes subspan(1, 9)
    // below.
    const auto byteAt = [&](uint64_t offset) { return bytes[static_cast<std::size_t>(offset - range.lowerBound)]; };
    const std::optional<LinkSyntax::WholeAutolink> autolink = LinkSyntax::autolink(range, byteAt);
    if (!autolink) {
        return std::nullopt;
    }
    const auto interior = std::span<const uint8_t>(bytes).subspan(
        static_cast<std::size_t>(autolink->interior.lowerBound - range.lowerBound),
        static_cast<std::size_t>(autolink->interior.count()));
    return std::string(LinkSyntax::destinationPrefix(autolink->form)) + Utf8::decodeReplacingInvalid(interior);
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderLink(HTMLNode link) {
    std::optional<std::string> url;
    if (const std::optional<std::string> destination = linkDestination(link)) {
        // The result can be empty even for a destination that was found, and then no anchor is
        // written.
        url = safeURL(*destination, false);
    }
    if (url) {
        std::string open = "<a href=\"" + escapeHTMLAttribute(*url) + "\"";
        if (const std::optional<std::string> title = linkTitle(link); title && !title->empty()) {
            open += " title=\"" + escapeHTMLAttribute(*title) + "\"";
        }
        // Added last, after the title, because linkStyle has to supply the bracket that ends the
        // opening tag; nothing after it does.
        open += elements_.linkStyle;
        if (Status written = write(open); !written) {
            return written;
        }
        if (Status written = writeChildrenInline(link); !written) {
            return written;
        }
        return write("</a>");
    }
    // An undefined reference stays as it was written, without the container
    // prefixes of the lines it runs over.
    if (const std::optional<ReferenceDefinitionIndex::Answer> answer = referenceAnswer(link);
        answer && std::holds_alternative<ReferenceDefinitionIndex::Unknown>(*answer)) {
        const ByteRange range = link.span().range;
        return writeEscapedText(
            decodeLinkText(LinkSyntax::textWithoutContainerPrefixes(source_, range, tree_.spans()).value_or(text(range))));
    }
    // This also covers a destination that was found but gave no URL: the link's text is kept,
    // formatting included, without an anchor.
    return writeChildrenInline(link);
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderImage(HTMLNode image) {
    // Gathered before the URL is known, because it serves either as the alt attribute or as the
    // text written in place of the image.
    std::string alternative;
    for (HTMLNode child : image.children()) {
        appendPlainText(child, alternative);
    }
    std::optional<std::string> url;
    if (const std::optional<std::string> destination = linkDestination(image)) {
        url = safeURL(*destination, true);
    }
    if (!url) {
        return writeEscapedText(alternative.empty() ? text(image.span().range) : alternative);
    }
    std::string tag = "<img src=\"" + escapeHTMLAttribute(*url) + "\" alt=\"" + escapeHTMLAttribute(alternative) + "\"";
    if (const std::optional<std::string> title = linkTitle(image); title && !title->empty()) {
        tag += " title=\"" + escapeHTMLAttribute(*title) + "\"";
    }
    constexpr std::pair<MarkdownTokenRole, std::string_view> sizes[] = {
        {MarkdownTokenRole::htmlImageWidth, "width"}, {MarkdownTokenRole::htmlImageHeight, "height"}};
    for (const auto& [role, attribute] : sizes) {
        const std::optional<HTMLNode> token = HTMLNodeQueries::firstNode(image, role);
        if (!token) {
            continue;
        }
        // Integer division drops the fraction, and max keeps the result at 1 or more: 98304 /
        // 65536 gives 1, while 32768 / 65536 gives 0 and is raised to 1. A size that yields no
        // points leaves out its own attribute and does not affect the other.
        if (const std::optional<int32_t> points = EditorImageSizeHint::points(source_.readBytes(token->span().range))) {
            tag += " " + std::string(attribute) + "=\"" + std::to_string(std::max<int32_t>(1, *points / 65536)) + "\"";
        }
    }
    // As with linkStyle, pictureStyle must end the tag, so attributes have to be added before it.
    tag += elements_.pictureStyle;
    return write(tag);
}

} // namespace velto

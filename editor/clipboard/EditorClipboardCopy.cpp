/*
 * Turns Markdown into the flavours of a copy. The text is checked against the input limit, parsed
 * once and made into one node tree, which the plain-text, HTML and RTF writers then walk in turn.
 * The limits travel inside the parse, and the first writer that fails ends the whole conversion.
 */
#include "editor/clipboard/ClipboardHTMLWriter.hpp"
#include "editor/clipboard/ClipboardRTFCopy.hpp"
#include "editor/clipboard/EditorClipboard.hpp"

namespace velto::EditorClipboard {
namespace {

bool exceeds(std::size_t bytes, int64_t limit) { return static_cast<int64_t>(bytes) > limit; }

std::optional<std::string> htmlFlavour(const ClipboardNodes& roots, const ClipboardParse& parse) {
    // The body alone may use the full limit. With a limit of 1000, a body of 902 bytes passes the
    // writer, but the 99 bytes of frame bring it to 1001 and the check below refuses it.
    ClipboardTextWriter body(parse.limits.maximumOutputBytes);
    for (const auto& root : roots) {
        if (!writeHTML(*root, body, std::nullopt, parse)) {
            return std::nullopt;
        }
    }
    // The frame is counted only here, against the same limit.
    if (exceeds(htmlFragmentHead.size() + body.text.size() + htmlFragmentTail.size(), parse.limits.maximumOutputBytes)) {
        return std::nullopt;
    }
    std::string framed;
    framed.reserve(htmlFragmentHead.size() + body.text.size() + htmlFragmentTail.size());
    framed.append(htmlFragmentHead).append(body.text).append(htmlFragmentTail);
    return framed;
}

std::optional<std::vector<uint8_t>> rtfFlavour(const ClipboardNodes& roots, const ClipboardParse& parse) {
    ClipboardRTFWriter writer(parse.limits.maximumOutputBytes);
    if (!writer.append(rtfHeader)) {
        return std::nullopt;
    }
    for (const auto& root : roots) {
        if (!writeRTF(*root, writer, parse)) {
            return std::nullopt;
        }
    }
    // Closes the group that `rtfHeader` leaves open. The brace counts against the limit too, so
    // even an empty tree needs 67 bytes.
    if (!writer.append("}")) {
        return std::nullopt;
    }
    // A member is not moved implicitly on return, so without `std::move` the whole buffer would be
    // copied.
    return std::move(writer.bytes);
}

} // namespace

ClipboardParse parse(std::string_view text, const EditorClipboardLimits& limits) {
    return ClipboardParse::of(text, limits);
}

std::optional<Flavours> flavours(const ClipboardParse& parse) {
    const ClipboardNodes roots = ClipboardNode::tree(parse.spans);
    std::optional<std::string> plain = plainText(roots, parse);
    if (!plain) {
        return std::nullopt;
    }
    std::optional<std::string> html = htmlFlavour(roots, parse);
    if (!html) {
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> rtf = rtfFlavour(roots, parse);
    if (!rtf) {
        return std::nullopt;
    }
    return Flavours{std::move(*plain), std::move(*html), std::move(*rtf)};
}

std::optional<EditorClipboardPayload> payload(std::string_view markdown, const EditorClipboardLimits& limits) {
    // Tested before parsing, so oversized text costs no parse; a text of exactly the limit is
    // accepted.
    if (exceeds(markdown.size(), limits.maximumInputBytes)) {
        return std::nullopt;
    }
    std::optional<Flavours> built = flavours(parse(markdown, limits));
    if (!built || exceeds(built->plainText.size(), limits.maximumOutputBytes) ||
        exceeds(built->html.size(), limits.maximumOutputBytes) || exceeds(built->rtf.size(), limits.maximumOutputBytes)) {
        return std::nullopt;
    }
    return EditorClipboardPayload{std::string(markdown), std::move(built->plainText), std::move(built->html),
                                  std::move(built->rtf)};
}

std::optional<std::string> plainTextFromMarkdown(std::string_view markdown, const EditorClipboardLimits& limits) {
    if (exceeds(markdown.size(), limits.maximumInputBytes)) {
        return std::nullopt;
    }
    // The HTML and RTF are built here as well and then dropped, so this costs as much as a full
    // copy.
    std::optional<Flavours> built = flavours(parse(markdown, limits));
    if (!built || exceeds(built->plainText.size(), limits.maximumOutputBytes)) {
        return std::nullopt;
    }
    return std::move(built->plainText);
}

} // namespace velto::EditorClipboard

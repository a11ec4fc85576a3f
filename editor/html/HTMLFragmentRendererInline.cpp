/*
 * Writes inline nodes as HTML by walking the tree recursively. renderInline replaces emoji and
 * character reference tokens, looks through other tokens for content nested in them, and wraps the
 * remaining nodes in tags by kind, stopping at the first failed write. appendCodeText and
 * appendPlainText walk the same tree but build unescaped strings, for inline code and for text
 * without tags, so their results must be escaped before they are written. References are decoded
 * before escaping, because escaping first would alter the ampersand they start with.
 */
#include <algorithm>

#include "editor/clipboard/ClipboardText.hpp"
#include "editor/html/HTMLEscapes.hpp"
#include "editor/html/HTMLFragmentRenderer.hpp"
#include "editor/html/HTMLLinkText.hpp"
#include "markdown/features/CharacterReferenceSyntax.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/features/EmojiSyntax.hpp"

namespace velto {
namespace {

using Case = MarkdownKind::Case;

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text without its first and last character (grapheme clusters), when
// it has at least `minimum` characters; none otherwise.
std::optional<std::string> innerCharacters(std::string_view text, std::size_t minimum) {
    // ASCII text is cut by bytes, without splitting it into clusters. The minimum has to be at
    // least 2, as the callers here pass, because size() - 2 would wrap around for a single byte.
    if (isASCII(text)) {
        if (text.size() < minimum) {
            return std::nullopt;
        }
        return std::string(text.substr(1, text.size() - 2));
    }
    const ClipboardText::Characters characters(text);
    if (characters.count() < minimum) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t index = 1; index + 1 < characters.count(); ++index) {
        for (const char32_t scalar : characters[index]) {
            Utf8::append(out, scalar);
        }
    }
    return out;
}

// The replacement of an emoji shortcode, or its source text.
std::string emojiOrSource(std::string source) {
    // For :tada: the name looked up is tada, and a source of fewer than two characters gives an
    // empty name. The source itself is left intact until the return, since it is the fallback.
    const std::string name = innerCharacters(source, 2).value_or("");
    std::optional<std::string> emoji = EmojiSyntax::resolve(name);
    return emoji ? std::move(*emoji) : std::move(source);
}

// The replacement of a character reference, or its source text.
std::string referenceOrSource(std::string source) {
    std::optional<std::string> resolved = CharacterReferenceSyntax::resolve(source);
    return resolved ? std::move(*resolved) : std::move(source);
}

// Selects the children to visit below a markup token: nodes without a role and the tokens that can
// lead to text. An escape marker writes nothing itself, but is entered for the nodes inside it.
bool rendersUnderToken(const std::optional<MarkdownTokenRole>& role) {
    return !role || role == MarkdownTokenRole::characterReference || role == MarkdownTokenRole::escapeMarker ||
           role == MarkdownTokenRole::emojiShortcode;
}

} // namespace

std::string HTMLFragmentRenderer::footnoteMark(HTMLNode footnote) const {
    const std::optional<HTMLNode> label = HTMLNodeQueries::firstNode(footnote, MarkdownTokenRole::footnoteLabel);
    std::string mark = "<sup>";
    // Without a label, the footnote's whole source text becomes the mark.
    appendEscapedHTMLText(mark, text(label ? label->span().range : footnote.span().range));
    mark += "</sup>";
    return mark;
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderInline(HTMLNode node) {
    if (const std::optional<MarkdownTokenRole>& role = node.role()) {
        if (role == MarkdownTokenRole::emojiShortcode) {
            return writeEscapedText(emojiOrSource(text(node.span().range)));
        }
        if (role == MarkdownTokenRole::characterReference) {
            return writeEscapedText(referenceOrSource(text(node.span().range)));
        }
        // Markup writes nothing of its own bytes.
        for (HTMLNode child : node.children()) {
            if (!rendersUnderToken(child.role())) {
                continue;
            }
            if (Status rendered = renderInline(child); !rendered) {
                return rendered;
            }
        }
        return {};
    }
    // The closing tag is written only after the children succeed, so a failed write leaves the
    // element open and the caller has to give up on the output.
    const auto wrapped = [&](std::string_view opening, std::string_view closing) -> Status {
        if (Status written = write(opening); !written) {
            return written;
        }
        if (Status written = writeChildrenInline(node); !written) {
            return written;
        }
        return write(closing);
    };
    const auto code = [&](std::string_view content) {
        // This overwrites scratch_ before content is read, so content must not point into
        // scratch_.
        scratch_ = elements_.inlineCode;
        appendEscapedHTMLText(scratch_, content);
        scratch_ += "</code>";
        return write(scratch_);
    };
    switch (node.span().kind.kindCase()) {
    case Case::emphasis:
        return wrapped(elements_.emphasis, "</em>");
    case Case::strong:
        return wrapped(elements_.strong, "</strong>");
    case Case::strikethrough:
        return wrapped("<del>", "</del>");
    case Case::highlight:
        return wrapped(elements_.highlight, "</mark>");
    case Case::superscript:
        return wrapped("<sup>", "</sup>");
    case Case::subscripted:
        return wrapped("<sub>", "</sub>");
    case Case::underline:
        return wrapped("<u>", "</u>");
    case Case::inlineCode:
        return code(inlineCodeText(node));
    case Case::footnoteReference:
        return write(footnoteMark(node));
    case Case::mathInline:
        // Math is shown as source text over the node's whole range. Its line endings stay as they
        // are, unlike those of inline code.
        return code(text(node.span().range));
    case Case::text: {
        std::string storage;
        std::string_view source = text(node.span().range, storage);
        // In a run of backslashes each pair is an escaped backslash, so an odd run at cutLineEnd_
        // has one left over, which is dropped: three become two, while two stay. For text made
        // only of backslashes, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
        // length is counted.
        if (cutLineEnd_ && node.span().range.upperBound == *cutLineEnd_) {
            const std::size_t backslashes = source.size() - (source.find_last_not_of('\\') + 1);
            if (backslashes % 2 == 1) {
                source.remove_suffix(1);
            }
        }
        // Text without an ampersand holds no character reference, so it can be written straight
        // from the view, with no decoded copy.
        if (source.find('&') == std::string_view::npos) {
            return writeEscapedText(source);
        }
        return writeEscapedText(decodeCharacterReferences(source));
    }
    case Case::lineBreak:
        return write(node.span().kind.isHardLineBreak() ? "<br>\n" : "\n");
    case Case::link:
        return renderLink(node);
    case Case::image:
        return renderImage(node);
    default:
        // Kinds without a tag here still get their content written, only without a wrapper.
        return writeChildrenInline(node);
    }
}

// Appends source bytes in tree order. Nodes of other kinds contribute only through their children,
// so a marker with no text below it adds nothing.
void HTMLFragmentRenderer::appendCodeText(HTMLNode node, std::string& into) const {
    // A line ending inside code is a line-break node between two text
    // nodes: its bytes are kept, to become a space.
    if (node.isTextNode() || (!node.isToken() && node.category() == MarkdownKindCategory::lineBreak)) {
        std::string storage;
        into += text(node.span().range, storage);
        return;
    }
    for (HTMLNode child : node.children()) {
        appendCodeText(child, into);
    }
}

std::string HTMLFragmentRenderer::inlineCodeText(HTMLNode node) const {
    std::string raw;
    appendCodeText(node, raw);
    // CR LF, then LF, then CR, each as one space.
    std::string content;
    content.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n') {
            content += ' ';
            ++at;
        } else if (raw[at] == '\r' || raw[at] == '\n') {
            content += ' ';
        } else {
            content += raw[at];
        }
    }
    // Also true for empty content, which keeps front() and back() from being called on an empty
    // string.
    const bool spacesOnly = content.find_first_not_of(' ') == std::string::npos;
    // One space is taken from each end, and only when both ends have one: two spaces, a, one space
    // becomes one space, a. A space at one end alone stays, and so does content made only of
    // spaces.
    if (!spacesOnly && content.front() == ' ' && content.back() == ' ') {
        if (std::optional<std::string> inner = innerCharacters(content, 2)) {
            return std::move(*inner);
        }
    }
    return content;
}

void HTMLFragmentRenderer::appendPlainText(HTMLNode node, std::string& into) const {
    if (const std::optional<MarkdownTokenRole>& role = node.role()) {
        if (role == MarkdownTokenRole::emojiShortcode) {
            into += emojiOrSource(text(node.span().range));
        } else if (role == MarkdownTokenRole::characterReference) {
            into += referenceOrSource(text(node.span().range));
        } else {
            // Children are visited here whatever their role, without the filter that renderInline
            // applies.
            for (HTMLNode child : node.children()) {
                appendPlainText(child, into);
            }
        }
        return;
    }
    switch (node.span().kind.kindCase()) {
    // Hard and soft breaks both become one space, since the result is meant to be a single run of
    // text without tags.
    case Case::lineBreak:
        into += ' ';
        return;
    case Case::text:
        into += decodeCharacterReferences(text(node.span().range));
        return;
    case Case::inlineCode:
        into += inlineCodeText(node);
        return;
    default:
        for (HTMLNode child : node.children()) {
            appendPlainText(child, into);
        }
        return;
    }
}

} // namespace velto

/*
 * Writes block elements from the window's node tree. renderBlock dispatches on the kind and is
 * called again through the child loops, keeping in `path_` the categories of the enclosing blocks
 * that a window may cut. From that path it learns whether a block continues an earlier element,
 * which suppresses the opening tag, and whether it stays open, which suppresses the closing tag. A
 * task item leaves its path in `pendingTaskParagraphPaths_`, and the first paragraph directly
 * inside it takes that entry and is set inline beside the box.
 */
#include <algorithm>

#include "editor/html/HTMLEscapes.hpp"
#include "editor/html/HTMLFragmentRenderer.hpp"

namespace velto {
namespace {

using Category = MarkdownKindCategory;
using Case = MarkdownKind::Case;

// Shares its index with the callout tags and colours, so the order must stay in step: index 3
// pairs "Warning" with the warm accent.
constexpr std::array<std::string_view, 5> calloutLabels{"Note", "Tip", "Important", "Warning", "Caution"};

} // namespace

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderBlock(HTMLNode node) {
    const Category category = node.category();
    const bool stitched = extendsPath(category);
    if (stitched) {
        path_.push_back(category);
    }
    const bool carriedOver = stitched && isContinued(node);
    const bool leftOpen = stitched && isLeftOpen(node);
    Status status;
    switch (node.span().kind.kindCase()) {
    case Case::heading: {
        // A missing level counts as 1 and a level of 9 as 6, which keeps the array index within 0
        // to 5 and the closing tag equal to the opening one.
        const int level = std::clamp(node.span().kind.headingLevel().value_or(1), 1, 6);
        status = write(elements_.headings[static_cast<std::size_t>(level - 1)]);
        if (status) {
            status = writeChildrenInline(node);
        }
        if (status) {
            status = write("</h" + std::to_string(level) + ">\n");
        }
        break;
    }
    case Case::paragraph:
        status = renderParagraph(node, carriedOver, leftOpen);
        break;
    case Case::blockQuote:
        if (!carriedOver) {
            status = write(elements_.blockQuote);
        }
        if (status) {
            status = renderBlockChildren(node.children());
        }
        if (status && !leftOpen) {
            status = write("</blockquote>\n");
        }
        break;
    case Case::callout:
        status = renderCallout(node, carriedOver, leftOpen);
        break;
    case Case::orderedList:
    case Case::unorderedList:
        status = renderList(node, carriedOver, leftOpen);
        break;
    case Case::listItem:
        status = renderListItem(node, carriedOver, leftOpen);
        break;
    case Case::table:
        status = renderTable(node, carriedOver, leftOpen);
        break;
    case Case::fencedCodeBlock:
    case Case::indentedCodeBlock:
        status = renderCodeBlock(node, carriedOver, leftOpen);
        break;
    case Case::thematicBreak:
        status = write(elements_.thematicBreak);
        break;
    case Case::footnoteDefinition:
        status = renderFootnoteDefinition(node);
        break;
    case Case::frontMatter:
    case Case::htmlBlock:
    case Case::mathBlock:
        status = renderSourceBlock(node);
        break;
    // These put nothing on the page; the untouched `status` counts as success.
    case Case::linkDefinition:
    case Case::htmlComment:
        break;
    case Case::lineBreak:
    case Case::emphasis:
    case Case::strong:
    case Case::strikethrough:
    case Case::inlineCode:
    case Case::link:
    case Case::image:
    case Case::text:
    case Case::highlight:
    case Case::superscript:
    case Case::subscripted:
    case Case::underline:
    case Case::footnoteReference:
    case Case::mathInline:
        status = renderInline(node);
        break;
    case Case::document:
    case Case::tableHeader:
    case Case::tableRow:
    case Case::tableCell:
        status = renderBlockChildren(node.children());
        break;
    }
    // Reached after a failure too, since the cases store their status instead of returning, so
    // pushes and pops stay balanced.
    if (stitched) {
        path_.pop_back();
    }
    return status;
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderBlockChildren(HTMLNode::Children nodes) {
    for (HTMLNode node : nodes) {
        if (node.isToken()) {
            continue;
        }
        if (Status rendered = renderBlock(node); !rendered) {
            return rendered;
        }
    }
    return {};
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::writeChildrenInline(HTMLNode node) {
    for (HTMLNode child : node.children()) {
        if (Status rendered = renderInline(child); !rendered) {
            return rendered;
        }
    }
    return {};
}

// The line break that ended the line before `offset`: a window cuts a
// paragraph at a line start, and the break of the line it cut after belongs
// to neither window's spans. Nothing when `offset` follows no line feed.
std::string_view HTMLFragmentRenderer::lineBreakBefore(uint64_t offset) const {
    if (offset == 0) {
        return {};
    }
    const uint64_t from = offset > 64 ? offset - 64 : 0;
    const std::vector<uint8_t> before = source_.readBytes(ByteRange{from, offset});
    if (before.empty() || before.back() != '\n') {
        return {};
    }
    std::size_t end = before.size() - 1;
    if (end > 0 && before[end - 1] == '\r') {
        --end;
    }
    // Two or more trailing spaces make a hard break. An odd run of backslashes does too, while in
    // an even run they escape one another: one before the line end gives "<br>", two give a plain
    // line feed.
    std::size_t spaces = 0;
    while (spaces < end && before[end - 1 - spaces] == ' ') {
        ++spaces;
    }
    std::size_t backslashes = 0;
    while (backslashes < end && before[end - 1 - backslashes] == '\\') {
        ++backslashes;
    }
    return spaces >= 2 || backslashes % 2 == 1 ? "<br>\n" : "\n";
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderParagraph(HTMLNode node, bool carriedOver, bool leftOpen) {
    if (carriedOver) {
        if (Status written = write(lineBreakBefore(node.span().range.lowerBound)); !written) {
            return written;
        }
    } else if (!pendingTaskParagraphPaths_.empty()) {
        // The first paragraph of a task item stands beside its box.
        const HTMLCategoryPath incoming(path_.begin(), path_.end() - 1);
        // `incoming` is the path without the paragraph itself, so it can equal an entry when the
        // paragraph stands directly in that item, not deeper in a quote or a nested list.
        const auto pending = std::find(pendingTaskParagraphPaths_.rbegin(), pendingTaskParagraphPaths_.rend(), incoming);
        const bool beside = pending != pendingTaskParagraphPaths_.rend();
        if (beside) {
            // A reverse iterator's base is one element further on, so the iterator is stepped once
            // to erase the entry it found. With the entry gone, the item's second paragraph gets
            // the ordinary style.
            pendingTaskParagraphPaths_.erase(std::next(pending).base());
        }
        if (Status written = write(beside ? elements_.taskParagraph : elements_.paragraph); !written) {
            return written;
        }
    } else if (Status written = write(elements_.paragraph); !written) {
        return written;
    }
    // A backslash ending the window's last line is a hard break whose line
    // feed the next window writes; the parser, not seeing the break, left
    // it in the text.
    cutLineEnd_ = leftOpen && window_.end > 0 ? std::optional<uint64_t>(window_.end - 1) : std::nullopt;
    Status written = writeChildrenInline(node);
    // Cleared before the result is checked, so a failed write leaves no cut position behind.
    cutLineEnd_.reset();
    if (!written) {
        return written;
    }
    return leftOpen ? Status{} : write("</p>\n");
}

// A footnote definition stands where it is written: a paragraph led by its
// raised label.
HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderFootnoteDefinition(HTMLNode node) {
    if (Status written = write(elements_.paragraph + footnoteMark(node) + " "); !written) {
        return written;
    }
    if (Status written = writeChildrenInline(node); !written) {
        return written;
    }
    return write("</p>\n");
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderCallout(HTMLNode node, bool carriedOver, bool leftOpen) {
    std::optional<ByteRange> title;
    for (HTMLNode child : node.children()) {
        if (child.role() == MarkdownTokenRole::calloutMarker) {
            const uint64_t start = child.span().range.upperBound;
            // The title runs from the marker to the line feed or the end of the source. With the
            // marker ending at 12 and the line feed at 20 it is bytes 12 to 19; with the line feed
            // at 12 there is none.
            const uint64_t end =
                source_.scanForward(start, [](uint8_t byte) { return byte == '\n'; }).value_or(source_.byteCount());
            if (start < end) {
                title = ByteRange{start, end};
            }
            break;
        }
    }
    // Title nodes go into the label and are skipped in the body, so the same test serves both and
    // the title is not written twice.
    const auto inTitle = [&title](HTMLNode child) { return title && title->contains(child.span().range); };
    if (!carriedOver) {
        const std::size_t kind = rawValue(node.span().kind.calloutKind().value_or(CalloutKind::note));
        std::string label = elements_.asides[kind] + elements_.calloutLabels[kind];
        label += calloutLabels[kind];
        if (title) {
            std::vector<HTMLNode> titleNodes;
            for (HTMLNode child : node.children()) {
                if (inTitle(child)) {
                    titleNodes.push_back(child);
                }
            }
            // The title is reduced to plain text and so needs escaping; when nothing remains of
            // it, the label keeps the kind's name alone.
            if (const std::string plain = plainText(titleNodes); !plain.empty()) {
                label += "  ";
                appendEscapedHTMLText(label, plain);
            }
        }
        label += "</strong>\n";
        if (Status written = write(label); !written) {
            return written;
        }
    }
    for (HTMLNode child : node.children()) {
        if (child.isToken() || inTitle(child)) {
            continue;
        }
        if (Status rendered = renderBlock(child); !rendered) {
            return rendered;
        }
    }
    return leftOpen ? Status{} : write("</aside>\n");
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderList(HTMLNode node, bool carriedOver, bool leftOpen) {
    const bool ordered = node.category() == Category::orderedList;
    if (!carriedOver) {
        Status written;
        if (ordered) {
            const int64_t start = orderedListStart(node);
            std::string open = "<ol";
            // HTML starts ordered lists at 1 by default, so the attribute is needed for other
            // numbers only.
            if (start != 1) {
                open += " start=\"" + std::to_string(start) + "\"";
            }
            written = write(open + elements_.orderedListStyle);
        } else {
            written = write(elements_.unorderedList);
        }
        if (!written) {
            return written;
        }
    }
    for (HTMLNode child : node.children()) {
        if (child.isToken() || child.category() != Category::listItem) {
            continue;
        }
        if (Status rendered = renderBlock(child); !rendered) {
            return rendered;
        }
    }
    return leftOpen ? Status{} : write(ordered ? "</ol>\n" : "</ul>\n");
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderListItem(HTMLNode node, bool carriedOver, bool leftOpen) {
    if (!carriedOver) {
        std::string open = elements_.listItem;
        if (const std::optional<bool> checked = taskState(node)) {
            open += *checked ? elements_.checkedBox : elements_.uncheckedBox;
            // `path_` ends with this item here, the same value renderParagraph looks for after
            // dropping its own category.
            pendingTaskParagraphPaths_.push_back(path_);
        }
        if (Status written = write(open); !written) {
            return written;
        }
    }
    if (Status rendered = renderBlockChildren(node.children()); !rendered) {
        return rendered;
    }
    // The pending entry is kept when the item stays open, because its first paragraph may come in
    // the next window.
    if (leftOpen) {
        return {};
    }
    removePendingTaskPaths(path_);
    return write("</li>\n");
}

std::string HTMLFragmentRenderer::plainText(std::span<const HTMLNode> nodes) const {
    std::string out;
    for (const HTMLNode node : nodes) {
        appendPlainText(node, out);
    }
    return out;
}

std::optional<bool> HTMLFragmentRenderer::taskState(HTMLNode item) const {
    for (HTMLNode child : item.children()) {
        if (child.role() != MarkdownTokenRole::taskMarker) {
            continue;
        }
        const std::vector<uint8_t> box = source_.readBytes(child.span().range);
        // The second byte is the one between the brackets. Clearing bit 0x20 maps "x" to "X", so
        // both count as checked, while a space becomes 0 and does not; a marker shorter than two
        // bytes is unchecked.
        return box.size() >= 2 && (box[1] & ~0x20) == 'X';
    }
    return std::nullopt;
}

int64_t HTMLFragmentRenderer::orderedListStart(HTMLNode list) const {
    const std::optional<HTMLNode> marker = HTMLNodeQueries::firstNode(list, MarkdownTokenRole::listMarker);
    if (!marker) {
        return 1;
    }
    int64_t value = 0;
    bool digits = false;
    // Reads the leading digits of the first marker: "12." goes through 1 to 12 and stops at the
    // dot. A marker without leading digits gives 1, and "0." gives 0.
    for (const uint8_t byte : source_.readBytes(marker->span().range)) {
        if (byte < '0' || byte > '9') {
            break;
        }
        digits = true;
        // Tested before the multiplication, since signed overflow is undefined; a number too large
        // for a signed 64-bit integer falls back to 1.
        if (value > (INT64_MAX - (byte - '0')) / 10) {
            return 1;
        }
        value = value * 10 + (byte - '0');
    }
    return digits ? value : 1;
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderSourceBlock(HTMLNode node) {
    // Declared ahead of the call because the returned view may point into it and is read while the
    // text is escaped.
    std::string storage;
    std::string out = elements_.codeBlock + "<code>";
    appendEscapedHTMLText(out, text(node.span().range, storage));
    out += "</code></pre>\n";
    return write(out);
}

} // namespace velto

/*
 * Turns a parsed clipboard HTML tree into Markdown. convert unwraps the html and body elements,
 * then chooses block conversion if a top-level node is a block element and inline conversion
 * otherwise. The block methods append to a writer that is given the output limit, and a refused
 * append returns false up through every caller, so the conversion yields nothing rather than a cut
 * text. The inline methods return strings and track whether the output stands at a line start,
 * because that decides how a break is written. Nodes are tested for text first, and one without
 * text is taken to have a tag.
 */
#include "editor/clipboard/ClipboardHTMLConverter.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "editor/clipboard/ClipboardMarkdownText.hpp"
#include "editor/clipboard/ClipboardText.hpp"
#include "editor/clipboard/ClipboardURLFilter.hpp"

namespace velto {
namespace {

using ClipboardMarkdownText::collapsedWhitespace;
using ClipboardMarkdownText::inlineCodeSpan;
using ClipboardMarkdownText::markdownEscaped;
using ClipboardText::endsWithLineBreak;
using ClipboardText::trimmed;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose whole subtree produces nothing.
constexpr std::array<std::string_view, 15> skippedHTMLElements{
    "script", "style", "meta", "iframe", "object", "embed", "svg", "math",
    "form", "head", "link", "title", "video", "audio", "canvas",
};
// Elements that may hold nothing but line breaks.
constexpr std::array<std::string_view, 16> lineBreakContainerElements{
    "p", "div", "section", "article", "header", "footer", "main", "body",
    "span", "strong", "b", "em", "i", "del", "s", "strike",
};
// Elements that switch a paste to block conversion.
constexpr std::array<std::string_view, 25> blockElements{
    "h1", "h2", "h3", "h4", "h5", "h6", "p", "div", "section", "article", "header", "footer", "main",
    "body", "root", "hr", "blockquote", "ul", "ol", "li", "table", "tr", "td", "th", "pre",
};
// Containers converted as the blocks they hold.
constexpr std::array<std::string_view, 8> sectionElements{
    "div", "section", "article", "header", "footer", "main", "body", "root",
};

// A text node has no tag to compare, so the tag is tested before it is read.
bool isSkipped(const ClipboardHTMLNode& node) { return node.tag && contains(skippedHTMLElements, *node.tag); }

bool isBlankText(const ClipboardHTMLNode& node) { return node.text && trimmed(*node.text).empty(); }

// "h3" gives 3, while "hr" and "h7" fail the range test on the second character.
std::optional<int> headingLevel(std::string_view tag) {
    if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
        return tag[1] - '0';
    }
    return std::nullopt;
}

// Empty content gets no delimiters, since a bare "****" is not emphasis in Markdown and would
// leave stray marks.
std::string wrapped(std::string_view delimiter, const std::string& inner) {
    if (inner.empty()) {
        return {};
    }
    return std::string(delimiter) + inner + std::string(delimiter);
}

// The length of the run of consecutive "br" elements starting at `index`.
std::size_t breakRun(const ClipboardHTMLConverter::Nodes& nodes, std::size_t index) {
    std::size_t end = index;
    while (end < nodes.size() && nodes[end]->isElement("br")) {
        ++end;
    }
    return end - index;
}

std::string headingLine(int level, const std::string& inline_) {
    return std::string(static_cast<std::size_t>(level), '#') + " " + trimmed(inline_) + "\n\n";
}

} // namespace

// The pointers are borrowed from the node's children, so the list must not outlive the tree.
ClipboardHTMLConverter::Nodes ClipboardHTMLConverter::childrenOf(const ClipboardHTMLNode& node) {
    Nodes nodes;
    nodes.reserve(node.children.size());
    for (const auto& child : node.children) {
        nodes.push_back(child.get());
    }
    return nodes;
}

// Unwraps a level only when its element stands alone apart from blank text. If html is found but
// has no single body, the children of html are used; if html has neighbours, the root's children
// stay as they are.
ClipboardHTMLConverter::Nodes ClipboardHTMLConverter::topLevelNodes() const {
    // The single element among `nodes` once blank text and the skipped names
    // are set aside, when it has the given name.
    const auto only = [](const Nodes& nodes, std::string_view name, bool skipHead) -> const ClipboardHTMLNode* {
        const ClipboardHTMLNode* found = nullptr;
        for (const ClipboardHTMLNode* node : nodes) {
            if (isBlankText(*node) || (skipHead && node->isElement("head"))) {
                continue;
            }
            // A second element, another name or text that is not blank means there is no single
            // wrapper, and unwrapping would lose content.
            if (found != nullptr || !node->isElement(name)) {
                return nullptr;
            }
            found = node;
        }
        return found;
    };
    Nodes nodes = childrenOf(root_);
    if (const ClipboardHTMLNode* html = only(nodes, "html", false)) {
        nodes = childrenOf(*html);
        if (const ClipboardHTMLNode* body = only(nodes, "body", true)) {
            nodes = childrenOf(*body);
        }
    }
    return nodes;
}

std::optional<std::string> ClipboardHTMLConverter::convert() const {
    const Nodes nodes = topLevelNodes();
    // Looks at the top level only: a div inside a top-level span does not switch the paste to
    // block mode.
    const bool blockMode = std::any_of(nodes.begin(), nodes.end(), [](const ClipboardHTMLNode* node) {
        return node->tag && contains(blockElements, *node->tag);
    });
    std::string result;
    if (blockMode) {
        ClipboardTextWriter writer(limits_.maximumOutputBytes);
        if (!convertBlocks(nodes, writer)) {
            return std::nullopt;
        }
        result = std::move(writer.text);
    } else {
        result = inlineMarkdown(nodes, true);
    }
    // Inline conversion builds its string without a writer, so this check is what applies the
    // output limit to it.
    if (static_cast<int64_t>(result.size()) > limits_.maximumOutputBytes) {
        return std::nullopt;
    }
    return result;
}

// Breaks are handled here as whole runs, because one break and several are written differently;
// every other node goes to convertBlock.
bool ClipboardHTMLConverter::convertBlocks(const Nodes& nodes, ClipboardTextWriter& writer) const {
    for (std::size_t index = 0; index < nodes.size();) {
        const std::size_t run = breakRun(nodes, index);
        // After a line end one break adds an empty line; in the middle of a line it becomes a
        // backslash hard break.
        if (run == 1) {
            if (!writer.append(endsWithLineBreak(writer.text) ? "\n" : "\\\n")) {
                return false;
            }
        } else if (run > 1) {
            // A longer run becomes that many plain newlines, so three breaks give three.
            if (!writer.append(std::string(run, '\n'))) {
                return false;
            }
        } else if (!convertBlock(*nodes[index], writer)) {
            return false;
        }
        // The run is 0 for a node that is not a break, and the index must still move by one.
        index += std::max<std::size_t>(run, 1);
    }
    return true;
}

// Writes one node as a block. The order of the tests matters: break-only elements are caught
// before the paragraph and section branches, which would otherwise convert them as ordinary
// content.
bool ClipboardHTMLConverter::convertBlock(const ClipboardHTMLNode& node, ClipboardTextWriter& writer) const {
    if (node.text) {
        // Blank text between blocks is usually source indentation and would only put stray spaces
        // into the output.
        if (trimmed(*node.text).empty()) {
            return true;
        }
        return writer.append(markdownEscaped(collapsedWhitespace(*node.text)));
    }
    if (isSkipped(node)) {
        return true;
    }
    const std::string& tag = *node.tag;
    // Only the presence of a count matters here, not its size: a div with one break and a div with
    // two both give the same spacing.
    if (tag != "br" && lineBreakCount(node)) {
        return writer.append(endsWithLineBreak(writer.text) ? "\n" : "\n\n");
    }
    if (const std::optional<int> level = headingLevel(tag)) {
        return writer.append(headingLine(*level, inlineMarkdown(node, true)));
    }
    if (tag == "p") {
        // A paragraph can be a heading by its class or style alone, so this is asked before it is
        // written as plain text.
        if (const std::optional<int> level = outlineHeadingLevel(node)) {
            return writer.append(headingLine(*level, inlineMarkdown(node, true)));
        }
        return writer.append(trimmed(inlineMarkdown(node, true)) + "\n\n");
    }
    if (contains(sectionElements, tag)) {
        // Containers write into the same writer and add nothing themselves, so nesting them leaves
        // no trace in the text.
        return convertBlocks(childrenOf(node), writer);
    }
    if (tag == "br") {
        return writer.append(endsWithLineBreak(writer.text) ? "\n" : "\\\n");
    }
    if (tag == "hr") {
        return writer.append("---\n\n");
    }
    if (tag == "blockquote") {
        // The content is collected separately because each of its lines needs a prefix. The outer
        // append then sees the finished quote, prefixes included.
        ClipboardTextWriter inner(limits_.maximumOutputBytes);
        if (!convertBlocks(childrenOf(node), inner)) {
            return false;
        }
        // Blocks end in blank lines; without the trim the quote would close with empty "> " lines.
        // Inner text "a", blank line, "b" becomes "> a", "> ", "> b", and a nested quote gains a
        // second prefix the same way.
        const std::string content = ClipboardText::trimmedOfNewlines(inner.text);
        std::string quoted = "> ";
        for (char c : content) {
            quoted += c;
            if (c == '\n') {
                quoted += "> ";
            }
        }
        return writer.append(quoted + "\n\n");
    }
    if (tag == "ul" || tag == "ol") {
        return convertList(node, tag == "ol", writer, 0);
    }
    if (tag == "table") {
        return convertTable(node, writer);
    }
    if (tag == "pre") {
        // The fence outruns every backtick run inside, so no line of the text
        // can close the block early.
        const std::string text = ClipboardText::trimmedOfNewlines(preformattedText(node, true));
        // A longest run of four backticks gives a fence of five; with none inside, the minimum of
        // three holds.
        const std::string fence(std::max<std::size_t>(3, ClipboardMarkdownText::longestBacktickRun(text) + 1), '`');
        return writer.append(fence + "\n" + text + "\n" + fence + "\n\n");
    }
    if (tag == "code") {
        return writer.append(inlineCodeSpan(inlineMarkdown(node, true)) + "\n\n");
    }
    // What is left, such as a span or a list item outside a list, becomes a paragraph of its own.
    return writer.append(inlineMarkdown(node, true) + "\n\n");
}

// Converts one node and, through the overload for node lists, everything below it. atLineStart
// says whether the text written before this node ended a line, and it is handed down to the
// children.
std::string ClipboardHTMLConverter::inlineMarkdown(const ClipboardHTMLNode& node, bool atLineStart) const {
    if (node.text) {
        return markdownEscaped(collapsedWhitespace(*node.text));
    }
    if (isSkipped(node)) {
        return {};
    }
    const std::string& tag = *node.tag;
    if (tag == "br") {
        // At a line start there is no text for a hard break to end, so the backslash is left out.
        return atLineStart ? "\n" : "\\\n";
    }
    if (tag == "img") {
        // An image is reduced to its alternative text; its source is not carried over.
        return markdownEscaped(node.attribute("alt"));
    }
    const std::string inner = inlineMarkdown(childrenOf(node), atLineStart);
    if (tag == "strong" || tag == "b") {
        return wrapped("**", inner);
    }
    if (tag == "em" || tag == "i") {
        return wrapped("*", inner);
    }
    if (tag == "del" || tag == "s" || tag == "strike") {
        return wrapped("~~", inner);
    }
    if (tag == "span") {
        const std::string style = ClipboardText::lowercased(node.attribute("style"));
        // Matches on the lowercased style text, and the first hit wins: a span that is both bold
        // and italic comes out as bold.
        if (style.find("font-weight") != std::string::npos &&
            (style.find("bold") != std::string::npos || style.find("700") != std::string::npos)) {
            return wrapped("**", inner);
        }
        if (style.find("font-style") != std::string::npos && style.find("italic") != std::string::npos) {
            return wrapped("*", inner);
        }
        if (style.find("line-through") != std::string::npos) {
            return wrapped("~~", inner);
        }
        return inner;
    }
    if (tag == "a") {
        const std::optional<std::string> destination = safeClipboardURL(node.attribute("href"));
        // A destination the filter turns down costs only the link; its text stays.
        if (!destination) {
            return inner;
        }
        if (inner.empty()) {
            return {};
        }
        // Backslashes are doubled first. In the other order the backslash added before a ")" would
        // be doubled as well and no longer escape it.
        return "[" + inner + "](" + ClipboardText::replacingAll(ClipboardText::replacingAll(*destination, '\\', "\\\\"), ')', "\\)") + ")";
    }
    if (tag == "code") {
        return inlineCodeSpan(inner);
    }
    return inner;
}

std::string ClipboardHTMLConverter::inlineMarkdown(const Nodes& nodes, bool atLineStart) const {
    std::string out;
    bool lineStart = atLineStart;
    for (std::size_t index = 0; index < nodes.size();) {
        const std::size_t run = breakRun(nodes, index);
        if (run > 0) {
            // A run of two or more breaks is written as plain newlines, without a backslash.
            out += run == 1 ? (lineStart ? "\n" : "\\\n") : std::string(run, '\n');
            lineStart = true;
            index += run;
            continue;
        }
        const std::string piece = inlineMarkdown(*nodes[index], lineStart);
        // An empty piece, such as a skipped element, leaves lineStart as it was, so a break after
        // it still sees how the real output ends.
        if (!piece.empty()) {
            lineStart = endsWithLineBreak(piece);
            out += piece;
        }
        ++index;
    }
    return out;
}

// Writes each item on a line of its own and then its nested lists, calling itself one level
// deeper. Anything in the list that is not an li is passed over.
bool ClipboardHTMLConverter::convertList(const ClipboardHTMLNode& list, bool ordered, ClipboardTextWriter& writer,
                                         int64_t depth) const {
    // Two spaces for each level, so depth 3 gives six. The clamp keeps the indent of very deep
    // lists at 64 spaces or fewer.
    const std::string indent(static_cast<std::size_t>(std::clamp<int64_t>(depth, 0, 32)) * 2, ' ');
    if (list.children.empty()) {
        return writer.append("\n");
    }
    int64_t number = 1;
    for (const auto& item : list.children) {
        if (!item->isElement("li")) {
            continue;
        }
        const std::string marker = ordered ? std::to_string(number) + ". " : "- ";
        // Counts li elements only, so text between items leaves no gap in the numbers. Numbering
        // begins at 1 for each list.
        ++number;
        Nodes content;
        for (const auto& child : item->children) {
            // Nested lists are kept out of the item's own line, where the inline conversion would
            // run their items together.
            if (!child->isElement("ul") && !child->isElement("ol")) {
                content.push_back(child.get());
            }
        }
        // The marker already stands on the line, so the content does not begin at a line start.
        if (!writer.append(indent + marker + trimmed(inlineMarkdown(content, false)) + "\n")) {
            return false;
        }
        for (const auto& child : item->children) {
            if ((child->isElement("ul") || child->isElement("ol")) &&
                !convertList(*child, child->isElement("ol"), writer, depth + 1)) {
                return false;
            }
        }
    }
    return writer.append("\n");
}

// Writes a pipe table with the first row as its header, whether its cells are th or td.
bool ClipboardHTMLConverter::convertTable(const ClipboardHTMLNode& table, ClipboardTextWriter& writer) const {
    std::vector<std::vector<std::string>> rows;
    collectTableRows(table, rows);
    // Without a header cell there is no table to write; returning true lets the rest of the paste
    // go on.
    if (rows.empty() || rows.front().empty()) {
        return true;
    }
    // The first row sets the width for all rows. With two columns, a row of three loses its last
    // cell and a row of one gets an empty second cell.
    const std::size_t columns = rows.front().size();
    const auto line = [columns](const std::vector<std::string>& row) {
        std::string out = "| ";
        for (std::size_t column = 0; column < columns; ++column) {
            if (column > 0) {
                out += " | ";
            }
            if (column < row.size()) {
                // A raw "|" would start a new cell and a newline would end the row, so both are
                // replaced before trimming.
                out += trimmed(ClipboardText::replacingAll(ClipboardText::replacingAll(row[column], '|', "\\|"), '\n', " "));
            }
        }
        return out + " |\n";
    };
    std::string delimiter = "| ";
    for (std::size_t column = 0; column < columns; ++column) {
        delimiter += column > 0 ? " | ---" : "---";
    }
    delimiter += " |\n";
    if (!writer.append(line(rows.front())) || !writer.append(delimiter)) {
        return false;
    }
    for (std::size_t index = 1; index < rows.size(); ++index) {
        if (!writer.append(line(rows[index]))) {
            return false;
        }
    }
    return writer.append("\n");
}

// Descends through whatever wraps the rows, such as thead and tbody, and collects them in document
// order.
void ClipboardHTMLConverter::collectTableRows(const ClipboardHTMLNode& node,
                                              std::vector<std::vector<std::string>>& rows) const {
    if (node.text) {
        return;
    }
    if (node.isElement("tr")) {
        std::vector<std::string> cells;
        for (const auto& child : node.children) {
            if (child->isElement("th") || child->isElement("td")) {
                cells.push_back(preformattedText(*child, false));
            }
        }
        rows.push_back(std::move(cells));
        // Does not search below a row, so a table nested in a cell adds its text to that cell and
        // no rows to the outer table.
        return;
    }
    for (const auto& child : node.children) {
        collectTableRows(*child, rows);
    }
}

// Collects the plain text below a node without Markdown marks or escapes, for table cells and code
// blocks.
std::string ClipboardHTMLConverter::preformattedText(const ClipboardHTMLNode& node, bool preservingWhitespace) const {
    if (node.text) {
        // References are resolved before whitespace is collapsed, so whitespace written as a
        // reference is collapsed too.
        const std::string resolved = resolveCharacterReferences(*node.text);
        return preservingWhitespace ? resolved : collapsedWhitespace(resolved);
    }
    if (isSkipped(node)) {
        return {};
    }
    // Once on, preservation holds for the whole subtree: a pre inside a table cell keeps its
    // spacing although the cell itself collapses.
    const bool preserve = preservingWhitespace || node.isElement("pre");
    std::string out;
    for (const auto& child : node.children) {
        out += preformattedText(*child, preserve);
    }
    return out;
}

// Counts the breaks in a node that holds nothing else; no value means there is other content or,
// for a container, no break at all. Blank text counts as 0, so a paragraph with a break between
// spaces gives 1.
std::optional<int64_t> ClipboardHTMLConverter::lineBreakCount(const ClipboardHTMLNode& node) {
    if (node.text) {
        return trimmed(*node.text).empty() ? std::optional<int64_t>(0) : std::nullopt;
    }
    if (node.isElement("br")) {
        return 1;
    }
    if (!contains(lineBreakContainerElements, *node.tag)) {
        return std::nullopt;
    }
    int64_t sum = 0;
    for (const auto& child : node.children) {
        const std::optional<int64_t> count = lineBreakCount(*child);
        if (!count) {
            // One child without a count decides for the whole container, and that includes an
            // empty span beside a break.
            return std::nullopt;
        }
        sum += *count;
    }
    // An empty paragraph has a sum of 0 and is therefore not treated as a line break.
    return sum >= 1 ? std::optional<int64_t>(sum) : std::nullopt;
}

// Reads a heading level from class and style, joined with a space so that a match cannot run
// across the two. "title" is tested first and beats a numbered level.
std::optional<int> ClipboardHTMLConverter::outlineHeadingLevel(const ClipboardHTMLNode& node) {
    const std::string marks = ClipboardText::lowercased(node.attribute("class") + " " + node.attribute("style"));
    if (marks.find("title") != std::string::npos) {
        return 1;
    }
    // The lowest matching level wins. Both spellings of the outline property are tried, so
    // "mso-outline-level:2" and the form with a space after the colon give 2.
    for (int level = 1; level <= 6; ++level) {
        const std::string digit = std::to_string(level);
        if (marks.find("heading " + digit) != std::string::npos ||
            marks.find("mso-outline-level:" + digit) != std::string::npos ||
            marks.find("mso-outline-level: " + digit) != std::string::npos) {
            return level;
        }
    }
    return std::nullopt;
}

} // namespace velto

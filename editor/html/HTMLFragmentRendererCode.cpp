/*
 * Renders a code block as pre and code elements, whole or in parts. renderCodeBlock writes the
 * opening tags with the first part and the closing tags with the last, and codeText supplies the
 * lines between. Two members carry over from part to part: fenceIndent_, measured once at the
 * opening fence, and codeCovered_, the source offset up to which text has been written. The parts
 * of a block must therefore be rendered in source order, with no other code block between them.
 */
#include <algorithm>

#include "editor/clipboard/CodeLanguage.hpp"
#include "editor/html/HTMLEscapes.hpp"
#include "editor/html/HTMLFragmentRenderer.hpp"

namespace velto {
namespace {

constexpr auto isLineFeed = [](uint8_t byte) { return byte == '\n'; };

} // namespace

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderCodeBlock(HTMLNode node, bool carriedOver, bool leftOpen) {
    std::string out;
    if (!carriedOver) {
        fenceIndent_ = fenceIndentation(node);
        out = elements_.codeBlock + "<code" + languageClass(node) + ">";
    }
    appendEscapedHTMLText(out, codeText(node, carriedOver, leftOpen, codeCovered_));
    if (!leftOpen) {
        out += "</code></pre>\n";
    }
    if (Status written = write(out); !written) {
        return written;
    }
    if (!leftOpen) {
        fenceIndent_ = 0;
    }
    return {};
}

std::string HTMLFragmentRenderer::languageClass(HTMLNode block) const {
    const std::optional<HTMLNode> info = HTMLNodeQueries::firstNode(block, MarkdownTokenRole::codeInfoString);
    if (!info) {
        return {};
    }
    const std::string infoText = text(info->span().range);
    const std::optional<std::string_view> language = codeLanguage(infoText);
    return language ? " class=\"language-" + escapeHTMLAttribute(*language) + "\"" : std::string();
}

int64_t HTMLFragmentRenderer::fenceIndentation(HTMLNode block) const {
    if (block.category() != MarkdownKindCategory::fencedCodeBlock) {
        return 0;
    }
    const std::optional<HTMLNode> fence = HTMLNodeQueries::firstNode(block, MarkdownTokenRole::codeFenceMarker);
    if (!fence) {
        return 0;
    }
    // The distance from the start of the line to the fence: a fence at 12 with the nearest line
    // feed before it at 9 gives 12 - 10 = 2. With no line feed before it, the line starts at 0.
    const uint64_t start = fence->span().range.lowerBound;
    const std::optional<uint64_t> lineFeed = source_.scanBackward(start, isLineFeed);
    return static_cast<int64_t>(start - (lineFeed ? *lineFeed + 1 : 0));
}

// The lines and the text nodes are walked with one advancing cursor each:
// text nodes come in tree order, which is ascending start, so the node of a
// line is never before the node of the line above it.
// `covered` is where the text written for the block so far ends, and becomes
// where this part of it ends. A block carried over resumes there: blank lines
// that windows passed through without a block of their own (a window of blank
// lines inside an indented code block) lie between that and its new start.
std::string HTMLFragmentRenderer::codeText(HTMLNode block, bool carriedOver, bool leftOpen, uint64_t& covered) const {
    const uint64_t byteCount = source_.byteCount();
    std::vector<HTMLNode> fences;
    HTMLNodeQueries::collectNodes(block, MarkdownTokenRole::codeFenceMarker, fences);
    // Below, front() and back() are taken as the outer fences, which holds only in source order.
    std::stable_sort(fences.begin(), fences.end(), [](HTMLNode left, HTMLNode right) {
        return left.span().range.lowerBound < right.span().range.lowerBound;
    });
    std::optional<HTMLNode> opening;
    std::optional<HTMLNode> closing;
    // The first part holds the opening fence, so a closing one needs a second marker; in a later
    // part the first marker found is the closing one.
    if (!carriedOver) {
        if (!fences.empty()) {
            opening = fences.front();
        }
        if (fences.size() >= 2 && !leftOpen) {
            closing = fences.back();
        }
    } else if (!fences.empty() && !leftOpen) {
        closing = fences.front();
    }
    const auto lineStartBefore = [&](uint64_t offset) {
        const std::optional<uint64_t> lineFeed = source_.scanBackward(offset, isLineFeed);
        return lineFeed ? *lineFeed + 1 : 0;
    };
    uint64_t start = block.span().range.lowerBound;
    if (carriedOver && covered < start) {
        start = covered;
    }
    // Skips the rest of the fence line, info string included. Without a line feed after it, start
    // becomes the end of the source and the result is empty.
    if (opening) {
        const std::optional<uint64_t> lineFeed = source_.scanForward(opening->span().range.lowerBound, isLineFeed);
        start = lineFeed ? std::min(*lineFeed + 1, byteCount) : byteCount;
    }
    // Stops at the start of the closing fence's line, so that its indentation is not taken for
    // code.
    const uint64_t end = closing ? lineStartBefore(closing->span().range.lowerBound) : block.span().range.upperBound;
    // Set before the early return, so that a first part without lines still leaves a place to
    // resume from.
    if (!carriedOver) {
        covered = start;
    }
    if (start >= end) {
        return {};
    }
    std::vector<HTMLNode> texts;
    HTMLNodeQueries::collectTextNodes(block, texts);
    const auto byteAt = [this](uint64_t offset) {
        const ByteWindow window = source_.bytes(ByteRange{offset, offset + 1});
        return window.isEmpty() ? uint8_t{0} : window.byte(offset);
    };

    std::string result;
    std::string storage;
    std::size_t cursor = 0;
    uint64_t lineStart = start;
    // For ab, CR LF, LF, cd, LF between start 4 and end 12, the passes begin at 4, 8 and 9. The
    // first leaves out the CR at 6, the second finds no text node at 8 and adds a bare line feed,
    // and the third reaches next = 12 and stops.
    while (true) {
        const std::optional<uint64_t> lineFeed = source_.scanForward(lineStart, isLineFeed);
        const uint64_t lineEnd = lineFeed ? std::min(*lineFeed, end) : end;
        const bool lineFeedAtEnd = lineFeed && *lineFeed == lineEnd;
        const uint64_t contentEnd = lineEnd > lineStart && byteAt(lineEnd - 1) == '\r' ? lineEnd - 1 : lineEnd;
        while (cursor < texts.size() && texts[cursor].span().range.lowerBound < lineStart) {
            ++cursor;
        }
        if (cursor < texts.size() && texts[cursor].span().range.lowerBound <= contentEnd) {
            std::string_view line = text(texts[cursor].span().range, storage);
            std::size_t removed = 0;
            // Removes at most the fence's own indentation: with fenceIndent_ at 2, three leading
            // spaces leave one, and a single space leaves none. A tab ends the run.
            while (removed < line.size() && static_cast<int64_t>(removed) < fenceIndent_ && line[removed] == ' ') {
                ++removed;
            }
            result.append(line.substr(removed));
        }
        if (lineEnd < end || lineFeedAtEnd) {
            result += '\n';
        }
        // A line feed exactly at end is written as well, and covered then becomes end + 1, so a
        // later part does not write it again.
        const uint64_t next = lineFeedAtEnd && lineEnd < byteCount ? lineEnd + 1 : end;
        covered = std::max(next, lineEnd);
        if (next <= lineStart || next >= end) {
            break;
        }
        lineStart = next;
    }
    return result;
}

} // namespace velto

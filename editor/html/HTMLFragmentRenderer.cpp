/*
 * Drives the export: it writes the page head when there is a title, parses the source in windows
 * and hands each window's top blocks to the block renderer, carrying the parser state into the
 * next window. `window_` records which nodes of the current tree continue an earlier element and
 * which stay open past its end, while `openElements_` keeps categories, because node indexes die
 * with their tree. The order within a window is fixed: build the tree, mark what stays open, close
 * what does not continue, render, then recompute the open elements. A failed write or a
 * cancellation ends the export without the remaining closing tags.
 */
#include "editor/html/HTMLFragmentRenderer.hpp"

#include <algorithm>

#include "editor/clipboard/ClipboardText.hpp"
#include "editor/html/HTMLEscapes.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

using Category = MarkdownKindCategory;

// The categories of a parser state's open containers and open leaf.
HTMLCategoryPath categoryPath(const ParserState& state) {
    HTMLCategoryPath path;
    path.reserve(state.openContainers.size() + 1);
    for (const ParserState::OpenContainer& container : state.openContainers) {
        path.push_back(container.kind.category());
    }
    if (state.openLeaf) {
        path.push_back(state.openLeaf->category);
    }
    return path;
}

// Looks at direct children alone, so the marker of a nested item does not count for the outer one.
bool hasOwnListMarker(HTMLNode item) {
    for (HTMLNode child : item.children()) {
        if (child.role() == MarkdownTokenRole::listMarker && child.category() == Category::listItem) {
            return true;
        }
    }
    return false;
}

} // namespace

// A window of zero bytes is raised to one, as an empty window would ask the parser to scan
// nothing. The source, the references and the writer are kept by reference and must outlive the
// renderer.
HTMLFragmentRenderer::HTMLFragmentRenderer(const MarkdownSource& source, const HTMLThemeStyles& styles,
                                           const ReferenceDefinitionIndex& references, HTMLBoundedWriter& writer,
                                           std::function<bool()> isCancelled, uint64_t windowBytes)
    : source_(source),
      styles_(styles),
      elements_(styles),
      references_(references),
      writer_(writer),
      isCancelled_(std::move(isCancelled)),
      windowBytes_(windowBytes == 0 ? 1 : windowBytes) {}

// The view may point into the source or into `storage`, so the caller keeps both alive and
// unchanged while using it. Bytes already checked with the whole window are not checked again; a
// range that the source does not hand out whole, or that is ill-formed, is read into `storage`.
std::string_view HTMLFragmentRenderer::text(ByteRange range, std::string& storage) const {
    const ByteRange clamped = range.clamped(source_.byteCount());
    if (clamped.isEmpty()) {
        return {};
    }
    const ByteWindow window = source_.bytes(clamped);
    if (window.range == clamped) {
        const std::string_view view = Utf8::textOf(window.bytes);
        if ((validWindow_ && validWindow_->contains(clamped)) || Utf8::isValid(view)) {
            return view;
        }
    }
    storage = source_.readText(clamped);
    return storage;
}

std::string HTMLFragmentRenderer::text(ByteRange range) const {
    std::string storage;
    const std::string_view view = text(range, storage);
    // Equal pointers mean the text was read into `storage`, which can then be moved instead of
    // copied.
    return view.data() == storage.data() ? std::move(storage) : std::string(view);
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::writeEscapedText(std::string_view text) {
    // `scratch_` is reused between calls to spare allocations; `text` must not point into it, as
    // it is cleared first.
    scratch_.clear();
    appendEscapedHTMLText(scratch_, text);
    return write(scratch_);
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::render(const ContainerEngine& engine,
                                                          const std::optional<std::string>& title) {
    const auto fail = [](EditorHTMLExportError error) { return Status(std::unexpected(error)); };
    const auto cancelled = [this] { return isCancelled_ && isCancelled_(); };
    if (title) {
        const std::string background = HTMLThemeStyles::cssColor(styles_.style.theme.background);
        std::string head = "<!doctype html>\n";
        head += "<html style=\"" + escapeHTMLAttribute(styles_.rootStyle()) + "\">\n<head>\n";
        head += "<meta charset=\"utf-8\">\n";
        head += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";
        head += "<meta name=\"color-scheme\" content=\"" + styles_.colorScheme() + "\">\n";
        head += "<meta name=\"theme-color\" content=\"" + background + "\">\n";
        head += "<title>" + escapeHTMLText(*title) + "</title>\n</head>\n";
        head += "<body style=\"" + escapeHTMLAttribute(styles_.bodyStyle()) + "\">\n";
        if (Status written = write(head); !written) {
            return written;
        }
    }
    if (Status written = write("<article style=\"" + escapeHTMLAttribute(styles_.articleStyle()) + "\">\n"); !written) {
        return written;
    }

    ParserState state = ParserState::documentStart();
    uint64_t offset = 0;
    while (offset < source_.byteCount()) {
        if (cancelled()) {
            return fail(EditorHTMLExportError::cancelled());
        }
        const uint64_t byteCount = source_.byteCount();
        // Comparing what is left with the window size avoids an overflow in `offset +
        // windowBytes_`: with 100 bytes, offset 90 and a window of 64, the 10 left are fewer than
        // 64 and the end is 100.
        const uint64_t visibleEnd = byteCount - offset < windowBytes_ ? byteCount : offset + windowBytes_;
        ParsedWindow parsed = engine.parse(source_, ByteRange{offset, visibleEnd}, ParseContext{offset, state});
        // The loop advances to the scanned end, so a parse without progress would repeat for ever.
        if (parsed.scannedRange.upperBound <= offset) {
            return fail(EditorHTMLExportError::parserDidNotAdvance(offset));
        }
        window_.start = parsed.scannedRange.lowerBound;
        window_.end = parsed.scannedRange.upperBound;
        // At the end of the source the exit path is empty, so blocks in the last window write
        // their own closing tags.
        window_.exitPath = window_.end >= byteCount ? HTMLCategoryPath{} : categoryPath(parsed.endingState);
        tree_.build(std::move(parsed.spans));
        // One check of the window's bytes spares one per text node.
        validWindow_.reset();
        if (const ByteWindow bytes = source_.bytes(ByteRange{window_.start, window_.end});
            bytes.range == ByteRange{window_.start, window_.end} && Utf8::isValid(bytes.bytes)) {
            validWindow_ = bytes.range;
        }
        markLeftOpen();
        if (Status begun = beginWindow(); !begun) {
            return begun;
        }
        path_.clear();
        for (HTMLNode root : tree_.roots()) {
            if (root.isToken()) {
                continue;
            }
            if (Status rendered = renderBlock(root); !rendered) {
                return rendered;
            }
        }
        // What stays open: the nodes left open, then the elements this
        // window passed through without blocks of theirs.
        const std::size_t continuedLevels = window_.continued.size();
        HTMLCategoryPath passed(openElements_.begin() + static_cast<std::ptrdiff_t>(continuedLevels),
                                openElements_.begin() + static_cast<std::ptrdiff_t>(continuedLevels + window_.passedThrough));
        openElements_.clear();
        for (const uint32_t index : window_.leftOpen) {
            openElements_.push_back(tree_.spans()[index].kind.category());
        }
        // Put back when no deeper node was left open. With a list and its item open and a window
        // of blank lines after which the parser still holds both, nothing is continued, two
        // elements are passed through, and both return here.
        if (!passed.empty() && openElements_.size() == continuedLevels) {
            openElements_.insert(openElements_.end(), passed.begin(), passed.end());
        }
        state = std::move(parsed.endingState);
        offset = window_.end;
    }
    if (cancelled()) {
        return fail(EditorHTMLExportError::cancelled());
    }
    while (!openElements_.empty()) {
        if (Status closed = closeOpenElement(); !closed) {
            return closed;
        }
    }
    return write(title ? "</article>\n</body>\n</html>\n" : "</article>\n");
}

// ---- Window stitching ----

HTMLFragmentRenderer::Status HTMLFragmentRenderer::beginWindow() {
    // Goes down `openElements_` and the new tree in step; `level` ends as the number of open
    // elements to keep, and those beyond it are closed.
    window_.continued.clear();
    window_.passedThrough = 0;
    HTMLNode::Children candidates = tree_.roots();
    std::size_t level = 0;
    for (; level < openElements_.size(); ++level) {
        const Category category = openElements_[level];
        std::optional<HTMLNode> continuation;
        bool anyBlock = false;
        for (HTMLNode node : candidates) {
            if (node.isToken()) {
                continue;
            }
            anyBlock = true;
            if (node.span().range.lowerBound > window_.start) {
                break;
            }
            if (node.category() == category && node.span().range.lowerBound == window_.start &&
                !(category == Category::listItem && hasOwnListMarker(node))) {
                continuation = node;
                break;
            }
        }
        if (!continuation) {
            // A window without blocks at this level (blank lines only) leaves
            // the elements the parser still holds open as they are.
            const bool parentStaysOpen =
                level == 0 || (level - 1 < window_.leftOpen.size() && window_.leftOpen[level - 1] == window_.continued[level - 1]);
            // Blank lines keep an element open if its parent outlives the window and the exit path
            // agrees down to this level. The size test comes before the comparison, which reads
            // `level + 1` entries of the exit path.
            const bool stillOpen = !anyBlock && parentStaysOpen && window_.exitPath.size() > level &&
                                   std::equal(openElements_.begin(), openElements_.begin() + level + 1,
                                              window_.exitPath.begin());
            if (stillOpen) {
                window_.passedThrough = openElements_.size() - level;
                // Counts how far the exit path still matches. With list, item and paragraph open
                // and an exit path of list and item, the count drops from 3 to 2, so the paragraph
                // is closed below.
                for (std::size_t inner = level; inner < openElements_.size(); ++inner) {
                    if (inner >= window_.exitPath.size() || window_.exitPath[inner] != openElements_[inner]) {
                        window_.passedThrough = inner - level;
                        break;
                    }
                }
                level += window_.passedThrough;
            }
            break;
        }
        window_.continued.push_back(continuation->index());
        candidates = continuation->children();
    }
    while (openElements_.size() > level) {
        if (Status closed = closeOpenElement(); !closed) {
            return closed;
        }
    }
    return {};
}

void HTMLFragmentRenderer::markLeftOpen() {
    window_.leftOpen.clear();
    HTMLNode::Children candidates = tree_.roots();
    for (const Category category : window_.exitPath) {
        if (!extendsPath(category)) {
            break;
        }
        std::optional<HTMLNode> last;
        // The last node of the category is taken, because an earlier one of the same category has
        // ended by then.
        for (HTMLNode node : candidates) {
            if (!node.isToken() && node.category() == category) {
                last = node;
            }
        }
        if (!last) {
            break;
        }
        window_.leftOpen.push_back(last->index());
        candidates = last->children();
    }
}

// Requires at least one open element. Besides writing the tag it resets row, alignment and
// indentation state, so that a later table or code block does not inherit it.
HTMLFragmentRenderer::Status HTMLFragmentRenderer::closeOpenElement() {
    const Category category = openElements_.back();
    std::string_view closing;
    switch (category) {
    case Category::paragraph:
        closing = "</p>\n";
        break;
    case Category::blockQuote:
        closing = "</blockquote>\n";
        break;
    case Category::callout:
        closing = "</aside>\n";
        break;
    case Category::orderedList:
        closing = "</ol>\n";
        break;
    case Category::unorderedList:
        closing = "</ul>\n";
        break;
    case Category::listItem:
        // Must come before the pop: at this point `openElements_` is still the full path of the
        // item, the key under which it was recorded.
        removePendingTaskPaths(openElements_);
        closing = "</li>\n";
        break;
    case Category::table:
        tableAlignments_.clear();
        tableBodyRow_ = 0;
        closing = "</table>\n";
        break;
    case Category::fencedCodeBlock:
    case Category::indentedCodeBlock:
        fenceIndent_ = 0;
        closing = "</code></pre>\n";
        break;
    default:
        break;
    }
    openElements_.pop_back();
    return write(closing);
}

// The cases match those with a closing tag in closeOpenElement; a category added here needs one
// there, or its element would stay unclosed when a window cuts it.
bool HTMLFragmentRenderer::extendsPath(Category category) {
    switch (category) {
    case Category::paragraph:
    case Category::blockQuote:
    case Category::callout:
    case Category::orderedList:
    case Category::unorderedList:
    case Category::listItem:
    case Category::table:
    case Category::fencedCodeBlock:
    case Category::indentedCodeBlock:
        return true;
    default:
        return false;
    }
}

// Called with the node's own category already on `path_`, so the last position is its level and
// the subtraction cannot wrap. Comparing the index tells the node from siblings of the same
// category.
bool HTMLFragmentRenderer::isContinued(HTMLNode node) const {
    const std::size_t level = path_.size() - 1;
    return level < window_.continued.size() && window_.continued[level] == node.index();
}

bool HTMLFragmentRenderer::isLeftOpen(HTMLNode node) const {
    const std::size_t level = path_.size() - 1;
    return level < window_.leftOpen.size() && window_.leftOpen[level] == node.index();
}

// Sibling items share one path, so an entry left by an item without a paragraph would otherwise
// turn the first paragraph of a following item inline.
void HTMLFragmentRenderer::removePendingTaskPaths(const HTMLCategoryPath& path) {
    std::erase(pendingTaskParagraphPaths_, path);
}

} // namespace velto

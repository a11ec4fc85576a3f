/*
 * Rebuilds the nesting of constructs from the parser's flat span list and tells inline constructs
 * from blocks. tree makes one pass with a stack of open nodes, so it depends on spans in document
 * order with enclosing ones first.
 */
#include "editor/clipboard/ClipboardNode.hpp"

namespace velto {
namespace {

// Text marked by the inline parser: written like the text run around it.
bool isTextToken(const SyntaxSpan& span) {
    return span.kind.category() == MarkdownKindCategory::text &&
           (span.role == MarkdownTokenRole::characterReference || span.role == MarkdownTokenRole::emojiShortcode);
}

} // namespace

bool ClipboardNode::isInline() const {
    switch (category()) {
    case MarkdownKindCategory::text:
    case MarkdownKindCategory::emphasis:
    case MarkdownKindCategory::strong:
    case MarkdownKindCategory::strikethrough:
    case MarkdownKindCategory::inlineCode:
    case MarkdownKindCategory::link:
    case MarkdownKindCategory::image:
    case MarkdownKindCategory::lineBreak:
    case MarkdownKindCategory::highlight:
    case MarkdownKindCategory::superscript:
    case MarkdownKindCategory::subscripted:
    case MarkdownKindCategory::underline:
    case MarkdownKindCategory::footnoteReference:
    case MarkdownKindCategory::mathInline:
        return true;
    default:
        return false;
    }
}

ClipboardNodes ClipboardNode::tree(std::span<const SyntaxSpan> spans) {
    ClipboardNodes roots;
    std::vector<ClipboardNode*> open;
    for (const SyntaxSpan& span : spans) {
        if (span.role && !isTextToken(span)) {
            continue;
        }
        auto node = std::make_unique<ClipboardNode>();
        node->span = SyntaxSpan{span.range, span.kind, std::nullopt, span.depth};
        // Closes the open nodes that cannot enclose this span. With depths 0, 1, 2, 1 and fitting
        // ranges, the fourth span closes the third and the second and lands under the first.
        while (!open.empty()) {
            const SyntaxSpan& top = open.back()->span;
            if (top.depth < span.depth && top.range.contains(span.range)) {
                break;
            }
            open.pop_back();
        }
        // The raw pointers on the stack stay valid while the vectors grow, since each node lives
        // on the heap and only its owning pointer moves.
        ClipboardNode* raw = node.get();
        (open.empty() ? roots : open.back()->children).push_back(std::move(node));
        open.push_back(raw);
    }
    return roots;
}

} // namespace velto

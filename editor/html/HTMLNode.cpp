#include "editor/html/HTMLNode.hpp"


namespace velto {

namespace {

// A marker token that ends before a span does: the span is not its content.
// (A window may list a container's marker before a block that starts at the
// same byte, as at a nested quote's continuation line.)
bool takesNoSpanBeyond(const SyntaxSpan& open, ByteRange range) {
    return open.role.has_value() && open.range.upperBound < range.upperBound;
}

} // namespace

void HTMLNodeTree::build(std::vector<SyntaxSpan> spans) {
    spans_ = std::move(spans);
    const auto count = static_cast<uint32_t>(spans_.size());
    subtreeEnd_.assign(count, count);
    stack_.clear();
    for (uint32_t index = 0; index < count; ++index) {
        const ByteRange range = spans_[index].range;
        while (!stack_.empty() && (spans_[stack_.back()].range.upperBound <= range.lowerBound ||
                                   takesNoSpanBeyond(spans_[stack_.back()], range))) {
            subtreeEnd_[stack_.back()] = index;
            stack_.pop_back();
        }
        stack_.push_back(index);
    }
    // What is still open closes at the end.
}

namespace HTMLNodeQueries {
namespace {

bool isLinkOrImage(HTMLNode node) {
    return !node.isToken() &&
           (node.category() == MarkdownKindCategory::link || node.category() == MarkdownKindCategory::image);
}

std::optional<HTMLNode> firstNodeBelow(HTMLNode node, MarkdownTokenRole role, bool isRoot) {
    if (!isRoot && isLinkOrImage(node)) {
        return std::nullopt;
    }
    for (HTMLNode child : node.children()) {
        if (child.role() == role) {
            return child;
        }
    }
    for (HTMLNode child : node.children()) {
        if (std::optional<HTMLNode> found = firstNodeBelow(child, role, false)) {
            return found;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<HTMLNode> firstNode(HTMLNode node, MarkdownTokenRole role) { return firstNodeBelow(node, role, true); }

void collectNodes(HTMLNode node, MarkdownTokenRole role, std::vector<HTMLNode>& into) {
    if (node.role() == role) {
        into.push_back(node);
    }
    for (HTMLNode child : node.children()) {
        collectNodes(child, role, into);
    }
}

void collectTextNodes(HTMLNode node, std::vector<HTMLNode>& into) {
    if (node.isTextNode()) {
        into.push_back(node);
        return;
    }
    for (HTMLNode child : node.children()) {
        collectTextNodes(child, into);
    }
}

} // namespace HTMLNodeQueries

} // namespace velto

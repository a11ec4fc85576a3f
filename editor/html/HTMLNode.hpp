#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

class HTMLNodeTree;

// One node of a window's tree: a span and the nodes nested in it, in source
// order. A handle into its tree, valid while the tree lives.
class HTMLNode {
public:
    HTMLNode(const HTMLNodeTree& tree, uint32_t index) : tree_(&tree), index_(index) {}

    const SyntaxSpan& span() const;
    MarkdownKindCategory category() const { return span().kind.category(); }
    const std::optional<MarkdownTokenRole>& role() const { return span().role; }
    bool isToken() const { return span().role.has_value(); }
    // A node of kind text without a role.
    bool isTextNode() const { return !isToken() && category() == MarkdownKindCategory::text; }
    uint32_t index() const { return index_; }

    class Children;
    Children children() const;

    friend bool operator==(const HTMLNode& left, const HTMLNode& right) {
        return left.tree_ == right.tree_ && left.index_ == right.index_;
    }

private:
    const HTMLNodeTree* tree_;
    uint32_t index_;
};

// The tree of one window's spans. A span goes under the nearest earlier span
// that is still open (ends after its start), whatever its own end, except
// that a token never takes a span reaching beyond its own end, so the
// spans keep their order and each node's subtree is the run of spans after
// it up to `subtreeEnd`: children are found by skipping whole subtrees.
class HTMLNodeTree {
public:
    // Rebuilds the tree over `spans` (listed by ascending start, enclosing
    // constructs first), keeping this tree's storage.
    void build(std::vector<SyntaxSpan> spans);

    const std::vector<SyntaxSpan>& spans() const { return spans_; }
    uint32_t subtreeEnd(uint32_t index) const { return subtreeEnd_[index]; }
    uint32_t size() const { return static_cast<uint32_t>(spans_.size()); }
    // The top nodes, in order.
    HTMLNode::Children roots() const;

private:
    std::vector<SyntaxSpan> spans_;
    std::vector<uint32_t> subtreeEnd_;
    std::vector<uint32_t> stack_;
};

class HTMLNode::Children {
public:
    class Iterator {
    public:
        Iterator(const HTMLNodeTree* tree, uint32_t index) : tree_(tree), index_(index) {}
        HTMLNode operator*() const { return HTMLNode(*tree_, index_); }
        Iterator& operator++() {
            index_ = tree_->subtreeEnd(index_);
            return *this;
        }
        friend bool operator==(const Iterator& left, const Iterator& right) { return left.index_ == right.index_; }

    private:
        const HTMLNodeTree* tree_;
        uint32_t index_;
    };

    Children(const HTMLNodeTree& tree, uint32_t first, uint32_t end) : tree_(&tree), first_(first), end_(end) {}
    Iterator begin() const { return Iterator(tree_, first_); }
    Iterator end() const { return Iterator(tree_, end_); }
    bool empty() const { return first_ == end_; }

private:
    const HTMLNodeTree* tree_;
    uint32_t first_;
    uint32_t end_;
};

inline const SyntaxSpan& HTMLNode::span() const { return tree_->spans()[index_]; }
inline HTMLNode::Children HTMLNode::children() const {
    return Children(*tree_, index_ + 1, tree_->subtreeEnd(index_));
}
inline HTMLNode::Children HTMLNodeTree::roots() const { return HTMLNode::Children(*this, 0, size()); }

// Node queries by token role. A search from a node never enters a link or
// image below it, and never answers the node itself.
namespace HTMLNodeQueries {

// The first token of `role` below `node`: a direct child before any deeper one.
std::optional<HTMLNode> firstNode(HTMLNode node, MarkdownTokenRole role);
// Every token of `role` in the subtree, the node itself included, pre-order.
void collectNodes(HTMLNode node, MarkdownTokenRole role, std::vector<HTMLNode>& into);
// Every text node of the subtree, not descending into text nodes.
void collectTextNodes(HTMLNode node, std::vector<HTMLNode>& into);

} // namespace HTMLNodeQueries

} // namespace velto

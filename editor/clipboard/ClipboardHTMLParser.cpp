/*
 * Builds the node tree in one forward pass over the bytes: text up to the next '<' goes under the
 * innermost open element, comments are dropped, and a tag is cut out whole before its name and
 * attributes are read. The cursor and the stack of open elements are the shared state; start tags
 * push, end tags cut the stack back. The stack holds raw pointers into the tree that the root
 * owns, and a successful parse hands that root to the caller. A refusal travels up as false and
 * becomes a null result.
 */
#include "editor/clipboard/ClipboardHTMLParser.hpp"

#include <array>

#include "editor/clipboard/ClipboardText.hpp"

namespace velto {
namespace {

using ClipboardText::lowercased;
using ClipboardText::repaired;

// Tab, line feed, carriage return and space; a form feed is not white space here.
constexpr bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
// The colon keeps a prefixed name such as "o:p" in one piece; a byte outside these ranges, an
// underscore included, ends the name.
constexpr bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-';
}

// These are attached but never pushed on the stack. Without the list, whatever follows a "br"
// would nest inside it and count towards the depth limit.
constexpr std::array<std::string_view, 4> voidElements{"br", "hr", "img", "meta"};

std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    return at;
}

// Answers `at` unchanged when no name byte stands there, which is how the attribute loop
// recognises stray punctuation.
std::size_t nameEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && isNameByte(text[at])) {
        ++at;
    }
    return at;
}

} // namespace

// Only a view of the text is kept, so the caller's bytes must outlive the call to `parse()`.
// Pushing the root here means `stack_.back()` has an element to attach to from the first byte.
ClipboardHTMLParser::ClipboardHTMLParser(std::string_view html, const EditorClipboardLimits& limits)
    : bytes_(html), limits_(limits), root_(ClipboardHTMLNode::element("root")) {
    stack_.push_back(root_.get());
}

std::unique_ptr<ClipboardHTMLNode> ClipboardHTMLParser::parse() {
    while (cursor_ < bytes_.size()) {
        if (bytes_[cursor_] != '<') {
            std::size_t next = bytes_.find('<', cursor_);
            if (next == std::string_view::npos) {
                next = bytes_.size();
            }
            stack_.back()->children.push_back(
                ClipboardHTMLNode::textNode(repaired(bytes_.substr(cursor_, next - cursor_))));
            cursor_ = next;
        } else if (bytes_.substr(cursor_, 4) == "<!--") {
            // Comments are tested before tags because readTag stops at the first unquoted '>' and
            // pairs up quotes, so a '>' or a lone apostrophe inside a comment would mislead it.
            if (!readComment()) {
                return nullptr;
            }
        } else if (!readTag()) {
            return nullptr;
        }
    }
    return std::move(root_);
}

bool ClipboardHTMLParser::readComment() {
    const std::size_t contentStart = cursor_ + 4;
    // The caller has matched four bytes, so the subtraction cannot wrap. The search starts behind
    // them, so the opening dashes cannot double as the closing ones.
    if (bytes_.size() - contentStart < 3) {
        return false;
    }
    const std::size_t close = bytes_.find("-->", contentStart);
    if (close == std::string_view::npos) {
        return false;
    }
    cursor_ = close + 3;
    return true;
}

bool ClipboardHTMLParser::readTag() {
    const std::size_t start = cursor_ + 1;
    if (start >= bytes_.size()) {
        return false;
    }
    char quote = 0;
    std::size_t at = start;
    for (; at < bytes_.size(); ++at) {
        const char c = bytes_[at];
        // A '>' inside quotes does not end the tag: in title="a > b" it is passed over.
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (at >= bytes_.size()) {
        return false;
    }
    cursor_ = at + 1;
    // `inside` is a view into this string, so it must live until the tag has been read; the
    // readers copy out what they keep.
    const std::string decoded = repaired(bytes_.substr(start, at - start));
    const std::string_view inside = std::string_view(decoded).substr(skipSpaces(decoded, 0));
    if (inside.empty() || inside.front() == '!' || inside.front() == '?') {
        return true;
    }
    if (inside.front() == '/') {
        readEndTag(inside);
        return true;
    }
    return readStartTag(inside);
}

// Closes the elements opened since as well: with root, div, p, b open, "/p" leaves root and div. A
// name that is not open changes nothing.
void ClipboardHTMLParser::readEndTag(std::string_view inside) {
    std::size_t end = 1;
    while (end < inside.size() && !isSpace(inside[end]) && inside[end] != '>') {
        ++end;
    }
    const std::string name = lowercased(inside.substr(1, end - 1));
    if (name.empty()) {
        return;
    }
    // The root stands for the whole fragment: a pasted "</root>" closes only
    // a pasted root element, never the fragment.
    for (std::size_t index = stack_.size(); index > 1; --index) {
        if (stack_[index - 1]->tag == name) {
            stack_.resize(index - 1);
            return;
        }
    }
}

bool ClipboardHTMLParser::readStartTag(std::string_view inside) {
    ++tagCount_;
    if (tagCount_ > limits_.maximumHTMLTags) {
        return false;
    }
    const bool selfClosing = inside.back() == '/';
    if (selfClosing) {
        inside.remove_suffix(1);
    }
    std::size_t at = skipSpaces(inside, 0);
    const std::size_t nameStop = nameEnd(inside, at);
    const std::string name = lowercased(inside.substr(at, nameStop - at));
    at = nameStop;
    std::map<std::string, std::string> attributes;
    // For href = "a b" checked, the loop stores href as "a b" and checked as the empty text;
    // spaces around the equals sign are skipped.
    for (;;) {
        at = skipSpaces(inside, at);
        if (at >= inside.size()) {
            break;
        }
        const std::size_t attributeStop = nameEnd(inside, at);
        if (attributeStop == at) {
            ++at; // stray punctuation, one byte at a time
            continue;
        }
        std::string attributeName = lowercased(inside.substr(at, attributeStop - at));
        at = skipSpaces(inside, attributeStop);
        std::string value;
        if (at < inside.size() && inside[at] == '=') {
            at = skipSpaces(inside, at + 1);
            if (at < inside.size() && (inside[at] == '"' || inside[at] == '\'')) {
                const std::size_t close = inside.find(inside[at], at + 1);
                const std::size_t valueEnd = close == std::string_view::npos ? inside.size() : close;
                value = std::string(inside.substr(at + 1, valueEnd - at - 1));
                at = close == std::string_view::npos ? inside.size() : close + 1;
            } else {
                std::size_t valueEnd = at;
                while (valueEnd < inside.size() && inside[valueEnd] != ' ' && inside[valueEnd] != '\t') {
                    ++valueEnd;
                }
                value = std::string(inside.substr(at, valueEnd - at));
                at = valueEnd;
            }
        }
        attributes[std::move(attributeName)] = std::move(value);
    }
    if (name.empty()) {
        return true;
    }
    auto node = ClipboardHTMLNode::element(name);
    node->attributes = std::move(attributes);
    ClipboardHTMLNode* raw = node.get();
    stack_.back()->children.push_back(std::move(node));
    if (selfClosing) {
        return true;
    }
    for (std::string_view voidName : voidElements) {
        if (name == voidName) {
            return true;
        }
    }
    // With a limit of 3, root, div and p may be open and one more is refused. Void and
    // self-closing elements have returned above, so they still fit at full depth.
    if (static_cast<int64_t>(stack_.size()) >= limits_.maximumHTMLDepth) {
        return false;
    }
    stack_.push_back(raw);
    return true;
}

} // namespace velto

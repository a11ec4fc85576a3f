#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A node of pasted HTML: an element (`tag` present, lowercase) or a text
// (`text` present, raw: character references not resolved). Attribute names
// are lowercase, values raw. Owned by its parent's `children`.
struct ClipboardHTMLNode {
    std::optional<std::string> tag;
    std::map<std::string, std::string> attributes;
    std::vector<std::unique_ptr<ClipboardHTMLNode>> children;
    std::optional<std::string> text;

    static std::unique_ptr<ClipboardHTMLNode> element(std::string name) {
        auto node = std::make_unique<ClipboardHTMLNode>();
        node->tag = std::move(name);
        return node;
    }
    static std::unique_ptr<ClipboardHTMLNode> textNode(std::string value) {
        auto node = std::make_unique<ClipboardHTMLNode>();
        node->text = std::move(value);
        return node;
    }

    bool isElement() const { return tag.has_value(); }
    bool isElement(std::string_view name) const { return tag && *tag == name; }
    // The attribute's value, or the empty text when it is absent.
    std::string attribute(const std::string& name) const {
        const auto found = attributes.find(name);
        return found == attributes.end() ? std::string() : found->second;
    }
};

} // namespace velto

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "editor/clipboard/ClipboardHTMLNode.hpp"
#include "editor/clipboard/EditorClipboardLimits.hpp"

namespace velto {

// A small, bounded, forgiving reader of pasted HTML. It knows no content
// models, implies no end tags, treats no element as raw text and resolves no
// character references; it builds the tree under a synthetic "root" element.
// It refuses an unterminated tag or comment, more than `maximumHTMLTags`
// start tags, and an element opened while `maximumHTMLDepth` elements (the
// root counting as one) are open. An end tag closes the nearest open element
// of its name below the root; the root itself is never closed.
//
// One parser reads one text once: construct, then call `parse()`.
class ClipboardHTMLParser {
public:
    ClipboardHTMLParser(std::string_view html, const EditorClipboardLimits& limits);

    // The root with the whole tree beneath it, or nothing when refused.
    std::unique_ptr<ClipboardHTMLNode> parse();

private:
    bool readComment();
    bool readTag();
    void readEndTag(std::string_view inside);
    bool readStartTag(std::string_view inside);

    std::string_view bytes_;
    EditorClipboardLimits limits_;
    std::size_t cursor_ = 0;
    int64_t tagCount_ = 0;
    std::unique_ptr<ClipboardHTMLNode> root_;
    std::vector<ClipboardHTMLNode*> stack_; // open elements, the root first
};

} // namespace velto

#include <gtest/gtest.h>

#include <cmark-gfm.h>
#include <md4c.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/features/LinkSyntax.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/tests/parse/FuzzSupport.hpp"

// A seeded differential test against md4c in its plain CommonMark mode, used
// as an oracle only. Both parsers' results are reduced to one tree of what
// they share: blocks (kinds, nesting, list type and start, heading level,
// fence info) and the inline constructs emphasis, strong, code spans, links
// and autolinks with their destinations, images and hard breaks. Text,
// soft breaks, tight or loose lists and everything else are left out. The
// documents come from the parse fuzz tests' generators in their CommonMark
// flavour: constructs nested in quotes and list items at several indents,
// with tabs, joined, and mutated byte by byte.
//
// VELTO_PARSE_FUZZ_SEED fixes the seed (default below, printed),
// VELTO_PARSE_FUZZ_ITERATIONS the number of documents per generator, and
// VELTO_PEER_SHOW prints the documents set apart for a reason.
//
// A disagreement is judged by CommonMark 0.31.2. Where it follows from a
// rule of the dialect, the document is set apart; each intended difference
// names its rule:
// - Extensions: front matter, tables, math, footnotes, callouts, task items,
//   strikethrough, highlight, emoji, safe tags, bare URL and e-mail
//   autolinks. The generators keep away from their syntax; a mutation that
//   makes one anyway (ours reports the construct) is set apart.
// - No inline raw HTML beyond comments and the safe tags: where md4c reports
//   raw HTML inside a paragraph, ours reads text (and may pair delimiters
//   inside the tag).
// - References are recognised by the shape of the label, defined or not,
//   and a closing bracket pairs with the topmost active opener: a bracket
//   pair that forms a reference makes the brackets around it inactive.
// - A lone "=" is no setext underline.
// - A title may follow an angle destination without white space: '(<a>"t")'.
// - In an angle autolink the bytes after an "@" and before the first colon do
//   not count toward the scheme: '<ab@c:d>' is a URL autolink.
// - Definitions inside containers stay on their line.
// - Trailing spaces and tabs alike make a hard break (CommonMark counts the
//   spaces right before the line end only).
// - Code text keeps the fence's indentation and a tab's unused columns (text
//   is not compared, so this never shows).
//
// md4c has faults of its own and follows an older CommonMark in places; a
// disagreement that one of these explains is set apart too:
// - CommonMark 0.31 changes it does not have: Unicode symbols count as
//   punctuation beside delimiter runs; "<!" and a lowercase letter is a
//   declaration; "<!-->" and "<!--->" are whole comments and a comment's
//   text may hold "--"; "textarea" is a raw-text HTML block.
// - A fence or HTML block start indented four columns or more, under a line
//   of text, interrupts the paragraph.
// - Tab stops: the document with tabs expanded to spaces reads as ours.
// - An ASCII control character is taken into a link destination (by
//   cmark-gfm into a definition's).
// - A tag name that only begins with pre, script, style or textarea opens a
//   raw-text HTML block.
// - No inline link with spaces before a line end inside its parentheses.
// - A "*" or "_" run inside a reference's label or a link destination pairs
//   with one outside; a code span that begins inside a reference's label
//   wins over the reference.
// - An item whose content so far is link reference definitions alone ends
//   at a second blank line, as an item that began with a blank line does.
// - A "*" or "_" run with punctuation on both sides, so both an opener and a
//   closer, pairs with an earlier opener although their lengths add up to a
//   multiple of three.
// - A line starting with a fence run of the same character (or holding a
//   shorter run of it alone), after a quote or list item that holds an open
//   fence, closes that fence.
// - A list item that begins with a blank line, its marker followed by white
//   space, interrupts a paragraph.
// - An inline comment with nothing but white space on its first line is no
//   comment.
// - A lone tag line after a quote's paragraph continues it lazily, where
//   CommonMark's reference parsers open an HTML block.
// - A list item in a quote is measured from its content column less the
//   indentation of its marker: a line short of the content column by less
//   than that goes on in the item, and the item's own lines are taken as
//   indented that much deeper.
// - Others, judged by cmark-gfm (core CommonMark, no extensions) agreeing
//   with ours on the same document: among them a line indented four columns
//   or more after containers close over a fenced block or an HTML block,
//   which md4c takes as paragraph text instead of indented code. Lines of
//   only spaces and tabs are emptied for it, as cmark-gfm 0.29 takes one as
//   deep as an empty item's content for the item's continuation, where
//   CommonMark ends an item that began with a blank line.
// - Both peers at fault in different blocks: every top-level block of ours
//   is cmark-gfm's at the same place or one of md4c's; or in one paragraph,
//   its kind cmark-gfm's at the same place and its spans md4c's. (cmark-gfm
//   0.29 errs on code spans after a backtick run without a closer, on
//   unbalanced parentheses in destinations, and on definitions on lazy
//   lines with leading spaces; it trims angle destinations; it is read
//   with inline tags and entities escaped, which the dialect reads as text.)
// Every other disagreement fails the test: a fault of ours to mend.
namespace velto::testing {
namespace {

using fuzz::environmentNumber;
using fuzz::Flavour;
using fuzz::Random;

constexpr uint64_t defaultSeed = 20261217;

uint64_t differentialSeed() {
    static const uint64_t seed = [] {
        const uint64_t chosen = environmentNumber("VELTO_PARSE_FUZZ_SEED", defaultSeed);
        std::cout << "[   PEER   ] VELTO_PARSE_FUZZ_SEED=" << chosen << std::endl;
        return chosen;
    }();
    return seed;
}

uint64_t differentialIterations() { return environmentNumber("VELTO_PARSE_FUZZ_ITERATIONS", 1500); }

struct Node {
    std::string label;
    std::vector<Node> children;
    bool unbalancedDestination = false; // a link of cmark-gfm's that CommonMark refuses
};

std::string serialize(const Node& node) {
    std::string out = node.label;
    if (!node.children.empty()) {
        out += "(";
        for (std::size_t index = 0; index < node.children.size(); ++index) {
            out += (index ? " " : "") + serialize(node.children[index]);
        }
        out += ")";
    }
    return out;
}

// Paragraphs directly inside list items are left out on both sides: md4c
// reports none in tight lists.
void spliceItemParagraphs(Node& node) {
    std::vector<Node> children;
    for (Node& child : node.children) {
        spliceItemParagraphs(child);
        if (node.label == "li" && child.label == "p") {
            for (Node& grandchild : child.children) {
                children.push_back(std::move(grandchild));
            }
        } else {
            children.push_back(std::move(child));
        }
    }
    node.children = std::move(children);
}

// Hard breaks left out, where the dialect's rule for them differs.
void removeBreaks(Node& node) {
    std::erase_if(node.children, [](const Node& child) { return child.label == "br"; });
    for (Node& child : node.children) {
        removeBreaks(child);
    }
}

// A destination or info string as all three parsers can agree on it:
// ill-formed UTF-8 replaced, without "mailto:" (md4c adds it to e-mail
// autolinks), and one mark for any holding an entity or a backslash (md4c
// keeps entities, cmark-gfm decodes them, to control characters too;
// escapes differ alike).
std::string comparable(std::string_view bytes) {
    std::string text = Utf8::decodeReplacingInvalid(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (text.rfind("mailto:", 0) == 0) {
        text.erase(0, 7);
    }
    const bool control = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; });
    if (control || text.find_first_of("&\\%") != std::string::npos || text.find("\xEF\xBF\xBD") != std::string::npos) {
        return "&";
    }
    return text;
}

// An info string as all three can agree on it: cmark-gfm decodes entities,
// so an info string holding what they most often stand for (or a
// non-ASCII or control character) gets the entity mark as well.
std::string comparableInfo(std::string_view bytes) {
    const std::string text = comparable(bytes);
    const bool decodable = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<uint8_t>(c) >= 0x80 || std::string_view("<>\"'").find(c) != std::string_view::npos;
    });
    return decodable ? "&" : text;
}

// The document as the peers read it: ill-formed UTF-8 replaced by U+FFFD,
// which the inline engine also takes for a symbol beside delimiter runs.
std::string wellFormed(const std::string& text) {
    return Utf8::decodeReplacingInvalid(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// MARK: md4c

struct PeerResult {
    Node root{"doc", {}};
    bool rawHtmlInline = false;
};

class PeerBuilder {
public:
    static PeerResult parse(const std::string& text, unsigned flags = MD_DIALECT_COMMONMARK) {
        PeerBuilder builder;
        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = flags;
        parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* user) {
            return static_cast<PeerBuilder*>(user)->enterBlock(type, detail);
        };
        parser.leave_block = [](MD_BLOCKTYPE, void*, void* user) { return static_cast<PeerBuilder*>(user)->leave(); };
        parser.enter_span = [](MD_SPANTYPE type, void* detail, void* user) {
            return static_cast<PeerBuilder*>(user)->enterSpan(type, detail);
        };
        parser.leave_span = [](MD_SPANTYPE, void*, void* user) { return static_cast<PeerBuilder*>(user)->leave(); };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR*, MD_SIZE, void* user) {
            return static_cast<PeerBuilder*>(user)->textRun(type);
        };
        md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &builder);
        PeerResult result;
        if (!builder.stack_.empty()) {
            result.root = std::move(builder.stack_.front());
        }
        result.rawHtmlInline = builder.rawHtmlInline_;
        return result;
    }

private:
    static std::string attribute(const MD_ATTRIBUTE& value) { return std::string(value.text, value.size); }

    int push(std::string label) {
        stack_.push_back(Node{std::move(label), {}});
        return 0;
    }
    int leave() {
        if (stack_.size() > 1) {
            Node node = std::move(stack_.back());
            stack_.pop_back();
            stack_.back().children.push_back(std::move(node));
        }
        return 0;
    }
    int enterBlock(MD_BLOCKTYPE type, void* detail) {
        switch (type) {
        case MD_BLOCK_DOC: return push("doc");
        case MD_BLOCK_QUOTE: return push("quote");
        case MD_BLOCK_UL: return push("ul");
        case MD_BLOCK_OL: return push("ol" + std::to_string(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start));
        case MD_BLOCK_LI: return push("li");
        case MD_BLOCK_HR: return push("hr");
        case MD_BLOCK_H: return push("h" + std::to_string(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level));
        case MD_BLOCK_CODE: {
            const auto* code = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
            // md4c keeps a tab around the info string, which CommonMark trims.
            std::string info = attribute(code->info);
            info.erase(0, info.find_first_not_of(" \t") == std::string::npos ? info.size()
                                                                              : info.find_first_not_of(" \t"));
            info.erase(info.find_last_not_of(" \t") + 1);
            return push(code->fence_char ? "fence[" + comparableInfo(info) + "]" : "icode");
        }
        case MD_BLOCK_HTML: return push("html");
        case MD_BLOCK_P: return push("p");
        default: return push("other");
        }
    }
    int enterSpan(MD_SPANTYPE type, void* detail) {
        switch (type) {
        case MD_SPAN_EM: return push("em");
        case MD_SPAN_STRONG: return push("strong");
        case MD_SPAN_CODE: return push("code");
        case MD_SPAN_A:
            return push("a[" + comparable(attribute(static_cast<MD_SPAN_A_DETAIL*>(detail)->href)) + "]");
        case MD_SPAN_IMG: return push("img[" + comparable(attribute(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src)) + "]");
        default: return push("other");
        }
    }
    int textRun(MD_TEXTTYPE type) {
        if (type == MD_TEXT_BR && !stack_.empty()) {
            stack_.back().children.push_back(Node{"br", {}});
        } else if (type == MD_TEXT_HTML && stack_.size() > 1 && stack_.back().label != "html") {
            rawHtmlInline_ = true;
        }
        return 0;
    }

    std::vector<Node> stack_;
    bool rawHtmlInline_ = false;
};

// MARK: cmark-gfm, core CommonMark without extensions

// Whether a link or image of cmark-gfm's may come from a plain destination
// with unbalanced parentheses: cmark-gfm 0.29 takes one, CommonMark refuses
// it (unwrapUnbalancedDestinations undoes it). An autolink (its text the
// destination) or an angle destination may hold them: one written in
// `text` as "<", the destination and ">" is taken for one.
bool takesUnbalancedDestination(cmark_node* node, std::string_view text) {
    const char* url = cmark_node_get_url(node);
    const std::string destination = url ? url : "";
    if (std::count(destination.begin(), destination.end(), '(') == std::count(destination.begin(), destination.end(), ')') ||
        text.find("<" + destination + ">") != std::string_view::npos) {
        return false;
    }
    cmark_node* child = cmark_node_first_child(node);
    const char* literal = child ? cmark_node_get_literal(child) : nullptr;
    const bool autolink = child && !cmark_node_next(child) && cmark_node_get_type(child) == CMARK_NODE_TEXT && literal &&
                          (destination == literal || destination == "mailto:" + std::string(literal));
    return !autolink;
}

Node secondOpinionNode(cmark_node* node, std::string_view text) {
    Node result;
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT: result.label = "doc"; break;
    case CMARK_NODE_BLOCK_QUOTE: result.label = "quote"; break;
    case CMARK_NODE_LIST:
        result.label = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST
                           ? "ol" + std::to_string(cmark_node_get_list_start(node))
                           : "ul";
        break;
    case CMARK_NODE_ITEM: result.label = "li"; break;
    case CMARK_NODE_CODE_BLOCK: {
        int length = 0;
        int offset = 0;
        char character = 0;
        const bool fenced = cmark_node_get_fenced(node, &length, &offset, &character) != 0;
        const char* info = cmark_node_get_fence_info(node);
        result.label = fenced ? "fence[" + comparableInfo(info ? info : "") + "]" : "icode";
        break;
    }
    case CMARK_NODE_HTML_BLOCK: result.label = "html"; break;
    case CMARK_NODE_PARAGRAPH: result.label = "p"; break;
    case CMARK_NODE_HEADING: result.label = "h" + std::to_string(cmark_node_get_heading_level(node)); break;
    case CMARK_NODE_THEMATIC_BREAK: result.label = "hr"; break;
    case CMARK_NODE_EMPH: result.label = "em"; break;
    case CMARK_NODE_STRONG: result.label = "strong"; break;
    case CMARK_NODE_CODE: result.label = "code"; break;
    case CMARK_NODE_LINEBREAK: result.label = "br"; break;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE: {
        const char* url = cmark_node_get_url(node);
        result.label = (cmark_node_get_type(node) == CMARK_NODE_LINK ? "a[" : "img[") + comparable(url ? url : "") + "]";
        result.unbalancedDestination = takesUnbalancedDestination(node, text);
        break;
    }
    default: break; // text, soft breaks, inline HTML
    }
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        Node converted = secondOpinionNode(child, text);
        if (!converted.label.empty()) {
            result.children.push_back(std::move(converted));
        }
    }
    return result;
}

Node secondOpinionRoot(const std::string& text, bool withoutBreaks) {
    const std::string input = wellFormed(text);
    cmark_node* document = cmark_parse_document(input.data(), input.size(), CMARK_OPT_DEFAULT);
    Node root = secondOpinionNode(document, input);
    cmark_node_free(document);
    spliceItemParagraphs(root);
    if (withoutBreaks) {
        removeBreaks(root);
    }
    return root;
}

std::string secondOpinionTree(const std::string& text, bool withoutBreaks) {
    return serialize(secondOpinionRoot(text, withoutBreaks));
}

// MARK: Ours

const ContainerEngine& engine() {
    static const ContainerEngine instance(FeatureRegistry::registeredFeatures());
    return instance;
}

struct OwnResult {
    Node root{"doc", {}};
    bool extension = false;             // the dialect's extensions made a construct
    std::vector<std::string> unresolvedLabels; // normalized labels of references by shape without definition
};

std::string unescaped(std::string_view bytes) {
    std::string out;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (bytes[index] == '\\' && index + 1 < bytes.size() &&
            LinkSyntax::detail::isAsciiPunctuation(static_cast<uint8_t>(bytes[index + 1]))) {
            ++index;
        }
        out += bytes[index];
    }
    return out;
}

class OwnBuilder {
public:
    OwnBuilder(const std::string& text, const ParsedWindow& window, const MarkdownSource& source)
        : text_(text), spans_(window.spans), source_(source) {}

    OwnResult build() {
        collectDefinitions();
        struct Open {
            Item* item;
            uint64_t end;
        };
        items_.reserve(spans_.size());
        std::vector<Open> stack;
        std::vector<Item*> roots;
        for (const SyntaxSpan& span : spans_) {
            while (!stack.empty() && stack.back().end <= span.range.lowerBound &&
                   !(span.range.isEmpty() && stack.back().end == span.range.lowerBound && span.role)) {
                stack.pop_back();
            }
            if (span.role) {
                for (auto open = stack.rbegin(); open != stack.rend(); ++open) {
                    // An autolink holds link markers only: a label or a destination
                    // around it is the enclosing link's.
                    const bool autolink = text_[open->item->span.range.lowerBound] == '<';
                    if (open->item->span.kind.category() == span.kind.category() &&
                        !(autolink && span.role != MarkdownTokenRole::linkMarker)) {
                        open->item->tokens.push_back(span);
                        break;
                    }
                }
                continue;
            }
            if (!isNode(span)) {
                continue;
            }
            items_.push_back(std::make_unique<Item>(Item{span, {}, {}}));
            Item* item = items_.back().get();
            (stack.empty() ? roots : stack.back().item->children).push_back(item);
            stack.push_back(Open{item, span.range.upperBound});
        }
        OwnResult result;
        for (Item* item : roots) {
            append(*item, result.root.children, result, false);
        }
        return result;
    }

private:
    struct Item {
        SyntaxSpan span;
        std::vector<SyntaxSpan> tokens;
        std::vector<Item*> children;
    };

    static bool isNode(const SyntaxSpan& span) {
        using C = MarkdownKindCategory;
        switch (span.kind.category()) {
        case C::text:
        case C::document:
        case C::tableHeader:
        case C::tableRow:
        case C::tableCell:
            return false;
        case C::lineBreak:
            return span.kind.isHardLineBreak();
        default:
            return true;
        }
    }

    std::string bytes(ByteRange range) const { return text_.substr(range.lowerBound, range.count()); }

    std::optional<ByteRange> token(const Item& item, MarkdownTokenRole role) const {
        std::optional<ByteRange> found;
        for (const SyntaxSpan& span : item.tokens) {
            if (span.role == role) {
                found = found ? ByteRange{found->lowerBound, std::max(found->upperBound, span.range.upperBound)}
                              : span.range;
            }
        }
        return found;
    }

    void collectDefinitions() {
        for (std::size_t index = 0; index < spans_.size(); ++index) {
            const SyntaxSpan& block = spans_[index];
            if (block.role || block.kind != MarkdownKind::linkDefinition) {
                continue;
            }
            std::optional<ByteRange> label;
            std::optional<ByteRange> destination;
            for (std::size_t inner = index + 1;
                 inner < spans_.size() && spans_[inner].range.lowerBound < block.range.upperBound; ++inner) {
                const SyntaxSpan& part = spans_[inner];
                if (part.kind != MarkdownKind::linkDefinition || !part.role) {
                    continue;
                }
                if (part.role == MarkdownTokenRole::referenceLabel) {
                    label = label ? ByteRange{label->lowerBound, part.range.upperBound} : part.range;
                } else if (part.role == MarkdownTokenRole::linkDestination && !destination) {
                    destination = part.range;
                }
            }
            if (label && destination) {
                const auto key = LinkSyntax::normalizedLabel(source_, *label, spans_);
                if (key && !definitions_.contains(*key)) {
                    definitions_[*key] = comparable(unescaped(bytes(*destination)));
                }
            }
        }
    }

    // The destination of a link or image construct, or none when it is a
    // reference without definition.
    std::optional<std::string> destinationOf(const Item& item, OwnResult& result) const {
        if (const auto destination = token(item, MarkdownTokenRole::linkDestination)) {
            return comparable(unescaped(bytes(*destination)));
        }
        if (const auto label = token(item, MarkdownTokenRole::referenceLabel)) {
            const auto key = LinkSyntax::normalizedLabel(source_, *label, spans_);
            if (key) {
                if (const auto found = definitions_.find(*key); found != definitions_.end()) {
                    return found->second;
                }
            }
            result.unresolvedLabels.push_back(key.value_or(""));
            return std::nullopt;
        }
        const ByteRange range = item.span.range;
        if (text_[range.lowerBound] == '<' && range.count() >= 2) {
            return comparable(bytes(ByteRange{range.lowerBound + 1, range.upperBound - 1}));
        }
        if (text_[range.lowerBound] == '[' || text_[range.lowerBound] == '!') {
            return std::string(); // "[a]()": no destination token
        }
        result.extension = true; // an extended autolink
        return std::nullopt;
    }

    void append(const Item& item, std::vector<Node>& out, OwnResult& result, bool inInline) const {
        using C = MarkdownKindCategory;
        std::optional<std::string> label;
        bool inlineNode = inInline;
        switch (item.span.kind.category()) {
        case C::blockQuote: label = "quote"; break;
        case C::callout: label = "quote"; result.extension = true; break;
        case C::unorderedList: label = "ul"; break;
        case C::orderedList: label = "ol" + std::to_string(listStart(item)); break;
        case C::listItem:
            label = "li";
            if (token(item, MarkdownTokenRole::taskMarker)) {
                result.extension = true;
            }
            break;
        case C::paragraph: label = "p"; inlineNode = true; break;
        case C::heading: label = "h" + std::to_string(item.span.kind.headingLevel().value_or(0)); inlineNode = true; break;
        case C::thematicBreak: label = "hr"; break;
        case C::fencedCodeBlock: {
            const auto info = token(item, MarkdownTokenRole::codeInfoString);
            label = "fence[" + (info ? comparableInfo(unescaped(bytes(*info))) : std::string()) + "]";
            break;
        }
        case C::indentedCodeBlock: label = "icode"; break;
        case C::htmlBlock:
            // The flow spans inside an HTML block are not blocks of the document.
            out.push_back(Node{"html", {}});
            return;
        case C::htmlComment:
            if (!inInline) {
                label = "html";
            }
            break;
        case C::linkDefinition: return;
        case C::emphasis: label = "em"; break;
        case C::strong: label = "strong"; break;
        case C::inlineCode: label = "code"; break;
        case C::lineBreak: label = "br"; break;
        case C::link:
        case C::image: {
            const auto destination = destinationOf(item, result);
            if (destination) {
                label = (item.span.kind == MarkdownKind::image ? "img[" : "a[") + *destination + "]";
            }
            break;
        }
        default:
            result.extension = true; // tables, math, footnotes, front matter, strikethrough, ...
            break;
        }
        if (!label) {
            for (const Item* child : item.children) {
                append(*child, out, result, inlineNode);
            }
            return;
        }
        Node node{*label, {}};
        for (const Item* child : item.children) {
            append(*child, node.children, result, inlineNode);
        }
        out.push_back(std::move(node));
    }

    uint64_t listStart(const Item& list) const {
        for (const Item* child : list.children) {
            if (const auto marker = token(*child, MarkdownTokenRole::listMarker)) {
                const std::string digits = bytes(*marker);
                return std::strtoull(digits.c_str(), nullptr, 10);
            }
        }
        return 0;
    }

    const std::string& text_;
    const std::vector<SyntaxSpan>& spans_;
    const MarkdownSource& source_;
    std::vector<std::unique_ptr<Item>> items_;
    std::map<std::string, std::string> definitions_;
};

// MARK: Judging

// Calls `visit` with each line of `text`, without its line end.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string tabsExpanded(std::string_view text);

// CR LF and CR line ends as LF: the same lines.
std::string lineEndsAsLineFeeds(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r') {
            out += '\n';
            at += at + 1 < text.size() && text[at + 1] == '\n' ? 1 : 0;
        } else {
            out += text[at];
        }
    }
    return out;
}

// An angle destination with a title right after its ">": the dialect needs
// no white space between them, CommonMark does.
bool hasTitleRightAfterAngleDestination(std::string_view text) {
    for (std::size_t at = text.find("]("); at != std::string_view::npos; at = text.find("](", at + 1)) {
        const std::size_t open = text.find_first_not_of(" \t\r\n", at + 2);
        if (open == std::string_view::npos || text[open] != '<') {
            continue;
        }
        const std::size_t close = text.find('>', open);
        if (close != std::string_view::npos && close + 1 < text.size() &&
            (text[close + 1] == '"' || text[close + 1] == '\'' || text[close + 1] == '(')) {
            return true;
        }
    }
    return false;
}

// An angle autolink candidate with "@" before its first colon: the dialect
// counts the bytes before the "@" as the scheme, CommonMark has no scheme
// holding "@".
bool hasAtBeforeSchemeColon(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view interior = text.substr(at + 1, close - at - 1);
        const std::size_t sign = interior.find('@');
        const std::size_t colon = interior.find(':');
        if (sign != std::string_view::npos && colon != std::string_view::npos && sign < colon) {
            return true;
        }
    }
    return false;
}

// A "](" or "]:" whose plain destination leaves a parenthesis open:
// CommonMark reads no inline link (and falls back to a reference) and no
// definition; cmark-gfm 0.29 takes them, md4c takes no reference either.
bool hasUnbalancedDestination(std::string_view text) {
    for (std::size_t at = text.find(']'); at != std::string_view::npos; at = text.find(']', at + 1)) {
        if (at + 1 >= text.size() || (text[at + 1] != '(' && text[at + 1] != ':')) {
            continue;
        }
        std::size_t index = at + 2;
        bool lineEnd = false;
        while (index < text.size() &&
               (text[index] == ' ' || text[index] == '\t' || (!lineEnd && (text[index] == '\n' || text[index] == '\r')))) {
            lineEnd = lineEnd || text[index] == '\n' ||
                      (text[index] == '\r' && (index + 1 == text.size() || text[index + 1] != '\n'));
            ++index;
        }
        int depth = 0;
        for (; index < text.size() && static_cast<uint8_t>(text[index]) > 0x20; ++index) {
            if (text[index] == '\\') {
                ++index;
            } else if (text[index] == '(') {
                ++depth;
            } else if (text[index] == ')') {
                if (depth == 0) {
                    break;
                }
                --depth;
            }
        }
        if (depth > 0) {
            return true;
        }
    }
    return false;
}

// A backtick between "](" and the next ")": the destination goes on over it
// in CommonMark, md4c starts a code span there.
bool hasBacktickInDestination(std::string_view text) {
    for (std::size_t at = text.find("]("); at != std::string_view::npos; at = text.find("](", at + 1)) {
        const std::size_t close = text.find(')', at + 2);
        const std::size_t tick = text.find('`', at + 2);
        if (tick != std::string_view::npos && (close == std::string_view::npos || tick < close)) {
            return true;
        }
    }
    return false;
}

// A line holding a lone "=" after its container markers.
bool hasLoneEqualsLine(std::string_view text) {
    bool found = false;
    forEachLine(text, [&](std::string_view line) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        const std::size_t content = line.find_first_not_of("> \t");
        found = found || (content != std::string_view::npos && line.substr(content) == "=");
    });
    return found;
}

// The content of a line after its quote and list markers, and whether it
// had any.
std::pair<std::string_view, bool> afterContainerMarkers(std::string_view line) {
    std::size_t at = 0;
    bool inContainer = false;
    while (at < line.size()) {
        const char current = line[at];
        if (current == ' ' || current == '\t') {
            ++at;
        } else if (current == '>' || ((current == '-' || current == '*' || current == '+') && at + 1 < line.size() &&
                                      (line[at + 1] == ' ' || line[at + 1] == '\t'))) {
            inContainer = true;
            ++at;
        } else if (current >= '0' && current <= '9') {
            std::size_t digits = at;
            while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
                ++digits;
            }
            if (digits >= line.size() || (line[digits] != '.' && line[digits] != ')')) {
                break;
            }
            inContainer = true;
            at = digits + 1;
        } else {
            break;
        }
    }
    return {line.substr(at), inContainer};
}

// The quote and list markers a line opens with: up to three columns in at
// the line start (past the content column of a list item open above, when
// given) and after each quote marker's optional space, up to four after a
// list marker. A list marker may end the line (an empty item).
struct LineMarkers {
    std::size_t quotes = 0;
    bool list = false;        // any list marker
    bool listFromOne = false; // a bullet or a number 1: one that may interrupt a paragraph
    bool firstNumberedLater = false; // the first marker a number other than 1
    std::size_t content = 0;   // where the markers end
    bool indented = false;     // with too many columns before the content
    // The items open after the line: the quotes around each and its content column.
    std::vector<std::pair<std::size_t, std::size_t>> items;
};

LineMarkers markersOf(std::string_view line, const std::vector<std::pair<std::size_t, std::size_t>>& itemsAbove = {}) {
    LineMarkers markers;
    std::size_t at = 0;
    std::size_t column = 0;
    std::size_t allowed = 3;
    const auto whiteEnd = [&](std::size_t from, std::size_t fromColumn) {
        for (; from < line.size() && (line[from] == ' ' || line[from] == '\t'); ++from) {
            fromColumn = line[from] == '\t' ? fromColumn + 4 - fromColumn % 4 : fromColumn + 1;
        }
        return std::pair{from, fromColumn};
    };
    while (true) {
        std::size_t indentFrom = column;
        std::tie(at, column) = whiteEnd(at, column);
        if (!markers.list) {
            for (const auto& item : itemsAbove) {
                if (item.first == markers.quotes && item.second > indentFrom && item.second <= column) {
                    indentFrom = item.second; // the line goes on in that item
                    markers.items.push_back(item);
                }
            }
        }
        markers.content = at;
        markers.indented = column - indentFrom > allowed;
        if (at >= line.size() || markers.indented) {
            return markers;
        }
        std::size_t digits = at;
        while (digits < line.size() && digits - at < 9 && line[digits] >= '0' && line[digits] <= '9') {
            ++digits;
        }
        const bool ordered = digits > at && digits < line.size() && (line[digits] == '.' || line[digits] == ')');
        const bool bullet = digits == at && (line[at] == '-' || line[at] == '+' || line[at] == '*');
        const std::size_t end = ordered ? digits + 1 : at + 1;
        if (line[at] == '>') {
            at += 1;
            column += 1;
            allowed = 3;
            if (at < line.size() && line[at] == ' ') {
                at += 1;
                column += 1;
            } else if (at < line.size() && line[at] == '\t') {
                allowed = 4; // the tab's first column is the optional space
            }
            ++markers.quotes;
        } else if ((ordered || bullet) && (end == line.size() || line[end] == ' ' || line[end] == '\t')) {
            const std::string_view number = line.substr(at, digits - at);
            const bool fromOne = bullet || (number.find_first_not_of('0') == number.size() - 1 && number.back() == '1');
            if (markers.quotes == 0 && !markers.list) {
                markers.firstNumberedLater = !fromOne;
            }
            markers.listFromOne = markers.listFromOne || fromOne;
            markers.list = true;
            column += end - at;
            at = end;
            allowed = 4;
            const auto [contentAt, contentColumn] = whiteEnd(at, column);
            const bool spaced = contentAt < line.size() && contentColumn - column <= 4;
            markers.items.emplace_back(markers.quotes, spaced ? contentColumn : column + 1);
        } else {
            return markers;
        }
    }
}

// Whether `offset` in `line` is where a block may begin after the line's
// quote and list markers.
bool opensBlockAfterMarkers(std::string_view line, std::size_t offset) {
    const LineMarkers markers = markersOf(line);
    return markers.content == offset && !markers.indented;
}

// A link reference definition inside a quote or list item that CommonMark
// lets run on over the next line (its label, its destination or its title
// continues there) and the dialect keeps to its line.
bool hasDefinitionOverLinesInContainer(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    bool anyContainer = false;
    bool containerRun = false; // in a container, or a lazy line under one
    for (std::size_t index = 0; index + 1 < lines.size(); ++index) {
        const auto [content, inContainer] = afterContainerMarkers(lines[index]);
        anyContainer = anyContainer || inContainer;
        containerRun = inContainer || (containerRun && !content.empty());
        if (anyContainer && !content.empty() && content.front() == '[' && content.find(']') == std::string_view::npos) {
            return true; // a label going on over a lazy line
        }
        if (!containerRun || content.empty() || content.front() != '[') {
            continue;
        }
        const std::size_t colon = content.find("]:");
        if (colon == std::string_view::npos || content.find_first_not_of(" \t", colon + 2) == std::string_view::npos) {
            return true; // the label or the destination goes on
        }
        // What follows the destination (a title, if any).
        std::string_view rest = content.substr(colon + 2);
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        rest.remove_prefix(std::min(rest.starts_with('<') ? rest.find('>') : rest.find_first_of(" \t"), rest.size()));
        const auto count = [&](char c) { return std::count(rest.begin(), rest.end(), c); };
        if (count('"') % 2 == 1 || count('\'') % 2 == 1 || count('(') != count(')')) {
            return true; // a title that goes on
        }
        const std::string_view next = afterContainerMarkers(lines[index + 1]).first;
        const std::size_t first = next.find_first_not_of(" \t");
        if (first != std::string_view::npos && (next[first] == '"' || next[first] == '\'' || next[first] == '(')) {
            return true; // a title on the next line
        }
    }
    return false;
}

// A line ending in two or more spaces and tabs but not in two spaces: the
// dialect counts tabs toward a hard break, CommonMark only the spaces right
// before the line end.
bool hasTabbedHardBreak(std::string_view text) {
    bool found = false;
    forEachLine(text, [&](std::string_view line) {
        std::size_t run = 0;
        while (run < line.size() && (line[line.size() - 1 - run] == ' ' || line[line.size() - 1 - run] == '\t')) {
            ++run;
        }
        const bool twoSpaces = line.size() >= 2 && line.substr(line.size() - 2) == "  ";
        found = found || (run >= 2 && !twoSpaces);
    });
    return found;
}

// An image opener followed by another opening bracket in the same
// paragraph: the image text may hold it (a "]" before it may sit in a code
// span or an autolink), and there a closing bracket pairs with the topmost
// active opener, CommonMark's with the topmost opener (an inactive one makes
// it text).
bool hasBracketInImageText(std::string_view text) {
    for (std::size_t at = text.find("!["); at != std::string_view::npos; at = text.find("![", at + 1)) {
        const std::size_t open = text.find('[', at + 2);
        const std::size_t blank = std::min(text.find("\n\n", at), text.find("\r\r", at));
        if (open != std::string_view::npos && open < blank) {
            return true;
        }
    }
    return false;
}

// A line indented four columns or more that starts like a fence or an HTML
// block, under a line of text: md4c lets it interrupt the paragraph.
bool hasIndentedOpenerUnderText(std::string_view text) {
    bool found = false;
    bool previousHasText = false;
    const std::string lines = lineEndsAsLineFeeds(text);
    forEachLine(lines, [&](std::string_view original) {
        // Tabs expanded from the line start, then quote markers with the
        // space after each taken off.
        const std::string expanded = tabsExpanded(original);
        std::string_view line = expanded;
        for (std::size_t marker = line.find_first_not_of(' ');
             marker != std::string_view::npos && marker < 4 && line[marker] == '>';
             marker = line.find_first_not_of(' ')) {
            line.remove_prefix(marker + (marker + 1 < line.size() && line[marker + 1] == ' ' ? 2 : 1));
        }
        std::size_t at = 0;
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        const std::size_t column = at;
        const std::string_view content = line.substr(at);
        const bool opener = content.rfind("```", 0) == 0 || content.rfind("~~~", 0) == 0 || content.rfind("<", 0) == 0;
        found = found || (previousHasText && column >= 4 && opener);
        previousHasText = !content.empty();
    });
    return found;
}

// Blank lines (only spaces, tabs and quote markers) without their trailing
// spaces and tabs: the same blocks in CommonMark, where such a line is blank
// inside its quotes however deep its white space. cmark-gfm 0.29 reads a line
// of spaces as deep as an empty list item's content as the item's
// continuation, not as the blank line after which an item that began blank
// ends.
std::string blankLinesEmptied(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        end = end == std::string_view::npos ? text.size() : end;
        std::string_view content = text.substr(start, end - start);
        if (content.find_first_not_of("> \t") == std::string_view::npos) {
            content = content.substr(0, content.find_last_not_of(" \t") + 1);
        }
        out.append(content);
        if (end < text.size()) {
            const std::size_t terminator = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
            out.append(text.substr(end, terminator));
            end += terminator;
        }
        start = end;
    }
    return out;
}

// Whether the character before (or from) `at` is punctuation or a symbol,
// as CommonMark 0.31 counts it beside a delimiter run.
bool isPunctuationBeside(std::string_view text, std::size_t at, bool before) {
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::size_t start = at;
    if (before) {
        if (at == 0) {
            return false;
        }
        start = at - 1;
        while (start > 0 && Utf8::isContinuation(bytes[start])) {
            --start;
        }
    } else if (at >= text.size()) {
        return false;
    }
    const char32_t scalar = Utf8::decode(bytes, start).scalar;
    return Unicode::isPunctuation(scalar) || Unicode::isSymbol(scalar);
}

// A "*" or "_" run with punctuation on both sides (so both an opener and a
// closer) and another run of the same character in the same paragraph,
// before or after it, whose lengths add up to a multiple of three, not both
// multiples of three: the rule of three keeps the two apart, md4c pairs them.
bool hasPunctuationFlankedRunAgainstRuleOfThree(std::string_view text) {
    struct Run {
        char character;
        std::size_t length;
        bool flanked; // punctuation on both sides
    };
    std::vector<Run> runs; // since the last blank line
    const auto clash = [&] {
        for (const Run& run : runs) {
            for (const Run& other : runs) {
                if (&run != &other && run.flanked && run.character == other.character &&
                    (run.length + other.length) % 3 == 0 && (run.length % 3 != 0 || other.length % 3 != 0)) {
                    return true;
                }
            }
        }
        return false;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\n' && at + 1 < text.size() && (text[at + 1] == '\n' || text[at + 1] == '\r')) {
            if (clash()) {
                return true;
            }
            runs.clear();
        }
        if (text[at] != '*' && text[at] != '_') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] == text[at]) {
            ++end;
        }
        runs.push_back(Run{text[at], end - at, isPunctuationBeside(text, at, true) && isPunctuationBeside(text, end, false)});
        at = end;
    }
    return clash();
}

// Runs of blank lines (lines of only spaces and tabs, or of as many quote
// markers and white space) cut to their first line: the same blocks in
// CommonMark, where only an item that began with a blank line ends at the
// next one. md4c ends an item whose content so far is link reference
// definitions alone at a second blank line, as if it were empty.
std::string blankRunsCollapsed(std::string_view text) {
    std::string out;
    std::optional<std::size_t> previousMarkers; // of the previous line, when blank
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view content = text.substr(start, end - start);
        if (end < text.size()) {
            end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        }
        std::optional<std::size_t> markers;
        if (content.find_first_not_of("> \t") == std::string_view::npos) {
            markers = static_cast<std::size_t>(std::count(content.begin(), content.end(), '>'));
        }
        if (!markers || markers != previousMarkers) {
            out.append(text.substr(start, end - start));
        }
        previousMarkers = markers;
        start = end;
    }
    return out;
}

// An ASCII control character (other than a tab or a line end) in what
// follows "](" up to the next ")", or in the word after "]:" and white space
// with at most one line end: CommonMark refuses it in a link destination,
// md4c takes it in a link and cmark-gfm in a definition.
bool hasControlCharacterInDestination(std::string_view text) {
    for (std::size_t at = text.find(']'); at != std::string_view::npos; at = text.find(']', at + 1)) {
        if (at + 1 >= text.size() || (text[at + 1] != '(' && text[at + 1] != ':')) {
            continue;
        }
        const bool link = text[at + 1] == '(';
        std::size_t index = at + 2;
        if (!link) {
            index = std::min(text.find_first_not_of(" \t", index), text.size());
            index += text.substr(index, 2) == "\r\n" ? 2 : (index < text.size() && (text[index] == '\n' || text[index] == '\r'));
            index = std::min(text.find_first_not_of(" \t", index), text.size());
        }
        const std::string_view ends = link ? ")" : " \t\r\n";
        for (; index < text.size() && ends.find(text[index]) == std::string_view::npos; ++index) {
            const auto byte = static_cast<uint8_t>(text[index]);
            if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) {
                return true;
            }
        }
    }
    return false;
}

// "<pre", "<script", "<style" or "<textarea" and a further tag name
// character: no raw-text HTML block in CommonMark, one in md4c.
bool hasLongerRawTextTagName(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        for (const std::string_view name : {"pre", "script", "style", "textarea"}) {
            const std::size_t end = at + 1 + name.size();
            if (end >= text.size()) {
                continue;
            }
            const bool same = std::equal(name.begin(), name.end(), text.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                         [](char a, char b) { return a == (b | 0x20); });
            const char next = text[end];
            if (same && (std::isalnum(static_cast<unsigned char>(next)) || next == '-')) {
                return true;
            }
        }
    }
    return false;
}

// Lines with fewer quote markers (each ">" with its optional space) than
// the line above, where that line has only quote markers before its
// content, and "[" after up to three spaces: the spaces taken off. The same
// blocks in CommonMark, where only quotes are open there and such a line is
// a lazy continuation or opens a block in its last quote either way. (Line
// ends as line feeds.) cmark-gfm 0.29 keeps the spaces of a lazy line in the
// paragraph, so a definition there goes unseen.
std::string lazyBracketLinesUnindented(std::string_view text) {
    const auto quoteMarkers = [](std::string_view line, std::size_t& length) {
        std::size_t count = 0;
        length = 0;
        for (std::size_t marker = std::min(line.find_first_not_of(' '), line.size());
             marker < line.size() && marker - length <= 3 && line[marker] == '>';
             marker = std::min(line.find_first_not_of(' ', length), line.size())) {
            ++count;
            length = marker + (marker + 1 < line.size() && line[marker + 1] == ' ' ? 2 : 1);
        }
        return count;
    };
    std::string out;
    std::size_t above = 0; // the quote markers of the line above, or of the one it was lazy under
    forEachLine(lineEndsAsLineFeeds(text), [&](std::string_view line) {
        std::size_t length = 0;
        const std::size_t count = quoteMarkers(line, length);
        const std::size_t first = line.find_first_not_of(' ', length);
        const bool lazyBracket = count < above && first != std::string_view::npos && first - length <= 3 && line[first] == '[';
        if (lazyBracket) {
            out.append(line.substr(0, length));
            line.remove_prefix(first);
        }
        above = lazyBracket ? above : count;
        out.append(line);
        out += '\n';
    });
    out.pop_back();
    return out;
}

// `part` with "*" and "_" (and those of `others`) escaped where not escaped
// already.
std::string delimitersEscaped(std::string_view part, std::string_view others = {}) {
    std::string out;
    for (std::size_t index = 0; index < part.size(); ++index) {
        const bool run = part[index] == '*' || part[index] == '_' || others.find(part[index]) != std::string_view::npos;
        out += run && (index == 0 || part[index - 1] != '\\') ? "\\" : "";
        out += part[index];
    }
    return out;
}

// The ")" that closes the inline link whose "(" is at `open` (roughly: the
// first ")" after an angle destination or a title), or npos where what
// follows is no destination: a plain one ends at white space or at a ")"
// that closes no "(" inside it, and then comes a ")" or a title that closes.
std::size_t inlineLinkClose(std::string_view text, std::size_t open) {
    std::size_t end = std::min(text.find_first_not_of(" \t\r\n", open + 1), text.size());
    if (end < text.size() && text[end] == '<') {
        end = text.find('>', end);
    } else {
        for (std::size_t depth = 0;
             end < text.size() && static_cast<uint8_t>(text[end]) > ' ' && (text[end] != ')' || depth > 0); ++end) {
            depth = text[end] == '(' ? depth + 1 : text[end] == ')' ? depth - 1 : depth;
            end += text[end] == '\\' && end + 1 < text.size() ? 1 : 0;
        }
        end = std::min(text.find_first_not_of(" \t\r\n", end), text.size());
        if (end == text.size() || std::string_view("\"'()").find(text[end]) == std::string_view::npos) {
            return std::string_view::npos;
        }
        if (text[end] != ')') {
            // A title: the link needs its closing quote or parenthesis.
            const char closer = text[end] == '(' ? ')' : text[end];
            std::size_t at = end + 1;
            for (; at < text.size() && text[at] != closer; ++at) {
                at += text[at] == '\\' && at + 1 < text.size() ? 1 : 0;
            }
            if (at >= text.size()) {
                return std::string_view::npos;
            }
            end = at + 1;
        }
    }
    return end == std::string_view::npos ? end : text.find(')', end);
}

// A label's text as labels match: white space runs as one space, trimmed,
// ASCII letters lowercase.
std::string normalizedLabelText(std::string_view label) {
    std::string out;
    for (const char character : label) {
        if (character == ' ' || character == '\t' || character == '\n' || character == '\r') {
            out += out.empty() || out.back() == ' ' ? "" : " ";
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        }
    }
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// "*", "_" and backticks escaped inside the labels of definitions at a line
// start and of full references to them, and shortcut and collapsed
// references to them made full references with the escaped label: the same
// spans in CommonMark, where a label is no inline content. md4c pairs a run
// inside a label with one outside it, and lets a code span that begins
// inside a label win over the reference.
std::string labelRunsEscaped(std::string_view text) {
    const auto closing = [&](std::size_t from) {
        for (std::size_t index = from; index < text.size(); ++index) {
            if (text[index] == '\\') {
                ++index;
            } else if (text[index] == '[') {
                return std::string_view::npos;
            } else if (text[index] == ']') {
                return index;
            }
        }
        return std::string_view::npos;
    };
    std::vector<std::string_view> defined;
    forEachLine(text, [&](std::string_view line) {
        const std::size_t open = line.find_first_not_of(' ');
        if (open != std::string_view::npos && open <= 3 && line[open] == '[') {
            const std::size_t start = static_cast<std::size_t>(line.data() - text.data()) + open + 1;
            if (const std::size_t end = closing(start); end != std::string_view::npos && text.substr(end, 2) == "]:") {
                defined.push_back(text.substr(start, end - start));
            }
        }
    });
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
        const std::size_t end = closing(at + 1);
        if (end == std::string_view::npos) {
            continue;
        }
        const std::string_view label = text.substr(at + 1, end - at - 1);
        if (std::none_of(defined.begin(), defined.end(),
                         [&](std::string_view other) { return normalizedLabelText(other) == normalizedLabelText(label); })) {
            continue;
        }
        const std::string_view after = text.substr(end + 1);
        out.append(text.substr(copied, at + 1 - copied));
        if ((at > 0 && text[at - 1] == ']') || after.starts_with(":")) {
            out += delimitersEscaped(label, "`") + "]"; // a second label or a definition's
        } else if (after.starts_with("[]")) {
            out += std::string(label) + "][" + delimitersEscaped(label, "`") + "]";
            copied = end + 3; // past "][]"
            at = end + 2;
            continue;
        } else if (after.starts_with("[") ||
                   (after.starts_with("(") && inlineLinkClose(text, end + 1) != std::string_view::npos)) {
            out += std::string(label) + "]"; // link text
        } else {
            out += std::string(label) + "][" + delimitersEscaped(label, "`") + "]";
        }
        copied = end + 1;
        at = end;
    }
    out.append(text.substr(copied));
    return out;
}

// "*" and "_" escaped between "](" and the next ")" (or the ">" closing an
// angle destination and the ")" after it): the same destination and spans
// in CommonMark. md4c pairs a run inside a destination with one outside it.
// Parentheses stay as they are after a "]" with no "[" left open before it,
// and where they hold no destination.
std::string destinationRunsEscaped(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    std::size_t openers = 0;
    std::size_t scanned = 0;
    for (std::size_t at = text.find("]("); at != std::string_view::npos; at = text.find("](", at + 1)) {
        for (; scanned < at; ++scanned) {
            if (text[scanned] == '\\') {
                ++scanned;
            } else if (text[scanned] == '[') {
                ++openers;
            } else if (text[scanned] == ']' && openers > 0) {
                --openers;
            }
        }
        if (scanned > at || openers == 0) {
            scanned = std::max(scanned, at + 1);
            continue;
        }
        --openers;
        scanned = at + 1;
        const std::size_t end = inlineLinkClose(text, at + 1);
        if (end == std::string_view::npos) {
            continue;
        }
        out.append(text.substr(copied, at + 2 - copied));
        out += delimitersEscaped(text.substr(at + 2, end - at - 2));
        copied = end;
        at = end;
        scanned = end;
    }
    out.append(text.substr(copied));
    return out;
}

// "<" escaped where it may open inline raw HTML (not where a line's block
// begins, nor an autolink or a comment): the dialect reads such tags as
// text, and cmark-gfm can be told so only this way. After a line of text, a
// list marker numbered other than 1 opens no block.
std::string inlineTagsEscaped(std::string_view text) {
    std::string out;
    std::size_t lineStart = 0;
    bool previousBlank = true;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (at > 0 && (text[at - 1] == '\n' || (text[at - 1] == '\r' && text[at] != '\n'))) {
            const std::string_view previous = text.substr(lineStart, text.find_first_of("\r\n", lineStart) - lineStart);
            previousBlank = previous.find_first_not_of(" \t") == std::string_view::npos;
            lineStart = at;
        }
        if (text[at] == '<' && at + 1 < text.size()) {
            const std::size_t lineEnd = std::min(text.find_first_of("\r\n", at), text.size());
            const LineMarkers markers = markersOf(text.substr(lineStart, lineEnd - lineStart));
            const char next = text[at + 1];
            const std::size_t close = text.find('>', at);
            const std::string_view inside =
                text.substr(at + 1, close == std::string_view::npos ? 0 : close - at - 1);
            const bool autolink = close != std::string_view::npos && inside.find_first_of(":@") != std::string_view::npos &&
                                  inside.find_first_of(" \t\r\n<") == std::string_view::npos;
            const bool tag = std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '?' || next == '!';
            const bool blockStart = at == lineStart + markers.content &&
                                    !(markers.firstNumberedLater && !previousBlank);
            if (tag && !blockStart && !autolink && text.substr(at, 4) != "<!--") {
                out += '\\';
            }
        }
        out += text[at];
    }
    return out;
}

// Every "&" written "&amp;": the same blocks and spans in CommonMark, with
// entities kept as written where cmark-gfm would decode them (in a fence's
// info string one that stands for a letter, which no mark covers).
std::string ampersandsEscaped(std::string_view text) {
    std::string out;
    for (const char character : text) {
        out += character == '&' ? std::string_view("&amp;") : std::string_view(&character, 1);
    }
    return out;
}

// Spaces and tabs before a line end between "](" and the next ")" taken
// off: the same link in CommonMark; md4c reads no link over them.
std::string lineEndsInLinkTrimmed(std::string_view text) {
    std::string out(text);
    for (std::size_t at = out.find("]("); at != std::string::npos; at = out.find("](", at + 1)) {
        for (std::size_t index = at + 2; index < out.size() && out[index] != ')'; ++index) {
            const std::size_t end = out.find_first_not_of(" \t", index);
            if ((out[index] == ' ' || out[index] == '\t') && end != std::string::npos &&
                (out[end] == '\n' || out[end] == '\r')) {
                out.erase(index, end - index);
            }
        }
    }
    return out;
}

// The fence character other than `fence`'s, or 0 where the line's content
// opens no fence that may take it (a "~" fence whose info string holds a
// backtick).
char otherFenceCharacter(std::string_view content) {
    const char fence = content.starts_with("```") ? '`' : content.starts_with("~~~") ? '~' : 0;
    const std::size_t run = std::min(content.find_first_not_of(fence), content.size());
    return fence == 0 || content.find('`', run) != std::string_view::npos ? 0 : fence == '`' ? '~' : '`';
}

// A fence opened in a quote or list item, where the first line that leaves
// that container (after lines inside it holding no fence run) starts with a
// fence run of the fence's character, or holds a shorter run of it alone:
// the container's fence written with the other character, or else (at the
// top level) the leaving line's fence and the line closing it. The same blocks in CommonMark, where the container's
// fence ends with the container. md4c lets that line close the container's
// fence. (Line ends as line feeds.)
std::string fencesLeftByContainersSwapped(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    std::string out(text);
    const auto swap = [&](std::string_view content, char other) {
        const std::size_t at = static_cast<std::size_t>(content.data() - text.data());
        const std::size_t length = std::min(content.find_first_not_of(content[0]), content.size());
        out.replace(at, length, length, other);
    };
    for (std::size_t index = 0; index + 1 < lines.size(); ++index) {
        const LineMarkers markers = markersOf(lines[index]);
        const std::string_view content = lines[index].substr(markers.content);
        const char fence = content.starts_with("```") ? '`' : content.starts_with("~~~") ? '~' : 0;
        if ((markers.quotes == 0 && !markers.list) || markers.indented || fence == 0 ||
            (fence == '`' && otherFenceCharacter(content) == 0)) {
            continue;
        }
        // The lines inside the container up to the one leaving it, blank or
        // holding no fence run of either character, close no fence.
        std::size_t following = index + 1;
        LineMarkers next;
        bool leaves = false;
        for (; following < lines.size(); ++following) {
            next = markersOf(lines[following], markers.items);
            const std::string_view inside = lines[following].substr(next.content);
            leaves = next.quotes < markers.quotes ||
                     (markers.list &&
                      std::find(next.items.begin(), next.items.end(), markers.items.back()) == next.items.end());
            const LineMarkers alone = markersOf(lines[following]);
            const bool blank = alone.content == lines[following].size() && !alone.list;
            const std::string_view unindented = inside.substr(std::min(inside.find_first_not_of(" \t"), inside.size()));
            if ((leaves && !blank) || (!blank && (unindented.starts_with("```") || unindented.starts_with("~~~")))) {
                break;
            }
        }
        if (following == lines.size()) {
            continue;
        }
        const std::string_view nextContent = lines[following].substr(next.content);
        const std::size_t leavingRun = std::min(nextContent.find_first_not_of(fence), nextContent.size());
        const bool shortRunAlone =
            leavingRun > 0 && leavingRun < 3 && nextContent.find_first_not_of(" \t", leavingRun) == std::string_view::npos;
        if (!leaves || next.list || next.indented || (leavingRun < 3 && !shortRunAlone)) {
            continue;
        }
        if (const char other = otherFenceCharacter(content)) {
            swap(content, other);
            continue;
        }
        if (shortRunAlone) {
            continue; // text in CommonMark: there is no fence of its own to swap
        }
        // A top-level fence closes at the first line of as long a run alone.
        const std::size_t run = std::min(nextContent.find_first_not_of(fence), nextContent.size());
        const char other = otherFenceCharacter(nextContent);
        if (next.quotes > 0 || !next.items.empty() || other == 0) {
            continue;
        }
        // Its lines before that hold no run of the other character either.
        std::optional<std::string_view> closing;
        bool otherRun = false;
        for (std::size_t after = following + 1; after < lines.size() && !closing && !otherRun; ++after) {
            const std::string_view line = lines[after];
            const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
            const std::size_t end = std::min(line.find_first_not_of(fence, start), line.size());
            if (start <= 3 && end - start >= run && line.find_first_not_of(" \t", end) == std::string_view::npos) {
                closing = line.substr(start);
            }
            const std::string_view unindented = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
            otherRun = unindented.starts_with(std::string(3, other));
        }
        if (!otherRun) {
            swap(nextContent, other);
            if (closing) {
                swap(*closing, other);
            }
        }
    }
    return out;
}

// A blank line put before each line that is a lone tag ("<name>" or
// "</name>") at its start, after lines since the last blank one that all
// open with ">" (after up to three spaces): the same blocks in CommonMark
// (as its reference parsers read it), where the tag opens an HTML block
// that ends the quote. md4c reads the tag line as a lazy continuation of the
// quote's paragraph. (Line ends as line feeds.)
std::string tagLinesAfterQuotesSeparated(std::string_view text) {
    std::string out;
    bool quoted = false; // every line since the last blank one opens with ">"
    bool fresh = true;   // at the start or after a blank line
    forEachLine(text, [&](std::string_view line) {
        const std::size_t name = line.starts_with("</") ? 2 : line.starts_with('<') ? 1 : 0;
        const std::size_t close = line.find('>');
        const bool lone = name > 0 && close != std::string_view::npos && close > name &&
                          std::isalpha(static_cast<unsigned char>(line[name])) &&
                          std::all_of(line.begin() + static_cast<std::ptrdiff_t>(name), line.begin() + static_cast<std::ptrdiff_t>(close),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }) &&
                          line.find_first_not_of(" \t", close + 1) == std::string_view::npos;
        if (quoted && lone) {
            out += "\n";
        }
        const bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
        const std::size_t marker = line.find_first_not_of(' ');
        quoted = !blank && (quoted || fresh) && marker <= 3 && line[marker] == '>';
        fresh = blank;
        out.append(line);
        out += "\n";
    });
    out.pop_back();
    return out;
}

// List items in quotes with their markers' indentation taken off, and the
// lines that go on in them as far to the left; lines in a quote short of the
// content column of an item open there, with one to three columns of
// indentation and no list marker, unindented (tabs before the content
// expanded on the lines changed). The same blocks in CommonMark, where an
// item's lines are measured from its content column, and a line short of it
// leaves the item, or goes on in its paragraph lazily, however far it is
// indented within those columns. md4c measures a line in a quote against the
// item's content column less the indentation of its marker. (Line ends as
// line feeds.)
std::string itemsInQuotesUnindented(std::string_view text) {
    struct Open {
        std::size_t quotes;  // the quotes around it
        std::size_t column;  // its content column, from where its quote's content begins
        std::size_t shift;   // the columns its lines move to the left
        bool emptyStart;     // its first line ends at the marker
    };
    std::vector<Open> items; // open after the line above
    std::string out;
    bool unsure = false;
    forEachLine(lineEndsAsLineFeeds(text), [&](std::string_view line) {
        const std::string expanded = tabsExpanded(line);
        std::vector<Open> after; // the items the line goes on in or opens
        std::vector<std::pair<std::size_t, std::size_t>> cuts; // where and how many columns come off
        std::size_t at = 0;
        std::size_t quotes = 0;
        std::size_t shift = 0;
        std::size_t stop = 0;
        std::size_t depthStart = 0; // where the innermost quote's content begins
        bool firstAtDepth = true;
        bool blank = false;
        bool mayBeLazy = false; // short of an item, with text that may go on in its paragraph
        while (true) {
            std::size_t base = at;
            const std::size_t content = std::min(expanded.find_first_not_of(' ', at), expanded.size());
            for (const Open& item : items) {
                if (item.quotes == quotes && depthStart + item.column > base && depthStart + item.column <= content) {
                    base = depthStart + item.column; // the line goes on in that item
                    shift = item.shift;
                    after.push_back(Open{item.quotes, item.column, item.shift, false});
                }
            }
            stop = content;
            if (content == expanded.size()) {
                blank = true;
                break;
            }
            const std::size_t depthShift = shift;
            std::size_t extra = 0;
            const std::string_view rest = std::string_view(expanded).substr(content);
            const LineMarkers markers = markersOf(rest);
            const bool indented = content - base > 3;
            const char first = rest.front();
            const bool thematic = (first == '-' || first == '*' || first == '_') &&
                                  rest.find_first_not_of(std::string(1, first) + " ") == std::string_view::npos &&
                                  std::count(rest.begin(), rest.end(), first) >= 3;
            const bool list = !indented && !thematic && first != '>' && markers.list;
            std::size_t itemColumn = 0;
            std::size_t markerLength = 0;
            if (list) {
                itemColumn = content + markers.items.front().second;
                extra = quotes > 0 ? content - base : 0;
                shift += extra;
                markerLength = std::min(rest.find(' '), rest.size());
                const bool emptyStart = rest.find_first_not_of(' ', markerLength) == std::string_view::npos;
                after.push_back(Open{quotes, itemColumn - depthStart, shift, emptyStart});
            } else if (quotes > 0 && content > base &&
                       std::any_of(items.begin(), items.end(), [&](const Open& item) {
                           return item.quotes == quotes && depthStart + item.column > content;
                       })) {
                // Short of an item open in this quote: unindented, or when
                // indented as code, moved as far as the item's lines and no
                // further than four columns in.
                std::size_t itemShift = 0;
                for (const Open& item : items) {
                    if (item.quotes == quotes && depthStart + item.column > content) {
                        itemShift = std::max(itemShift, item.shift);
                    }
                }
                extra = !indented ? content - base : itemShift > depthShift ? itemShift - depthShift : 0;
                unsure = unsure || (indented && content - base - extra < 4);
                mayBeLazy = first != '>' || indented;
            }
            if (firstAtDepth && depthShift + extra > content - at) {
                unsure = true; // the items open read otherwise: no such white space
            } else if (firstAtDepth && depthShift + extra > 0) {
                cuts.emplace_back(at, depthShift + extra);
            }
            if (indented) {
                break;
            }
            if (list && expanded.find_first_not_of(' ', content + markerLength) == itemColumn) {
                at = itemColumn; // markers nested on the line
                firstAtDepth = false;
                continue;
            }
            if (!list && first == '>') {
                at = content + 1 + (content + 1 < expanded.size() && expanded[content + 1] == ' ' ? 1 : 0);
                ++quotes;
                shift = 0;
                depthStart = at;
                firstAtDepth = true;
                continue;
            }
            break;
        }
        if (cuts.empty()) {
            out.append(line);
        } else {
            std::size_t from = 0;
            for (const auto& [where, count] : cuts) {
                out.append(expanded, from, where - from);
                from = where + count;
            }
            out.append(expanded, from, stop - from);
            // The rest from the byte where the expanded columns reach it.
            std::size_t index = 0;
            for (std::size_t column = 0; column < stop; ++index) {
                column = line[index] == '\t' ? column + 4 - column % 4 : column + 1;
            }
            out.append(line.substr(index));
        }
        out += '\n';
        if (blank) {
            // An item that began with a blank line ends at a second one.
            std::erase_if(items, [](const Open& item) { return item.emptyStart; });
        } else if (mayBeLazy) {
            std::erase_if(items, [](const Open& item) { return item.emptyStart; });
        } else if (quotes > 0 || !after.empty()) {
            items = std::move(after);
        } else {
            for (Open& item : items) {
                item.emptyStart = false; // a lazy line
            }
        }
    });
    out.pop_back();
    return unsure ? std::string(text) : out;
}

// A lone "*", "+" or numbered list marker with white space after it, on a
// line after one with text (both after any quote markers): the marker
// escaped. The same blocks in CommonMark (checked against cmark-gfm's),
// where an item that begins with a blank line cannot interrupt a paragraph
// and the line goes on in it. md4c lets such an item interrupt it.
std::string emptyItemsAfterTextEscaped(std::string_view text) {
    std::string out;
    bool previousText = false;
    forEachLine(lineEndsAsLineFeeds(text), [&](std::string_view line) {
        const std::size_t at = std::min(line.find_first_not_of(" \t>"), line.size());
        const std::string_view rest = line.substr(at);
        const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        const std::size_t markerLength =
            rest.starts_with('*') || rest.starts_with('+') ? 1
            : digits > 0 && digits <= 9 && digits < rest.size() && (rest[digits] == '.' || rest[digits] == ')') ? digits + 1
                                                                                                                 : 0;
        const bool lone = markerLength > 0 && markerLength < rest.size() &&
                          rest.find_first_not_of(" \t", markerLength) == std::string_view::npos;
        if (previousText && lone) {
            out.append(line.substr(0, at + markerLength - 1));
            out += '\\';
            out.append(line.substr(at + markerLength - 1));
        } else {
            out.append(line);
        }
        out += '\n';
        previousText = !rest.empty();
    });
    out.pop_back();
    return out;
}

// Backticks inside an HTML comment escaped, where no backtick comes before
// it: the same spans in CommonMark, which reads the comment first (left to
// right) and gives its text no role. md4c lets a code span that begins
// inside the comment win over it.
std::string commentBackticksEscaped(std::string_view text) {
    const std::size_t open = text.find("<!--");
    const std::size_t close = open == std::string_view::npos ? open : text.find("-->", open + 2);
    if (close == std::string_view::npos || text.substr(0, open).find('`') != std::string_view::npos) {
        return std::string(text);
    }
    std::string out(text.substr(0, open));
    for (const char character : text.substr(open, close - open)) {
        out += character == '`' ? std::string_view("\\`") : std::string_view(&character, 1);
    }
    out.append(text.substr(close));
    return out;
}

// A letter put after each "<!--" that only white space follows on its line:
// the same blocks and spans in CommonMark, where a comment's text has no
// role (and where none begins there, the letter is text). md4c reads no
// inline comment whose first line holds nothing.
std::string emptyCommentLinesFilled(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find("<!--"); at != std::string_view::npos; at = text.find("<!--", at + 4)) {
        const std::size_t after = std::min(text.find_first_not_of(" \t", at + 4), text.size());
        if (after < text.size() && (text[after] == '\n' || text[after] == '\r')) {
            out.append(text.substr(copied, at + 4 - copied));
            out += 'x';
            copied = at + 4;
        }
    }
    out.append(text.substr(copied));
    return out;
}

// "<!" and a lowercase letter: a declaration (an HTML block) since
// CommonMark 0.31; older versions asked for an uppercase letter.
bool hasLowercaseDeclaration(std::string_view text) {
    for (std::size_t at = text.find("<!"); at != std::string_view::npos; at = text.find("<!", at + 1)) {
        if (at + 2 < text.size() && text[at + 2] >= 'a' && text[at + 2] <= 'z') {
            return true;
        }
    }
    return false;
}

// An HTML comment that CommonMark 0.31 accepts and older versions refused
// ("<!-->", "<!--->", text holding "--" or ending in "-"), or the reverse.
bool hasCommentOfNewerRules(std::string_view text) {
    for (std::size_t at = text.find("<!--"); at != std::string_view::npos; at = text.find("<!--", at + 1)) {
        const std::size_t close = text.find("-->", at + 2);
        if (close == std::string_view::npos) {
            continue;
        }
        if (close < at + 4) {
            return true;
        }
        const std::string_view inside = text.substr(at + 4, close - at - 4);
        if (inside.find("--") != std::string_view::npos || (!inside.empty() && inside.back() == '-') ||
            (!inside.empty() && inside.front() == '>') || inside.rfind("->", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Non-ASCII symbols beside "*" and "_" written as ",", punctuation without a
// role (nor a place in an e-mail autolink), with `keepDestinations` outside
// what looks like a link destination: since CommonMark 0.31 symbols count
// as punctuation there.
std::string symbolsAsAscii(std::string_view text, bool keepDestinations = true) {
    std::string out;
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Destinations: from "](" after a "[" to the ")" that balances it, without
    // white space.
    std::vector<bool> destination(text.size(), false);
    for (std::size_t at = keepDestinations ? text.find("](") : std::string_view::npos; at != std::string_view::npos;
         at = text.find("](", at + 1)) {
        if (text.substr(0, at).find('[') == std::string_view::npos) {
            continue;
        }
        std::size_t depth = 1;
        std::size_t end = at + 2;
        if (end < text.size() && text[end] == '<') {
            // An angle destination may hold white space.
            end = std::min(text.find_first_of(">\r\n", end), text.size());
        }
        for (; end < text.size() && depth > 0 && static_cast<uint8_t>(text[end]) > ' '; ++end) {
            depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
        }
        if (depth == 0) {
            std::fill(destination.begin() + static_cast<std::ptrdiff_t>(at), destination.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
    }
    // What may be an autolink: "<" to ">" without white space, holding ":" or "@".
    for (std::size_t at = keepDestinations ? text.find('<') : std::string_view::npos; at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        const std::size_t end = text.find_first_of("<> \t\r\n", at + 1);
        if (end != std::string_view::npos && text[end] == '>' &&
            text.substr(at, end - at).find_first_of(":@") != std::string_view::npos) {
            std::fill(destination.begin() + static_cast<std::ptrdiff_t>(at), destination.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
    }
    // A definition's: the word after "]:" and white space with at most one
    // line end, where the "]" closes a "[" that opens its line's content.
    for (std::size_t at = keepDestinations ? text.find("]:") : std::string_view::npos; at != std::string_view::npos;
         at = text.find("]:", at + 1)) {
        const std::size_t lineStart = text.find_last_of("\r\n", at);
        const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        const std::string_view line = text.substr(from, at - from);
        const std::size_t open = markersOf(line).content;
        if (open >= line.size() || line[open] != '[' || line.find(']', open) != std::string_view::npos) {
            continue;
        }
        std::size_t start = std::min(text.find_first_not_of(" \t", at + 2), text.size());
        start += text.substr(start, 2) == "\r\n" ? 2 : (start < text.size() && (text[start] == '\n' || text[start] == '\r'));
        start = std::min(text.find_first_not_of(" \t", start), text.size());
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        std::fill(destination.begin() + static_cast<std::ptrdiff_t>(start), destination.begin() + static_cast<std::ptrdiff_t>(end), true);
    }
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (bytes[offset] < 0x80) {
            out += static_cast<char>(bytes[offset++]);
            continue;
        }
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        const std::size_t after = offset + decoded.length;
        const bool besideRun = (!out.empty() && (out.back() == '*' || out.back() == '_')) ||
                               (after < text.size() && (text[after] == '*' || text[after] == '_'));
        if (besideRun && !destination[offset] && Unicode::isSymbol(decoded.scalar)) {
            out += ',';
        } else {
            out.append(text.substr(offset, decoded.length));
        }
        offset += decoded.length;
    }
    return out;
}

// Tabs replaced by the spaces up to the next tab stop, counted from each
// line's start: the same block structure in CommonMark.
std::string tabsExpanded(std::string_view text) {
    std::string out;
    std::size_t column = 0;
    for (const char character : text) {
        if (character == '\t') {
            const std::size_t width = 4 - column % 4;
            out.append(width, ' ');
            column += width;
        } else {
            out += character;
            column = (character == '\n' || character == '\r') ? 0 : column + 1;
        }
    }
    return out;
}

std::string peerTree(const std::string& text, bool withoutBreaks) {
    PeerResult peer = PeerBuilder::parse(wellFormed(text));
    spliceItemParagraphs(peer.root);
    if (withoutBreaks) {
        removeBreaks(peer.root);
    }
    return serialize(peer.root);
}

// cmark-gfm 0.29 takes a destination whose parentheses are unbalanced, which
// CommonMark refuses: such a link or image is read as the text it came from.
void unwrapUnbalancedDestinations(Node& node) {
    std::vector<Node> children;
    for (Node& child : node.children) {
        unwrapUnbalancedDestinations(child);
        if (child.unbalancedDestination) {
            for (Node& grandchild : child.children) {
                children.push_back(std::move(grandchild));
            }
        } else {
            children.push_back(std::move(child));
        }
    }
    node.children = std::move(children);
}

// Spaces and tabs at the ends of link and image destinations taken off:
// cmark-gfm trims them from an angle destination.
void trimDestinations(Node& node) {
    for (Node& child : node.children) {
        trimDestinations(child);
    }
    const bool link = node.label.rfind("a[", 0) == 0 || node.label.rfind("img[", 0) == 0;
    if (link && node.label.back() == ']') {
        const std::size_t open = node.label.find('[');
        std::string destination = node.label.substr(open + 1, node.label.size() - open - 2);
        destination.erase(0, std::min(destination.find_first_not_of(" \t"), destination.size()));
        destination.erase(destination.find_last_not_of(" \t") + 1);
        node.label = node.label.substr(0, open + 1) + destination + "]";
    }
}

// The blocks of a tree, serialized without the spans inside them.
std::string blocksOf(const Node& node) {
    const bool span = node.label == "em" || node.label == "strong" || node.label == "code" || node.label == "br" ||
                      node.label.starts_with("a[") || node.label.starts_with("img[");
    if (span) {
        return "";
    }
    std::string out = node.label + "(";
    for (const Node& child : node.children) {
        const std::string block = blocksOf(child);
        out += block.empty() ? "" : block + " ";
    }
    return out + ")";
}

void collectSubtrees(const Node& node, std::vector<std::string>& out) {
    out.push_back(serialize(node));
    for (const Node& child : node.children) {
        collectSubtrees(child, out);
    }
}

bool isParagraphOrHeading(std::string_view label) {
    return label == "p" || (label.size() == 2 && label[0] == 'h' && label[1] >= '1' && label[1] <= '6');
}

// A block of ours that cmark-gfm has at the same place, or md4c anywhere, or
// that both peers open alike with as many blocks inside, each confirmed so;
// or a paragraph or heading that cmark-gfm has at the same place and whose
// spans md4c has in one anywhere.
bool confirmedBlock(const Node& own, const Node& second, const std::vector<std::string>& peerBlocks) {
    const std::string block = serialize(own);
    if (block == serialize(second) || std::find(peerBlocks.begin(), peerBlocks.end(), block) != peerBlocks.end()) {
        return true;
    }
    if (isParagraphOrHeading(own.label) && own.label == second.label && !own.children.empty()) {
        const std::string_view spans = std::string_view(block).substr(own.label.size());
        return std::any_of(peerBlocks.begin(), peerBlocks.end(), [&](const std::string& peerBlock) {
            const std::size_t open = peerBlock.find('(');
            return open != std::string::npos && isParagraphOrHeading(std::string_view(peerBlock).substr(0, open)) &&
                   std::string_view(peerBlock).substr(open) == spans;
        });
    }
    if (own.label != second.label || own.children.size() != second.children.size() || own.children.empty()) {
        return false;
    }
    for (std::size_t index = 0; index < own.children.size(); ++index) {
        if (!confirmedBlock(own.children[index], second.children[index], peerBlocks)) {
            return false;
        }
    }
    return true;
}

// Backtick runs that open no code span escaped: literal
// text either way. cmark-gfm 0.29 pairs the code spans after such a run
// wrongly.
std::string unmatchedBackticksEscaped(std::string_view text, bool keepFences) {
    // Runs pair only inside one group of lines: a blank line, one with a list
    // marker that may interrupt a paragraph (or any list marker after a group
    // that began with one), one with more quote markers than any line of the
    // group, or one that may open or close a fence, is a heading, ends a
    // comment block or is indented code, and the line after it, starts
    // another.
    struct Run {
        std::size_t start;
        std::size_t length;
        std::size_t group;
    };
    std::vector<Run> runs;
    std::vector<std::size_t> blockStarts; // where a line's blocks begin, past the items it goes on in
    std::size_t group = 0;
    std::size_t groupQuotes = 0; // the most quote markers of a line in the group
    bool groupFromList = false;  // whether its first line has a list marker
    bool groupFromTag = false;   // whether its first line is a tag alone: an HTML block
    bool afterBlock = false; // after a fence line, a heading or a line of indented code
    bool inComment = false;  // in an HTML comment block
    std::vector<std::pair<std::size_t, std::size_t>> items; // the list items open
    for (std::size_t at = 0; at < text.size();) {
        // A line starts after LF, CR or CR LF (not between CR and LF).
        if (at == 0 || text[at - 1] == '\n' || (text[at - 1] == '\r' && text[at] != '\n')) {
            const std::string_view line = text.substr(at, std::min(text.find_first_of("\r\n", at), text.size()) - at);
            const LineMarkers markers = markersOf(line, items);
            const bool blank = markers.content == line.size() && !markers.list;
            const bool listMarker = markers.listFromOne || (markers.list && groupFromList);
            // More quote markers than the group's first line, or a quote
            // marker past an item open above that the line leaves.
            const bool pastItem = std::any_of(items.begin(), items.end(), [&](const auto& item) {
                return item.first < markers.quotes &&
                       std::find(markers.items.begin(), markers.items.end(), item) == markers.items.end();
            });
            const bool deeper = markers.quotes > groupQuotes || pastItem;
            if (!blank && (markers.quotes > 0 || !markers.items.empty())) {
                items = markers.items; // a line without markers may be lazy: the items stay
            }
            const std::string_view content = line.substr(markers.content);
            const std::size_t ticks = std::min(content.find_first_not_of('`'), content.size());
            const std::size_t hashes = std::min(content.find_first_not_of('#'), content.size());
            const bool heading = !markers.indented && hashes >= 1 && hashes <= 6 &&
                                 (hashes == content.size() || content[hashes] == ' ' || content[hashes] == '\t');
            // The line that ends an HTML comment block, as a heading does.
            const bool opensComment = !inComment && !markers.indented && content.starts_with("<!--");
            const bool comment = (inComment || opensComment) &&
                                 line.find("-->", opensComment ? markers.content + 2 : 0) != std::string_view::npos;
            inComment = (inComment || opensComment) && !comment;
            const bool fence = heading || comment || (!markers.indented && (content.starts_with("~~~") ||
                                                                 (ticks >= 3 && content.find('`', ticks) == std::string_view::npos)));
            // A line indented as code that leaves an HTML block's quote ends
            // the block (it is no lazy paragraph line).
            const bool leavesTag = groupFromTag && markers.indented && markers.quotes < groupQuotes;
            const bool opensGroup = blank || listMarker || deeper || fence || afterBlock || leavesTag;
            if (opensGroup) {
                ++group;
                groupQuotes = markers.quotes;
                groupFromList = markers.list;
                const std::size_t last = content.find_last_not_of(" \t");
                groupFromTag = !markers.indented && content.starts_with('<') && content[last] == '>';
            }
            // A line indented as code that opens a group is indented code.
            afterBlock = fence || (opensGroup && markers.indented && !blank);
            if (!markers.indented) {
                blockStarts.push_back(at + markers.content);
            }
        }
        if (text[at] != '`') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] == '`') {
            ++end;
        }
        // An escaped first backtick leaves a run of the rest.
        std::size_t backslashes = 0;
        while (backslashes < at && text[at - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        const std::size_t start = at + backslashes % 2;
        if (start < end) {
            runs.push_back(Run{start, end - start, group});
        }
        at = end;
    }
    // With `keepFences`, a run of three or more first on its line (after
    // quote and list markers, none indented too deep) with no backtick after
    // it there may open or close a fence: it stays.
    const auto mayFence = [&](std::size_t start, std::size_t length) {
        const std::size_t lineStart = text.find_last_of("\r\n", start == 0 ? 0 : start - 1);
        const std::size_t from = start == 0 || lineStart == std::string_view::npos ? 0 : lineStart + 1;
        const std::size_t lineEnd = std::min(text.find_first_of("\r\n", start), text.size());
        const bool blockStart = opensBlockAfterMarkers(text.substr(from, lineEnd - from), start - from) ||
                                std::binary_search(blockStarts.begin(), blockStarts.end(), start);
        return keepFences && length >= 3 && blockStart &&
               text.substr(start + length, lineEnd - start - length).find('`') == std::string_view::npos;
    };
    // Runs pair from the left: an opener with the next run of its length in
    // its group, the runs between them being code text. A run kept as a
    // fence pairs with none.
    std::vector<bool> unmatched(runs.size(), false);
    for (std::size_t index = 0; index < runs.size(); ++index) {
        if (mayFence(runs[index].start, runs[index].length)) {
            continue;
        }
        const auto closer = std::find_if(runs.begin() + static_cast<std::ptrdiff_t>(index) + 1, runs.end(), [&](const Run& later) {
            return later.length == runs[index].length && later.group == runs[index].group &&
                   !mayFence(later.start, later.length);
        });
        if (closer == runs.end()) {
            unmatched[index] = true;
        } else {
            index = static_cast<std::size_t>(closer - runs.begin());
        }
    }
    std::string out(text);
    for (std::size_t index = runs.size(); index-- > 0;) {
        const auto [start, length, runGroup] = runs[index];
        if (unmatched[index] && !mayFence(start, length)) {
            for (std::size_t offset = length; offset-- > 0;) {
                out.insert(start + offset, 1, '\\');
            }
        }
    }
    return out;
}

// The intended difference or md4c fault that explains a disagreement, if any.
const char* explained(const std::string& text, const std::string& ownTree, const OwnResult& own,
                      const PeerResult& peer) {
    if (own.extension) {
        return "an extension of the dialect";
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        // CommonMark gives U+FEFF no role: the dialect reads it as text.
        return "md4c and cmark-gfm: a byte order mark at the start is dropped";
    }
    // Items in quotes unindented, where cmark-gfm reads the same blocks (a
    // check on the lines followed).
    std::string unindented = itemsInQuotesUnindented(text);
    if (unindented != lineEndsAsLineFeeds(text) &&
        blocksOf(secondOpinionRoot(unindented, false)) != blocksOf(secondOpinionRoot(text, false))) {
        unindented = text;
    }
    if (peer.rawHtmlInline || (unindented != text && PeerBuilder::parse(wellFormed(unindented)).rawHtmlInline)) {
        // Read by md4c with its raw HTML spans off, the tags are text as in
        // ours (also with its faults of runs in labels and destinations and
        // of items in quotes stepped around).
        for (const std::string& variant : {wellFormed(text), wellFormed(destinationRunsEscaped(labelRunsEscaped(text))),
                                           wellFormed(unindented)}) {
            PeerResult plain = PeerBuilder::parse(variant, MD_DIALECT_COMMONMARK | MD_FLAG_NOHTMLSPANS);
            spliceItemParagraphs(plain.root);
            if (serialize(plain.root) == ownTree) {
                return "inline raw HTML";
            }
        }
    }
    if (hasBracketInImageText(text)) {
        return "a closing bracket pairs with the topmost active opener";
    }
    if (hasLoneEqualsLine(text)) {
        return "a lone '=' is no setext underline";
    }
    if (hasTitleRightAfterAngleDestination(text)) {
        return "a title may follow an angle destination without white space";
    }
    if (hasAtBeforeSchemeColon(text)) {
        return "an angle autolink's scheme is the bytes before '@' and ':'";
    }
    if (hasDefinitionOverLinesInContainer(lineEndsAsLineFeeds(text))) {
        return "definitions inside containers stay on their line";
    }
    const bool withoutBreaks = hasTabbedHardBreak(text);
    std::string compared = ownTree;
    if (withoutBreaks) {
        Node copy = own.root;
        removeBreaks(copy);
        compared = serialize(copy);
    }
    if (withoutBreaks && peerTree(text, true) == compared) {
        return "tabs count toward a hard break";
    }
    if (text.find("textarea") != std::string::npos) {
        return "md4c: textarea";
    }
    if (hasLowercaseDeclaration(text)) {
        return "md4c: declarations with a lowercase letter (CommonMark 0.31)";
    }
    if (hasCommentOfNewerRules(text)) {
        return "md4c: HTML comments by older rules (CommonMark 0.31)";
    }
    if (text.find("<!--") != std::string::npos && peerTree(commentBackticksEscaped(text), withoutBreaks) == compared) {
        return "md4c: a code span beginning inside an HTML comment wins over it";
    }
    if (const std::string filled = emptyCommentLinesFilled(text);
        filled != text && (peerTree(filled, withoutBreaks) == compared ||
                           peerTree(commentBackticksEscaped(filled), withoutBreaks) == compared)) {
        return "md4c: an inline comment with nothing on its first line";
    }
    if (peerTree(tagLinesAfterQuotesSeparated(lineEndsAsLineFeeds(text)), withoutBreaks) == compared) {
        return "md4c: a tag line continues a quote lazily";
    }
    if (peerTree(unindented, withoutBreaks) == compared) {
        return "md4c: an item in a quote measured without its marker's indentation";
    }
    if (const std::string escaped = emptyItemsAfterTextEscaped(text);
        escaped != lineEndsAsLineFeeds(text) && peerTree(escaped, withoutBreaks) == compared &&
        blocksOf(secondOpinionRoot(escaped, false)) == blocksOf(secondOpinionRoot(text, false))) {
        return "md4c: an empty item with white space after its marker interrupts a paragraph";
    }
    if (hasIndentedOpenerUnderText(text)) {
        return "md4c: a fence or HTML block indented four columns interrupts a paragraph";
    }
    if (text.find("]:") != std::string::npos && peerTree(blankRunsCollapsed(text), withoutBreaks) == compared) {
        return "md4c: a second blank line ends an item holding only definitions";
    }
    if (hasControlCharacterInDestination(text)) {
        return "md4c and cmark-gfm: a control character in a link destination";
    }
    if (hasLongerRawTextTagName(text)) {
        return "md4c: a raw-text HTML block under a longer tag name";
    }
    if (peerTree(lineEndsInLinkTrimmed(text), withoutBreaks) == compared) {
        return "md4c: white space before a line end inside a link's parentheses";
    }
    if (hasBacktickInDestination(text)) {
        return "md4c: a code span begins inside a link destination";
    }
    if (hasUnbalancedDestination(text)) {
        return "md4c and cmark-gfm: a destination with unbalanced parentheses";
    }
    if (text.find_first_of("\v\f") != std::string::npos) {
        return "md4c and cmark-gfm (older CommonMark): line tabulation and form feed as white space";
    }
    if (hasPunctuationFlankedRunAgainstRuleOfThree(wellFormed(text))) {
        return "md4c: a run between punctuation pairs against the rule of three";
    }
    // Also with its measure of items in quotes stepped around.
    if (peerTree(destinationRunsEscaped(labelRunsEscaped(text)), withoutBreaks) == compared ||
        peerTree(destinationRunsEscaped(labelRunsEscaped(unindented)), withoutBreaks) == compared) {
        return "md4c: a run inside a label or destination pairs with one outside";
    }
    // Rewritings that keep CommonMark 0.31.2's block structure and pairing
    // but step around what the peers read otherwise: symbols as ASCII
    // punctuation (0.31 counts them as punctuation), tabs as spaces.
    const std::string symbols = symbolsAsAscii(wellFormed(text));
    const std::string symbolsEverywhere = symbolsAsAscii(wellFormed(text), false);
    const bool tabs = text.find('\t') != std::string::npos;
    if (peerTree(symbols, withoutBreaks) == compared || peerTree(symbolsEverywhere, withoutBreaks) == compared) {
        return "md4c: Unicode symbols as punctuation (CommonMark 0.31)";
    }
    // Both of its faults with runs: symbols beside them and runs in destinations.
    if (peerTree(destinationRunsEscaped(labelRunsEscaped(symbols)), withoutBreaks) == compared) {
        return "md4c: a run inside a label or destination pairs with one outside";
    }
    if (tabs && (peerTree(tabsExpanded(text), withoutBreaks) == compared ||
                 peerTree(tabsExpanded(symbols), withoutBreaks) == compared)) {
        return "md4c: tab stops";
    }
    Node trimmed = own.root;
    if (withoutBreaks) {
        removeBreaks(trimmed);
    }
    trimDestinations(trimmed);
    const std::string comparedTrimmed = serialize(trimmed);
    if (secondOpinionTree(text, withoutBreaks) == comparedTrimmed || secondOpinionTree(symbols, withoutBreaks) == comparedTrimmed ||
        secondOpinionTree(symbolsEverywhere, withoutBreaks) == comparedTrimmed ||
        (tabs && secondOpinionTree(tabsExpanded(symbols), withoutBreaks) == comparedTrimmed) ||
        secondOpinionTree(blankLinesEmptied(lineEndsAsLineFeeds(tabsExpanded(text))), withoutBreaks) == comparedTrimmed ||
        secondOpinionTree(lazyBracketLinesUnindented(text), withoutBreaks) == comparedTrimmed ||
        secondOpinionTree(ampersandsEscaped(text), withoutBreaks) == comparedTrimmed ||
        secondOpinionTree(inlineTagsEscaped(text), withoutBreaks) == comparedTrimmed) {
        return "md4c: a fault of its own (cmark-gfm agrees with ours)";
    }
    // Both peers at fault in different blocks: each block of ours is the
    // block cmark-gfm has at the same place (its own fault with unbalanced
    // destinations stepped around), or one md4c has anywhere, or opened by
    // both alike with each block inside confirmed the same way.
    // Raw HTML over a line end is text and a hard break in the dialect.
    const bool breaksAside = withoutBreaks || peer.rawHtmlInline;
    Node ownRoot = own.root;
    if (breaksAside) {
        removeBreaks(ownRoot);
    }
    trimDestinations(ownRoot);
    // md4c's blocks come from the document as written and as rewritten
    // above (symbols as ASCII, tabs as spaces), each step around one of its
    // faults; cmark-gfm's from the document, its symbols as ASCII, its
    // unmatched backtick runs escaped, its blank runs cut (cmark-gfm shares
    // md4c's fault with items holding only definitions) and its lines of
    // spaces emptied.
    std::vector<std::string> peerBlocks;
    std::vector<std::string> rewritings{wellFormed(text), symbols};
    if (tabs) {
        rewritings.push_back(tabsExpanded(symbols));
    }
    const bool definitions = text.find("]:") != std::string::npos;
    if (definitions) {
        rewritings.push_back(blankRunsCollapsed(symbols));
    }
    if (const std::string swapped = fencesLeftByContainersSwapped(lineEndsAsLineFeeds(symbols));
        swapped != lineEndsAsLineFeeds(symbols)) {
        rewritings.push_back(swapped);
    }
    // With its raw HTML spans off where it may read some (the dialect has
    // none): a rewriting may show a tag the document as written hides.
    for (const unsigned flags : {MD_DIALECT_COMMONMARK, MD_DIALECT_COMMONMARK | MD_FLAG_NOHTMLSPANS}) {
        if (flags != MD_DIALECT_COMMONMARK && !peer.rawHtmlInline && text.find('<') == std::string::npos) {
            continue;
        }
        for (const std::string& rewritten : rewritings) {
            PeerResult other = PeerBuilder::parse(rewritten, flags);
            spliceItemParagraphs(other.root);
            if (breaksAside) {
                removeBreaks(other.root);
            }
            trimDestinations(other.root);
            collectSubtrees(other.root, peerBlocks);
        }
    }
    const std::string escaped = unmatchedBackticksEscaped(symbols, true);
    const std::string allEscaped = unmatchedBackticksEscaped(symbols, false);
    const std::string collapsed = definitions ? blankRunsCollapsed(symbols) : symbols;
    const std::string emptied = blankLinesEmptied(lineEndsAsLineFeeds(tabsExpanded(escaped)));
    for (const std::string* variant : {&text, &symbols, &escaped, &allEscaped, &collapsed, &emptied}) {
        Node second = secondOpinionRoot(*variant, breaksAside);
        unwrapUnbalancedDestinations(second);
        trimDestinations(second);
        if (confirmedBlock(ownRoot, second, peerBlocks)) {
            return "md4c and cmark-gfm at fault in different blocks";
        }
    }
    return nullptr;
}

struct Comparison {
    std::string own;
    std::string peer;
    const char* explanation = nullptr;
};

Comparison compare(const std::string& text, bool referencesDefined = false) {
    BufferMarkdownSource source(std::vector<uint8_t>(text.begin(), text.end()));
    const ParsedWindow window = engine().parse(source, ByteRange{0, text.size()}, ParseContext::documentStart());
    OwnResult own = OwnBuilder(text, window, source).build();
    PeerResult peer = PeerBuilder::parse(wellFormed(text));
    spliceItemParagraphs(own.root);
    spliceItemParagraphs(peer.root);
    Comparison comparison{serialize(own.root), serialize(peer.root), nullptr};
    if (comparison.own == comparison.peer) {
        return comparison;
    }
    // A label of white space alone can be defined by no definition: such a
    // disagreement is judged as it stands.
    const bool definable = std::none_of(own.unresolvedLabels.begin(), own.unresolvedLabels.end(),
                                        [](const std::string& label) { return label.empty(); });
    if (!own.unresolvedLabels.empty() && !referencesDefined && definable) {
        // References by shape: with every such label defined up front, both
        // parsers must agree (or differ for another reason of the list).
        std::string defined;
        for (std::size_t index = 0; index < own.unresolvedLabels.size(); ++index) {
            // A space after a closing backslash keeps the bracket unescaped
            // and the label the same (its white space is trimmed).
            const std::string& label = own.unresolvedLabels[index];
            const bool closingBackslash = !label.empty() && label.back() == '\\';
            defined += "[" + label + (closingBackslash ? " " : "") + "]: /r" + std::to_string(index) + "\n";
        }
        const Comparison again = compare(defined + "\n" + text, true);
        comparison.explanation =
            again.own == again.peer ? "references recognised by the shape of the label" : again.explanation;
        return comparison;
    }
    comparison.explanation = explained(text, comparison.own, own, peer);
    return comparison;
}

bool unexplained(const std::string& text) {
    const Comparison comparison = compare(text);
    return comparison.own != comparison.peer && !comparison.explanation;
}

// Shrinks a document while the disagreement stays unexplained: whole lines
// first, then slices of halving length.
std::string minimise(std::string text) {
    for (std::size_t chunk = std::max<std::size_t>(text.size() / 2, 1); chunk >= 1; chunk /= 2) {
        for (std::size_t at = 0; at + chunk <= text.size();) {
            std::string candidate = text;
            candidate.erase(at, chunk);
            if (unexplained(candidate)) {
                text = std::move(candidate);
            } else {
                at += chunk;
            }
        }
        if (chunk == 1) {
            break;
        }
    }
    return text;
}

std::string generate(Random& random, bool mutated) {
    fuzz::GrammarDocument document(random, Flavour::commonMark);
    std::string text = document.build(random.below(600));
    return mutated ? fuzz::mutate(random, std::move(text), Flavour::commonMark) : text;
}

void differWith(bool mutated, uint64_t salt) {
    const uint64_t seed = differentialSeed();
    Random random(seed ^ (salt * 0x9E3779B97F4A7C15ull));
    const uint64_t iterations = differentialIterations();
    std::map<std::string, int> setApart;
    int failures = 0;
    for (uint64_t iteration = 0; iteration < iterations && failures < 5; ++iteration) {
        const std::string text = generate(random, mutated);
        const Comparison comparison = compare(text);
        if (comparison.own == comparison.peer) {
            continue;
        }
        if (comparison.explanation) {
            ++setApart[comparison.explanation];
            // VELTO_PEER_SHOW names a reason (part of it) whose documents are
            // printed, for a study of what it sets apart.
            const char* show = std::getenv("VELTO_PEER_SHOW");
            if (show && std::string_view(comparison.explanation).find(show) != std::string_view::npos) {
                std::cout << "[   PEER   ] " << fuzz::cString(text) << "\n  ours: " << comparison.own
                          << "\n  md4c: " << comparison.peer << std::endl;
            }
            continue;
        }
        ++failures;
        const std::string small = minimise(text);
        const Comparison shrunk = compare(small);
        ADD_FAILURE() << "seed " << seed << ", iteration " << iteration << "\ninput: " << fuzz::cString(small)
                      << "\nours: " << shrunk.own << "\nmd4c: " << shrunk.peer;
    }
    for (const auto& [reason, count] : setApart) {
        std::cout << "[   PEER   ] set apart (" << reason << "): " << count << std::endl;
    }
}

// Documents this test once failed on, with the tree CommonMark 0.31.2 gives;
// the last rows are md4c's faults, where ours was right all along.
TEST(PeerDifferential, Regressions) {
    const struct {
        const char* label;
        std::string text;
        const char* tree;
    } cases[] = {
        {"tab one column wide after '>'", "> >\t0. #\t\n", "doc(quote(quote(ol0(li(h1)))))"},
        {"tab one column wide after '>' in an item", "* >\t - a\n", "doc(ul(li(quote(ul(li)))))"},
        {"comment closed by the dashes of its opening", "<!-->\n>\n", "doc(html quote)"},
        {"inline comment closed the same way", "a <!--> *b*\n", "doc(p(em))"},
        {"ill-formed UTF-8 after a run stands for U+FFFD", "_s_\x80\n", "doc(p(em))"},
        {"run before a hard-break backslash", "*\\\ng*\n", "doc(p(em(br)))"},
        {"full reference whose label crosses a line end", "[a][b\nc]\n\n[b c]: /u\n", "doc(p(a[/u]))"},
        {"inline comment over a line end", "a <!-- *b\nc* --> *d*\n", "doc(p(em))"},
        {"ill-formed byte before a closing run", "*3 \x80*\n", "doc(p(em))"},
        {"encoded surrogate before a run stands for U+FFFD", "\355\240\200*\360*", "doc(p(em))"},
        {"overlong form before a run stands for U+FFFD", "\340\200\200*\360*\n", "doc(p(em))"},
        {"underline after a definition is paragraph text", "[r]: /u\n---\n", "doc(p)"},
        {"md4c: a fence indented four columns interrupts a paragraph", "}\n    ```\n", "doc(p)"},
        {"md4c: an indented line after a quote's comment block", "><!--\n    >\n", "doc(quote(html) icode)"},
        {"md4c: a declaration with a lowercase letter", "<!r\n", "doc(html)"},
        {"md4c: a run between punctuation pairs against the rule of three; cmark-gfm: one bottom per character",
         "**\\\r=*)*\251*", "doc(p(em(br em)))"},
        {"md4c: a line four columns deep after an item that began blank; cmark-gfm: a line of spaces continues it",
         "1.\t-\n    \t\n    \t`", "doc(ol1(li(ul(li) icode)))"},
        {"md4c: a second blank line ends an item holding only a definition", "- [x]:''\n\n\n  k\n",
         "doc(ul(li))"},
        {"the same in a quote", ">-\t[l]:m\n>\n>\n>    c\n", "doc(quote(ul(li)))"},
        {"md4c: a line four columns deep after an empty item and a line of spaces, with CR line ends",
         "*\r  \r    \\", "doc(ul(li) icode)"},
        {"the same in a quote", ">+\n>   \n>     >", "doc(quote(ul(li) icode))"},
        {"md4c: a control character in a link destination", "[](\013)", "doc(p)"},
        // Seen with other seeds, where both peers err, in different ways.
        {"md4c: a fence indented four columns; cmark-gfm: spans after an unmatched run", ";\n    ```\n`e` `[`\n",
         "doc(p(code code))"},
        {"md4c: a tag line continues a quote lazily; cmark-gfm: an unbalanced destination",
         ">([](( '')\n<u>\n", "doc(quote(p) html)"},
        {"a label of a backslash and a line end (defined, both peers link it)", "\\\n[][\\\n]", "doc(p(br))"},
        {"a second label of white space only is no label: a shortcut reference, then text", "[a]: /u\n\n[a][ ]",
         "doc(p(a[/u]))"},
        {"the same over a line end: the two spaces before it are a hard break", "b[][  \n]", "doc(p(br))"},
        {"a definition after another on an indented continuation line", "[y]::\n    [y]:/", "doc"},
        {"md4c: a code span begins inside a link destination", "[](<` >)`", "doc(p(a[` ]))"},
        {"md4c: a line four columns deep after a comment block in a quote; cmark-gfm: spans after an unmatched run",
         ">\t1.\t<!--\n>\t  n\n>``*`e` `[`", "doc(quote(ol1(li(html)) icode p(code code)))"},
        {"md4c: a fence in a quote continues; cmark-gfm: an unbalanced destination", ">```\n```\n```\n[](( '')",
         "doc(quote(fence[]) fence[] p)"},
        {"md4c: a fence indented four columns interrupts a paragraph, with CR LF", ".``d`\r\n    ```\n` `e`",
         "doc(p(code code))"},
        {"md4c: a quote after a tab too shallow for the item; cmark-gfm: spans after an unmatched run",
         ">  -\n>\t>`` `[`)`[`", "doc(quote(ul(li) quote(p(code code))))"},
        {"md4c and cmark-gfm: an item that began blank ends at a line of spaces, with a CR", "-\r  \n    -",
         "doc(ul(li) icode)"},
        {"md4c and cmark-gfm: a byte order mark is text", "\xEF\xBB\xBF> a", "doc(p)"},
        {"md4c: an item continued after quote markers spaced otherwise; cmark-gfm: spans after an unmatched run",
         "> >  -\t`` `e` `*`\n>>    >``", "doc(quote(quote(ul(li(code code)) quote(p))))"},
        {"md4c: a lazy line as a setext underline; cmark-gfm: spans after an unmatched run",
         ">  *    ``q`]` `e`\n>\t   -\n+ ``", "doc(quote(ul(li(code code))) ul(li))"},
        {"md4c: an indented line after an item that began blank; cmark-gfm: a line of spaces and an unmatched run",
         "-\r  \n    a\n`` `e` `[`", "doc(ul(li) icode p(code code))"},
        {"md4c: a run between punctuation pairs with a later closer against the rule of three",
         "-*] *[]()t**s**s**", "doc(p(em(a[] strong)))"},
        {"md4c: a fence after a list closes over its fence, with an entity in the info string", "-\t~~~\n~~~&#6;",
         "doc(ul(li(fence[])) fence[&])"},
        {"md4c: a raw-text HTML block under a longer tag name", "<styleb _s_>l", "doc(p(em))"},
        {"cmark-gfm: a control character in a definition's destination; md4c: an indented line after a quote's "
         "comment block",
         "[y]:\032\n><!--\n    #", "doc(p quote(html) icode)"},
        {"the same with the destination on the next line", "[y]:\n\032\n><!--\n    #", "doc(p quote(html) icode)"},
        {"md4c: white space before a line end inside a link's parentheses", "**[a]2*3*3*[]( \nt)",
         "doc(p(em(em) a[t]))"},
        {"the same after the destination", "[](&#65; \r)", "doc(p(a[&]))"},
        {"md4c: a fence after a list closes over its fence; cmark-gfm: a definition on an indented lazy line",
         "* ```\n```\n```\n>[x]:''\n [x]:>", "doc(ul(li(fence[])) fence[] quote)"},
        {"the same in a quote", "* ```\n```\n```\n>>[x]:''\n>  [x]:>", "doc(ul(li(fence[])) fence[] quote(quote))"},
        {"md4c: a fence after a quote closes over its fence, with an entity for a letter in the info string",
         ">```\n```&#65;", "doc(quote(fence[]) fence[&])"},
        {"md4c: a run inside a reference label pairs with one outside; cmark-gfm: one bottom per character",
         "**g*f*[][*f]*", "doc(p(em(em)))"},
        {"the same with a shortcut reference", "**g*f[*f]* [][*f]* ", "doc(p(em(em)))"},
        {"the same with emphasis in a shortcut reference's text", "**g*f[*g*]* [][*f]* ", "doc(p(em(em(em))))"},
        {"the same with a run in an angle destination", "**g*f*[](<*a>)* ", "doc(p(em(em a[*a])))"},
        {"md4c: a symbol before a run as no punctuation (CommonMark 0.31), with a symbol in a destination",
         "[](()\360\237\230\200_g)\200_s_", "doc(p(a[()\360\237\230\200_g] em))"},
        {"md4c: an item's fence closes at a line of text; inline raw HTML", "1.\t```\n`3. <?*g*?>",
         "doc(ol1(li(fence[])) p(em))"},
        {"the same after a list marker that cannot interrupt a paragraph", "1.\t```\n`\n3. ><?*g*?>",
         "doc(ol1(li(fence[])) p(em))"},
        {"md4c: an item continued under too little indent; cmark-gfm: a definition on an indented lazy line",
         " >  * [Label]:\"\"\r [Label]:\"\"\r>\t>", "doc(quote(ul(li) quote))"},
        {"md4c: a heading continues an item under too little indent; cmark-gfm: spans after an unmatched run",
         "6789. >  * ``\n      >   # \n      x``` `` `` ``e``", "doc(ol6789(li(quote(ul(li) h1) code code)))"},
        {"md4c: a line of text continues an item after its heading", "6789. >  * ``\n      >     # \n      >   x``` `` `` ``e``",
         "doc(ol6789(li(quote(ul(li(h1)) p(code code)))))"},
        {"a reference by shape holding an autolink (defined, all three link both)", "[<a@o>]", "doc(p(a[a@o]))"},
        {"md4c: a symbol after a run as no punctuation (CommonMark 0.31), in what is no e-mail autolink",
         "<a*\200@o>2*", "doc(p)"},
        {"the same after a colon that opens no definition", "]:\200_;_", "doc(p(em))"},
        {"the same in parentheses that close no link", "*3](*\324)", "doc(p(em))"},
        {"the same after a bracket in a code span", "*3`[`](*\324\302)", "doc(p(em(code)))"},
        {"the same after an autolink holding a symbol", "<hp:\230_>*3\303*b", "doc(p(a[&]))"},
        {"md4c: an item continued under too little indent in a quote; cmark-gfm: spans after an unmatched run",
         ">  * >q``\n>\t>``\n`e`3`e`", "doc(quote(ul(li(quote(p))) quote(p(code code))))"},
        {"the same after a lazy line", ">  * >q\n``\n>\t>``\n`e`3`e`", "doc(quote(ul(li(quote(p))) quote(p(code code))))"},
        {"inline raw HTML; md4c: a run in an angle destination", "[](<e _>)<b _>__\n_u_", "doc(p(a[e _] em em))"},
        {"md4c: a tab's columns in an item in a quote; cmark-gfm: an unbalanced destination with a backslash",
         ">\t1.\t_\n>\t      >t[](\n> \\b( )", "doc(quote(ol1(li(quote(p)))))"},
        {"the same with a symbol in a definition's destination", "[label]:\360\237\230\200*\n*[label]\200***o",
         "doc(p(a[\360\237\230\200*]))"},
        {"intended: a definition on a lazy line in a quote stays on its line (CommonMark: two definitions)",
         ">[L]:\"\"\r[z]:u (\r>)", "doc(quote(p))"},
        {"md4c: an item continued under too little indent in quotes; cmark-gfm trims an angle destination",
         ">  >  >  -\t<!--\n>>>    :[](< >)", "doc(quote(quote(quote(ul(li(html)) p(a[ ])))))"},
        {"md4c: an indented line after a fence in a quote; cmark-gfm: spans after an unmatched run",
         ">```\r    B  \r```\200``o`e`` `e`", "doc(quote(fence[]) icode p(code code))"},
        {"the same after an item's fence", ">129. ```\n>     \\\n>\\ ```\n``o`e``t`e`",
         "doc(quote(ol129(li(fence[])) icode p(code code)))"},
        {"md4c: a tab's columns after an item in quotes; cmark-gfm: spans after an unmatched run",
         ">- >```` ``` ``` ```\n  > \t>     ```", "doc(quote(ul(li(quote(p(code code))))))"},
        {"md4c: a tab's columns after an item in an item's quote; cmark-gfm: spans after an unmatched run, with CR LF",
         "123456789. >\t*    ``\n           >\t\t# ` `[`\r\n`", "doc(ol123456789(li(quote(ul(li(code code))))))"},
        {"the same after a lazy line", ">- >```` ``` ```\n\t>```\n  > \t>     ```",
         "doc(quote(ul(li(quote(p(code code))))))"},
        {"the same after an item's indented code", ">\t-\t  `\r>\t    `` `[`)`[`", "doc(quote(ul(li(icode code code))))"},
        {"the same with a lazy line indented four columns holding a backtick run", ">```\r    B  \rb\r    >```\r`d` `e`",
         "doc(quote(fence[]) icode p(code code))"},
        {"md4c: a lazy '-' as a setext underline; cmark-gfm: one bottom per character",
         ">3. ~~~\r>~\r**[a]2*3*o*\r-", "doc(quote(ol3(li(fence[])) p(em(em))) ul(li))"},
        {"md4c: a fence after a list item closes the item's fence; cmark-gfm: one bottom per character",
         "* ~~~\n~~~\n~~~\n**2*a*3*", "doc(ul(li(fence[])) fence[] p(em(em)))"},
        {"the same with backticks, in a quote, with CR LF", ">1. ```\r\n>```\r\n>```\r\n>**2*a*3*",
         "doc(quote(ol1(li(fence[])) fence[] p(em(em))))"},
        {"the same after a quote", ">~~~\n~~~\n~~~\n**2*e*m*", "doc(quote(fence[]) fence[] p(em(em)))"},
        {"the same after lines inside the quote", ">~~~\n>~\n~~~\n~~~\n**2*e*m*:", "doc(quote(fence[]) fence[] p(em(em)))"},
        {"the same with a backtick in the info string", "* ~~~`\n~~~\n~~~\n**2*a*3*",
         "doc(ul(li(fence[`])) fence[] p(em(em)))"},
        {"the same after lines inside the item; cmark-gfm: spans after an unmatched run",
         "1.\t```\n    n\n```\n```\r`` `[` `e`#", "doc(ol1(li(fence[])) fence[] p(code code))"},
        {"the same after a blank line, where the line after opens no fence",
         "1.\t```\n\n``` ````\r`[` `c`\n>  -   > > b\r>      > >```",
         "doc(ol1(li(fence[])) p(code code) quote(ul(li(quote(quote(p fence[]))))))"},
        {"md4c: a run in an angle destination, after parentheses that hold no destination", "[*](*3[](<)&* >)",
         "doc(p(a[&]))"},
        {"md4c: a code span beginning inside an inline comment", "*)b**g**g** <!--\n`-->`", "doc(p(em(strong)))"},
        {"md4c: a run in an angle destination, with a symbol before another run (CommonMark 0.31)",
         "\200_s_[](<\251_ >)", "doc(p(em a[&]))"},
        {"inline raw HTML after a ']' that closes no link; md4c: a run in an angle destination",
         "[](<e _>)](<b _>)__ _u_", "doc(p(a[e _] em em))"},
        {"md4c: indented code three columns past an item that began blank; cmark-gfm: a symbol after a run in what "
         "is no autolink (CommonMark 0.31)",
         ">  * \n>\t    y **><h*\257:>", "doc(quote(ul(li(em))))"},
        {"md4c: a tag line continues a quote lazily, after a reference by shape; cmark-gfm: an unbalanced destination",
         ">b[x](\n> ( '')\n<c>\n[]()", "doc(quote(p) html)"},
        {"the same with a space before a quote marker", ">b[x](\n > ( '')\n<c>\n[]()", "doc(quote(p) html)"},
        {"md4c: an indented line after a quote's HTML block; cmark-gfm: spans after an unmatched run",
         "><y>\r>e\n    ``\n`` `[`a`[`", "doc(quote(html) icode p(code code))"},
        {"md4c: an item in a quote goes on at a line short of its content column (a tab leaves '>' at column 4)",
         ">  - ><tp:)\367>\n>\t>*g*", "doc(quote(ul(li(quote(p(a[&])))) quote(p(em))))"},
        {"the same after a hard break; cmark-gfm: one bottom per character", ">  * >\\\n>\t>**2*3 **a*m* ",
         "doc(quote(ul(li(quote(p))) quote(p(em(em)))))"},
        {"md4c: a line short of an empty item at a line end in quotes goes on in the item; a run in an angle destination",
         "*3[](<*(&>)\n>> >\t-\n>> >\t_", "doc(p(a[&]) quote(quote(quote(ul(li) p))))"},
        {"cmark-gfm: an angle destination with an unbalanced parenthesis (CommonMark takes it); md4c: an indented line after an empty item in quotes",
         "*3[](<*(&>)\n>> >\t-\n>> >\t _", "doc(p(a[&]) quote(quote(quote(ul(li) icode))))"},
        {"the same with an autolink", "<xy:(&>\n>> >\t-\n>> >\t _", "doc(p(a[&]) quote(quote(quote(ul(li) icode))))"},
        {"md4c: a line of a shorter backtick run closes a quote's fence; cmark-gfm: spans after an unmatched run",
         ">```\n>`\n``\r    `e`\t`e`", "doc(quote(fence[]) p(code code))"},
        {"md4c: an inline comment with nothing on its first line; cmark-gfm: one bottom per character",
         "*a**a**s**<!--\n[]()-->", "doc(p(em(strong)))"},
        {"the same with emphasis in the comment", "*a**a**s**<!-- \r\n_u_-->", "doc(p(em(strong)))"},
        {"md4c: an indented line after a comment block; cmark-gfm: spans after an unmatched run",
         "<!---->\n\t`\na``\n` `[]()`e`", "doc(html icode p(code a[] code))"},
        {"the same after a comment block over two lines", "<!--\n-->\n\t`\na``\n` `[]()`e`", "doc(html icode p(code a[] code))"},
        {"md4c: an item in a quote measured without its marker's indentation, so a line three columns deep in it is code; "
         "a reference by shape", ">  -\r>       g[x](\r> ( )", "doc(quote(ul(li)))"},
        {"the same with a quote three columns deep in the item; cmark-gfm: one bottom per character",
         ">  + **g*p*<a@o>a*\n>       >", "doc(quote(ul(li(em(em a[a@o]) quote))))"},
        {"md4c: a run inside a reference label pairs with one outside, after an inline link whose title never closes",
         "*[a*](b '[](<\ta*>)", "doc(p(a[&]))"},
        {"the same with quote markers indented otherwise, after a lazy definition; cmark-gfm: a definition on an "
         "indented lazy line", "   >    * [x]:''\n>  [x]:''\n>   >", "doc(quote(ul(li) quote))"},
        {"md4c: an empty item with white space after its marker interrupts a paragraph; cmark-gfm: one bottom per "
         "character", "`\n*  \n**2*3*m* ", "doc(p(br em(em)))"},
        {"md4c: a code span beginning inside a reference label wins over it; cmark-gfm: spans after an unmatched run",
         "``[][`]`]()`e`e`", "doc(p(code code))"},
        {"md4c: a lazy line indented as code in a quote goes on in the item short of it; inline raw HTML over the line end",
         "[](<c)\n>  -    1<p a=\"`[`\"\n>\t   >", "doc(p quote(ul(li(code))))"},
        {"md4c: an indented line after a fence in a quote in an item; cmark-gfm: spans after an unmatched run, the fence "
         "in the item kept", "-\n    >```\n      >\r`` `[`]`[`", "doc(ul(li(quote(fence[]) icode)) p(code code))"},
        {"md4c: a fence after a quote closes over its fence, hiding a tag over a line end (text in the dialect, with a "
         "hard break)", ">~~~\n~~~\r~~~\r<g c=\"  \r\" >", "doc(quote(fence[]) fence[] p(br))"},
        {"intended: a definition in a list item stays on its line, where its destination is a quote mark and its title goes on",
         ">][label]\r3. [Label]:\" \"\re\"", "doc(quote(p) ol3(li))"},
        {"md4c: a code span beginning inside a reference label over a line end wins over it; cmark-gfm: spans after "
         "an unmatched run", "``[][`\n]`c`3`[`]()",
         "doc(p(code code))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(compare(c.text).own, c.tree);
        EXPECT_FALSE(unexplained(c.text));
    }
}

TEST(PeerDifferential, GrammarShapedDocuments) { differWith(false, 11); }

TEST(PeerDifferential, MutatedDocuments) { differWith(true, 12); }

} // namespace
} // namespace velto::testing

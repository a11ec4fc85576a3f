/*
 * Turns the statements of a flowchart into nodes and edges, stopping at the first diagnostic. Each
 * statement opens or closes a subgraph, mentions a single node, or is a chain of nodes joined by
 * edge operators; a scan for the first operator outside quotes and brackets tells the last two
 * apart. Mentions of one id merge into one node through an index by id, and a new node copies the
 * stack of subgraphs open at that moment, so statement order matters. Counts, nesting and modelled
 * memory are checked before anything is stored. The finished lists are moved into the diagram,
 * which then passes the primitive-count check.
 */
#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markdown/mermaid/MermaidParserRules.hpp"

namespace velto::MermaidParser {

namespace {

// Working storage charged per node and per edge, beyond their texts.
constexpr int64_t nodeScratchBytes = 256;
constexpr int64_t edgeScratchBytes = 192;

// Offsets of `span` are those of the statement, so the source node ends at `span.begin` and an
// optional label and the target start at `span.end`.
struct EdgeOperator {
    Span span;
    MermaidEdgeStyle style = MermaidEdgeStyle::solid;
    // False for `---` alone; the other forms end in an arrowhead.
    bool arrow = true;
};

struct OperatorForm {
    std::string_view text;
    MermaidEdgeStyle style;
    bool arrow;
};

// Tested in this order at each candidate position.
constexpr std::array<OperatorForm, 4> operatorForms{{
    {"-.->", MermaidEdgeStyle::dotted, true},
    {"==>", MermaidEdgeStyle::thick, true},
    {"-->", MermaidEdgeStyle::solid, true},
    {"---", MermaidEdgeStyle::solid, false},
}};

// The first edge operator of `span` outside quotes, brackets, parentheses and
// braces. Reads `span` once, from its start up to the operator.
std::optional<EdgeOperator> findEdgeOperator(const MermaidText& text, Span span) {
    bool inQuotes = false;
    bool escaped = false;
    int64_t squares = 0;
    int64_t parentheses = 0;
    int64_t braces = 0;
    // Stops at zero, so a stray closing bracket cannot drive a counter negative and hide the
    // operators after it.
    auto lower = [](int64_t& counter) { counter = counter > 0 ? counter - 1 : 0; };
    for (std::size_t offset = span.begin; offset < span.end; offset = text.characterEnd(offset)) {
        // Inside quotes nothing but a backslash and the closing quote matters, so `A["x --> y"]
        // --> B` splits at the second arrow. An escaped quote does not end the quoted part.
        if (inQuotes) {
            if (escaped) {
                escaped = false;
            } else if (text.isCharacter(offset, '\\')) {
                escaped = true;
            } else if (text.isCharacter(offset, '"')) {
                inQuotes = false;
            }
            continue;
        }
        if (text.isCharacter(offset, '"')) {
            inQuotes = true;
            continue;
        }
        if (text.isCharacter(offset, '[')) {
            ++squares;
        } else if (text.isCharacter(offset, '(')) {
            ++parentheses;
        } else if (text.isCharacter(offset, '{')) {
            ++braces;
        } else if (text.isCharacter(offset, ']')) {
            lower(squares);
        } else if (text.isCharacter(offset, ')')) {
            lower(parentheses);
        } else if (text.isCharacter(offset, '}')) {
            lower(braces);
        }
        // Text inside an open bracket belongs to a node label. In `A[x --> y] --> B` the first
        // arrow is passed over because `squares` is 1 there, and the second one is found once `]`
        // has brought it back to 0.
        if (squares != 0 || parentheses != 0 || braces != 0) {
            continue;
        }
        for (const OperatorForm& form : operatorForms) {
            if (text.matchesAt(offset, form.text, span.end)) {
                // The span covers the operator alone: for `A --> B` it is offsets 2 to 5.
                return EdgeOperator{{offset, offset + form.text.size()}, form.style, form.arrow};
            }
        }
    }
    return std::nullopt;
}

using NodeExpression = std::expected<MermaidNode, RichContentDiagnostic>;

// State of one flowchart parse. The methods return a diagnostic on failure and nothing on success,
// and `run` turns the first diagnostic into the result. An instance serves one run, because `run`
// moves the collected nodes and edges out at the end.
class FlowchartParser {
public:
    FlowchartParser(MermaidDirection direction, const MarkdownLimits& limits, RichContentWorkGuard& work)
        : direction_(direction), limits_(limits), work_(work) {}

    MermaidParseResult run(const std::vector<SourceLine>& statements) {
        for (const SourceLine& statement : statements) {
            if (std::optional<RichContentDiagnostic> failure = parseStatement(statement)) {
                return failureResult(std::move(*failure));
            }
        }
        // Each `end` pops one entry, so whatever remains was never closed. The innermost open
        // subgraph is the one reported.
        if (!subgraphs_.empty()) {
            return failureResult(syntaxFailure("Unclosed Mermaid subgraph", subgraphs_.back().sourceRange));
        }
        // Reached when the statements hold nothing but subgraph lines, or when there are none. No
        // single statement is to blame, hence the zero range.
        if (nodes_.empty()) {
            return failureResult(syntaxFailure("Flowchart has no nodes", MarkdownSourceRange::zero));
        }
        return checkedResult(MermaidDiagram::flowchart(direction_, std::move(nodes_), std::move(edges_)), limits_);
    }

private:
    // Handles one statement by testing its forms from the most specific to the most general.
    // Directives and the subgraph keywords come first because a word such as `end` is also a
    // well-formed node id and would otherwise become a node.
    std::optional<RichContentDiagnostic> parseStatement(const SourceLine& statement) {
        const MarkdownSourceRange range = statement.range;
        if (work_.shouldStop()) {
            return deadlineFailure(range);
        }
        MermaidText text(statement.text);
        if (std::optional<RichContentDiagnostic> directive = unsupportedDirective(text, range)) {
            return directive;
        }
        // The space is part of the prefix, so `subgraphA` stays an ordinary node id.
        if (text.hasPrefix(text.all(), "subgraph ")) {
            return openSubgraph(text, range);
        }
        // The whole statement must be `end`; `endpoint` is a node and `end --> A` is an edge
        // chain.
        if (text.equals(text.all(), "end")) {
            if (subgraphs_.empty()) {
                return syntaxFailure("Unexpected Mermaid `end`", range);
            }
            subgraphs_.pop_back();
            return std::nullopt;
        }
        // The operator found here is handed on to `parseEdgeChain`, which therefore need not scan
        // the first part again.
        std::optional<EdgeOperator> edgeOperator = findEdgeOperator(text, text.all());
        if (!edgeOperator) {
            NodeExpression node = parseNodeExpression(text, text.all(), range);
            if (!node) {
                return node.error();
            }
            return insertNode(std::move(*node));
        }
        return parseEdgeChain(text, *edgeOperator, range);
    }

    // Reads `subgraph id [title]` and pushes it on the stack of open subgraphs. Nodes first
    // mentioned before the matching `end` take a copy of that stack.
    std::optional<RichContentDiagnostic> openSubgraph(const MermaidText& text, MarkdownSourceRange range) {
        Span rest = text.trimmed({std::string_view("subgraph ").size(), text.text().size()});
        // The first `[` ends the id. As the text must also end in `]`, the bracket lies before the
        // last character and the title span below cannot have its end before its start; `[]` gives
        // an empty title.
        std::optional<std::size_t> bracket = text.find(rest, "[");
        if (!bracket || !text.hasSuffix(rest, "]")) {
            return syntaxFailure("Subgraph requires `subgraph id [title]`", range);
        }
        std::string_view id = text.view(text.trimmed({rest.begin, *bracket}));
        if (std::optional<RichContentDiagnostic> failure = identifierFailure(id, range, limits_)) {
            return failure;
        }
        std::expected<std::string, RichContentDiagnostic> title =
            parseFlowchartLabel(text, {*bracket + 1, rest.end - 1}, range, limits_);
        if (!title) {
            return title.error();
        }
        // The number of subgraphs already open is also the zero-based depth of the new one. With a
        // limit of 2, a third nested subgraph finds `open` at 2 and is refused with 3 observed
        // against 2 allowed.
        const int64_t open = static_cast<int64_t>(subgraphs_.size());
        if (open >= limits_.maximumMermaidNestingDepth) {
            return limitFailure("Mermaid subgraph nesting exceeds the limit", range, open + 1,
                                limits_.maximumMermaidNestingDepth);
        }
        subgraphs_.emplace_back(std::string(id), std::move(*title), open, range);
        return std::nullopt;
    }

    // Splits a node mention into its id and an optional bracketed label whose brackets choose the
    // shape. It stores nothing; the caller passes the result to `insertNode`.
    NodeExpression parseNodeExpression(const MermaidText& text, Span span, MarkdownSourceRange range) const {
        Span node = text.trimmed(span);
        // An operator with nothing on one side, as in `A -->` or `--> B`, ends up here with an
        // empty span.
        if (node.isEmpty()) {
            return std::unexpected(syntaxFailure("Missing Mermaid node", range));
        }
        // A letter followed by a combining mark is one character of several bytes. Checking the
        // character's length keeps the scan from accepting its first byte and cutting the
        // character in two.
        auto isSingleByteCharacter = [&](std::size_t offset) { return text.characterEnd(offset) == offset + 1; };
        const char first = text.text()[node.begin];
        if (!isSingleByteCharacter(node.begin) || !(first == '_' || (first >= 'A' && first <= 'Z') ||
                                                     (first >= 'a' && first <= 'z'))) {
            return std::unexpected(syntaxFailure("Invalid Mermaid identifier", range));
        }
        std::size_t idEnd = node.begin + 1;
        while (idEnd < node.end && isSingleByteCharacter(idEnd) && isIdentifierCharacter(text.text()[idEnd])) {
            ++idEnd;
        }
        std::string_view id = text.view({node.begin, idEnd});
        // The scan above has already ensured the permitted characters, so what this can still
        // refuse is an id over the byte limit.
        if (std::optional<RichContentDiagnostic> failure = identifierFailure(id, range, limits_)) {
            return std::unexpected(std::move(*failure));
        }

        MermaidNode result;
        result.id = std::string(id);
        result.sourceRange = range; // the subgraph stack is added when a new node is inserted
        Span rest = text.trimmed({idEnd, node.end});
        if (rest.isEmpty()) {
            // A bare mention takes its id as label. `insertNode` relies on this equality to
            // recognise it.
            result.label = result.id;
            result.shape = MermaidNodeShape::rectangle;
            return result;
        }
        Span inner;
        // Double parentheses must be tried before single ones: `A((x))` would also match the
        // rounded form and get the label `(x)` instead of a circle labelled `x`.
        if (text.hasPrefix(rest, "((") && text.hasSuffix(rest, "))") && text.characterCount(rest) >= 4) {
            result.shape = MermaidNodeShape::circle;
            inner = {rest.begin + 2, rest.end - 2};
        } else if (text.hasPrefix(rest, "[") && text.hasSuffix(rest, "]")) {
            result.shape = MermaidNodeShape::rectangle;
            inner = {rest.begin + 1, rest.end - 1};
        } else if (text.hasPrefix(rest, "(") && text.hasSuffix(rest, ")")) {
            result.shape = MermaidNodeShape::rounded;
            inner = {rest.begin + 1, rest.end - 1};
        } else if (text.hasPrefix(rest, "{") && text.hasSuffix(rest, "}")) {
            result.shape = MermaidNodeShape::decision;
            inner = {rest.begin + 1, rest.end - 1};
        } else {
            return std::unexpected(syntaxFailure("Malformed Mermaid node shape", range));
        }
        std::expected<std::string, RichContentDiagnostic> label = parseFlowchartLabel(text, inner, range, limits_);
        if (!label) {
            return std::unexpected(std::move(label.error()));
        }
        result.label = std::move(*label);
        return result;
    }

    // Adds a node on its first mention and merges later mentions into the stored one. For a new
    // node the count and the scratch charge are checked before either container changes.
    std::optional<RichContentDiagnostic> insertNode(MermaidNode node) {
        auto known = indexById_.find(node.id);
        if (known == indexById_.end()) {
            const int64_t count = static_cast<int64_t>(nodes_.size());
            if (count >= limits_.maximumMermaidNodes) {
                return limitFailure("Mermaid node count exceeds the limit", node.sourceRange, count + 1,
                                    limits_.maximumMermaidNodes);
            }
            // For `A[Start]` the charge is 256 + 1 + 5 = 262 bytes.
            const int64_t charge =
                saturatingAdd(nodeScratchBytes, saturatingAdd(byteLength(node.id), byteLength(node.label)));
            if (!work_.reserveScratch(charge)) {
                return scratchFailure(work_, charge, node.sourceRange);
            }
            // A copy of the stack as it stands now, so a later `end` does not change where the
            // node belongs.
            node.subgraphs = subgraphs_;
            // The index is taken before the push, when the size equals the position the node is
            // about to get. The id must also be copied here, before the node is moved away.
            indexById_.emplace(node.id, nodes_.size());
            nodes_.push_back(std::move(node));
            return std::nullopt;
        }
        // A bare mention (label equal to the id) never erases a label; the
        // first mention decides subgraph membership and the place in order.
        MermaidNode& existing = nodes_[known->second];
        // After `A[Start]`, the mention in `A --> B` keeps `Start`, while `A(Go)` replaces both
        // label and shape. Label and shape change together, so a kept label also keeps its shape.
        const bool bare = node.label == node.id;
        if (!(bare && existing.label != existing.id)) {
            existing.label = std::move(node.label);
            existing.shape = node.shape;
        }
        // Updated even when the label is kept, so the range is that of the latest mention.
        existing.sourceRange = node.sourceRange;
        return std::nullopt;
    }

    // Reads `A --> B --- C` from left to right and stores one edge per operator. `currentId` and
    // `edgeOperator` describe the edge still waiting for its target, and `rest` is the text not
    // yet read.
    std::optional<RichContentDiagnostic> parseEdgeChain(const MermaidText& text, EdgeOperator edgeOperator,
                                                        MarkdownSourceRange range) {
        NodeExpression first = parseNodeExpression(text, {0, edgeOperator.span.begin}, range);
        if (!first) {
            return first.error();
        }
        std::string currentId = first->id;
        if (std::optional<RichContentDiagnostic> failure = insertNode(std::move(*first))) {
            return failure;
        }

        // For `A --> B --- C` this starts at offset 5. The first round finds the next operator at
        // 8 to 11, takes `B` from before it and stores A to B with an arrow; the second round
        // starts at 11, finds no operator and stores B to C without one.
        Span rest{edgeOperator.span.end, text.text().size()};
        while (true) {
            rest = text.trimmed(rest);
            std::optional<std::string> label;
            if (text.hasPrefix(rest, "|")) {
                std::optional<std::size_t> closingBar;
                // Looks for the closing bar and steps over the character after a backslash, so
                // `\|` does not end the label. Moving by whole characters keeps the offset on
                // character boundaries.
                for (std::size_t offset = rest.begin + 1; offset < rest.end;) {
                    if (text.isCharacter(offset, '\\')) {
                        offset = text.characterEnd(offset);
                        if (offset < rest.end) {
                            offset = text.characterEnd(offset);
                        }
                        continue;
                    }
                    if (text.isCharacter(offset, '|')) {
                        closingBar = offset;
                        break;
                    }
                    offset = text.characterEnd(offset);
                }
                if (!closingBar) {
                    return syntaxFailure("Unclosed Mermaid edge label", range);
                }
                std::expected<std::string, RichContentDiagnostic> parsed =
                    parseFlowchartLabel(text, {rest.begin + 1, *closingBar}, range, limits_);
                if (!parsed) {
                    return parsed.error();
                }
                label = std::move(*parsed);
                // The label must be cut off before the next operator is sought; otherwise the
                // arrow inside `|x --> y|` would be taken for an edge of the chain.
                rest = text.trimmed({*closingBar + 1, rest.end});
            }

            std::optional<EdgeOperator> next = findEdgeOperator(text, rest);
            Span targetSpan = next ? Span{rest.begin, next->span.begin} : rest;
            NodeExpression target = parseNodeExpression(text, targetSpan, range);
            if (!target) {
                return target.error();
            }
            // Copied before the node is moved away, because the id is needed as this edge's target
            // and as the source of the next edge.
            std::string targetId = target->id;
            if (std::optional<RichContentDiagnostic> failure = insertNode(std::move(*target))) {
                return failure;
            }

            // Both end nodes are stored by now, so an edge never names an id that is absent from
            // the node list.
            const int64_t edgeCount = static_cast<int64_t>(edges_.size());
            if (edgeCount >= limits_.maximumMermaidEdges) {
                return limitFailure("Mermaid edge count exceeds the limit", range, edgeCount + 1,
                                    limits_.maximumMermaidEdges);
            }
            const int64_t charge = saturatingAdd(edgeScratchBytes, label ? byteLength(*label) : 0);
            if (!work_.reserveScratch(charge)) {
                return scratchFailure(work_, charge, range);
            }
            // Style and arrow come from the operator to the left of the target; `next` belongs to
            // the following edge.
            edges_.push_back(MermaidEdge{currentId, targetId, std::move(label), edgeOperator.style,
                                         edgeOperator.arrow, range});
            if (!next) {
                return std::nullopt;
            }
            currentId = std::move(targetId);
            edgeOperator = *next;
            rest = {next->span.end, rest.end};
        }
    }

    MermaidDirection direction_;
    const MarkdownLimits& limits_;
    RichContentWorkGuard& work_;
    std::vector<MermaidNode> nodes_; // in the order of first mention
    // Position in `nodes_` by id. Nodes are appended and not removed or reordered during the
    // parse, which keeps the positions valid where pointers would break as the vector grows.
    std::unordered_map<std::string, std::size_t> indexById_;
    std::vector<MermaidEdge> edges_;
    std::vector<MermaidSubgraph> subgraphs_; // open, outermost first
};

} // namespace

// Uses a fresh parser for each call, so no nodes or open subgraphs carry over from one diagram to
// another.
MermaidParseResult parseFlowchart(const std::vector<SourceLine>& statements, MermaidDirection direction,
                                  const MarkdownLimits& limits, RichContentWorkGuard& work) {
    return FlowchartParser(direction, limits, work).run(statements);
}

} // namespace velto::MermaidParser

/*
 * Checks how flowchart statements become nodes, edges and subgraphs, and which diagnostic a
 * malformed or oversized flowchart gives. Successful cases build the expected diagram with `node`,
 * `bare` and `edge`, and `expectModels` compares it whole with the parsed one, so labels, order
 * and source ranges all matter. Failing cases form a table of exact diagnostics with byte ranges.
 * Both kinds put the same 9-byte header in front of the tested text, which is why the first
 * statement's ranges start at 9.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/tests/mermaid/MermaidTestSupport.hpp"

namespace velto {
namespace {

using namespace MermaidTest;

// Takes its strings and subgraph list by value and moves them into the node, so callers can pass
// literals and temporaries. The list holds the enclosing subgraphs, outermost first, and is empty
// for a node at the top level.
MermaidNode node(std::string id, std::string label, MermaidNodeShape shape, MarkdownSourceRange at,
                 std::vector<MermaidSubgraph> subgraphs = {}) {
    return MermaidNode{std::move(id), std::move(label), shape, std::move(subgraphs), at};
}

// The node expected from a mention without a shape: a rectangle labelled with its own id.
MermaidNode bare(std::string id, MarkdownSourceRange at, std::vector<MermaidSubgraph> subgraphs = {}) {
    // Copied before the call below, because `id` is moved there and the order in which arguments
    // are evaluated is not fixed; reading it in the same call could yield an emptied string.
    std::string label = id;
    return node(std::move(id), std::move(label), MermaidNodeShape::rectangle, at, std::move(subgraphs));
}

// The defaults describe a plain `-->`: solid, with an arrowhead and no label. A missing label and
// an empty one are different values, so `A-->||B` needs an explicit "" here.
MermaidEdge edge(std::string from, std::string to, MarkdownSourceRange at,
                 MermaidEdgeStyle style = MermaidEdgeStyle::solid, bool arrow = true,
                 std::optional<std::string> label = std::nullopt) {
    // The label comes before style and arrow in the model but last in the parameters, so that the
    // common calls can leave it out.
    return MermaidEdge{std::move(from), std::move(to), std::move(label), style, arrow, at};
}

// One successful parse: a flowchart body and the complete diagram it must produce. Nodes are
// listed in order of first mention, because the comparison depends on order.
struct ModelCase {
    const char* label;
    std::string source; // after the header "graph TD\n" (9 bytes)
    std::vector<MermaidNode> nodes;
    std::vector<MermaidEdge> edges;
};

// Parses the cases one by one and compares entire diagrams, so an extra node or a range that is
// off by one fails the case.
void expectModels(const std::vector<ModelCase>& cases) {
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.label);
        MermaidParseResult result = parseWith("graph TD\n" + c.source);
        // A failed parse leaves this function at once and skips the remaining cases, but the
        // calling test carries on after the call. A mere mismatch below does not stop the loop.
        ASSERT_TRUE(result.succeeded()) << result.diagnostics.front();
        EXPECT_EQ(*result.diagram,
                  MermaidDiagram::flowchart(MermaidDirection::topDown, c.nodes, c.edges));
    }
}

TEST(MermaidFlowchart, NodesAndShapes) {
    // A node's range spans its whole statement, so `A[Start here]` gives 13 bytes from 9. A circle
    // needs both `((` and `))`: `A(((x)` closes with a single parenthesis and is therefore
    // rounded, with `((x` as its label. Escapes are decoded only inside quotes, so `\n` becomes a
    // line break there and stays two characters elsewhere. Reserved words count as such only when
    // a space follows, which makes `subgraph` alone and `class-->B` ordinary nodes.
    expectModels({
        {"bare node", "A", {bare("A", range(9, 1))}, {}},
        {"rectangle", "A[Start here]", {node("A", "Start here", MermaidNodeShape::rectangle, range(9, 13))}, {}},
        {"rounded", "b(Round)", {node("b", "Round", MermaidNodeShape::rounded, range(9, 8))}, {}},
        {"decision", "_x{Yes?}", {node("_x", "Yes?", MermaidNodeShape::decision, range(9, 8))}, {}},
        {"circle", "c((Ring))", {node("c", "Ring", MermaidNodeShape::circle, range(9, 9))}, {}},
        {"empty circle", "c(())", {node("c", "", MermaidNodeShape::circle, range(9, 5))}, {}},
        {"parentheses without a circle", "A(((x)", {node("A", "((x", MermaidNodeShape::rounded, range(9, 6))}, {}},
        {"brackets inside parentheses are label text", "r([x])",
         {node("r", "[x]", MermaidNodeShape::rounded, range(9, 6))}, {}},
        {"spaces inside the shape stay", "A[ a b ]", {node("A", " a b ", MermaidNodeShape::rectangle, range(9, 8))},
         {}},
        {"space between id and shape", "A  [x]", {node("A", "x", MermaidNodeShape::rectangle, range(9, 6))}, {}},
        {"quoted label with escapes", R"(A["say \"hi\"\\\nnow"])",
         {node("A", "say \"hi\"\\\nnow", MermaidNodeShape::rectangle, range(9, 22))}, {}},
        {"unquoted label keeps backslashes", R"(A[a\nb])", {node("A", "a\\nb", MermaidNodeShape::rectangle, range(9, 7))},
         {}},
        {"hyphens and digits in identifiers", "node-1_b", {bare("node-1_b", range(9, 8))}, {}},
        {"subgraph without a space is a node", "subgraph", {bare("subgraph", range(9, 8))}, {}},
        {"directive word followed by an operator", "class-->B",
         {bare("class", range(9, 9)), bare("B", range(9, 9))},
         {edge("class", "B", range(9, 9))}},
    });
}

TEST(MermaidFlowchart, EdgeChains) {
    // Everything in a chain shares the range of the full statement: `A-->B-->C` gives all three
    // nodes and both edges range(9, 9). Hyphens belong to an id until an operator begins, so
    // `A-B-->C` links `A-B` to `C`. Operators inside brackets are label text. An escaped bar does
    // not end an edge label, but its backslash stays in the unquoted text, whereas a quoted label
    // loses its quotes.
    expectModels({
        {"chain of two solid arrows", "A-->B-->C",
         {bare("A", range(9, 9)), bare("B", range(9, 9)), bare("C", range(9, 9))},
         {edge("A", "B", range(9, 9)), edge("B", "C", range(9, 9))}},
        {"open line", "A --- B", {bare("A", range(9, 7)), bare("B", range(9, 7))},
         {edge("A", "B", range(9, 7), MermaidEdgeStyle::solid, false)}},
        {"dotted and thick", "A-.->B==>C",
         {bare("A", range(9, 10)), bare("B", range(9, 10)), bare("C", range(9, 10))},
         {edge("A", "B", range(9, 10), MermaidEdgeStyle::dotted), edge("B", "C", range(9, 10), MermaidEdgeStyle::thick)}},
        {"hyphenated id before an operator", "A-B-->C", {bare("A-B", range(9, 7)), bare("C", range(9, 7))},
         {edge("A-B", "C", range(9, 7))}},
        {"edge label between bars", "A -->|yes| B-->C",
         {bare("A", range(9, 16)), bare("B", range(9, 16)), bare("C", range(9, 16))},
         {edge("A", "B", range(9, 16), MermaidEdgeStyle::solid, true, "yes"), edge("B", "C", range(9, 16))}},
        {"empty edge label is present", "A-->||B", {bare("A", range(9, 7)), bare("B", range(9, 7))},
         {edge("A", "B", range(9, 7), MermaidEdgeStyle::solid, true, "")}},
        {"escaped bar inside a label", R"(A-->|a\|b|B)", {bare("A", range(9, 11)), bare("B", range(9, 11))},
         {edge("A", "B", range(9, 11), MermaidEdgeStyle::solid, true, R"(a\|b)")}},
        {"quoted edge label", R"(A-->|"x y"|B)", {bare("A", range(9, 12)), bare("B", range(9, 12))},
         {edge("A", "B", range(9, 12), MermaidEdgeStyle::solid, true, "x y")}},
        {"operator inside a shape", "A[a-->b]-->B",
         {node("A", "a-->b", MermaidNodeShape::rectangle, range(9, 12)), bare("B", range(9, 12))},
         {edge("A", "B", range(9, 12))}},
        {"operator inside a quoted label", "A[\"-->\"]==>B",
         {node("A", "-->", MermaidNodeShape::rectangle, range(9, 12)), bare("B", range(9, 12))},
         {edge("A", "B", range(9, 12), MermaidEdgeStyle::thick)}},
    });
}

TEST(MermaidFlowchart, MergingAndSubgraphs) {
    // The third argument is the nesting depth, 0 for the outermost. `X` and its newline fill bytes
    // 9 and 10, so this opening line starts at 11 and takes 21 bytes with its newline.
    const MermaidSubgraph outer("one", "First", 0, range(11, 21));
    // Starts at 11 + 21 = 32. The title runs to the last bracket of the line, which keeps the
    // inner `[2]` as text.
    const MermaidSubgraph inner("two", "Second [2]", 1, range(32, 26));
    // Mentioning a node again moves its range but not its place in the list: `A` stays ahead of
    // `B` although its range ends up at byte 20. Label and shape change together, and only if the
    // new label differs from the id, so `A(A)` does not turn the rectangle into a rounded node. In
    // the nested case `X` is mentioned again inside both subgraphs yet belongs to neither, because
    // its first mention came before them.
    expectModels({
        {"bare mention keeps label and shape; range follows the latest mention", "A[Label]\nB\nA",
         {node("A", "Label", MermaidNodeShape::rectangle, range(20, 1)), bare("B", range(18, 2))}, {}},
        {"new label and shape replace the old", "A[Label]\nA{Other}",
         {node("A", "Other", MermaidNodeShape::decision, range(18, 8))}, {}},
        {"shape whose label is the id counts as bare", "A[Label]\nA(A)",
         {node("A", "Label", MermaidNodeShape::rectangle, range(18, 4))}, {}},
        {"nested subgraphs", "X\nsubgraph one [First]\nsubgraph two [Second [2]]\nA-->X\nend\nend\nB",
         {bare("X", range(58, 6)), bare("A", range(58, 6), {outer, inner}), bare("B", range(72, 1))},
         {edge("A", "X", range(58, 6))}},
    });

    // A reopened subgraph is another value: both count in the estimate.
    MermaidParseResult reopened =
        parseWith("graph TD\nsubgraph s [S]\nA\nend\nsubgraph s [S]\nB\nend");
    // The two blocks have the same id and title but open at bytes 9 and 30, so their source ranges
    // differ.
    ASSERT_TRUE(reopened.succeeded());
    EXPECT_EQ(MermaidParser::estimatedPrimitiveCount(*reopened.diagram), 8 + 6);
}

TEST(MermaidFlowchart, Diagnostics) {
    const std::string header = "graph TD\n";
    // Blame falls on the statement at fault, except that an unclosed subgraph is reported at its
    // opening line: here the single `end` closes `b` and leaves `a` open. In `A----B` the operator
    // takes three hyphens, leaving `-B` as an invalid id. Quotes do not shield a bar in an edge
    // label, so `"x|y"` is cut after `"x` and found unbalanced. Count limits name the first value
    // over the limit: the second `A` in `A-->B-->A-->C` is not counted again, so `C` is the third
    // node. In the last row both nodes, 2 * 258 = 516, are charged before the edge.
    expectFailures({
        {"unclosed subgraph", header + "subgraph a [A]\nsubgraph b [B]\nX\nend",
         syntax("Unclosed Mermaid subgraph", range(9, 15))},
        {"only subgraphs", header + "subgraph a [A]\nend", syntax("Flowchart has no nodes", MarkdownSourceRange::zero)},
        {"unexpected end", header + "A\nend", syntax("Unexpected Mermaid `end`", range(11, 3))},
        {"subgraph without title", header + "subgraph a", syntax("Subgraph requires `subgraph id [title]`", range(9, 10))},
        {"subgraph title not at the end", header + "subgraph a [A] x",
         syntax("Subgraph requires `subgraph id [title]`", range(9, 16))},
        {"invalid subgraph id", header + "subgraph 1a [A]", syntax("Invalid Mermaid identifier", range(9, 15))},
        {"subgraph nesting", header + "subgraph a [A]\nsubgraph b [B]",
         limit("Mermaid subgraph nesting exceeds the limit", range(24, 14), 2, 1),
         [](MarkdownLimits& l) { l.maximumMermaidNestingDepth = 1; }},
        {"style directive", header + "style A fill:#f9f", syntax("Unsupported Mermaid directive: style", range(9, 17))},
        {"classDef directive", header + "classDef x fill:#f9f",
         syntax("Unsupported Mermaid directive: classDef", range(9, 20))},
        {"click directive", header + "click A call cb()", syntax("Unsupported Mermaid directive: click", range(9, 17))},
        {"node named like a directive", header + "class --> B", syntax("Unsupported Mermaid directive: class", range(9, 11))},
        {"initialization inside a statement", header + "A[%%{x}]",
         syntax("Unsupported Mermaid directive: initialization", range(9, 8))},
        {"id starting with a digit", header + "1A", syntax("Invalid Mermaid identifier", range(9, 2))},
        {"id with an accented letter", header + "\xC3\x89t\xC3\xA9", syntax("Invalid Mermaid identifier", range(9, 5))},
        {"id letter with a combining mark", header + "e\xCC\x81", syntax("Invalid Mermaid identifier", range(9, 3))},
        {"missing target", header + "A-->", syntax("Missing Mermaid node", range(9, 4))},
        {"nothing after the closing bar", header + "A-->|x|", syntax("Missing Mermaid node", range(9, 7))},
        {"missing source", header + "-->B", syntax("Missing Mermaid node", range(9, 4))},
        {"unclosed edge label", header + "A-->|x B", syntax("Unclosed Mermaid edge label", range(9, 8))},
        {"text after the shape", header + "A[x] y", syntax("Malformed Mermaid node shape", range(9, 6))},
        {"unterminated shape", header + "A[x", syntax("Malformed Mermaid node shape", range(9, 3))},
        {"four hyphens leave a hyphen before the target", header + "A----B",
         syntax("Invalid Mermaid identifier", range(9, 6))},
        {"bars inside a quoted edge label", header + R"(A-->|"x|y"|B)",
         syntax("Unbalanced quoted Mermaid label", range(9, 12))},
        {"unbalanced quoted label", header + "A[\"x]", syntax("Unbalanced quoted Mermaid label", range(9, 5))},
        {"lone quote", header + "A[\"]", syntax("Unbalanced quoted Mermaid label", range(9, 4))},
        {"unsupported escape", header + "A[\"a\\tb\"]", syntax("Unsupported escape in Mermaid label", range(9, 9))},
        {"trailing escape", header + "A[\"a\\\"]", syntax("Trailing escape in Mermaid label", range(9, 7))},
        {"identifier byte limit", header + "ABCD", limit("Mermaid identifier exceeds the byte limit", range(9, 4), 4, 3),
         [](MarkdownLimits& l) { l.maximumMermaidIdentifierBytes = 3; }},
        {"label byte limit", header + "A[abcd]", limit("Mermaid label exceeds the byte limit", range(9, 7), 4, 3),
         [](MarkdownLimits& l) { l.maximumMermaidLabelBytes = 3; }},
        {"node count", header + "A-->B-->A-->C", limit("Mermaid node count exceeds the limit", range(9, 13), 3, 2),
         [](MarkdownLimits& l) { l.maximumMermaidNodes = 2; }},
        {"edge count", header + "A-->B\nB-->A", limit("Mermaid edge count exceeds the limit", range(15, 5), 2, 1),
         [](MarkdownLimits& l) { l.maximumMermaidEdges = 1; }},
        {"primitive count", header + "A-->B",
         limit("Mermaid vector primitive count exceeds the limit", MarkdownSourceRange::zero, 12, 11),
         [](MarkdownLimits& l) { l.maximumMermaidPrimitives = 11; }},
        // Up front 2 * 14, statements 128 + 8 and 128 + 5: 297; node A costs 258.
        {"node charge refused", header + "A-->B",
         limit("Mermaid scratch storage exceeds the render budget", range(9, 5), 297 + 258, 297 + 257), nullptr,
         297 + 257},
        {"edge charge refused", header + "A-->|ab|B",
         limit("Mermaid scratch storage exceeds the render budget", range(9, 9), 309 + 516 + 194, 309 + 516 + 193),
         nullptr, 309 + 516 + 193},
    });

    // Limits are inclusive: a label of 4 bytes passes under a limit of 4, where the table above
    // refuses it under 3.
    MarkdownLimits exact = MarkdownLimits::standard();
    exact.maximumMermaidLabelBytes = 4;
    EXPECT_TRUE(parseWith(header + "A[abcd]", exact).succeeded());
    // Set on the same object, so the label limit of 4 still applies; the labels here have one byte
    // each. Five mentions make only two distinct nodes, which just fits, and repeating an edge is
    // no error.
    exact.maximumMermaidNodes = 2;
    EXPECT_TRUE(parseWith(header + "A-->B\nA-->B\nB", exact).succeeded());
}

// Membership is decided by a node's first mention. `A` appears before the subgraph, so using it in
// an edge inside does not pull it in, while `B` is new there and joins `s`.
TEST(MermaidFlowchart, NodeFirstMentionedOutsideStaysOutside) {
    MermaidParseResult result = parseWith("graph LR\nA\nsubgraph s [S]\nA-->B\nend");
    ASSERT_TRUE(result.succeeded());
    const auto& nodes = result.diagram->asFlowchart()->nodes;
    // Guards the two index accesses that follow.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_TRUE(nodes[0].subgraphs.empty());
    // The header and the line `A` take 9 + 2 bytes, so the subgraph opens at 11; its line has 14
    // characters and a newline.
    EXPECT_EQ(nodes[1].subgraphs, std::vector<MermaidSubgraph>{MermaidSubgraph("s", "S", 0, range(11, 15))});
}

} // namespace
} // namespace velto

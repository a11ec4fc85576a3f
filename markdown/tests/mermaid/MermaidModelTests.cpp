/*
 * Checks the Mermaid value types on objects built by hand, so no diagram text is parsed here. Raw
 * enum strings and JSON go through their conversions in both directions, and both the accepted
 * values and the exact decoding errors are compared. Other tests pin what constructors derive from
 * their arguments, and how equality and hashing see the result. The last test feeds hand-made
 * diagrams to the parser's primitive estimate, whose totals show the cost of each added element.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <unordered_map>

#include "markdown/mermaid/MermaidParser.hpp"

namespace velto {
namespace {

// Raw strings match exactly, case included: "TD" is accepted while "td" and "TB" give nullopt. The
// raw string may also differ from the enumerator's name, as "RL" does for rightLeft.
TEST(MermaidModel, RawValues) {
    EXPECT_EQ(fromRaw<MermaidDirection>("TD"), MermaidDirection::topDown);
    EXPECT_EQ(fromRaw<MermaidDirection>("TB"), std::nullopt);
    EXPECT_EQ(fromRaw<MermaidDirection>("td"), std::nullopt);
    EXPECT_EQ(rawValue(MermaidDirection::rightLeft), "RL");
    EXPECT_EQ(fromRaw<MermaidNodeShape>("stadium"), MermaidNodeShape::stadium);
    EXPECT_EQ(fromRaw<MermaidMessageTerminator>("openArrow"), MermaidMessageTerminator::openArrow);
    EXPECT_EQ(fromRaw<MermaidSequenceControlBoundary>("Alternate"), std::nullopt);
    EXPECT_EQ(rawValue(MermaidSequenceControlKind::par), "par");

    EXPECT_EQ(encodeRawValue(MermaidEdgeStyle::dotted), nlohmann::json("dotted"));
    EXPECT_EQ(decodeRawValue<MermaidDirection>(nlohmann::json("LR")), MermaidDirection::leftRight);
    // The enumerator's own name is not a raw value, so a string such as "leftRight" is an
    // invalidValue. A JSON number is not a string at all and gives typeMismatch instead.
    EXPECT_EQ(decodeRawValue<MermaidDirection>(nlohmann::json("leftRight")),
              std::unexpected(DecodingError::invalidValue));
    EXPECT_EQ(decodeRawValue<MermaidNotePosition>(nlohmann::json(1)),
              std::unexpected(DecodingError::typeMismatch));
}

TEST(MermaidModel, SubgraphValueAndCoding) {
    // The constructor raises a negative depth to zero, so -1 is stored as 0.
    EXPECT_EQ(MermaidSubgraph("s", "S", -1, MarkdownSourceRange::zero).depth, 0);

    // The two values differ only in where their source range starts, 10 against 40. That is enough
    // to make them unequal, so a subgraph opened twice under one id stays two map keys.
    MermaidSubgraph first("s", "Title", 1, MarkdownSourceRange(10, 12));
    MermaidSubgraph reopened("s", "Title", 1, MarkdownSourceRange(40, 12));
    EXPECT_NE(first, reopened);
    std::unordered_map<MermaidSubgraph, int> map{{first, 1}, {reopened, 2}};
    EXPECT_EQ(map.size(), 2u);

    nlohmann::json encoded = first.toJson();
    EXPECT_EQ(encoded, nlohmann::json::parse(
                           R"({"id":"s","title":"Title","depth":1,"sourceRange":{"location":10,"length":12}})"));
    EXPECT_EQ(MermaidSubgraph::fromJson(encoded), first);

    // Decoding does not go through the constructor's clamp: a depth of -1 in the JSON comes back
    // as -1.
    nlohmann::json negative = encoded;
    negative["depth"] = -1;
    ASSERT_TRUE(MermaidSubgraph::fromJson(negative).has_value());
    EXPECT_EQ(MermaidSubgraph::fromJson(negative)->depth, -1);

    // An absent key and a key of the wrong type are told apart, while an unknown key such as
    // "colour" is ignored and the value still decodes equal to the original.
    nlohmann::json missing = encoded;
    missing.erase("title");
    EXPECT_EQ(MermaidSubgraph::fromJson(missing), std::unexpected(DecodingError::missingKey));
    nlohmann::json wrongType = encoded;
    wrongType["depth"] = "1";
    EXPECT_EQ(MermaidSubgraph::fromJson(wrongType), std::unexpected(DecodingError::typeMismatch));
    nlohmann::json extra = encoded;
    extra["colour"] = "red";
    EXPECT_EQ(MermaidSubgraph::fromJson(extra), first);
}

TEST(MermaidModel, MessageWithoutEventTakesItFromTheArrowFlag) {
    // The fifth argument is the arrow flag. With no event given, false yields a line terminator
    // and true an arrow terminator; an event that is passed in is used for notes and other
    // non-message entries.
    MermaidMessage plain("a", "b", "hi", false, false, std::nullopt, MarkdownSourceRange::zero);
    EXPECT_EQ(plain.event, MermaidSequenceEvent::message(MermaidMessageTerminator::line));
    MermaidMessage headed("a", "b", "hi", true, true, std::nullopt, MarkdownSourceRange::zero);
    EXPECT_EQ(headed.event, MermaidSequenceEvent::message(MermaidMessageTerminator::arrow));
    MermaidMessage note("a", "a", "n", false, false, MermaidSequenceEvent::note(MermaidNotePosition::over, {"a"}),
                        MarkdownSourceRange::zero);
    EXPECT_NE(std::hash<MermaidMessage>{}(note), std::hash<MermaidMessage>{}(plain));
    // Depth is part of a control event's identity: two `end` events of the same kind at depths 0
    // and 1 are unequal.
    EXPECT_NE(MermaidSequenceEvent::control(MermaidSequenceControlKind::alt, MermaidSequenceControlBoundary::end, 0),
              MermaidSequenceEvent::control(MermaidSequenceControlKind::alt, MermaidSequenceControlBoundary::end, 1));
}

TEST(MermaidModel, ParseResultShapes) {
    MermaidDiagram diagram = MermaidDiagram::sequence({}, {});
    // Success needs both a diagram and an empty list of diagnostics; either condition failing is
    // enough to make the result a failure.
    EXPECT_TRUE(MermaidParseResult(diagram, {}, {}).succeeded());
    EXPECT_FALSE(MermaidParseResult(diagram, {"a message"}, {}).succeeded());
    EXPECT_FALSE(MermaidParseResult(std::nullopt, {}, {}).succeeded());

    RichContentDiagnostic detail{"KX-SYN-101", "Mermaid diagram is empty", MarkdownSourceRange::zero, std::nullopt,
                                 std::nullopt};
    // When details are given, the plain texts are rebuilt from them as "code: message", and the
    // passed "other" and "texts" are dropped. The hash therefore matches that of a result built
    // with no texts.
    MermaidParseResult failure(std::nullopt, {"other", "texts"}, {detail});
    EXPECT_EQ(failure.diagnostics, std::vector<std::string>{"KX-SYN-101: Mermaid diagram is empty"});
    EXPECT_EQ(std::hash<MermaidParseResult>{}(failure),
              std::hash<MermaidParseResult>{}(MermaidParseResult(std::nullopt, {}, {detail})));
}

TEST(MermaidModel, PrimitiveEstimate) {
    const MarkdownSourceRange zero = MarkdownSourceRange::zero;
    MermaidNode a{"A", "A", MermaidNodeShape::rectangle, {}, zero};
    MermaidNode b{"B", "B", MermaidNodeShape::rectangle, {}, zero};
    MermaidEdge arrowed{"A", "B", std::nullopt, MermaidEdgeStyle::solid, true, zero};
    // Each node counts 4 and an arrowed edge without a label counts 4, so 2 * 4 + 4 = 12.
    EXPECT_EQ(MermaidParser::estimatedPrimitiveCount(MermaidDiagram::flowchart(MermaidDirection::topDown, {a, b},
                                                                                {arrowed})),
              12);

    MermaidEdge plainLabelled{"A", "B", std::string(), MermaidEdgeStyle::solid, false, zero};
    // Both subgraphs share id, title and depth but not their range, so they count separately at 3
    // each. Two nodes sit in `outer`, which is still counted once.
    MermaidSubgraph outer("s", "S", 0, MarkdownSourceRange(13, 14));
    MermaidSubgraph reopened("s", "S", 0, MarkdownSourceRange(40, 14));
    MermaidNode inOuter{"C", "C", MermaidNodeShape::circle, {outer}, zero};
    MermaidNode alsoInOuter{"D", "D", MermaidNodeShape::circle, {outer}, zero};
    MermaidNode inReopened{"E", "E", MermaidNodeShape::circle, {reopened}, zero};
    // 5 nodes, an arrowed edge, an unarrowed edge with an empty label, two distinct subgraphs.
    EXPECT_EQ(MermaidParser::estimatedPrimitiveCount(MermaidDiagram::flowchart(
                  MermaidDirection::topDown, {a, b, inOuter, alsoInOuter, inReopened}, {arrowed, plainLabelled})),
              20 + 4 + 3 + 6);

    MermaidParticipant p{"p", "p", false, zero};
    MermaidParticipant q{"q", "q", true, zero};
    std::vector<MermaidMessage> messages = {
        MermaidMessage("p", "q", "hi", false, true, std::nullopt, zero),
        MermaidMessage("p", "p", "n", false, false, MermaidSequenceEvent::note(MermaidNotePosition::left, {"p"}), zero),
        MermaidMessage({}, {}, {}, false, false, MermaidSequenceEvent::autonumber(), zero),
    };
    // Two participants, one labelled arrow, one note and one autonumber entry come to 16 in total.
    EXPECT_EQ(MermaidParser::estimatedPrimitiveCount(MermaidDiagram::sequence({p, q}, messages)), 16);
    // An activation and the start of a loop are appended to the same list, and together they raise
    // the estimate by 5, from 16 to 21.
    messages.push_back(MermaidMessage("p", "p", {}, false, false, MermaidSequenceEvent::activation("p", true), zero));
    messages.push_back(MermaidMessage({}, {}, {}, false, false,
                                      MermaidSequenceEvent::control(MermaidSequenceControlKind::loop,
                                                                    MermaidSequenceControlBoundary::start, 0),
                                      zero));
    EXPECT_EQ(MermaidParser::estimatedPrimitiveCount(MermaidDiagram::sequence({p, q}, messages)), 21);
}

} // namespace
} // namespace velto

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "markdown/base/Hash.hpp"
#include "markdown/mermaid/MermaidEnumerations.hpp"
#include "markdown/mermaid/MermaidSubgraph.hpp"
#include "markdown/rich/MarkdownSourceRange.hpp"

// The Mermaid diagram model: a flowchart (nodes, edges, subgraphs through the
// nodes) or a sequence diagram (participants and an ordered list of messages).
// Every value is immutable once the parser has built it and compares and
// hashes by all of its fields.
namespace velto {

struct MermaidNode {
    std::string id;
    std::string label;
    MermaidNodeShape shape = MermaidNodeShape::rectangle;
    std::vector<MermaidSubgraph> subgraphs; // open at the first mention, outermost first
    MarkdownSourceRange sourceRange;        // the latest statement that mentions the node

    friend bool operator==(const MermaidNode&, const MermaidNode&) = default;
};

struct MermaidEdge {
    std::string from;
    std::string to;
    std::optional<std::string> label;
    MermaidEdgeStyle style = MermaidEdgeStyle::solid;
    bool arrow = true; // an arrowhead at `to`
    MarkdownSourceRange sourceRange;

    friend bool operator==(const MermaidEdge&, const MermaidEdge&) = default;
};

struct MermaidParticipant {
    std::string id;
    std::string label;
    bool actor = false;
    MarkdownSourceRange sourceRange; // the latest statement that declared or mentioned it

    friend bool operator==(const MermaidParticipant&, const MermaidParticipant&) = default;
};

// What one entry of a sequence diagram is.
struct MermaidSequenceEvent {
    struct Message {
        MermaidMessageTerminator terminator = MermaidMessageTerminator::arrow;
        friend bool operator==(const Message&, const Message&) = default;
    };
    struct Note {
        MermaidNotePosition position = MermaidNotePosition::over;
        std::vector<std::string> participants; // in the order written
        friend bool operator==(const Note&, const Note&) = default;
    };
    struct Activation {
        std::string participant;
        bool active = true;
        friend bool operator==(const Activation&, const Activation&) = default;
    };
    struct Control {
        MermaidSequenceControlKind kind = MermaidSequenceControlKind::loop;
        MermaidSequenceControlBoundary boundary = MermaidSequenceControlBoundary::start;
        int64_t depth = 0; // blocks open around the block; the same for its start, alternates and end
        friend bool operator==(const Control&, const Control&) = default;
    };
    struct Autonumber {
        friend bool operator==(const Autonumber&, const Autonumber&) = default;
    };

    std::variant<Message, Note, Activation, Control, Autonumber> value;

    static MermaidSequenceEvent message(MermaidMessageTerminator terminator) { return {Message{terminator}}; }
    static MermaidSequenceEvent note(MermaidNotePosition position, std::vector<std::string> participants) {
        return {Note{position, std::move(participants)}};
    }
    static MermaidSequenceEvent activation(std::string participant, bool active) {
        return {Activation{std::move(participant), active}};
    }
    static MermaidSequenceEvent control(MermaidSequenceControlKind kind, MermaidSequenceControlBoundary boundary,
                                        int64_t depth) {
        return {Control{kind, boundary, depth}};
    }
    static MermaidSequenceEvent autonumber() { return {Autonumber{}}; }

    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const MermaidSequenceEvent&, const MermaidSequenceEvent&) = default;
};

// One entry of a sequence diagram; the fields other than `event` hold what
// each event kind gives them (see the sequence parser).
struct MermaidMessage {
    std::string from;
    std::string to;
    std::string label;
    bool dotted = false;
    bool arrow = false;
    MermaidSequenceEvent event = MermaidSequenceEvent::message(MermaidMessageTerminator::line);
    MarkdownSourceRange sourceRange;

    MermaidMessage() = default;
    // Without an event the message is `message(arrow)` when `arrow` is true
    // and `message(line)` otherwise.
    MermaidMessage(std::string from, std::string to, std::string label, bool dotted, bool arrow,
                   std::optional<MermaidSequenceEvent> event, MarkdownSourceRange sourceRange);

    friend bool operator==(const MermaidMessage&, const MermaidMessage&) = default;
};

struct MermaidDiagram {
    struct Flowchart {
        MermaidDirection direction = MermaidDirection::topDown;
        std::vector<MermaidNode> nodes; // in the order of first mention
        std::vector<MermaidEdge> edges; // in statement order
        friend bool operator==(const Flowchart&, const Flowchart&) = default;
    };
    struct Sequence {
        std::vector<MermaidParticipant> participants; // in the order of first mention
        std::vector<MermaidMessage> messages;         // in statement order
        friend bool operator==(const Sequence&, const Sequence&) = default;
    };

    std::variant<Flowchart, Sequence> value;

    static MermaidDiagram flowchart(MermaidDirection direction, std::vector<MermaidNode> nodes,
                                    std::vector<MermaidEdge> edges) {
        return {Flowchart{direction, std::move(nodes), std::move(edges)}};
    }
    static MermaidDiagram sequence(std::vector<MermaidParticipant> participants, std::vector<MermaidMessage> messages) {
        return {Sequence{std::move(participants), std::move(messages)}};
    }

    const Flowchart* asFlowchart() const { return std::get_if<Flowchart>(&value); }
    const Sequence* asSequence() const { return std::get_if<Sequence>(&value); }

    friend bool operator==(const MermaidDiagram&, const MermaidDiagram&) = default;
};

std::size_t hashValue(const MermaidNode& node);
std::size_t hashValue(const MermaidEdge& edge);
std::size_t hashValue(const MermaidParticipant& participant);
std::size_t hashValue(const MermaidSequenceEvent& event);
std::size_t hashValue(const MermaidMessage& message);
std::size_t hashValue(const MermaidDiagram& diagram);

} // namespace velto

#define VELTO_MERMAID_HASH(Type)                                                                                     \
    template <>                                                                                                      \
    struct std::hash<velto::Type> {                                                                                  \
        std::size_t operator()(const velto::Type& value) const noexcept { return velto::hashValue(value); }         \
    };
VELTO_MERMAID_HASH(MermaidNode)
VELTO_MERMAID_HASH(MermaidEdge)
VELTO_MERMAID_HASH(MermaidParticipant)
VELTO_MERMAID_HASH(MermaidSequenceEvent)
VELTO_MERMAID_HASH(MermaidMessage)
VELTO_MERMAID_HASH(MermaidDiagram)
#undef VELTO_MERMAID_HASH

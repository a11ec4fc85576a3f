/*
 * Builds the values of the diagram model where the header leaves work to do, and hashes them from
 * the leaves up: a diagram hashes its nodes, edges, participants and messages, and a message
 * hashes its event. Each hash feeds the fields that the defaulted `==` compares, so equal values
 * hash alike. Source ranges are among them, so the same statement at another offset is a different
 * value. A field added to a struct should be added to its hash too, or values differing only there
 * will collide.
 */
#include "markdown/mermaid/MermaidDiagram.hpp"

#include <utility>

namespace velto {

namespace {

// The size goes in first, so that elements of one sequence cannot be mistaken for whatever is
// hashed after it.
template <typename T>
void hashSequence(std::size_t& seed, const std::vector<T>& values) {
    hashCombine(seed, values.size());
    for (const T& value : values) {
        hashCombine(seed, value);
    }
}

// Hashing the presence flag first keeps an absent value apart from a present but empty one: no
// label feeds only `false`, an empty label feeds `true` and then the empty string.
template <typename T>
void hashOptional(std::size_t& seed, const std::optional<T>& value) {
    hashCombine(seed, value.has_value());
    if (value) {
        hashCombine(seed, *value);
    }
}

} // namespace

// Inside the initializers `event` and `arrow` mean the parameters, not the members. A supplied
// event is taken as it is and not compared with `arrow`, so a caller passing both must keep them
// consistent.
MermaidMessage::MermaidMessage(std::string from, std::string to, std::string label, bool dotted, bool arrow,
                               std::optional<MermaidSequenceEvent> event, MarkdownSourceRange sourceRange)
    : from(std::move(from)),
      to(std::move(to)),
      label(std::move(label)),
      dotted(dotted),
      arrow(arrow),
      event(event ? std::move(*event)
                  : MermaidSequenceEvent::message(arrow ? MermaidMessageTerminator::arrow
                                                        : MermaidMessageTerminator::line)),
      sourceRange(sourceRange) {}

std::size_t hashValue(const MermaidNode& node) {
    std::size_t seed = hashValues(node.id, node.label, node.shape);
    hashSequence(seed, node.subgraphs);
    hashCombine(seed, node.sourceRange);
    return seed;
}

std::size_t hashValue(const MermaidEdge& edge) {
    std::size_t seed = hashValues(edge.from, edge.to);
    hashOptional(seed, edge.label);
    hashCombine(seed, edge.style);
    hashCombine(seed, edge.arrow);
    hashCombine(seed, edge.sourceRange);
    return seed;
}

std::size_t hashValue(const MermaidParticipant& participant) {
    return hashValues(participant.id, participant.label, participant.actor, participant.sourceRange);
}

std::size_t hashValue(const MermaidSequenceEvent& event) {
    std::size_t seed = 0;
    // The variant index separates alternatives whose fields could hash alike. `Autonumber` has no
    // fields and matches no branch below, so its hash rests on its index, 4, alone.
    hashCombine(seed, event.value.index());
    if (const auto* message = event.as<MermaidSequenceEvent::Message>()) {
        hashCombine(seed, message->terminator);
    } else if (const auto* note = event.as<MermaidSequenceEvent::Note>()) {
        hashCombine(seed, note->position);
        hashSequence(seed, note->participants);
    } else if (const auto* activation = event.as<MermaidSequenceEvent::Activation>()) {
        hashCombine(seed, activation->participant);
        hashCombine(seed, activation->active);
    } else if (const auto* control = event.as<MermaidSequenceEvent::Control>()) {
        hashCombine(seed, control->kind);
        hashCombine(seed, control->boundary);
        hashCombine(seed, control->depth);
    }
    return seed;
}

std::size_t hashValue(const MermaidMessage& message) {
    return hashValues(message.from, message.to, message.label, message.dotted, message.arrow, message.event,
                      message.sourceRange);
}

std::size_t hashValue(const MermaidDiagram& diagram) {
    std::size_t seed = 0;
    // The index is 0 for a flowchart and 1 for a sequence, which keeps an empty diagram of one
    // kind apart from the other.
    hashCombine(seed, diagram.value.index());
    if (const auto* flowchart = diagram.asFlowchart()) {
        hashCombine(seed, flowchart->direction);
        hashSequence(seed, flowchart->nodes);
        hashSequence(seed, flowchart->edges);
    } else if (const auto* sequence = diagram.asSequence()) {
        hashSequence(seed, sequence->participants);
        hashSequence(seed, sequence->messages);
    }
    return seed;
}

} // namespace velto

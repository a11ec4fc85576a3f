/*
 * Turns the statements of a sequence diagram into participants and one ordered list of events,
 * stopping at the first diagnostic. Messages, notes, activations, block boundaries and
 * autonumbering all become entries of that list, so their order in the source is kept. Keywords
 * are tried first, and whatever is left must be an arrow message. Participants come into being by
 * declaration or by first use, and share an index by id. Open control blocks sit on a stack that
 * gives each boundary its depth and ties `else`, `and` and `end` to the innermost block.
 */
#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markdown/mermaid/MermaidParserRules.hpp"

namespace velto::MermaidParser {

namespace {

// Working storage charged per participant and per message, beyond their texts.
constexpr int64_t participantScratchBytes = 192;
constexpr int64_t messageScratchBytes = 192;

// One open block. `kind` decides whether `else` or `and` fits and is repeated in the event for
// `end`, which does not name the kind itself.
struct ControlFrame {
    MermaidSequenceControlKind kind = MermaidSequenceControlKind::loop;
    MarkdownSourceRange range; // of the statement that opened the block
};

struct MessageArrow {
    std::string sender;
    std::string receiver;
    bool dotted = false;
    MermaidMessageTerminator terminator = MermaidMessageTerminator::arrow;
};

// One way to write an arrow, with the line style and ending it stands for.
struct ArrowForm {
    std::string_view text;
    bool dotted;
    MermaidMessageTerminator terminator;
};

// Tried in this order; the first that occurs anywhere in the head decides.
constexpr std::array<ArrowForm, 8> arrowForms{{
    {"-->>", true, MermaidMessageTerminator::arrow},
    {"--x", true, MermaidMessageTerminator::cross},
    {"--)", true, MermaidMessageTerminator::openArrow},
    {"-->", true, MermaidMessageTerminator::line},
    {"->>", false, MermaidMessageTerminator::arrow},
    {"-x", false, MermaidMessageTerminator::cross},
    {"-)", false, MermaidMessageTerminator::openArrow},
    {"->", false, MermaidMessageTerminator::line},
}};

// Splits the part before the colon at the first arrow form found and returns nothing unless both
// sides are identifiers. Order matters because ids may contain hyphens: were `->` tried first,
// `A-->B` would split at offset 2 into the valid ids `A-` and `B`. Trying `-->` earlier gives `A`
// and `B`.
std::optional<MessageArrow> parseMessageArrow(const MermaidText& text, Span head) {
    for (const ArrowForm& form : arrowForms) {
        std::optional<std::size_t> found = text.find(head, form.text);
        if (!found) {
            continue;
        }
        std::string_view sender = text.view(text.trimmed({head.begin, *found}));
        std::string_view receiver = text.view(text.trimmed({*found + form.text.size(), head.end}));
        if (!isIdentifier(sender) || !isIdentifier(receiver)) {
            // The form that was found is final; the shorter ones are not tried after a failed
            // split.
            return std::nullopt;
        }
        return MessageArrow{std::string(sender), std::string(receiver), form.dotted, form.terminator};
    }
    return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, MermaidSequenceControlKind>, 4> controlKeywords{{
    {"loop", MermaidSequenceControlKind::loop},
    {"alt", MermaidSequenceControlKind::alt},
    {"opt", MermaidSequenceControlKind::opt},
    {"par", MermaidSequenceControlKind::par},
}};

// State of one sequence parse. The methods return a diagnostic on failure and nothing on success.
// An instance serves one run, because `run` moves the participants and events out at the end.
class SequenceParser {
public:
    SequenceParser(const MarkdownLimits& limits, RichContentWorkGuard& work) : limits_(limits), work_(work) {}

    MermaidParseResult run(const std::vector<SourceLine>& statements) {
        for (const SourceLine& statement : statements) {
            if (std::optional<RichContentDiagnostic> failure = parseStatement(statement)) {
                return failureResult(std::move(*failure));
            }
        }
        // The last frame is the innermost block still open, and its range points at the statement
        // that opened it.
        if (!controls_.empty()) {
            return failureResult(syntaxFailure("Unclosed Mermaid sequence control block", controls_.back().range));
        }
        // Possible with statements such as `autonumber` or an empty `loop` with its `end`, which
        // name nobody.
        if (participants_.empty()) {
            return failureResult(syntaxFailure("Sequence diagram has no participants", MarkdownSourceRange::zero));
        }
        return checkedResult(MermaidDiagram::sequence(std::move(participants_), std::move(messages_)), limits_);
    }

private:
    using Failure = std::optional<RichContentDiagnostic>;

    // Sends one statement to its handler. The deadline and the directive check come first, and the
    // arrow message is the fallback, since it has no keyword of its own.
    Failure parseStatement(const SourceLine& statement) {
        const MarkdownSourceRange range = statement.range;
        if (work_.shouldStop()) {
            return deadlineFailure(range);
        }
        MermaidText text(statement.text);
        if (Failure directive = unsupportedDirective(text, range)) {
            return directive;
        }
        const Span all = text.all();
        // The prefix includes the space, so a message from a participant whose id starts with
        // `participant` is not taken for a declaration. The bare keyword falls through to the
        // arrow message, which refuses it.
        if (text.hasPrefix(all, "participant ")) {
            return declare(text, {std::string_view("participant ").size(), all.end}, false, range);
        }
        if (text.hasPrefix(all, "actor ")) {
            return declare(text, {std::string_view("actor ").size(), all.end}, true, range);
        }
        if (text.equals(all, "autonumber")) {
            if (autonumbered_) {
                return syntaxFailure("Duplicate Mermaid autonumber", range);
            }
            autonumbered_ = true;
            // Stored among the messages like other events, which records where in the diagram the
            // numbering was turned on.
            return appendMessage(MermaidMessage({}, {}, {}, false, false, MermaidSequenceEvent::autonumber(), range));
        }
        if (text.hasPrefix(all, "activate ")) {
            return activation(text, {std::string_view("activate ").size(), all.end}, true, range);
        }
        if (text.hasPrefix(all, "deactivate ")) {
            return activation(text, {std::string_view("deactivate ").size(), all.end}, false, range);
        }
        if (text.hasPrefix(all, "Note ")) {
            return note(text, {std::string_view("Note ").size(), all.end}, range);
        }
        for (const auto& [keyword, kind] : controlKeywords) {
            // The keyword must be the whole statement or be followed by a space. This leaves
            // `loop->>A: hi` as a message from a participant called `loop`.
            if (text.equals(all, keyword) ||
                (text.hasPrefix(all, keyword) && text.matchesAt(keyword.size(), " ", all.end))) {
                return startControl(text, {keyword.size(), all.end}, kind, range);
            }
        }
        if (text.equals(all, "end")) {
            return endControl(range);
        }
        // `else` belongs to `alt` and `and` to `par`; the flag passed on tells which of the two
        // was read.
        for (std::string_view keyword : {std::string_view("else"), std::string_view("and")}) {
            if (text.equals(all, keyword) ||
                (text.hasPrefix(all, keyword) && text.matchesAt(keyword.size(), " ", all.end))) {
                return alternateControl(text, {keyword.size(), all.end}, keyword == "else", range);
            }
        }
        return arrowMessage(text, range);
    }

    // Ensures that a participant used by a message, note or activation exists. An unknown id is
    // added with the id as its label and not as an actor. A known one keeps its label and gets the
    // range of this latest use.
    Failure mention(const std::string& id, MarkdownSourceRange range) {
        if (Failure failure = participantIdentifierFailure(id, range, limits_)) {
            return failure;
        }
        auto known = indexById_.find(id);
        if (known != indexById_.end()) {
            participants_[known->second].sourceRange = range;
            return std::nullopt;
        }
        // For `Bob` the charge is 192 + 3 = 195 bytes.
        return addParticipant(MermaidParticipant{id, id, false, range},
                              saturatingAdd(participantScratchBytes, byteLength(id)));
    }

    // Shared end of declaration and first use, for ids known to be new. The count limit is the one
    // flowcharts use for nodes, and both limits are checked before anything is stored.
    Failure addParticipant(MermaidParticipant participant, int64_t charge) {
        const int64_t count = static_cast<int64_t>(participants_.size());
        if (count >= limits_.maximumMermaidNodes) {
            return limitFailure("Mermaid participant count exceeds the limit", participant.sourceRange, count + 1,
                                limits_.maximumMermaidNodes);
        }
        if (!work_.reserveScratch(charge)) {
            return scratchFailure(work_, charge, participant.sourceRange);
        }
        // The size before the push is the position the participant is about to get, and the id has
        // to be copied before the participant is moved.
        indexById_.emplace(participant.id, participants_.size());
        participants_.push_back(std::move(participant));
        return std::nullopt;
    }

    // Every event enters the list here and is charged for its label first. No count is checked:
    // the message limit is applied in `arrowMessage`, so notes, activations and block boundaries
    // do not use it up.
    Failure appendMessage(MermaidMessage message) {
        const int64_t charge = saturatingAdd(messageScratchBytes, byteLength(message.label));
        if (!work_.reserveScratch(charge)) {
            return scratchFailure(work_, charge, message.sourceRange);
        }
        messages_.push_back(std::move(message));
        return std::nullopt;
    }

    // Handles `participant` and `actor`, with or without an alias. A known id is updated in place,
    // so its position stays that of its first mention even when the declaration comes later.
    Failure declare(const MermaidText& text, Span rest, bool actor, MarkdownSourceRange range) {
        rest = text.trimmed(rest);
        std::string id;
        std::string label;
        // In `participant A as Alice` the match is at offset 13, so the id is read before it and
        // the alias from 17, after the four bytes of ` as `.
        if (std::optional<std::size_t> as = text.find(rest, " as ")) {
            id = std::string(text.view(text.trimmed({rest.begin, *as})));
            std::expected<std::string, RichContentDiagnostic> alias =
                parseSequenceText(text, text.trimmed({*as + 4, rest.end}), range, limits_);
            if (!alias) {
                return alias.error();
            }
            label = std::move(*alias);
        } else {
            id = std::string(text.view(rest));
            label = id;
        }
        if (Failure failure = participantIdentifierFailure(id, range, limits_)) {
            return failure;
        }
        // An alias has already passed this limit when it was parsed. The check is needed for an id
        // that doubles as label, which so far has met the identifier limit alone.
        const int64_t labelLength = byteLength(label);
        if (labelLength > limits_.maximumMermaidLabelBytes) {
            return limitFailure("Mermaid participant label exceeds the byte limit", range, labelLength,
                                limits_.maximumMermaidLabelBytes);
        }
        auto known = indexById_.find(id);
        if (known != indexById_.end()) {
            // Unlike a mere use, a declaration replaces the label: `participant A` after
            // `participant A as Alice` sets it back to `A`. The actor flag, once set, stays set.
            MermaidParticipant& existing = participants_[known->second];
            existing.label = std::move(label);
            existing.actor = existing.actor || actor;
            existing.sourceRange = range;
            return std::nullopt;
        }
        // Computed before the strings are moved into the participant. `participant A as Alice`
        // costs 192 + 1 + 5 = 198 bytes.
        const int64_t charge = saturatingAdd(participantScratchBytes, saturatingAdd(byteLength(id), labelLength));
        return addParticipant(MermaidParticipant{std::move(id), std::move(label), actor, range}, charge);
    }

    // Handles both `activate` and `deactivate`, told apart by `active`. The event names the same
    // participant as sender and receiver.
    Failure activation(const MermaidText& text, Span rest, bool active, MarkdownSourceRange range) {
        rest = text.trimmed(rest);
        // Looks for blanks first so that `activate A B` gets a message about the number of
        // participants; other bad characters are left to the identifier check in `mention`.
        for (std::size_t offset = rest.begin; offset < rest.end; offset = text.characterEnd(offset)) {
            if (text.isWhiteSpaceCharacter(offset)) {
                return syntaxFailure("Activation requires one participant", range);
            }
        }
        std::string id(text.view(rest));
        if (Failure failure = mention(id, range)) {
            return failure;
        }
        return appendMessage(
            MermaidMessage(id, id, {}, false, false, MermaidSequenceEvent::activation(id, active), range));
    }

    // Reads a note such as `Note over A,B: text`. The first colon separates the place from the
    // text, so the text may contain further colons.
    Failure note(const MermaidText& text, Span rest, MarkdownSourceRange range) {
        std::optional<std::size_t> colon = text.find(rest, ":");
        if (!colon) {
            return syntaxFailure("Mermaid note requires text after `:`", range);
        }
        Span head = text.trimmed({rest.begin, *colon});
        Span body = text.trimmed({*colon + 1, rest.end});
        MermaidNotePosition position = MermaidNotePosition::over;
        std::size_t keywordLength = 0;
        // Each prefix ends in a space, and `head` is trimmed, so a match means that something
        // follows the keyword.
        if (text.hasPrefix(head, "left of ")) {
            position = MermaidNotePosition::left;
            keywordLength = std::string_view("left of ").size();
        } else if (text.hasPrefix(head, "right of ")) {
            position = MermaidNotePosition::right;
            keywordLength = std::string_view("right of ").size();
        } else if (text.hasPrefix(head, "over ")) {
            position = MermaidNotePosition::over;
            keywordLength = std::string_view("over ").size();
        } else {
            return syntaxFailure("Unsupported Mermaid note position", range);
        }

        std::vector<std::string> listed;
        Span pieces{head.begin + keywordLength, head.end};
        // Splits the list at commas: `A,B` gives two pieces, and `A,` gives `A` and an empty one
        // that is refused below. Stopping after the third piece bounds the work on a long list, as
        // three are already more than any position allows.
        while (true) {
            std::optional<std::size_t> comma = text.find(pieces, ",");
            Span piece = text.trimmed({pieces.begin, comma ? *comma : pieces.end});
            listed.emplace_back(text.view(piece));
            if (!comma) {
                break;
            }
            pieces.begin = *comma + 1;
            if (listed.size() > 2) {
                break; // already too many
            }
        }
        // A note over participants may span two of them; one to the left or right belongs to one.
        const std::size_t allowedPieces = position == MermaidNotePosition::over ? 2 : 1;
        bool malformed = listed.size() > allowedPieces;
        for (const std::string& piece : listed) {
            malformed = malformed || piece.empty();
        }
        if (malformed) {
            return syntaxFailure("Malformed Mermaid note participants", range);
        }
        // Goes from left to right, so participants first seen in a note are added in the order
        // listed.
        for (const std::string& id : listed) {
            if (Failure failure = mention(id, range)) {
                return failure;
            }
        }
        std::expected<std::string, RichContentDiagnostic> label = parseSequenceText(text, body, range, limits_);
        if (!label) {
            return label.error();
        }
        // Copied in statements of their own because `listed` is moved in the call below, where the
        // order of evaluating the arguments is not fixed. With one participant both ends are the
        // same.
        std::string from = listed.front();
        std::string to = listed.back();
        return appendMessage(MermaidMessage(std::move(from), std::move(to), std::move(*label), false, false,
                                            MermaidSequenceEvent::note(position, std::move(listed)), range));
    }

    // Opens a `loop`, `alt`, `opt` or `par` block by pushing a frame and adding a start event. The
    // label may be empty, as in a bare `loop`.
    Failure startControl(const MermaidText& text, Span rest, MermaidSequenceControlKind kind,
                         MarkdownSourceRange range) {
        // The number of blocks already open serves as the zero-based depth of the new one. With a
        // limit of 2, a third nested block is refused with 3 observed.
        const int64_t open = static_cast<int64_t>(controls_.size());
        if (open >= limits_.maximumMermaidNestingDepth) {
            return limitFailure("Mermaid sequence control nesting exceeds the limit", range, open + 1,
                                limits_.maximumMermaidNestingDepth);
        }
        std::expected<std::string, RichContentDiagnostic> label =
            parseSequenceText(text, text.trimmed(rest), range, limits_);
        if (!label) {
            return label.error();
        }
        controls_.push_back(ControlFrame{kind, range});
        return appendMessage(MermaidMessage({}, {}, std::move(*label), false, false,
                                            MermaidSequenceEvent::control(kind, MermaidSequenceControlBoundary::start,
                                                                          open),
                                            range));
    }

    Failure endControl(MarkdownSourceRange range) {
        if (controls_.empty()) {
            return syntaxFailure("Unexpected Mermaid sequence `end`", range);
        }
        // A copy, because `pop_back` destroys the frame whose kind the event still needs.
        const ControlFrame frame = controls_.back();
        controls_.pop_back();
        // Taken after the pop, so it equals the depth of the matching start: closing the inner of
        // two blocks leaves one open and gives 1.
        const int64_t depth = static_cast<int64_t>(controls_.size());
        return appendMessage(MermaidMessage(
            {}, {}, {}, false, false,
            MermaidSequenceEvent::control(frame.kind, MermaidSequenceControlBoundary::end, depth), range));
    }

    // Adds a further branch to the innermost block without closing it. An `else` inside a `loop`
    // within an `alt` is refused, because only the top of the stack is compared.
    Failure alternateControl(const MermaidText& text, Span rest, bool isElse, MarkdownSourceRange range) {
        const MermaidSequenceControlKind needed =
            isElse ? MermaidSequenceControlKind::alt : MermaidSequenceControlKind::par;
        if (controls_.empty() || controls_.back().kind != needed) {
            return syntaxFailure(isElse ? "Mermaid `else` is outside its matching block"
                                        : "Mermaid `and` is outside its matching block",
                                 range);
        }
        std::expected<std::string, RichContentDiagnostic> label =
            parseSequenceText(text, text.trimmed(rest), range, limits_);
        if (!label) {
            return label.error();
        }
        // The block is still on the stack, so one is subtracted to get the depth its start event
        // had. The kind check above ensures that the stack is not empty here.
        const int64_t depth = static_cast<int64_t>(controls_.size()) - 1;
        return appendMessage(MermaidMessage(
            {}, {}, std::move(*label), false, false,
            MermaidSequenceEvent::control(needed, MermaidSequenceControlBoundary::alternate, depth), range));
    }

    // Handles `A->>B: text`, the form left when no keyword matched. The colon is required, but the
    // text after it may be empty.
    Failure arrowMessage(const MermaidText& text, MarkdownSourceRange range) {
        const Span all = text.all();
        // The first colon ends the head, so `A->>B: at: 10` has the label `at: 10`.
        std::optional<std::size_t> colon = text.find(all, ":");
        if (!colon) {
            return syntaxFailure("Unsupported Mermaid sequence statement", range);
        }
        Span head = text.trimmed({all.begin, *colon});
        Span body = text.trimmed({*colon + 1, all.end});
        std::optional<MessageArrow> arrow = parseMessageArrow(text, head);
        if (!arrow) {
            return syntaxFailure("Unsupported Mermaid sequence message", range);
        }
        // The sender comes before the receiver, which places a new sender first among the
        // participants. Both ids already have valid characters, so here `mention` can still refuse
        // their length or a full budget.
        if (Failure failure = mention(arrow->sender, range)) {
            return failure;
        }
        if (Failure failure = mention(arrow->receiver, range)) {
            return failure;
        }
        std::expected<std::string, RichContentDiagnostic> label = parseSequenceText(text, body, range, limits_);
        if (!label) {
            return label.error();
        }
        // Counted before the check, so the counter is itself the observed value: with a limit of
        // 100, the 101st message fails with 101 observed.
        messageCounter_ = saturatingAdd(messageCounter_, 1);
        if (messageCounter_ > limits_.maximumMermaidEdges) {
            return limitFailure("Mermaid message count exceeds the limit", range, messageCounter_,
                                limits_.maximumMermaidEdges);
        }
        // Just the two `line` forms, `->` and `-->`, have no head; a cross and an open arrow count
        // as one.
        const bool hasHead = arrow->terminator != MermaidMessageTerminator::line;
        return appendMessage(MermaidMessage(std::move(arrow->sender), std::move(arrow->receiver), std::move(*label),
                                            arrow->dotted, hasHead, MermaidSequenceEvent::message(arrow->terminator),
                                            range));
    }

    const MarkdownLimits& limits_;
    RichContentWorkGuard& work_;
    std::vector<MermaidParticipant> participants_; // in the order of first mention
    // Position in `participants_` by id. It stays valid because participants are appended and then
    // changed in place, not removed or reordered.
    std::unordered_map<std::string, std::size_t> indexById_;
    std::vector<MermaidMessage> messages_;
    std::vector<ControlFrame> controls_; // open blocks, outermost first
    // Arrow messages only. The size of `messages_` could not serve for the limit, as that list
    // also holds notes, activations, block boundaries and autonumbering.
    int64_t messageCounter_ = 0;
    bool autonumbered_ = false;
};

} // namespace

// Uses a fresh parser for each call, so participants, open blocks and the autonumber flag start
// out empty.
MermaidParseResult parseSequence(const std::vector<SourceLine>& statements, const MarkdownLimits& limits,
                                 RichContentWorkGuard& work) {
    return SequenceParser(limits, work).run(statements);
}

} // namespace velto::MermaidParser

#pragma once

#include <cstdint>

#include "markdown/syntax/ParserState.hpp"

namespace velto {

// Where the container engine plants parser states while it parses. The
// checkpoint store implements it; the engine depends only on this interface,
// so the store can in turn drive the engine.
class CheckpointRecording {
public:
    // The spacing of the checkpoints the engine plants inside one long line.
    static constexpr uint64_t minimumSpacingBytes = 8192;

    virtual ~CheckpointRecording() = default;

    // Whether a checkpoint at `offset` would be kept; asked before a state is built.
    virtual bool wantsRecord(uint64_t offset) const = 0;
    // Offers the parser state at `offset`, read at source generation `generation`.
    virtual void record(uint64_t offset, const ParserState& state, uint64_t generation) = 0;
    // Offers a state that stays right only while the text from the line that
    // opened its paragraph up to `textEnd` is unchanged: a line start inside
    // a paragraph with markup, where no inline construct runs over it.
    virtual void recordDependingOn(uint64_t offset, const ParserState& state, uint64_t generation, uint64_t textEnd) {
        static_cast<void>(textEnd);
        record(offset, state, generation);
    }

protected:
    CheckpointRecording() = default;
    CheckpointRecording(const CheckpointRecording&) = default;
    CheckpointRecording& operator=(const CheckpointRecording&) = default;
};

} // namespace velto

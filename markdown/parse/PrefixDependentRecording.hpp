#pragma once

#include <algorithm>
#include <cstdint>

#include "markdown/parse/CheckpointRecording.hpp"

namespace velto {

// Passes states on to another recording, marking those before `prefixBytes`
// as holding only while the text up to there is unchanged: below it, a state
// depends on a line further on (the closing line of front matter).
class PrefixDependentRecording final : public CheckpointRecording {
public:
    PrefixDependentRecording(CheckpointRecording& inner, uint64_t prefixBytes)
        : inner_(inner), prefixBytes_(prefixBytes) {}

    bool wantsRecord(uint64_t offset) const override { return inner_.wantsRecord(offset); }
    void record(uint64_t offset, const ParserState& state, uint64_t generation) override {
        if (offset < prefixBytes_) {
            inner_.recordDependingOn(offset, state, generation, prefixBytes_);
        } else {
            inner_.record(offset, state, generation);
        }
    }
    void recordDependingOn(uint64_t offset, const ParserState& state, uint64_t generation,
                           uint64_t textEnd) override {
        inner_.recordDependingOn(offset, state, generation, offset < prefixBytes_ ? std::max(textEnd, prefixBytes_)
                                                                                  : textEnd);
    }

private:
    CheckpointRecording& inner_;
    uint64_t prefixBytes_;
};

} // namespace velto

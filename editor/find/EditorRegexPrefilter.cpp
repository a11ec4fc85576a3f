#include "editor/find/EditorRegexPrefilter.hpp"

#include <algorithm>


namespace velto {
namespace {

using Kind = EditorRegexInstruction::Kind;

// What a thread at `pc` reaches without consuming: its consumers in order,
// the instructions visited, and whether an accept or an assertion was met.
struct Closure {
    std::vector<int> consumers;
    uint64_t visited = 0;
    bool accepts = false;
    bool asserts = false;
};

Closure closure(const EditorRegexProgram& program, int pc) {
    Closure result;
    const std::size_t count = program.instructions.size();
    std::vector<bool> seen(count, false);
    std::vector<int> stack{pc};
    while (!stack.empty()) {
        const int entry = stack.back();
        stack.pop_back();
        if (entry < 0 || static_cast<std::size_t>(entry) >= count || seen[static_cast<std::size_t>(entry)]) {
            continue;
        }
        seen[static_cast<std::size_t>(entry)] = true;
        ++result.visited;
        const EditorRegexInstruction& instruction = program.instructions[static_cast<std::size_t>(entry)];
        switch (instruction.kind) {
        case Kind::consume:
            result.consumers.push_back(entry);
            break;
        case Kind::accept:
            result.accepts = true;
            break;
        case Kind::assertion:
            result.asserts = true;
            break;
        case Kind::split:
            stack.push_back(instruction.alternative);
            stack.push_back(instruction.next);
            break;
        case Kind::jump:
            stack.push_back(instruction.next);
            break;
        }
    }
    return result;
}

} // namespace

std::optional<EditorRegexPrefilter> EditorRegexPrefilter::make(const EditorRegexProgram& program, AsciiSets sets) {
    const Closure first = closure(program, program.start);
    if (first.accepts || first.asserts || first.consumers.empty()) {
        return std::nullopt;
    }
    EditorRegexPrefilter filter;
    // An idle step on a skipped byte expands the start's closure and walks
    // its consumers, none of which takes the byte.
    filter.idleSteps_ = first.visited + first.consumers.size();
    std::array<uint64_t, 2> union_{};
    for (const int consumer : first.consumers) {
        union_[0] |= sets[static_cast<std::size_t>(consumer)][0];
        union_[1] |= sets[static_cast<std::size_t>(consumer)][1];
    }
    for (unsigned scalar = 0; scalar < 128; ++scalar) {
        if (((union_[scalar >> 6] >> (scalar & 63)) & 1) != 0) {
            if (filter.firstByteCount_ == maximumFirstBytes) {
                return std::nullopt;
            }
            filter.firstBytes_[filter.firstByteCount_++] = ByteLanes::splat(static_cast<uint8_t>(scalar));
        }
    }
    return filter;
}

std::size_t EditorRegexPrefilter::skip(std::span<const uint8_t> bytes, std::size_t from) const {
    using namespace ByteLanes;
    std::size_t index = from;
    const uint8_t* data = bytes.data();
    while (index + 16 <= bytes.size()) {
        const Lanes lanes = load(data + index);
        uint32_t candidates = highBits(lanes);
        for (std::size_t first = 0; first < firstByteCount_; ++first) {
            candidates |= equalBits(lanes, firstBytes_[first]);
        }
        if (candidates != 0) {
            return index + static_cast<std::size_t>(__builtin_ctz(candidates));
        }
        index += 16;
    }
    return index;
}

} // namespace velto

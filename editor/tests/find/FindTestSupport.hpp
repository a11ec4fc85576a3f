#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "editor/find/EditorRegexStream.hpp"
#include "editor/find/StreamingUTF8Decoder.hpp"
#include "markdown/tests/TestSeed.hpp"

namespace velto::FindTestSupport {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The seed of a randomised test: VELTO_FIND_SEED when set, else a fixed default.
inline uint64_t testSeed(const char* test, uint64_t fallback) {
    return TestSeed::fromEnvironment("VELTO_FIND_SEED", fallback, test);
}

// Every scalar of a text as the stream's caller decodes it (flushed at the end).
inline std::vector<StreamingUTF8Decoder::Triple> decodeAll(std::string_view text) {
    std::vector<StreamingUTF8Decoder::Triple> triples;
    StreamingUTF8Decoder decoder;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        for (const auto& triple : decoder.feed(static_cast<uint8_t>(text[offset]), offset)) {
            triples.push_back(triple);
        }
    }
    for (const auto& triple : decoder.flush()) {
        triples.push_back(triple);
    }
    return triples;
}

// Drives a stream over a text the way a search session does: decodes bytes
// from the cursor, feeds every scalar, rewinds to each event's resume offset
// with a fresh decoder, and finishes at the end. Every `sliceTokens` tokens
// the stream is copied and the copy goes on, as a later slice would.
inline std::vector<EditorRegexMatchEvent> drive(EditorRegexStream stream, std::string_view text,
                                                std::size_t sliceTokens = 0, uint64_t* steps = nullptr) {
    std::vector<EditorRegexMatchEvent> events;
    uint64_t cursor = 0;
    std::size_t fed = 0;
    const uint64_t end = text.size();
    EditorRegexToken token; // refilled for every scalar, as a session reuses its token
    // A generous bound: each event moves forward or ends.
    for (std::size_t rounds = 0; rounds < 4 * text.size() + 8; ++rounds) {
        StreamingUTF8Decoder decoder;
        std::optional<EditorRegexMatchEvent> event;
        const auto feedTriple = [&](const StreamingUTF8Decoder::Triple& triple) {
            stream.fillToken(token, triple.scalar, triple.range);
            event = stream.feed(token, triple.range.lowerBound);
            if (sliceTokens != 0 && ++fed % sliceTokens == 0) {
                EditorRegexStream later = stream;
                stream = later;
            }
        };
        for (uint64_t offset = cursor; offset < end && !event; ++offset) {
            for (const auto& triple : decoder.feed(static_cast<uint8_t>(text[offset]), offset)) {
                feedTriple(triple);
                if (event) {
                    break;
                }
            }
        }
        if (!event) {
            for (const auto& triple : decoder.flush()) {
                feedTriple(triple);
            }
        }
        if (!event) {
            event = stream.finish(end);
        }
        if (steps != nullptr) {
            *steps = stream.instructionSteps();
        }
        if (!event) {
            return events;
        }
        events.push_back(*event);
        if (event->terminal) {
            return events;
        }
        cursor = event->resumeOffset;
    }
    ADD_FAILURE() << "the stream did not come to an end";
    return events;
}

inline std::vector<ByteRange> ranges(const std::vector<EditorRegexMatchEvent>& events) {
    std::vector<ByteRange> result;
    for (const auto& event : events) {
        result.push_back(event.range);
    }
    return result;
}

} // namespace velto::FindTestSupport

namespace velto {
inline std::ostream& operator<<(std::ostream& out, const ByteRange& range) {
    return out << range.lowerBound << "..<" << range.upperBound;
}
inline std::ostream& operator<<(std::ostream& out, const EditorRegexMatchEvent& event) {
    return out << "{" << event.range << " resume " << event.resumeOffset << (event.terminal ? " terminal}" : "}");
}
} // namespace velto

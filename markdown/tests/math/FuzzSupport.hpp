#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/base/Clock.hpp"

// Seeded random inputs for the rich content parsers' fuzz tests. The seed is
// printed; set VELTO_FUZZ_SEED to replay a run and VELTO_FUZZ_ITERATIONS to
// change how many inputs each test tries.
namespace velto::FuzzSupport {

inline uint64_t environmentNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 10);
}

inline uint64_t seed() {
    static const uint64_t value = environmentNumber("VELTO_FUZZ_SEED", 20261217);
    return value;
}

inline uint64_t iterations(uint64_t fallback) { return environmentNumber("VELTO_FUZZ_ITERATIONS", fallback); }

// Prints the seed once per test so a failure can be replayed.
inline std::mt19937_64 generator(std::string_view test) {
    std::cout << "[ fuzz ] " << test << ": VELTO_FUZZ_SEED=" << seed() << '\n';
    return std::mt19937_64(seed());
}

inline uint64_t below(std::mt19937_64& random, uint64_t bound) {
    return bound == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, bound - 1)(random);
}

inline bool chance(std::mt19937_64& random, unsigned percent) { return below(random, 100) < percent; }

// Random bytes, drawn from the pieces a grammar cares about, plain ASCII,
// multi-byte characters and ill-formed sequences.
inline std::string randomBytes(std::mt19937_64& random, const std::vector<std::string>& tokens, std::size_t maximum) {
    static const std::vector<std::string> unicode = {
        "\xC3\xA9",         "\xCC\x81",         "\xCE\xB1",     "\xE2\x80\x83", "\xE2\x89\xA4", "\xF0\x9F\x98\x80",
        "\xCD\xBE",         "\xEF\xBF\xBD",     "\xC3",         "\x80",         "\xFF",         "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xE2\x80\xA8",     "\x0B",         "\r\n",         "\t",           "\xD8\x80",
    };
    std::size_t length = below(random, maximum + 1);
    std::string out;
    while (out.size() < length) {
        switch (below(random, 4)) {
        case 0: out += tokens[below(random, tokens.size())]; break;
        case 1: out += unicode[below(random, unicode.size())]; break;
        case 2: out += static_cast<char>(0x20 + below(random, 0x5F)); break;
        default: out += static_cast<char>(below(random, 256)); break;
        }
    }
    return out;
}

// A valid input changed by a few random edits: tokens inserted, spans
// deleted, duplicated or overwritten with random bytes.
inline std::string mutate(std::mt19937_64& random, std::string input, const std::vector<std::string>& tokens) {
    std::size_t edits = 1 + below(random, 4);
    for (std::size_t edit = 0; edit < edits; ++edit) {
        std::size_t at = below(random, input.size() + 1);
        std::size_t span = below(random, std::min<std::size_t>(input.size() - at, 16) + 1);
        switch (below(random, 5)) {
        case 0: input.insert(at, tokens[below(random, tokens.size())]); break;
        case 1: input.erase(at, span); break;
        case 2: input.insert(at, input.substr(at, span)); break;
        case 3:
            for (std::size_t i = at; i < at + span; ++i) {
                input[i] = static_cast<char>(below(random, 256));
            }
            break;
        default: input.insert(at, randomBytes(random, tokens, 8)); break;
        }
    }
    return input;
}

// How the inputs of one fuzz test ended, most frequent first, for tuning.
inline void printOutcomes(const std::map<std::string, int>& outcomes) {
    std::vector<std::pair<int, std::string>> sorted;
    for (const auto& [message, count] : outcomes) {
        sorted.emplace_back(count, message);
    }
    std::sort(sorted.rbegin(), sorted.rend());
    std::cout << "[ fuzz ] outcomes:";
    for (std::size_t index = 0; index < sorted.size() && index < 6; ++index) {
        std::cout << ' ' << sorted[index].first << "x \"" << sorted[index].second << '"';
    }
    std::cout << " (" << sorted.size() << " kinds)\n";
}

// A clock that advances one tick per reading: deadlines count guard checks.
struct TickingClock {
    std::shared_ptr<uint64_t> readings = std::make_shared<uint64_t>(0);
    MonotonicClock clock() const {
        return [readings = readings] { return ++*readings; };
    }
};

} // namespace velto::FuzzSupport

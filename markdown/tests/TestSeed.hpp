#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>

// The seed of a randomised test: the environment variable when set, else the
// test's fixed default, so that an unattended run depends only on the code.
// Printed with the variable that replays it.
namespace velto::TestSeed {

inline uint64_t fromEnvironment(const char* variable, uint64_t fallback, const char* test) {
    uint64_t seed = fallback;
    if (const char* text = std::getenv(variable); text != nullptr && *text != '\0') {
        seed = std::strtoull(text, nullptr, 10);
    }
    std::cout << "[ seed ] " << test << ": " << variable << "=" << seed << '\n';
    return seed;
}

} // namespace velto::TestSeed

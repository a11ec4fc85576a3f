#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "editor/tokens/TokenContentProfile.hpp"
#include "editor/tokens/TokenEstimatorModel.hpp"

namespace velto {

// A rough count of the language-model tokens a document costs: its byte
// count divided by a fixed rate for its content profile and the model. Never
// tokenizes. Pure; safe from any thread.
struct TokenEstimate {
    TokenEstimate() = delete;

    // Leading bytes of a document that callers hand to `detect`.
    static constexpr uint64_t sampleBytes = 65536;

    // Guesses the profile from the byte shares of a sample, in one pass.
    static TokenContentProfile detect(std::span<const uint8_t> sample);

    // The profile's bytes per token times the model's factor.
    static double bytesPerToken(TokenEstimatorModel model, TokenContentProfile profile);

    // Bytes over the rate, rounded half away from zero; saturates at the
    // largest count and gives 0 for anything not a positive finite number.
    static uint64_t tokens(uint64_t bytes, TokenEstimatorModel model, TokenContentProfile profile);

    // Short text of a count: 999, 1.0K, 10K, 2.5M, 18446744T; always ".".
    static std::string abbreviate(uint64_t count);

    // The badge text, "~" + abbreviated count + " tokens" (plural for 1 too).
    static std::string describe(uint64_t bytes, TokenEstimatorModel model, TokenContentProfile profile);
};

} // namespace velto

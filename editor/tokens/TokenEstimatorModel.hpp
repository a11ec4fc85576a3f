#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

// The model families an estimate can be shown for. The raw value is both
// the stored identity (user defaults) and the text menus show.
enum class TokenEstimatorModel : uint8_t {
    gpt4o,
    gpt4,
    claude,
    llama,
    gemini,
};

inline constexpr std::array<TokenEstimatorModel, 5> allTokenEstimatorModels{
    TokenEstimatorModel::gpt4o, TokenEstimatorModel::gpt4, TokenEstimatorModel::claude, TokenEstimatorModel::llama,
    TokenEstimatorModel::gemini};

// Used when no model is chosen or a stored choice is not recognised.
inline constexpr TokenEstimatorModel fallbackTokenEstimatorModel = TokenEstimatorModel::gpt4o;

constexpr std::string_view rawValue(TokenEstimatorModel model) {
    switch (model) {
    case TokenEstimatorModel::gpt4o: return "GPT-4o";
    case TokenEstimatorModel::gpt4: return "GPT-4";
    case TokenEstimatorModel::claude: return "Claude";
    case TokenEstimatorModel::llama: return "Llama 3.1";
    case TokenEstimatorModel::gemini: return "Gemini";
    }
    return "GPT-4o";
}

constexpr std::string_view displayName(TokenEstimatorModel model) { return rawValue(model); }

// The multiplier a model applies to a content profile's bytes per token.
constexpr double factor(TokenEstimatorModel model) {
    switch (model) {
    case TokenEstimatorModel::gpt4o: return 1.05;
    case TokenEstimatorModel::gpt4: return 1.0;
    case TokenEstimatorModel::claude: return 0.9;
    case TokenEstimatorModel::llama: return 1.02;
    case TokenEstimatorModel::gemini: return 1.07;
    }
    return 1.05;
}

// One of the raw values, compared exactly; case names give none.
constexpr std::optional<TokenEstimatorModel> tokenEstimatorModelFromRawValue(std::string_view raw) {
    for (TokenEstimatorModel model : allTokenEstimatorModels) {
        if (rawValue(model) == raw) {
            return model;
        }
    }
    return std::nullopt;
}

} // namespace velto

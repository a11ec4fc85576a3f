#pragma once

// Shared helpers of the index tests: an engine of the registered features and
// sources built from text.

#include <memory>
#include <string>
#include <string_view>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto::testing {

inline const ContainerEngine& indexEngine() {
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    return engine;
}

inline std::unique_ptr<BufferMarkdownSource> sourceOf(std::string_view text) {
    return std::make_unique<BufferMarkdownSource>(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// `count` copies of `text`.
inline std::string repeated(std::string_view text, std::size_t count) {
    std::string result;
    result.reserve(text.size() * count);
    for (std::size_t index = 0; index < count; ++index) {
        result += text;
    }
    return result;
}

} // namespace velto::testing

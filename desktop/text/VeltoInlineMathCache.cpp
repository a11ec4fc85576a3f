/*
 * Answers from the stored outcome of a text when there is one, and otherwise parses it and stores
 * the result, failures included.
 */
#include "desktop/text/VeltoInlineMathCache.hpp"

#include <chrono>

#include "markdown/math/MathParser.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto {

std::optional<MathNode> VeltoInlineMathCache::parse(std::string_view text) {
    using namespace std::chrono_literals;
    MathParseResult result = MathParser::parse(text, MarkdownLimits::standard(), 16777216, 100ms, {});
    if (!result.succeeded()) return std::nullopt;
    return std::move(result.root);
}

std::optional<MathNode> VeltoInlineMathCache::parsed(std::string_view text) {
    if (!enabled_) return parse(text);
    if (auto found = entries_.find(text); found != entries_.end()) return found->second;
    // Reached on a miss only, so a hit never empties the table. With 1024 texts stored, a new one
    // clears them and is left as the sole entry.
    if (entries_.size() >= limit) entries_.clear();
    return entries_.emplace(std::string(text), parse(text)).first->second;
}

void VeltoInlineMathCache::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) entries_.clear();
}

} // namespace velto

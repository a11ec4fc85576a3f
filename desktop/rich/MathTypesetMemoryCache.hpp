#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/rich/MathTypesetCacheKey.hpp"
#include "desktop/rich/RenderedBlockMemoryCache.hpp"
#include "desktop/text/VeltoAttributedLine.hpp"

namespace velto {

// A typeset formula as the cache keeps it.
struct MathTypesetCacheValue {
    std::shared_ptr<const VeltoAttributedLine> attributedString;
    std::string accessibilityDescription;
};

// The process's cache of typeset math, bounded by the math budget in force.
class MathTypesetMemoryCache : public RenderedBlockMemoryCache<MathTypesetCacheKey, MathTypesetCacheValue> {
public:
    static MathTypesetMemoryCache& shared();

    std::optional<MathTypesetCacheValue> value(const MathTypesetCacheKey& key) { return lookup(key); }
    void insert(std::shared_ptr<const VeltoAttributedLine> attributedString, std::string accessibilityDescription,
                const MathTypesetCacheKey& key, int64_t cost, int64_t limit) {
        RenderedBlockMemoryCache::insert({std::move(attributedString), std::move(accessibilityDescription)}, key,
                                         cost, limit);
    }

    // The cost of an entry: the source's UTF-8 bytes, plus 128 per UTF-16
    // unit of the typeset text and 4096 per attachment run, saturating at
    // the largest value at every step.
    static int64_t cost(std::string_view source, int64_t utf16Units, int64_t attachmentRuns);
};

} // namespace velto

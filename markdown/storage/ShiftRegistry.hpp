#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "markdown/storage/EditShift.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"

namespace velto {

// Hands every committed edit of one document to its offset-keyed caches, in
// registration order. Caches are held weakly: a cache its owner drops stops
// receiving shifts and is pruned at the next registration or publication.
// Used on the document's thread only.
class ShiftRegistry {
public:
    struct WeakBox {
        std::weak_ptr<RangeKeyedCache> cache;
    };

    ShiftRegistry() = default;

    // Prunes dead entries, then appends `cache` (registering twice delivers twice).
    void registerCache(const std::shared_ptr<RangeKeyedCache>& cache);
    // Prunes dead entries, then calls apply(shift) on every live cache in order.
    void publish(const EditShift& shift);

    // Entries held, live or not yet pruned.
    std::size_t entryCount() const { return boxes_.size(); }

private:
    void prune();

    std::vector<WeakBox> boxes_;
};

} // namespace velto

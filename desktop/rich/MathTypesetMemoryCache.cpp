#include "desktop/rich/MathTypesetMemoryCache.hpp"

#include <limits>

#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto {

MathTypesetMemoryCache& MathTypesetMemoryCache::shared() {
    // Never destroyed: a render still running while the process ends may
    // reach it after the statics made before it are gone.
    static auto* cache = new MathTypesetMemoryCache;
    return *cache;
}

int64_t MathTypesetMemoryCache::cost(std::string_view source, int64_t utf16Units, int64_t attachmentRuns) {
    const int64_t sourceBytes = source.size() > static_cast<std::size_t>(std::numeric_limits<int64_t>::max())
                                    ? std::numeric_limits<int64_t>::max()
                                    : static_cast<int64_t>(source.size());
    return saturatingAdd(saturatingAdd(sourceBytes, saturatingMultiply(128, utf16Units)),
                         saturatingMultiply(4096, attachmentRuns));
}

} // namespace velto

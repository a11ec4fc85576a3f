#pragma once

#include "markdown/storage/EditShift.hpp"

namespace velto {

// A cache keyed by byte offsets or ranges of a document's source. After each
// committed edit it moves or drops its keys (see OffsetShift).
class RangeKeyedCache {
public:
    virtual ~RangeKeyedCache() = default;
    virtual void apply(const EditShift& shift) = 0;

protected:
    RangeKeyedCache() = default;
    RangeKeyedCache(const RangeKeyedCache&) = default;
    RangeKeyedCache& operator=(const RangeKeyedCache&) = default;
};

} // namespace velto

#pragma once

#include <optional>
#include <string>

#include "markdown/base/ByteRange.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"

namespace velto {

// Where a footnote jump came from: the label and the reference's range,
// kept in step with edits (an edit over the range forgets it).
class VeltoFootnoteReturnAnchor final : public RangeKeyedCache {
public:
    std::optional<std::string> label;
    std::optional<ByteRange> range;

    void reset() {
        label.reset();
        range.reset();
    }
    void apply(const EditShift& shift) override;
};

} // namespace velto

#pragma once

#include <cstdint>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/indexes/HeadingOutline.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Lists a document's headings for the outline and navigation, streaming the
// whole document from its start and recording checkpoints on the way. Holds
// no state between calls.
class HeadingOutlineScanner final {
public:
    static constexpr int64_t maximumEntries = 4096;

    HeadingOutlineScanner() = default;

    // Stops at the first heading beyond `maximumEntries`, so `checkpoints` is
    // filled only up to there.
    HeadingOutline scan(const MarkdownSource& source, const ContainerEngine& engine,
                        CheckpointStore& checkpoints) const;
};

} // namespace velto

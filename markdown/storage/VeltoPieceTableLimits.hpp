#pragma once

#include <cstdint>

namespace velto {

// The fixed limits of a piece table, as given at creation (the table clamps
// them). The defaults are the document class's.
struct VeltoPieceTableLimits {
    static constexpr int64_t defaultMaximumDocumentBytes = 16'777'216;
    static constexpr int64_t defaultMaximumPieces = 8'192;
    static constexpr int64_t defaultMaximumUndoActions = 512;
    static constexpr int64_t defaultMaximumUndoBytes = 33'554'432;
    static constexpr int64_t defaultMaximumAppendBytes = 167'772'160;
    static constexpr int64_t defaultMaximumGrowthBytes = 33'554'432;

    int64_t maximumPieces = defaultMaximumPieces;
    int64_t maximumUndoActions = defaultMaximumUndoActions;
    int64_t maximumDocumentBytes = defaultMaximumDocumentBytes;
    int64_t maximumUndoBytes = defaultMaximumUndoBytes;
    int64_t maximumAppendBytes = defaultMaximumAppendBytes;
    int64_t maximumGrowthBytes = defaultMaximumGrowthBytes;

    friend bool operator==(const VeltoPieceTableLimits&, const VeltoPieceTableLimits&) = default;
};

} // namespace velto

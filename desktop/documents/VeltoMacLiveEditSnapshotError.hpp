#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "markdown/source/VeltoMappedDocumentError.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFileError.hpp"

namespace velto {

// Why a live-edit baseline could not be captured.
struct VeltoMacLiveEditSnapshotError {
    enum class Code : uint8_t {
        cloneUnavailable = 0,      // no private copy could be made (errorNumber)
        changedDuringSnapshot = 1, // the file is not (or no longer) the expected version
    };

    Code code = Code::changedDuringSnapshot;
    int32_t errorNumber = 0;

    static VeltoMacLiveEditSnapshotError cloneUnavailable(int32_t errorNumber) {
        return {Code::cloneUnavailable, errorNumber};
    }
    static VeltoMacLiveEditSnapshotError changedDuringSnapshot() { return {Code::changedDuringSnapshot, 0}; }

    std::string description() const;

    friend bool operator==(const VeltoMacLiveEditSnapshotError&, const VeltoMacLiveEditSnapshotError&) = default;
};

// A capture fails with its own error, the private temporary file's or the
// mapping's, each passed on unchanged.
using VeltoLiveEditSnapshotFailure =
    std::variant<VeltoMacLiveEditSnapshotError, VeltoPrivateTemporaryFileError, VeltoMappedDocumentError>;

// The sentence of any of the three.
std::string message(const VeltoLiveEditSnapshotFailure& failure);

} // namespace velto

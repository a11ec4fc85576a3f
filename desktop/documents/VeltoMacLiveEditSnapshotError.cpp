/*
 * Gives a failed capture one sentence: the capture's own error is worded here, while the temporary
 * file's and the mapping's errors word themselves.
 */
#include "desktop/documents/VeltoMacLiveEditSnapshotError.hpp"

namespace velto {

std::string VeltoMacLiveEditSnapshotError::description() const {
    switch (code) {
    case Code::cloneUnavailable:
        return "copy-on-write baseline capture is unavailable (POSIX " + std::to_string(errorNumber) + ")";
    case Code::changedDuringSnapshot: return "the file changed while its live-edit baseline was captured";
    }
    return {};
}

std::string message(const VeltoLiveEditSnapshotFailure& failure) {
    if (const auto* own = std::get_if<VeltoMacLiveEditSnapshotError>(&failure)) return own->description();
    if (const auto* temporary = std::get_if<VeltoPrivateTemporaryFileError>(&failure)) return temporary->message();
    // The other two alternatives are ruled out by now; a fourth added to the variant needs its own
    // test above.
    return std::get<VeltoMappedDocumentError>(failure).message();
}

} // namespace velto

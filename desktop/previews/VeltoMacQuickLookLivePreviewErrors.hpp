#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "desktop/documents/VeltoEditRecoveryError.hpp"
#include "editor/liveedit/EditorLiveIntegrationError.hpp"
#include "markdown/source/VeltoMappedDocumentError.hpp"
#include "markdown/storage/VeltoPieceTableError.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFileError.hpp"

namespace velto {

// Why a copy of a file's beginning could not be taken.
struct VeltoMacQuickLookCaptureError {
    enum class Code : uint8_t {
        io = 0,                   // a read, write or removal failed (errorNumber)
        changedDuringCapture = 1, // the file is not the one, or not the version, expected
    };

    Code code = Code::changedDuringCapture;
    int32_t errorNumber = 0;

    static VeltoMacQuickLookCaptureError io(int32_t errorNumber) { return {Code::io, errorNumber}; }
    static VeltoMacQuickLookCaptureError changedDuringCapture() { return {Code::changedDuringCapture, 0}; }

    std::string description() const;

    friend bool operator==(const VeltoMacQuickLookCaptureError&, const VeltoMacQuickLookCaptureError&) = default;
};

// The live preview's own refusals, printed by their case names.
enum class VeltoMacQuickLookLiveError : uint8_t {
    unavailable = 0,     // not a file URL, or the canvas has no edit path
    unexpectedLimit = 1, // the diff found nothing one live edit can carry
};

std::string printedForm(VeltoMacQuickLookLiveError error);

// Any failure of a capture, of building the preview or of merging a change,
// each passed on unchanged.
using VeltoMacQuickLookLiveFailure =
    std::variant<VeltoMacQuickLookCaptureError, VeltoEditRecoveryError, VeltoPrivateTemporaryFileError,
                 VeltoMappedDocumentError, VeltoPieceTableError, VeltoMacQuickLookLiveError,
                 EditorLiveIntegrationError>;

// The sentence of any of them.
std::string message(const VeltoMacQuickLookLiveFailure& failure);

} // namespace velto

/*
 * Turns each kind of live preview failure into one string. The variant's visitor passes on the
 * held type's own description, message or printed case name, so the wording of errors defined
 * elsewhere stays with their types.
 */
#include "desktop/previews/VeltoMacQuickLookLivePreviewErrors.hpp"

namespace velto {

std::string VeltoMacQuickLookCaptureError::description() const {
    switch (code) {
    case Code::io:
        return "Quick Look could not capture the visible prefix (POSIX " + std::to_string(errorNumber) + ")";
    case Code::changedDuringCapture: return "the file changed while Quick Look captured its visible prefix";
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}

std::string printedForm(VeltoMacQuickLookLiveError error) {
    switch (error) {
    case VeltoMacQuickLookLiveError::unavailable: return "unavailable";
    case VeltoMacQuickLookLiveError::unexpectedLimit: return "unexpectedLimit";
    }
    return {};
}

std::string message(const VeltoMacQuickLookLiveFailure& failure) {
    // std::visit has to find a call for each alternative, so a type added to the variant generally
    // needs an overload here before this compiles.
    struct Sentence {
        std::string operator()(const VeltoMacQuickLookCaptureError& error) const { return error.description(); }
        std::string operator()(const VeltoEditRecoveryError& error) const { return error.description(); }
        std::string operator()(const VeltoPrivateTemporaryFileError& error) const { return error.message(); }
        std::string operator()(const VeltoMappedDocumentError& error) const { return error.message(); }
        std::string operator()(const VeltoPieceTableError& error) const { return error.message(); }
        std::string operator()(VeltoMacQuickLookLiveError error) const { return printedForm(error); }
        std::string operator()(EditorLiveIntegrationError error) const { return printedForm(error); }
    };
    return std::visit(Sentence{}, failure);
}

} // namespace velto

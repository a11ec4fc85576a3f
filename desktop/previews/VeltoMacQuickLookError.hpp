#pragma once

#include <string>
#include <variant>

#include "markdown/source/VeltoMappedDocumentError.hpp"
#include "markdown/storage/VeltoPieceTableError.hpp"

namespace velto {

// Why a preview canvas could not be built: the file could not be mapped, or
// the piece table over the mapping could not be created. Both errors are
// passed on unchanged.
struct VeltoMacQuickLookError {
    std::variant<VeltoMappedDocumentError, VeltoPieceTableError> failure;

    // The mapping error, when that is what failed.
    const VeltoMappedDocumentError* mappingError() const { return std::get_if<VeltoMappedDocumentError>(&failure); }
    const VeltoPieceTableError* pieceTableError() const { return std::get_if<VeltoPieceTableError>(&failure); }

    // The failed step's own sentence.
    std::string message() const;

    friend bool operator==(const VeltoMacQuickLookError&, const VeltoMacQuickLookError&) = default;
};

} // namespace velto

#pragma once

#include <string>
#include <variant>

#include "desktop/previews/VeltoMacQuickLookError.hpp"
#include "desktop/previews/VeltoMacThumbnailPageError.hpp"

namespace velto {

// Why a thumbnail could not be made: the file could not be mapped, the
// page's canvas not be built, or its bitmap not be made or drawn.
struct VeltoMacThumbnailFailure {
    std::variant<VeltoMacQuickLookError, VeltoMacThumbnailPageError> failure;

    std::string message() const;

    friend bool operator==(const VeltoMacThumbnailFailure&, const VeltoMacThumbnailFailure&) = default;
};

} // namespace velto

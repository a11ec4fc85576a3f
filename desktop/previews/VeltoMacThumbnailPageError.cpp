/*
 * Builds the English sentence for a failed page thumbnail from its kind and pixel size, with a
 * sizeless sentence for a kind outside the enum.
 */
#include "desktop/previews/VeltoMacThumbnailPageError.hpp"

namespace velto {

std::string VeltoMacThumbnailPageError::message() const {
    const std::string size = std::to_string(pixelWidth) + "\u00d7" + std::to_string(pixelHeight);
    switch (kind) {
    case Kind::noBitmap: return "Could not create a " + size + " thumbnail bitmap.";
    case Kind::noImage: return "Could not draw a " + size + " thumbnail image.";
    }
    return "Could not draw the thumbnail.";
}

} // namespace velto

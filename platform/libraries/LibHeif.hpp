#pragma once

#include <libheif/heif.h>

#include <expected>

#include "platform/libraries/SharedLibrary.hpp"

namespace velto {

// The libheif functions the image decoder calls, loaded with the library
// (and its codecs) when the first HEIF or AVIF image is decoded.
struct LibHeif {
    decltype(&::heif_context_alloc) contextAlloc;
    decltype(&::heif_context_free) contextFree;
    decltype(&::heif_context_read_from_memory_without_copy) contextReadFromMemoryWithoutCopy;
    decltype(&::heif_context_get_primary_image_handle) contextGetPrimaryImageHandle;
    decltype(&::heif_image_handle_get_width) imageHandleGetWidth;
    decltype(&::heif_image_handle_get_height) imageHandleGetHeight;
    decltype(&::heif_image_handle_release) imageHandleRelease;
    decltype(&::heif_decode_image) decodeImage;
    decltype(&::heif_image_get_plane_readonly) imageGetPlaneReadonly;
    decltype(&::heif_image_get_width) imageGetWidth;
    decltype(&::heif_image_get_height) imageGetHeight;
    decltype(&::heif_image_release) imageRelease;

    // The functions, loaded and resolved once by the first caller on any thread.
    static std::expected<const LibHeif*, SharedLibraryError> shared();
};

} // namespace velto

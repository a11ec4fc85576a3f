/*
 * Loads libheif on the first call and shares one table of its functions among all callers. The
 * static keeps the outcome either way: a library that could not be loaded the first time is not
 * tried again while the process runs.
 */
#include "platform/libraries/LibHeif.hpp"

namespace velto {

std::expected<const LibHeif*, SharedLibraryError> LibHeif::shared() {
    static const auto loaded = SharedLibrary::table<LibHeif>("libheif.so.1", [](const SharedLibrary& library,
                                                                                 LibHeif& functions) {
        // One name not found fails the whole table, so a caller that gets a table need not test
        // its pointers one by one.
        return library.resolve(functions.contextAlloc, "heif_context_alloc") &&
               library.resolve(functions.contextFree, "heif_context_free") &&
               library.resolve(functions.contextReadFromMemoryWithoutCopy,
                               "heif_context_read_from_memory_without_copy") &&
               library.resolve(functions.contextGetPrimaryImageHandle, "heif_context_get_primary_image_handle") &&
               library.resolve(functions.imageHandleGetWidth, "heif_image_handle_get_width") &&
               library.resolve(functions.imageHandleGetHeight, "heif_image_handle_get_height") &&
               library.resolve(functions.imageHandleRelease, "heif_image_handle_release") &&
               library.resolve(functions.decodeImage, "heif_decode_image") &&
               library.resolve(functions.imageGetPlaneReadonly, "heif_image_get_plane_readonly") &&
               library.resolve(functions.imageGetWidth, "heif_image_get_width") &&
               library.resolve(functions.imageGetHeight, "heif_image_get_height") &&
               library.resolve(functions.imageRelease, "heif_image_release");
    });
    // Gives the address of the kept table rather than a copy.
    return SharedLibrary::address(loaded);
}

} // namespace velto

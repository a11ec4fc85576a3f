#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a page thumbnail's bitmap could not be made; both carry its pixel size.
struct VeltoMacThumbnailPageError {
    enum class Kind : uint8_t {
        noBitmap = 0, // the bitmap could not be created
        noImage = 1,  // nothing could be drawn into the bitmap
    };

    Kind kind = Kind::noBitmap;
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;

    static VeltoMacThumbnailPageError noBitmap(int64_t width, int64_t height) { return {Kind::noBitmap, width, height}; }
    static VeltoMacThumbnailPageError noImage(int64_t width, int64_t height) { return {Kind::noImage, width, height}; }

    std::string message() const;

    friend bool operator==(const VeltoMacThumbnailPageError&, const VeltoMacThumbnailPageError&) = default;
};

} // namespace velto

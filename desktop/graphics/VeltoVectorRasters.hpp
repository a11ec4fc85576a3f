#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

namespace velto {

// Rasters of vector pictures, kept so that a picture drawn again at the same
// device scale and size is copied one to one instead of drawn again. A
// picture has a raster made the second time it is drawn at a scale and size,
// so a picture drawn once (a page, a thumbnail) never pays for one. At most
// `rastersPerPicture` per picture and `byteLimit` bytes in all, the least
// recently drawn dropped first; a picture's own go when it is destroyed.
// Safe from any thread.
class VeltoVectorRasters {
public:
    static constexpr std::size_t rastersPerPicture = 2;
    static constexpr int64_t standardByteLimit = 96 * 1024 * 1024;

    // The device scale of each axis and the size drawn, in points.
    struct Key {
        double scaleX = 1, scaleY = 1;
        QSizeF size;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // A raster with where its first pixel sits inside a device pixel.
    struct Raster {
        QImage pixels;
        QPointF phase;
    };

    explicit VeltoVectorRasters(int64_t byteLimit) : byteLimit_(byteLimit) {}
    static VeltoVectorRasters& shared();

    // The picture's raster at a key, marked as just drawn; none when there is
    // none yet. `seenBefore` tells whether the key was asked for before.
    std::optional<Raster> find(const void* picture, const Key& key, bool& seenBefore);
    // Keeps a raster made at a key; false when it cannot fit the bound.
    bool keep(const void* picture, const Key& key, Raster raster);
    // Forgets every raster of a picture.
    void drop(const void* picture);
    // Whether a raster of these pixels may be kept at all.
    bool fits(QSize pixels) const;

    int64_t bytesForTesting() const;
    std::size_t countForTesting(const void* picture) const;

private:
    struct Entry {
        const void* picture;
        Key key;
        Raster raster; // null pixels: asked for once, not made yet
        int64_t bytes = 0;
    };
    mutable std::mutex mutex_;
    std::list<Entry> entries_; // most recently drawn first
    int64_t bytes_ = 0;
    int64_t byteLimit_;

    void trimLocked(const void* picture);
};

} // namespace velto

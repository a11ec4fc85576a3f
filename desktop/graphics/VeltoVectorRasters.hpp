#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace velto {

// Rasters of vector pictures, kept so that a picture drawn again at the same
// device scale and size is copied one to one instead of drawn again. The
// second time a picture is drawn at a scale and size its raster is made on
// the work queue (the draw itself goes on straight onto its target), so a
// picture drawn once (a page, a thumbnail) never pays for one and no frame
// waits for one. At most `rastersPerPicture` per picture and `byteLimit`
// bytes in all, the least recently drawn dropped first; a picture's own go
// when it is destroyed. Safe from any thread.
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

    // What a draw finds: the raster, or whether it is the one to have it
    // made, with the ticket that the raster is kept under.
    struct Lookup {
        std::optional<Raster> raster;
        bool makes = false;
        uint64_t ticket = 0;
    };
    // Starts a job on a worker thread.
    using Work = std::function<void(std::function<void()> job)>;

    // Painting work (VeltoPaintingWork) when `work` is not given.
    explicit VeltoVectorRasters(int64_t byteLimit, Work work = {});
    static VeltoVectorRasters& shared();

    // The picture's raster at a key, marked as just drawn.
    Lookup find(const void* picture, const Key& key);
    // Keeps a raster made for a ticket, unless its picture or key were
    // dropped since; a null raster (its drawing failed) is asked for again.
    // False when nothing was kept.
    bool keep(const void* picture, const Key& key, uint64_t ticket, Raster raster);
    // Runs a job that makes a raster.
    void make(std::function<void()> job) const { work_(std::move(job)); }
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
        uint64_t ticket = 0;
        Raster raster; // null pixels: not made yet
        bool making = false;
        int64_t bytes = 0;
    };
    Work work_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_; // most recently drawn first
    int64_t bytes_ = 0;
    int64_t byteLimit_;
    uint64_t tickets_ = 0;

    void trimLocked(const void* picture);
};

} // namespace velto

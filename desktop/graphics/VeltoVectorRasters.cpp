/*
 * Keeps entries in one list, ordered by last draw, behind one mutex. A first find for a picture
 * and key files an empty entry; the second hands its caller a ticket and the task of making the
 * raster, whose result comes back through keep. Pictures are told apart by address alone, so drop
 * has to run before an address can serve another picture.
 */
#include "desktop/graphics/VeltoVectorRasters.hpp"

#include <algorithm>

#include "desktop/graphics/VeltoPaintingWork.hpp"

namespace velto {

namespace {

// One raster takes at most this share of the whole bound.
constexpr int64_t shareOfLimit = 4;

// Widening the width first keeps the product in 64 bits. Four bytes a pixel are counted, so 1000
// by 500 gives 2,000,000.
int64_t bytesOf(QSize pixels) {
    return pixels.isEmpty() ? 0 : int64_t{pixels.width()} * pixels.height() * 4;
}

} // namespace

VeltoVectorRasters::VeltoVectorRasters(int64_t byteLimit, Work work)
    : work_(work ? std::move(work)
                 : Work([](std::function<void()> job) { VeltoPaintingWork::start(std::move(job)); })),
      byteLimit_(byteLimit) {}

VeltoVectorRasters& VeltoVectorRasters::shared() {
    static auto* rasters = new VeltoVectorRasters(standardByteLimit); // lives as long as the process
    return *rasters;
}

// With the standard limit of 96 MiB the share is 24 MiB, which 2048 by 3072 pixels (25,165,824
// bytes) just fill. Asking here before drawing avoids work that keep would refuse.
bool VeltoVectorRasters::fits(QSize pixels) const {
    const int64_t bytes = bytesOf(pixels);
    return bytes > 0 && bytes <= byteLimit_ / shareOfLimit;
}

VeltoVectorRasters::Lookup VeltoVectorRasters::find(const void* picture, const Key& key) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.picture == picture && entry.key == key;
    });
    if (found == entries_.end()) {
        // Not marked as making yet, so the raster is asked for on the next find. The entry goes in
        // at the front, so the trim that follows takes the picture's older ones.
        entries_.push_front(Entry{picture, key, ++tickets_, {}, false, 0});
        trimLocked(picture);
        return {};
    }
    entries_.splice(entries_.begin(), entries_, found);
    if (!found->raster.pixels.isNull()) return {found->raster, false, found->ticket};
    // Another caller already has the job; this one gets neither a raster nor a ticket.
    if (found->making) return {};
    found->making = true;
    return {std::nullopt, true, found->ticket};
}

bool VeltoVectorRasters::keep(const void* picture, const Key& key, uint64_t ticket, Raster raster) {
    const int64_t bytes = bytesOf(raster.pixels.size());
    const std::lock_guard lock(mutex_);
    // The ticket tells this entry from a later one with the same picture and key, filed after a
    // drop or trim while the job ran.
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.picture == picture && entry.key == key && entry.ticket == ticket;
    });
    if (found == entries_.end()) return false;
    // Cleared before the size test, or a failed raster would leave the entry waiting for ever.
    found->making = false;
    if (bytes <= 0 || bytes > byteLimit_ / shareOfLimit) return false;
    bytes_ += bytes - found->bytes;
    found->raster = std::move(raster);
    found->bytes = bytes;
    // The least recently drawn rasters leave until the rest fit.
    for (auto last = std::prev(entries_.end()); bytes_ > byteLimit_ && last != entries_.begin();) {
        // Stepping back before the erase keeps the loop's iterator valid. The front entry and the
        // one just kept stay; at a quarter of the limit each, they fit together.
        const auto victim = last--;
        if (victim == found) continue;
        bytes_ -= victim->bytes;
        entries_.erase(victim);
    }
    return true;
}

void VeltoVectorRasters::trimLocked(const void* picture) {
    std::size_t seen = 0;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (entry->picture == picture && ++seen > rastersPerPicture) {
            bytes_ -= entry->bytes;
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
}

void VeltoVectorRasters::drop(const void* picture) {
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& entry) {
        if (entry.picture != picture) return false;
        bytes_ -= entry.bytes;
        return true;
    });
}

int64_t VeltoVectorRasters::bytesForTesting() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t VeltoVectorRasters::countForTesting(const void* picture) const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.picture == picture; }));
}

} // namespace velto

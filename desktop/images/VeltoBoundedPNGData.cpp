/*
 * Collects an encoder's output in memory through a write-only device, up to a byte limit.
 */
#include "desktop/images/VeltoBoundedPNGData.hpp"

#include <algorithm>

namespace velto {

VeltoBoundedPNGData::VeltoBoundedPNGData(int64_t limit, int64_t reservedBytes) : limit_(limit) {
    data_.reserve(static_cast<std::size_t>(std::clamp<int64_t>(reservedBytes, 0, limit)));
    open(QIODevice::WriteOnly);
}

qint64 VeltoBoundedPNGData::readData(char*, qint64) { return -1; }

qint64 VeltoBoundedPNGData::writeData(const char* data, qint64 size) {
    // Compares with the room left instead of adding the sizes, so a huge `size` cannot overflow
    // the sum.
    if (size < 0 || limit_ - static_cast<int64_t>(data_.size()) < size) {
        exceeded_ = true;
        return -1;
    }
    data_.insert(data_.end(), data, data + size);
    return size;
}

} // namespace velto

#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace velto {

// A response body collected within a byte limit: a chunk that does not fit
// whole is refused, so it never holds more than the limit.
class VeltoRemoteImageTransferBuffer {
public:
    explicit VeltoRemoteImageTransferBuffer(int64_t maximumBytes) : maximumBytes_(std::max<int64_t>(maximumBytes, 0)) {
        data_.reserve(static_cast<std::size_t>(std::min<int64_t>(maximumBytes_, 65'536)));
    }

    bool append(std::span<const char> chunk) {
        if (maximumBytes_ - static_cast<int64_t>(data_.size()) < static_cast<int64_t>(chunk.size())) return false;
        data_.insert(data_.end(), chunk.begin(), chunk.end());
        return true;
    }

    int64_t maximumBytes() const { return maximumBytes_; }
    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t> take() { return std::move(data_); }

private:
    int64_t maximumBytes_;
    std::vector<uint8_t> data_;
};

} // namespace velto

#pragma once

#include <QIODevice>

#include <cstdint>
#include <vector>

namespace velto {

// The output of one PNG encoding, refused past a byte limit: a write that
// would pass it appends nothing, sets `exceeded` and fails, which fails the
// writer.
class VeltoBoundedPNGData : public QIODevice {
public:
    VeltoBoundedPNGData(int64_t limit, int64_t reservedBytes);

    const std::vector<uint8_t>& data() const { return data_; }
    bool exceeded() const { return exceeded_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    int64_t limit_;
    std::vector<uint8_t> data_;
    bool exceeded_ = false;
};

} // namespace velto

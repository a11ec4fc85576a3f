#pragma once

// Internal to the inline engine: sixteen bytes a step over text that no
// inline construct reacts to.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "markdown/base/ByteLanes.hpp"

namespace velto {

// The bytes the inline scanner stops at, as lanes. Letters that only an
// extended web autolink reacts to ('h', 'w' in either case) count only
// where "ht" or "ww" begins: elsewhere the scanner passes them unchanged.
class InlineByteSkip {
public:
    InlineByteSkip() = default; // skips nothing

    // `significant` marks the bytes the scanner has a rule for.
    explicit InlineByteSkip(const std::array<bool, 256>& significant) : usable_(true) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const uint8_t folded = static_cast<uint8_t>(byte | 0x20);
            if (significant[byte] && folded != 'h' && folded != 'w' && count_ < stops_.size()) {
                stops_[count_++] = ByteLanes::splat(static_cast<uint8_t>(byte));
            } else if (significant[byte] && folded != 'h' && folded != 'w') {
                usable_ = false; // too many stop bytes for the lanes: no skipping
            }
        }
    }

    // How many bytes of the `count` from `data` come before the first stop,
    // or a count known to hold none (all `count` when the buffer holds
    // `readable` >= `count` + 17 bytes, since a letter pair is looked for with
    // the byte after a block and a block may reach past `count`; otherwise
    // the last sixteen bytes are left to the caller).
    std::size_t quietBytes(const uint8_t* data, std::size_t count, std::size_t readable) const {
        if (!usable_) {
            return 0;
        }
        const ByteLanes::Lanes fold = ByteLanes::splat(0x20);
        const ByteLanes::Lanes h = ByteLanes::splat('h');
        const ByteLanes::Lanes t = ByteLanes::splat('t');
        const ByteLanes::Lanes w = ByteLanes::splat('w');
        std::size_t done = 0;
        while (done < count && done + 17 <= readable) {
            const ByteLanes::Lanes lanes = ByteLanes::load(data + done);
            const ByteLanes::Lanes folded = lanes | fold;
            const ByteLanes::Lanes nextFolded = ByteLanes::load(data + done + 1) | fold;
            ByteLanes::LaneMask hits = (ByteLanes::equal(folded, h) & ByteLanes::equal(nextFolded, t)) |
                                       (ByteLanes::equal(folded, w) & ByteLanes::equal(nextFolded, w));
            for (std::size_t index = 0; index < count_; ++index) {
                hits |= ByteLanes::equal(lanes, stops_[index]);
            }
            uint32_t bits = ByteLanes::bits(hits);
            if (count - done < 16) {
                bits &= (uint32_t{1} << (count - done)) - 1; // lanes past `count` are not asked about
            }
            if (bits != 0) {
                return done + static_cast<std::size_t>(__builtin_ctz(bits));
            }
            done += 16;
        }
        return std::min(done, count);
    }

private:
    std::array<ByteLanes::Lanes, 16> stops_{};
    std::size_t count_ = 0;
    bool usable_ = false;
};

} // namespace velto

#include "editor/tokens/TokenProfileCache.hpp"

#include <algorithm>

#include "editor/tokens/TokenEstimate.hpp"

namespace velto {

namespace {

bool same(const std::weak_ptr<const MarkdownSource>& held, const std::shared_ptr<const MarkdownSource>& source) {
    return !held.owner_before(source) && !source.owner_before(held) && !held.expired();
}

} // namespace

TokenContentProfile TokenProfileCache::profile(const std::shared_ptr<const MarkdownSource>& source) {
    if (!source) return TokenEstimate::detect({});
    if (known_ && same(source_, source) && generation_ == source->generation()) return profile_;
    const uint64_t count = std::min(TokenEstimate::sampleBytes, source->byteCount());
    profile_ = TokenEstimate::detect(source->readBytes({0, count}));
    source_ = source;
    generation_ = source->generation();
    known_ = true;
    ++detectionCount_;
    return profile_;
}

void TokenProfileCache::apply(const EditShift& shift) {
    if (!known_) return;
    // An edit that starts inside the sample changes its bytes or shifts them.
    if (shift.replacedRange.lowerBound < TokenEstimate::sampleBytes) {
        known_ = false;
        return;
    }
    // The shifts of one batch share its generation, one more than before it;
    // any other generation means a change this cache was not told of.
    if (shift.generation != generation_ && shift.generation != generation_ + 1) {
        known_ = false;
        return;
    }
    generation_ = shift.generation;
}

} // namespace velto

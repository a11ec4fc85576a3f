#pragma once

#include <cstdint>
#include <memory>

#include "editor/tokens/TokenContentProfile.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"

namespace velto {

// The content profile detected from a document's leading sample, kept until
// an edit reaches into that sample. Registered with the document's shift
// registry, it forgets the profile when an edit starts before
// `TokenEstimate::sampleBytes` (a shorter document's every edit does) and
// otherwise carries it to the edit's generation. A source it did not see the
// shifts of, or another source, is detected afresh.
//
// Invariant: `known_` implies the profile is what `TokenEstimate::detect`
// answers for the leading sample of `source_` at `generation_`.
// Single-threaded, like the registry.
class TokenProfileCache final : public RangeKeyedCache {
public:
    TokenProfileCache() = default;

    // The profile of `source`'s leading sample, detected only when unknown.
    TokenContentProfile profile(const std::shared_ptr<const MarkdownSource>& source);

    void apply(const EditShift& shift) override;

    // How many times `profile` read and detected a sample.
    uint64_t detectionCount() const { return detectionCount_; }

private:
    std::weak_ptr<const MarkdownSource> source_;
    uint64_t generation_ = 0;
    TokenContentProfile profile_ = TokenContentProfile::prose;
    bool known_ = false;
    uint64_t detectionCount_ = 0;
};

} // namespace velto

#pragma once

#include <cstdint>

#include "editor/liveedit/EditorLiveDiffResult.hpp"
#include "editor/liveedit/EditorLiveEditLimits.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto::EditorLiveEdits {

// Diffs of a changed file against the baseline, on the raw bytes of two
// mappings that must not change while they run. Pure; any thread. Work is
// bounded: the prefix and suffix scan compares at most maximumScanBytes
// bytes, anchor indexes hold at most 65,536 keys, and a change may bring at
// most maximumPatchBytes new bytes; beyond that the answer is limitExceeded.

// The whole files: one middle region found by prefix and suffix scan, split
// at equal line-start windows when it is large.
EditorLiveDiffResult diff(const VeltoMappedDocument& baseline, const VeltoMappedDocument& changed);

// The first `maximumBytes` of each file, except that the changed window's
// last 96 bytes are looked for in the whole baseline.
EditorLiveDiffResult diffPrefix(const VeltoMappedDocument& baseline, const VeltoMappedDocument& changed,
                                uint64_t maximumBytes);

// True when both files hold at least `through` bytes and agree on them;
// false for a `through` over maximumScanBytes.
bool prefixMatches(const VeltoMappedDocument& baseline, const VeltoMappedDocument& changed, uint64_t through);

} // namespace velto::EditorLiveEdits

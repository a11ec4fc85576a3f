#pragma once

#include <cstdint>

namespace velto::EditorLiveEdits {

// Budget of byte comparisons of the diff's prefix and suffix scan; the largest
// `through` of prefixMatches; the largest sum of the two middles that anchor
// refinement accepts.
inline constexpr int64_t maximumScanBytes = 67'108'864;
// The most new bytes one external change may bring; also the budget of local
// payload bytes and of disk bytes of the replay with conflicts.
inline constexpr int64_t maximumPatchBytes = 8'388'608;

} // namespace velto::EditorLiveEdits

/*
 * Compile-time ceilings that the update code compares sizes, counts and durations against, so
 * nothing here runs or holds state.
 */
#pragma once

#include <cstdint>

namespace velto {

// The byte, count and time limits of updates: fixed values, not settings.
struct VeltoUpdateLimits {
    // Failure sentences in the manifest code spell out 64 KiB, 4 KiB, 256 MiB and 1 GiB as text,
    // so changing those limits means changing the sentences too.
    static constexpr int64_t manifestBytes = 65536;
    static constexpr int64_t versionBytes = 64;
    static constexpr int64_t systemVersionBytes = 64;
    static constexpr int64_t archiveURLBytes = 4096;
    static constexpr int64_t notesBytes = 16384;
    static constexpr uint64_t archiveBytes = 268435456;
    static constexpr uint64_t extractedBytes = 1073741824;
    static constexpr int64_t extractedEntries = 32768;
    static constexpr int64_t resultMessageBytes = 4096;
    static constexpr int64_t registrationToolOutputBytes = 16384;
    static constexpr double requestTimeout = 15.0;
    static constexpr double resourceTimeout = 120.0;
    static constexpr double systemToolTimeout = 120.0;
    static constexpr double registrationToolTimeout = 10.0;
    static constexpr double parentExitTimeout = 30.0;
    static constexpr double automaticInterval = 86400.0;
};

} // namespace velto

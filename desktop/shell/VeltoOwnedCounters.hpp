#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace velto {

// The budgeted resources: bytes of parser and render scratch and of decoded
// images, nodes of parsed diagrams and formulas, queued jobs.
enum class VeltoOwnedResource : uint8_t {
    parserScratchBytes,
    renderScratchBytes,
    decodedImageBytes,
    diagramNodes,
    mathNodes,
    pendingJobs,
};

inline constexpr std::array allVeltoOwnedResources{
    VeltoOwnedResource::parserScratchBytes, VeltoOwnedResource::renderScratchBytes,
    VeltoOwnedResource::decodedImageBytes,  VeltoOwnedResource::diagramNodes,
    VeltoOwnedResource::mathNodes,          VeltoOwnedResource::pendingJobs,
};

// Counters per resource, guarded by one lock, with all-or-nothing
// reservations against a limit each caller names, releases clamped at zero
// and the peak each count reached. A resource never reserved or released
// has no entry; the table holds no limits of its own.
class VeltoOwnedCounterTable {
public:
    using Counts = std::unordered_map<VeltoOwnedResource, int64_t>;
    struct Snapshot {
        Counts current;
        Counts peak;
    };

    // Adds `amount` when it fits under `limit` beside what is held (an amount
    // of 0 always fits and creates the entries); false, changing nothing,
    // when it does not or when either argument is negative.
    bool reserve(int64_t amount, VeltoOwnedResource resource, int64_t limit);
    // Gives `amount` back, never below 0; a negative amount is ignored.
    // Peaks stay.
    void release(int64_t amount, VeltoOwnedResource resource);
    // Both tables, copied together.
    Snapshot snapshot() const;

private:
    mutable std::mutex mutex_;
    Counts current_;
    Counts peak_;
};

// The process's counters, made on first use.
namespace VeltoOwnedCounters {

VeltoOwnedCounterTable& shared();
inline bool reserve(int64_t amount, VeltoOwnedResource resource, int64_t limit) {
    return shared().reserve(amount, resource, limit);
}
inline void release(int64_t amount, VeltoOwnedResource resource) { shared().release(amount, resource); }
inline VeltoOwnedCounterTable::Snapshot snapshot() { return shared().snapshot(); }

} // namespace VeltoOwnedCounters

} // namespace velto

#pragma once

#include <cstdint>
#include <string>

namespace velto {

// The failure of identity inspection and of the recovery journal.
struct VeltoEditRecoveryError {
    enum class Code : uint8_t {
        corruptFrame = 0,  // a transaction frame is damaged (sequence)
        limit = 1,         // a limit was reached (text)
        io = 2,            // a system call failed (errorNumber)
        invalidBase = 3,   // the saved file is not a regular file
        invalidHeader = 4, // the journal header is damaged or incompatible
        locked = 5,        // another window owns the journal
    };

    Code code = Code::io;
    uint64_t sequence = 0;
    std::string text;
    int32_t errorNumber = 0;

    static VeltoEditRecoveryError corruptFrame(uint64_t sequence) { return {Code::corruptFrame, sequence, {}, 0}; }
    static VeltoEditRecoveryError limit(std::string text) { return {Code::limit, 0, std::move(text), 0}; }
    static VeltoEditRecoveryError io(int32_t errorNumber) { return {Code::io, 0, {}, errorNumber}; }
    static VeltoEditRecoveryError invalidBase() { return {Code::invalidBase, 0, {}, 0}; }
    static VeltoEditRecoveryError invalidHeader() { return {Code::invalidHeader, 0, {}, 0}; }
    static VeltoEditRecoveryError locked() { return {Code::locked, 0, {}, 0}; }

    // The sentence shown to the user, also the error's printed form.
    std::string description() const;

    friend bool operator==(const VeltoEditRecoveryError&, const VeltoEditRecoveryError&) = default;
};

} // namespace velto

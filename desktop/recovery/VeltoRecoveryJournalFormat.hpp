#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/documents/VeltoEditRecoveryError.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorCommittedMutation.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/source/ByteEdit.hpp"
#include "markdown/storage/VeltoPieceTableError.hpp"

namespace velto {

// The byte layout of a recovery journal: a 96-byte header naming the document
// path and disk version, then one frame per committed transaction. Every
// integer is little-endian; every hash is 64-bit FNV-1a.
//
// Frame: begin magic, length, sequence, checksum (bytes 0-31); kind,
// coalescing, flags, edit count, selection anchor and focus (32-55); the edit
// records (lower, upper, length n, n bytes); end magic, sequence, checksum
// (the last 24). The checksum covers bytes 8-23, 32-55 and every record.
struct VeltoRecoveryJournalFormat {
    static constexpr uint64_t maximumEditsPerTransaction = 65'536;
    static constexpr uint64_t maximumTransactionBytes = 67'108'864;
    static constexpr uint64_t maximumPendingTransactions = 1'024;
    static constexpr uint64_t maximumPendingPayloadBytes = 67'108'864;
    static constexpr uint64_t maximumJournalBytes = 268'435'456;
    static constexpr double durabilityDelay = 2.0;

    static constexpr std::size_t headerBytes = 96;
    static constexpr std::size_t frameHeadBytes = 56;
    static constexpr std::size_t recordHeadBytes = 24;
    static constexpr std::size_t frameTrailerBytes = 24;
    static constexpr uint64_t minimumFrameBytes = frameHeadBytes + frameTrailerBytes;
    static constexpr uint8_t appliedPlanKind = 1;
    static constexpr uint16_t finalStateMatchesBaseFlag = 1;

    static constexpr std::string_view headerMagic = "VELTORJ1";
    static constexpr std::string_view frameBeginMagic = "VLTOJRF1";
    static constexpr std::string_view frameEndMagic = "VLTOJRE1";
};

// The coalescing byte of a class (typing 1 ... composition 4) and back.
uint8_t recoveryCoalescingByte(UndoCoalescingClass coalescing);
std::optional<UndoCoalescingClass> recoveryCoalescingClass(uint8_t byte);

// Hash of the standardized document path, and of the seven identity words.
uint64_t recoveryPathHash(std::string_view standardizedPath);
uint64_t recoveryIdentityHash(const VeltoRecoveryBaseIdentity& identity);
// A hash as 16 lower-case hexadecimal digits.
std::string recoveryHashText(uint64_t hash);
// "recovery-" + 16 hex digits + "-"; the same + 16 hex digits + ".vltj".
std::string recoveryJournalPrefix(uint64_t pathHash);
std::string recoveryJournalName(uint64_t pathHash, const VeltoRecoveryBaseIdentity& identity);

struct VeltoRecoveryHeader {
    uint64_t pathHash = 0;
    VeltoRecoveryBaseIdentity identity;
    friend bool operator==(const VeltoRecoveryHeader&, const VeltoRecoveryHeader&) = default;
};

std::array<uint8_t, VeltoRecoveryJournalFormat::headerBytes> encodeRecoveryHeader(const VeltoRecoveryHeader& header);
// None unless exactly 96 bytes with both magics, version 1, length 96 and
// both hashes right.
std::optional<VeltoRecoveryHeader> decodeRecoveryHeader(std::span<const uint8_t> bytes);

// A transaction measured and checksummed before it is written.
struct VeltoRecoveryFrameShape {
    uint8_t kind = VeltoRecoveryJournalFormat::appliedPlanKind;
    uint8_t coalescing = 0;
    uint16_t flags = 0;
    uint64_t sequence = 0;
    std::vector<ByteEdit> edits;
    EditorSelection selection;
    uint64_t totalBytes = 0;
    uint64_t checksum = 0;
};

// 80 + Σ(24 + n), saturating.
uint64_t recoveryFrameLength(std::span<const uint64_t> replacementLengths);

// The frame of a plan's edits, in their order. limit("one recovery
// transaction exceeds 64 MiB") when the frame would be longer.
std::expected<VeltoRecoveryFrameShape, VeltoEditRecoveryError>
shapeRecoveryFrame(std::vector<ByteEdit> edits, UndoCoalescingClass coalescing, EditorSelection selection,
                   bool finalStateMatchesBase, uint64_t sequence);

// Reads the bytes of one parked run (undo and redo replacements).
using RecoveryParkedReader = std::function<std::expected<std::vector<uint8_t>, VeltoPieceTableError>(ParkedRun run)>;

// The frame of a committed mutation: a plan's edits with its class, or an
// undo or redo step's parked edits read back as a `structural` plan. Fails
// with the text of the error: the piece table's printed form for a failed
// read, or the 64 MiB limit text.
std::expected<VeltoRecoveryFrameShape, std::string>
shapeRecoveryFrame(const EditorCommittedMutation& mutation, bool finalStateMatchesBase, uint64_t sequence,
                   const RecoveryParkedReader& readParked);

std::array<uint8_t, VeltoRecoveryJournalFormat::frameHeadBytes> encodeRecoveryFrameHead(const VeltoRecoveryFrameShape& shape);
std::array<uint8_t, VeltoRecoveryJournalFormat::recordHeadBytes> encodeRecoveryRecordHead(const ByteEdit& edit);
std::array<uint8_t, VeltoRecoveryJournalFormat::frameTrailerBytes> encodeRecoveryFrameTrailer(const VeltoRecoveryFrameShape& shape);
// The whole frame in one buffer.
std::vector<uint8_t> encodeRecoveryFrame(const VeltoRecoveryFrameShape& shape);

struct VeltoRecoveryDecodedFrame {
    EditorCommittedMutation mutation;
    bool finalStateMatchesBase = false;
    uint64_t byteCount = 0;
};

// A frame, or none for a torn tail (an interrupted last write).
struct VeltoRecoveryDecodedFrameResult {
    std::optional<VeltoRecoveryDecodedFrame> frame;
    bool isTornTail() const { return !frame.has_value(); }
};

// Reads exactly `buffer.size()` bytes at an offset; 0 or an error number
// (EIO for the end of the file).
using RecoveryByteReader = std::function<int(uint64_t offset, std::span<uint8_t> buffer)>;

// The frame at `offset` of a journal of `fileSize` bytes, expected to carry
// `expectedSequence`. corruptFrame(expected) for a damaged frame, io(n) for a
// failed read.
std::expected<VeltoRecoveryDecodedFrameResult, VeltoEditRecoveryError>
decodeRecoveryFrame(const RecoveryByteReader& reader, uint64_t offset, uint64_t fileSize, uint64_t expectedSequence);
// The same over a journal held in memory.
std::expected<VeltoRecoveryDecodedFrameResult, VeltoEditRecoveryError>
decodeRecoveryFrame(std::span<const uint8_t> journal, uint64_t offset, uint64_t expectedSequence);

} // namespace velto

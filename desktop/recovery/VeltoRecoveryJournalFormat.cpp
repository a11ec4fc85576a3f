/*
 * Turns committed edits into the journal's bytes and back. A journal is a fixed header, naming the
 * path hash and the disk version, followed by frames; a frame is a head, one record per edit with
 * its new bytes, and a trailer. `shapeRecoveryFrame` fixes the length and checksum first, because
 * the head stores both ahead of the records, and the encoders then write from that shape.
 * `decodeRecoveryFrame` repeats the same checksum over the same ranges, so a change to a layout or
 * to the order of feeding must be made on both sides. Integers are little-endian whatever the
 * machine.
 */
#include "desktop/recovery/VeltoRecoveryJournalFormat.hpp"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>

#include "desktop/recovery/RecoveryHash.hpp"
#include "editor/editing/EditPathError.hpp"

namespace velto {

namespace {

using Format = VeltoRecoveryJournalFormat;

// Writes the lowest `width` bytes, least significant first: 0x0102 in width 2 becomes 02 01.
// Higher bits are dropped, so the caller must pick a width that holds the value.
void putLittle(uint8_t* at, uint64_t value, int width) {
    for (int index = 0; index < width; ++index) at[index] = static_cast<uint8_t>(value >> (8 * index));
}

uint64_t getLittle(const uint8_t* at, int width) {
    uint64_t value = 0;
    for (int index = 0; index < width; ++index) value |= static_cast<uint64_t>(at[index]) << (8 * index);
    return value;
}

// Copies eight bytes without a check, so each magic must have at least that many.
void putMagic(uint8_t* at, std::string_view magic) { std::memcpy(at, magic.data(), 8); }
bool hasMagic(const uint8_t* at, std::string_view magic) { return std::memcmp(at, magic.data(), 8) == 0; }

std::string frameLimitText() { return "one recovery transaction exceeds 64 MiB"; }

} // namespace

// Gives 16 digits for any hash, filled from the right: 255 becomes fourteen zeros and "ff". The
// fixed width keeps the parts of a journal name at fixed places.
std::string recoveryHashText(uint64_t hash) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int index = 15; index >= 0; --index, hash >>= 4) text[static_cast<std::size_t>(index)] = digits[hash & 15];
    return text;
}

// Shifts the class by one so that a zero byte, as in blank data, decodes to no class. The numeric
// values of the enum are thereby part of the file format.
uint8_t recoveryCoalescingByte(UndoCoalescingClass coalescing) { return static_cast<uint8_t>(coalescing) + 1; }

std::optional<UndoCoalescingClass> recoveryCoalescingClass(uint8_t byte) {
    if (byte < 1 || byte > 4) return std::nullopt;
    return static_cast<UndoCoalescingClass>(byte - 1);
}

uint64_t recoveryPathHash(std::string_view standardizedPath) {
    RecoveryHash hash;
    hash.feed({reinterpret_cast<const uint8_t*>(standardizedPath.data()), standardizedPath.size()});
    return hash.value();
}

// The order of the words is part of the format: the result is stored in headers and in file names,
// so a reordering would make existing journals unrecognizable.
uint64_t recoveryIdentityHash(const VeltoRecoveryBaseIdentity& identity) {
    RecoveryHash hash;
    hash.feedWord(identity.device);
    hash.feedWord(identity.inode);
    hash.feedWord(identity.byteCount);
    hash.feedWord(static_cast<uint64_t>(identity.modificationSeconds));
    hash.feedWord(static_cast<uint64_t>(identity.modificationNanoseconds));
    hash.feedWord(static_cast<uint64_t>(identity.statusChangeSeconds));
    hash.feedWord(static_cast<uint64_t>(identity.statusChangeNanoseconds));
    return hash.value();
}

// Shared by all versions of one path, which is how the journals of older versions are found.
std::string recoveryJournalPrefix(uint64_t pathHash) { return "recovery-" + recoveryHashText(pathHash) + "-"; }

std::string recoveryJournalName(uint64_t pathHash, const VeltoRecoveryBaseIdentity& identity) {
    return recoveryJournalPrefix(pathHash) + recoveryHashText(recoveryIdentityHash(identity)) + ".vltj";
}

// Fields lie at fixed offsets up to byte 88, and the checksum over those 88 bytes follows, so it
// has to be computed last.
std::array<uint8_t, Format::headerBytes> encodeRecoveryHeader(const VeltoRecoveryHeader& header) {
    std::array<uint8_t, Format::headerBytes> bytes{};
    const VeltoRecoveryBaseIdentity& identity = header.identity;
    putMagic(&bytes[0], Format::headerMagic);
    putLittle(&bytes[8], 1, 4);
    putLittle(&bytes[12], Format::headerBytes, 4);
    putLittle(&bytes[16], header.pathHash, 8);
    putLittle(&bytes[24], identity.device, 8);
    putLittle(&bytes[32], identity.inode, 8);
    putLittle(&bytes[40], identity.byteCount, 8);
    putLittle(&bytes[48], static_cast<uint64_t>(identity.modificationSeconds), 8);
    putLittle(&bytes[56], static_cast<uint64_t>(identity.modificationNanoseconds), 8);
    putLittle(&bytes[64], static_cast<uint64_t>(identity.statusChangeSeconds), 8);
    putLittle(&bytes[72], static_cast<uint64_t>(identity.statusChangeNanoseconds), 8);
    putLittle(&bytes[80], recoveryIdentityHash(identity), 8);
    RecoveryHash checksum;
    checksum.feed({bytes.data(), 88});
    putLittle(&bytes[88], checksum.value(), 8);
    return bytes;
}

// Accepts only the exact size, magic and leading numbers that the encoder writes. The checksum is
// compared before the fields are read, and the stored identity hash must also match one computed
// from the decoded identity.
std::optional<VeltoRecoveryHeader> decodeRecoveryHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() != Format::headerBytes) return std::nullopt;
    const uint8_t* at = bytes.data();
    if (!hasMagic(at, Format::headerMagic) || getLittle(at + 8, 4) != 1 || getLittle(at + 12, 4) != Format::headerBytes) {
        return std::nullopt;
    }
    RecoveryHash checksum;
    checksum.feed(bytes.first(88));
    if (checksum.value() != getLittle(at + 88, 8)) return std::nullopt;
    VeltoRecoveryHeader header;
    header.pathHash = getLittle(at + 16, 8);
    header.identity = {getLittle(at + 24, 8),
                       getLittle(at + 32, 8),
                       getLittle(at + 40, 8),
                       static_cast<int64_t>(getLittle(at + 48, 8)),
                       static_cast<int64_t>(getLittle(at + 56, 8)),
                       static_cast<int64_t>(getLittle(at + 64, 8)),
                       static_cast<int64_t>(getLittle(at + 72, 8))};
    if (recoveryIdentityHash(header.identity) != getLittle(at + 80, 8)) return std::nullopt;
    return header;
}

// Sums the frame length but stays at the largest 64-bit value instead of wrapping, so an
// impossible total still compares as too large. The first test also keeps the subtraction in the
// second from going below zero.
uint64_t recoveryFrameLength(std::span<const uint64_t> replacementLengths) {
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    uint64_t total = Format::minimumFrameBytes;
    for (uint64_t length : replacementLengths) {
        if (length > most - Format::recordHeadBytes || total > most - Format::recordHeadBytes - length) return most;
        total += Format::recordHeadBytes + length;
    }
    return total;
}

std::expected<VeltoRecoveryFrameShape, VeltoEditRecoveryError>
shapeRecoveryFrame(std::vector<ByteEdit> edits, UndoCoalescingClass coalescing, EditorSelection selection,
                   bool finalStateMatchesBase, uint64_t sequence) {
    VeltoRecoveryFrameShape shape;
    shape.coalescing = recoveryCoalescingByte(coalescing);
    shape.flags = finalStateMatchesBase ? Format::finalStateMatchesBaseFlag : 0;
    shape.sequence = sequence;
    shape.selection = selection;
    shape.totalBytes = Format::minimumFrameBytes;
    for (const ByteEdit& edit : edits) {
        // The size is tested alone first so that the sum cannot wrap. A frame of exactly the
        // maximum is allowed.
        if (edit.replacement.size() > Format::maximumTransactionBytes ||
            shape.totalBytes + Format::recordHeadBytes + edit.replacement.size() > Format::maximumTransactionBytes) {
            return std::unexpected(VeltoEditRecoveryError::limit(frameLimitText()));
        }
        shape.totalBytes += Format::recordHeadBytes + edit.replacement.size();
    }
    shape.edits = std::move(edits);

    // The checksum is still unset in this head, which does no harm: the ranges fed are bytes 8 to
    // 23, with length and sequence, and 32 to 55, with everything after the checksum. Only the
    // magic and the checksum field at 24 to 31 are left out.
    const auto head = encodeRecoveryFrameHead(shape);
    RecoveryHash checksum;
    checksum.feed(std::span(head).subspan(8, 16));
    checksum.feed(std::span(head).subspan(32, 24));
    for (const ByteEdit& edit : shape.edits) {
        checksum.feed(encodeRecoveryRecordHead(edit));
        checksum.feed(edit.replacement);
    }
    shape.checksum = checksum.value();
    return shape;
}

// Brings both kinds of mutation to plain edits. Parked ones carry no coalescing class here, so
// they are stored as structural.
std::expected<VeltoRecoveryFrameShape, std::string>
shapeRecoveryFrame(const EditorCommittedMutation& mutation, bool finalStateMatchesBase, uint64_t sequence,
                   const RecoveryParkedReader& readParked) {
    std::vector<ByteEdit> edits;
    UndoCoalescingClass coalescing = UndoCoalescingClass::structural;
    EditorSelection selection;
    if (const auto* applied = mutation.applied()) {
        edits = applied->plan.edits;
        coalescing = applied->plan.coalescing;
        selection = applied->plan.selectionAfter;
    } else if (const auto* parked = mutation.appliedParked()) {
        edits.reserve(parked->edits.size());
        uint64_t total = Format::minimumFrameBytes;
        for (const ParkedEdit& edit : parked->edits) {
            // The clamp keeps a huge length from wrapping the total, and the test comes before the
            // read, so an oversized transaction is refused without loading the run that exceeds
            // the limit.
            total += Format::recordHeadBytes + std::min(edit.replacement.byteLength, Format::maximumTransactionBytes);
            if (total > Format::maximumTransactionBytes) return std::unexpected(frameLimitText());
            auto bytes = readParked(edit.replacement);
            if (!bytes) return std::unexpected(printedForm(bytes.error()));
            edits.push_back(ByteEdit{edit.replacedRange, std::move(*bytes)});
        }
        selection = parked->selection;
    }
    auto shape = shapeRecoveryFrame(std::move(edits), coalescing, selection, finalStateMatchesBase, sequence);
    if (!shape) return std::unexpected(shape.error().description());
    return std::move(*shape);
}

// Fills 56 bytes: magic, length, sequence and checksum in the first 32, then kind, class, flags,
// edit count and the two ends of the selection.
std::array<uint8_t, Format::frameHeadBytes> encodeRecoveryFrameHead(const VeltoRecoveryFrameShape& shape) {
    std::array<uint8_t, Format::frameHeadBytes> bytes{};
    putMagic(&bytes[0], Format::frameBeginMagic);
    putLittle(&bytes[8], shape.totalBytes, 8);
    putLittle(&bytes[16], shape.sequence, 8);
    putLittle(&bytes[24], shape.checksum, 8);
    bytes[32] = shape.kind;
    bytes[33] = shape.coalescing;
    putLittle(&bytes[34], shape.flags, 2);
    putLittle(&bytes[36], shape.edits.size(), 4);
    putLittle(&bytes[40], shape.selection.anchor, 8);
    putLittle(&bytes[48], shape.selection.focus, 8);
    return bytes;
}

std::array<uint8_t, Format::recordHeadBytes> encodeRecoveryRecordHead(const ByteEdit& edit) {
    std::array<uint8_t, Format::recordHeadBytes> bytes{};
    putLittle(&bytes[0], edit.replacedRange.lowerBound, 8);
    putLittle(&bytes[8], edit.replacedRange.upperBound, 8);
    putLittle(&bytes[16], edit.replacement.size(), 8);
    return bytes;
}

// Repeats the sequence and checksum of the head, so a frame whose end belongs to other data is
// noticed.
std::array<uint8_t, Format::frameTrailerBytes> encodeRecoveryFrameTrailer(const VeltoRecoveryFrameShape& shape) {
    std::array<uint8_t, Format::frameTrailerBytes> bytes{};
    putMagic(&bytes[0], Format::frameEndMagic);
    putLittle(&bytes[8], shape.sequence, 8);
    putLittle(&bytes[16], shape.checksum, 8);
    return bytes;
}

// Builds in memory the same bytes that `appendFrame` writes piece by piece; the two must keep the
// same order.
std::vector<uint8_t> encodeRecoveryFrame(const VeltoRecoveryFrameShape& shape) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(shape.totalBytes));
    const auto head = encodeRecoveryFrameHead(shape);
    bytes.insert(bytes.end(), head.begin(), head.end());
    for (const ByteEdit& edit : shape.edits) {
        const auto record = encodeRecoveryRecordHead(edit);
        bytes.insert(bytes.end(), record.begin(), record.end());
        bytes.insert(bytes.end(), edit.replacement.begin(), edit.replacement.end());
    }
    const auto trailer = encodeRecoveryFrameTrailer(shape);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

// Has three outcomes: a frame, an empty result when the file ends before the frame does, and an
// error for damage or a failed read. The empty result is the normal trace of a crash during an
// append, so callers can keep the frames before it.
std::expected<VeltoRecoveryDecodedFrameResult, VeltoEditRecoveryError>
decodeRecoveryFrame(const RecoveryByteReader& reader, uint64_t offset, uint64_t fileSize, uint64_t expectedSequence) {
    const auto damaged = std::unexpected(VeltoEditRecoveryError::corruptFrame(expectedSequence));
    // An offset at or past the end gives 0 instead of wrapping, and so ends as an empty result.
    const uint64_t remaining = fileSize > offset ? fileSize - offset : 0;
    if (remaining < Format::frameHeadBytes) return VeltoRecoveryDecodedFrameResult{};

    std::array<uint8_t, Format::frameHeadBytes> head{};
    if (int failure = reader(offset, head); failure != 0) return std::unexpected(VeltoEditRecoveryError::io(failure));
    const uint64_t length = getLittle(&head[8], 8);
    if (!hasMagic(head.data(), Format::frameBeginMagic) || length < Format::minimumFrameBytes ||
        length > Format::maximumTransactionBytes) {
        return damaged;
    }
    // Comes after the range check on the length, so that a nonsense length counts as damage and
    // only a plausible one as a torn frame.
    if (length > remaining) return VeltoRecoveryDecodedFrameResult{};
    const uint64_t sequence = getLittle(&head[16], 8);
    const uint64_t storedChecksum = getLittle(&head[24], 8);
    const uint8_t kind = head[32];
    const uint8_t coalescingByte = head[33];
    const uint64_t flags = getLittle(&head[34], 2);
    const uint64_t editCount = getLittle(&head[36], 4);
    if (sequence != expectedSequence || flags > 1 || editCount > Format::maximumEditsPerTransaction) return damaged;

    RecoveryHash checksum;
    checksum.feed(std::span(head).subspan(8, 16));
    checksum.feed(std::span(head).subspan(32, 24));

    const uint64_t trailerStart = offset + length - Format::frameTrailerBytes;
    uint64_t position = offset + Format::frameHeadBytes;
    uint64_t previousLower = std::numeric_limits<uint64_t>::max();
    std::vector<ByteEdit> edits;
    // The count is not yet covered by a verified checksum, so the reservation is limited to the
    // records of 24 bytes that could fit. A frame of minimum length reserves none, whatever its
    // count says.
    edits.reserve(static_cast<std::size_t>(std::min<uint64_t>(editCount, (length - Format::minimumFrameBytes) / 24)));
    for (uint64_t index = 0; index < editCount; ++index) {
        if (trailerStart - position < Format::recordHeadBytes) return damaged;
        std::array<uint8_t, Format::recordHeadBytes> record{};
        if (int failure = reader(position, record); failure != 0) return std::unexpected(VeltoEditRecoveryError::io(failure));
        position += Format::recordHeadBytes;
        const uint64_t lower = getLittle(&record[0], 8);
        const uint64_t upper = getLittle(&record[8], 8);
        const uint64_t count = getLittle(&record[16], 8);
        // Applies the same descending order that `record` demands. The replacement length is held
        // to the bytes left before the trailer, which must happen before the buffer of that size
        // is allocated.
        if (upper < lower || upper > previousLower || count > trailerStart - position) return damaged;
        previousLower = lower;
        ByteEdit edit{ByteRange(lower, upper), std::vector<uint8_t>(static_cast<std::size_t>(count))};
        if (count > 0) {
            if (int failure = reader(position, edit.replacement); failure != 0) {
                return std::unexpected(VeltoEditRecoveryError::io(failure));
            }
        }
        position += count;
        checksum.feed(record);
        checksum.feed(edit.replacement);
        edits.push_back(std::move(edit));
    }
    // Records must end exactly where the trailer starts; spare bytes between them would not be
    // covered by the checksum.
    if (position != trailerStart) return damaged;

    std::array<uint8_t, Format::frameTrailerBytes> trailer{};
    if (int failure = reader(trailerStart, trailer); failure != 0) return std::unexpected(VeltoEditRecoveryError::io(failure));
    const auto coalescing = recoveryCoalescingClass(coalescingByte);
    // The checksum can be judged only now that all records have been fed. A frame with no edits,
    // another kind or an unknown class is damaged even if its checksum agrees.
    if (!hasMagic(trailer.data(), Format::frameEndMagic) || getLittle(&trailer[8], 8) != expectedSequence ||
        getLittle(&trailer[16], 8) != storedChecksum || checksum.value() != storedChecksum ||
        kind != Format::appliedPlanKind || editCount < 1 || !coalescing) {
        return damaged;
    }
    // The presentation intent is not stored in the frame, so a replayed plan gets none.
    EditPlan plan{std::move(edits), EditorSelection(getLittle(&head[40], 8), getLittle(&head[48], 8)), *coalescing,
                  EditorEditPresentationIntent::none};
    return VeltoRecoveryDecodedFrameResult{
        VeltoRecoveryDecodedFrame{EditorCommittedMutation::apply(std::move(plan)), flags == 1, length}};
}

std::expected<VeltoRecoveryDecodedFrameResult, VeltoEditRecoveryError>
decodeRecoveryFrame(std::span<const uint8_t> journal, uint64_t offset, uint64_t expectedSequence) {
    const RecoveryByteReader reader = [journal](uint64_t at, std::span<uint8_t> buffer) {
        // Compares by subtraction, because adding `at` and the buffer size could wrap. A read past
        // the end becomes EIO, as a file reader could report it.
        if (at > journal.size() || buffer.size() > journal.size() - at) return EIO;
        std::memcpy(buffer.data(), journal.data() + at, buffer.size());
        return 0;
    };
    return decodeRecoveryFrame(reader, offset, journal.size(), expectedSequence);
}

} // namespace velto

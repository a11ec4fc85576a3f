/*
 * Opens the recovery journal of one document version and brings the editor back to the last
 * complete transaction it holds. attach prepares the folder, finds the journal under its exact or
 * an older name, sweeps the path's other journals, then locks the chosen file, writes or checks
 * its header and replays its frames into the edit path. Bytes behind the last replayed frame are
 * cut off, so new frames follow complete ones. On success the locked descriptor moves into the
 * Core; on an error DescriptorGuard closes it, which also drops the lock.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "desktop/recovery/RecoveryFolder.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/recovery/VeltoMacEditRecovery.hpp"
#include "desktop/recovery/VeltoMacEditRecoveryCore.hpp"

namespace velto {

namespace {

using Format = VeltoRecoveryJournalFormat;
using Error = VeltoEditRecoveryError;

// On Linux a positioned write through an O_APPEND descriptor lands at the end of the file. The
// probe may have to rewrite a header at offset 0, so it goes without that flag.
constexpr int probeFlags = O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
constexpr int journalFlags = O_RDWR | O_NONBLOCK | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t journalMode = 0600;

// Closes a descriptor when it goes, unless released.
class DescriptorGuard {
public:
    DescriptorGuard(RecoverySystemCalls& calls, int descriptor) : calls_(calls), descriptor_(descriptor) {}
    ~DescriptorGuard() {
        if (descriptor_ >= 0) calls_.close(descriptor_);
    }
    DescriptorGuard(const DescriptorGuard&) = delete;
    DescriptorGuard& operator=(const DescriptorGuard&) = delete;
    int get() const { return descriptor_; }
    // The -1 left behind makes the destructor skip the close.
    int release() { return std::exchange(descriptor_, -1); }

private:
    RecoverySystemCalls& calls_;
    int descriptor_;
};

// Opens without following a link and takes the exclusive lock without
// waiting. An flock lock belongs to the open file description, so two
// descriptors of one process exclude each other too. EWOULDBLOCK for a
// journal another descriptor holds.
int openLocked(RecoverySystemCalls& calls, const std::string& path, int flags, mode_t mode = 0) {
    const int descriptor = calls.open(path.c_str(), flags, mode);
    if (descriptor < 0) return -1;
    if (calls.flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, and callers tell a held lock from other failures by it.
        const int error = errno;
        calls.close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

// A link count above 1 means the same file is also known under another name, where truncating or
// rewriting it would show too, so such a file is refused.
bool isPlainOwnedFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid();
}

// Device and inode together identify a file, so comparing lstat of a path with fstat of a
// descriptor tells whether the path still leads to the opened file.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid;
}

std::expected<std::vector<std::string>, Error> listFolder(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return std::unexpected(Error::io(errno));
    std::vector<std::string> names;
    // readdir answers null both at the end and on an error; errno, cleared before the loop, tells
    // the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    const int error = errno;
    ::closedir(listing);
    if (error != 0) return std::unexpected(Error::io(error));
    return names;
}

std::optional<VeltoRecoveryHeader> readHeader(RecoverySystemCalls& calls, int descriptor) {
    std::array<uint8_t, Format::headerBytes> bytes{};
    if (calls.readFullyAt(descriptor, bytes, 0) != 0) return std::nullopt;
    return decodeRecoveryHeader(bytes);
}

// Borrowing b's device before the full comparison leaves the device as the one field that may
// differ; equal identities pass as well.
bool equalButDevice(const VeltoRecoveryBaseIdentity& a, const VeltoRecoveryBaseIdentity& b) {
    VeltoRecoveryBaseIdentity moved = a;
    moved.device = b.device;
    return moved == b;
}

// Step 3: a journal of this path rebased to `identity` under an older name.
// One whose identity differs only in the device number (which LVM, btrfs,
// NFS and removable disks may renumber across a reboot) is adopted too, its
// header rewritten for `identity` first.
std::optional<std::string> findRebasedJournal(RecoverySystemCalls& calls, const std::string& folder,
                                              const std::vector<std::string>& names, const std::string& prefix,
                                              uint64_t pathHash, const VeltoRecoveryBaseIdentity& identity) {
    for (const std::string& name : names) {
        if (!name.starts_with(prefix)) continue;
        const std::string path = folder + "/" + name;
        const int probe = openLocked(calls, path, probeFlags);
        // A journal that is locked or cannot be opened is passed over, not reported: the search
        // goes on with the next name.
        if (probe < 0) continue;
        DescriptorGuard guard(calls, probe);
        struct stat status {};
        if (calls.fstat(probe, &status) != 0 || !isPlainOwnedFile(status) ||
            status.st_size < static_cast<off_t>(Format::headerBytes)) {
            continue;
        }
        const auto header = readHeader(calls, probe);
        if (!header || header->pathHash != pathHash) continue;
        // The guard drops the probe's lock on return, so attach has to lock the file again through
        // its append descriptor and check the header once more.
        if (header->identity == identity) return path;
        if (!equalButDevice(header->identity, identity)) continue;
        const auto rewritten = encodeRecoveryHeader({pathHash, identity});
        // attach accepts only a header equal to the current identity, so a journal counts as
        // adopted only after the new header is written and flushed.
        if (calls.writeFullyAt(probe, rewritten, 0) != 0 || calls.fsyncRetrying(probe) != 0) continue;
        return path;
    }
    return std::nullopt;
}

// Step 5: removes header-only journals of other versions; answers how many
// it had to leave in place.
int64_t sweepOtherJournals(RecoverySystemCalls& calls, const std::string& folder, const std::vector<std::string>& names,
                           const std::string& prefix, const std::string& ownName, const std::set<std::string>& ignored) {
    int64_t conflicting = 0;
    for (const std::string& name : names) {
        // The journal about to be opened and those the caller still owns are neither removed nor
        // counted.
        if (!name.starts_with(prefix) || name == ownName || ignored.contains(name)) continue;
        const std::string path = folder + "/" + name;
        const int probe = openLocked(calls, path, probeFlags);
        if (probe < 0) {
            ++conflicting;
            continue;
        }
        DescriptorGuard guard(calls, probe);
        struct stat opened {};
        // A file longer than its header may hold edits of another version, so it is kept and
        // counted. One of header size or less has no frame to lose.
        if (calls.fstat(probe, &opened) != 0 || !isPlainOwnedFile(opened) ||
            opened.st_size > static_cast<off_t>(Format::headerBytes)) {
            ++conflicting;
            continue;
        }
        struct stat named {};
        // unlink acts on a name, not on a descriptor. If the path was replaced after the open,
        // lstat shows a different inode, and the file stays and is counted.
        if (calls.lstat(path.c_str(), &named) != 0 || !isPlainOwnedFile(named) || !sameFile(named, opened) ||
            calls.unlink(path.c_str()) != 0) {
            ++conflicting;
        }
    }
    return conflicting;
}

// lstat: true when present, false for ENOENT.
std::expected<bool, Error> exists(RecoverySystemCalls& calls, const std::string& path) {
    struct stat status {};
    // lstat looks at a link itself, so a dangling link counts as present and the O_NOFOLLOW open
    // then refuses it.
    if (calls.lstat(path.c_str(), &status) == 0) return true;
    if (errno == ENOENT) return false;
    return std::unexpected(Error::io(errno));
}

// Step 6: removes the journal under the own name before starting afresh.
std::expected<void, Error> removeOwnJournal(RecoverySystemCalls& calls, const std::string& path) {
    auto present = exists(calls, path);
    if (!present) return std::unexpected(present.error());
    if (!*present) return {};
    const int probe = openLocked(calls, path, probeFlags);
    // The caller can tell a journal in use from an I/O problem: only a lock held through another
    // descriptor gives locked().
    if (probe < 0) return std::unexpected(errno == EWOULDBLOCK ? Error::locked() : Error::io(errno));
    DescriptorGuard guard(calls, probe);
    struct stat opened {};
    if (calls.fstat(probe, &opened) != 0 || !isPlainOwnedFile(opened)) return std::unexpected(Error::invalidHeader());
    struct stat named {};
    if (calls.lstat(path.c_str(), &named) != 0 || !isPlainOwnedFile(named) || !sameFile(named, opened) ||
        calls.unlink(path.c_str()) != 0) {
        // EBUSY covers a name that no longer leads to the probed file as well as a failed unlink,
        // whose own errno is not passed on.
        return std::unexpected(Error::io(EBUSY));
    }
    return {};
}

// Makes a new journal's directory entry durable; flushing the file itself need not cover the name
// that leads to it.
std::expected<void, Error> syncFolder(RecoverySystemCalls& calls, const std::string& folder) {
    auto opened = openOwnedRecoveryFolder(folder, calls);
    if (!opened) return std::unexpected(opened.error());
    DescriptorGuard guard(calls, *opened);
    if (calls.fsyncRetrying(*opened) != 0) return std::unexpected(Error::io(errno));
    return {};
}

// Expects an empty file, because the header is written through an append descriptor and must start
// at offset 0. Succeeds only after both the header and the folder entry are flushed.
std::expected<void, Error> writeNewHeader(RecoverySystemCalls& calls, int descriptor, const std::string& folder,
                                          const VeltoRecoveryHeader& header) {
    if (int failure = calls.writeFully(descriptor, encodeRecoveryHeader(header)); failure != 0) {
        return std::unexpected(Error::io(failure));
    }
    if (calls.fsyncRetrying(descriptor) != 0) return std::unexpected(Error::io(errno));
    return syncFolder(calls, folder);
}

// endOffset starts right behind the header and moves only past frames that were decoded and
// applied, so it is both the next read position and the length of the file worth keeping.
struct ReplayResult {
    int64_t replayed = 0;
    uint64_t endOffset = Format::headerBytes;
    bool finalStateMatchesBase = false;
    std::optional<std::string> warning;
};

std::string stoppedWarning(int64_t replayed, const std::string& description) {
    return "Velto recovered " + std::to_string(replayed) + " complete edit transaction(s), then stopped: " +
           description + ".";
}

// Each frame applies to the text its predecessors produced, so the first one that fails ends the
// replay. That is a warning and not an error: the edits applied so far stay.
ReplayResult replayFrames(RecoverySystemCalls& calls, int descriptor, uint64_t fileSize, EditorEditPath& editPath) {
    ReplayResult result;
    const RecoveryByteReader reader = [&](uint64_t offset, std::span<uint8_t> buffer) {
        return calls.readFullyAt(descriptor, buffer, offset);
    };
    while (result.endOffset < fileSize) {
        // Sequence numbers start at 1 and have no gaps: after 3 replayed frames the next must
        // carry 4. attach derives nextSequence from the same count.
        auto decoded = decodeRecoveryFrame(reader, result.endOffset, fileSize, static_cast<uint64_t>(result.replayed) + 1);
        if (!decoded) {
            result.warning = stoppedWarning(result.replayed, decoded.error().description());
            break;
        }
        // A torn tail arrives as a successful decode, so it has to be handled before the frame is
        // dereferenced.
        if (decoded->isTornTail()) {
            result.warning = "Velto recovered every complete edit and ignored an interrupted final recovery write.";
            break;
        }
        VeltoRecoveryDecodedFrame& frame = *decoded->frame;
        auto applied = editPath.apply(frame.mutation.applied()->plan);
        if (!applied) {
            result.warning = stoppedWarning(result.replayed, applied.error().printedForm());
            break;
        }
        // Advances only after the edit path took the plan; a refused frame stays behind endOffset
        // and is cut off with the rest.
        result.endOffset += frame.byteCount;
        ++result.replayed;
        // Overwritten by every frame, so the flag of the last replayed one counts.
        result.finalStateMatchesBase = frame.finalStateMatchesBase;
    }
    return result;
}

} // namespace

std::expected<std::unique_ptr<VeltoMacEditRecovery>, VeltoEditRecoveryError>
VeltoMacEditRecovery::attach(std::string_view documentPath, const VeltoRecoveryBaseIdentity& baseIdentity,
                             EditorEditPath& editPath, const std::optional<std::string>& recoveryRoot,
                             bool replayExisting, std::span<const std::string> ignoringJournalsAt,
                             VeltoRecoveryEnvironment environment) {
    RecoverySystemCalls& calls = *environment.calls;
    auto folderResult = prepareRecoveryFolder(recoveryRoot, environment.folders, calls);
    if (!folderResult) return std::unexpected(folderResult.error());
    const std::string folder = *folderResult;
    // Hashing the standardized text lets "/a//b.md" and "/a/b.md" share one journal. The name also
    // depends on the disk version, while the prefix depends on the path alone and so finds other
    // versions.
    const uint64_t pathHash = recoveryPathHash(standardizePath(documentPath));
    const std::string ownName = recoveryJournalName(pathHash, baseIdentity);
    const std::string prefix = recoveryJournalPrefix(pathHash);
    std::string journalPath = folder + "/" + ownName;

    auto names = listFolder(folder);
    if (!names) return std::unexpected(names.error());

    std::string journalName = ownName;
    // The exact name wins, and older names are searched only when the listing lacks it. A fresh
    // start skips the search, which leaves older names to the sweep.
    if (replayExisting && std::ranges::find(*names, ownName) == names->end()) {
        if (auto adopted = findRebasedJournal(calls, folder, *names, prefix, pathHash, baseIdentity)) {
            journalPath = *adopted;
            // The sweep must spare the adopted name: given ownName instead, it would unlink an
            // adopted journal that holds only a header.
            journalName = journalPath.substr(folder.size() + 1);
        }
    }

    std::set<std::string> ignored;
    for (const std::string& path : ignoringJournalsAt) {
        const std::string standardized = standardizePath(path);
        // The sweep compares bare names within one folder, so "/x/r/j1" is reduced to "j1".
        ignored.insert(standardized.substr(standardized.rfind('/') + 1));
    }
    const int64_t conflicting = sweepOtherJournals(calls, folder, *names, prefix, journalName, ignored);

    if (!replayExisting) {
        // The sweep skipped this name, so it is removed here; the open below then creates the file
        // anew.
        if (auto removed = removeOwnJournal(calls, journalPath); !removed) return std::unexpected(removed.error());
    }

    auto present = exists(calls, journalPath);
    if (!present) return std::unexpected(present.error());
    // With O_EXCL the creation fails if the file has appeared since the check, so a journal made
    // by another process is not taken for a new one.
    const int opened = *present ? openLocked(calls, journalPath, journalFlags)
                                : openLocked(calls, journalPath, journalFlags | O_CREAT | O_EXCL, journalMode);
    if (opened < 0) return std::unexpected(errno == EWOULDBLOCK ? Error::locked() : Error::io(errno));
    DescriptorGuard descriptor(calls, opened);

    struct stat status {};
    // Checked on the descriptor and not the path, so the answer holds for the very file that is
    // read and written from here on.
    if (calls.fstat(opened, &status) != 0 || !isPlainOwnedFile(status) || status.st_size < 0) {
        return std::unexpected(Error::invalidHeader());
    }
    if (calls.fchmod(opened, journalMode) != 0) return std::unexpected(Error::io(errno));

    const VeltoRecoveryHeader header{pathHash, baseIdentity};
    bool fresh = !*present;
    // A file shorter than a header holds no transaction: a crash between
    // creating it and writing its header, or a header write cut short.
    // Under our lock it is safe to start it again.
    if (!fresh && status.st_size < static_cast<off_t>(Format::headerBytes)) {
        // Appending behind the remains of a short header would put the new one at the wrong
        // offset, so they go first.
        if (calls.ftruncate(opened, 0) != 0) return std::unexpected(Error::io(errno));
        fresh = true;
    }
    if (fresh) {
        if (auto written = writeNewHeader(calls, opened, folder, header); !written) {
            return std::unexpected(written.error());
        }
    } else {
        std::array<uint8_t, Format::headerBytes> bytes{};
        if (int failure = calls.readFullyAt(opened, bytes, 0); failure != 0) return std::unexpected(Error::io(failure));
        const auto found = decodeRecoveryHeader(bytes);
        // Path hash and identity must both match, since frames replayed onto another version's
        // text would edit the wrong places.
        if (!found || *found != header) return std::unexpected(Error::invalidHeader());
    }

    // A fresh start has just written a header, so the size read earlier may be out of date.
    if (calls.fstat(opened, &status) != 0 || static_cast<uint64_t>(status.st_size) > Format::maximumJournalBytes) {
        return std::unexpected(Error::limit("recovery data exceeds the 256 MiB cap"));
    }
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);

    ReplayResult replay;
    if (replayExisting && fileSize > Format::headerBytes) {
        replay = replayFrames(calls, opened, fileSize, editPath);
        // The next keystroke starts a new undo step, so the replayed state
        // stays reachable when the document keeps it as its baseline.
        if (replay.replayed > 0) editPath.breakCoalescing();
    }
    const int64_t discarded = fileSize > replay.endOffset ? static_cast<int64_t>(fileSize - replay.endOffset) : 0;
    // With 5000 bytes in the file and a replay that ended at 4800, 200 are discarded. Left in
    // place, they would sit in front of the next appended frame, and a later replay would stop
    // there without reaching it.
    if (discarded > 0 && calls.ftruncate(opened, static_cast<off_t>(replay.endOffset)) != 0) {
        return std::unexpected(Error::io(errno));
    }

    auto core = std::make_shared<Core>(environment.calls,
                                       MainQueue(environment.scheduler ? environment.scheduler : MainQueue::qtScheduler()));
    core->filePath = journalPath;
    core->folderPath = folder;
    core->baseIdentity = baseIdentity;
    core->pathHash = pathHash;
    core->openOutcome = {replay.replayed, discarded, conflicting, replay.finalStateMatchesBase, replay.warning};
    // Read after the replay, so that it reflects the recovered edits.
    core->source = editPath.source();
    core->nextSequence = static_cast<uint64_t>(replay.replayed) + 1;
    core->writeOffset = static_cast<int64_t>(replay.endOffset);
    // Released only now that no error return follows; from here the destructor of
    // VeltoMacEditRecovery closes the descriptor.
    core->descriptor = descriptor.release();
    auto queue = std::make_unique<SerialQueue>("com.tessarwick.velto.edit-recovery." + recoveryHashText(pathHash),
                                               core->mainQueue.scheduler());
    // The Core keeps a plain pointer, because the handle owns the queue and ends it before it lets
    // go of the Core.
    core->writerQueue = queue.get();
    // The constructor is private, which rules out make_unique here.
    return std::unique_ptr<VeltoMacEditRecovery>(new VeltoMacEditRecovery(std::move(core), std::move(queue)));
}

} // namespace velto

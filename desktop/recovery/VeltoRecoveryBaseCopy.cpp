/*
 * Keeps a copy of the text a journal's edits start from, and uses such copies to rebuild text
 * after the file on disk has changed. `keep` writes the copy under a temporary name and renames it
 * once its bytes are flushed. `recoverOlderVersions` later pairs each unheld journal with its
 * copy, checks both against the journal's header and replays the frames. `retire` removes the
 * pair. The two are linked only by `pathFor`, which derives the copy's name from the journal's,
 * and advisory locks on the journal tell whether a window still uses it.
 */
#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "desktop/recovery/VeltoRecoveryJournalFormat.hpp"

namespace velto::VeltoRecoveryBaseCopy {

namespace {

using Format = VeltoRecoveryJournalFormat;
// Must match the start and end of the names `recoveryJournalName` builds, or `pathFor` and the
// folder search stop recognizing journals.
constexpr std::string_view journalStem = "recovery-";
constexpr std::string_view journalSuffix = ".vltj";

// The whole of a regular file of the effective user, opened without
// following a link; none otherwise.
std::optional<std::string> readOwnedFile(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 means the file shrank after its size was taken; a partial text is refused.
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::optional<std::string> readOwnedFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    auto bytes = readOwnedFile(descriptor);
    ::close(descriptor);
    return bytes;
}

// Applies the journal's complete frames to `text`; none when no frame applies.
std::optional<std::string> replay(const std::string& journal, std::string text) {
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(journal.data()), journal.size());
    uint64_t offset = Format::headerBytes;
    uint64_t applied = 0;
    while (offset < view.size()) {
        auto decoded = decodeRecoveryFrame(view, offset, applied + 1);
        if (!decoded || decoded->isTornTail()) break;
        const auto* apply = decoded->frame->mutation.applied();
        if (!apply) break;
        bool fits = true;
        // Edits go into a copy, so a frame whose third edit does not fit leaves no trace of its
        // first two. Within a frame they run from the end of the text backwards, so no replacement
        // shifts the range of a later one.
        std::string next = text;
        for (const ByteEdit& edit : apply->plan.edits) {
            if (edit.replacedRange.upperBound > next.size()) {
                fits = false;
                break;
            }
            next.replace(static_cast<std::size_t>(edit.replacedRange.lowerBound),
                         static_cast<std::size_t>(edit.replacedRange.count()),
                         std::string(edit.replacement.begin(), edit.replacement.end()));
        }
        if (!fits) break;
        text = std::move(next);
        offset += decoded->frame->byteCount;
        ++applied;
    }
    if (applied == 0) return std::nullopt;
    return text;
}

} // namespace

// Turns "/r/recovery-A-B.vltj" into "/r/base-A-B.vltb". The copy stays in the journal's folder,
// and the changed start keeps it out of the search for journals.
std::string pathFor(const std::string& journalPath) {
    const auto slash = journalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : journalPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? journalPath : journalPath.substr(slash + 1);
    if (name.starts_with(journalStem)) name = "base-" + name.substr(journalStem.size());
    if (name.ends_with(journalSuffix)) name.resize(name.size() - journalSuffix.size());
    return folder + name + ".vltb";
}

bool keep(const std::string& journalPath, std::span<const uint8_t> bytes, const std::function<bool()>& stop,
          int cloneFrom) {
    // Slices short enough that a stop request is heard within milliseconds.
    constexpr std::size_t slice = std::size_t{4} << 20;
    const std::string target = pathFor(journalPath);
    const std::string temporary = target + ".tmp";
    ::unlink(temporary.c_str());
    // A leftover temporary file was unlinked just before, so O_EXCL makes sure that the bytes go
    // into a new file and not into one somebody else put there.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    // A clone covers the whole file in one step, so the loop below has nothing to do. It still
    // needs the fsync and the rename.
    const bool cloned = cloneFrom >= 0 && ::ioctl(descriptor, FICLONE, cloneFrom) == 0;
    std::size_t done = cloned ? bytes.size() : 0;
    // The kernel copies between the descriptors without faulting the bytes
    // into this process; the mapped bytes are written where it cannot.
    bool copiesInKernel = cloneFrom >= 0;
    bool written = true;
    while (written && done < bytes.size()) {
        if (stop && stop()) {
            written = false;
            break;
        }
        const std::size_t count = std::min(slice, bytes.size() - done);
        if (copiesInKernel) {
            // The source offset is passed explicitly, so the position of the caller's descriptor
            // does not move. The target has no offset argument and advances by itself.
            loff_t from = static_cast<loff_t>(done);
            const ssize_t copied = ::copy_file_range(cloneFrom, &from, descriptor, nullptr, count, 0);
            if (copied > 0) {
                done += static_cast<std::size_t>(copied);
                continue;
            }
            if (copied < 0 && errno == EINTR) continue;
            // Refused (another file system, an old kernel) or ended early:
            // go on from the same offset with the mapped bytes.
            copiesInKernel = false;
            if (::lseek(descriptor, static_cast<off_t>(done), SEEK_SET) < 0) written = false;
            continue;
        }
        const ssize_t put = ::write(descriptor, bytes.data() + done, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            written = false;
        } else {
            done += static_cast<std::size_t>(put);
        }
    }
    // Asked once more after the fsync, which can take long, so that a stopped copy does not get
    // its final name.
    written = written && ::fsync(descriptor) == 0 && !(stop && stop());
    ::close(descriptor);
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name is durable only once its folder is.
    const auto slash = target.rfind('/');
    // "copy" gives ".", "/copy" gives "/" and "/r/copy" gives "/r"; without the middle case the
    // root folder would become an empty path.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool synced = folderDescriptor >= 0 && ::fsync(folderDescriptor) == 0;
    if (folderDescriptor >= 0) ::close(folderDescriptor);
    // A name that may not survive a crash is withdrawn, so that false means no new copy is left.
    if (!synced) ::unlink(target.c_str());
    return synced;
}

void remove(const std::string& journalPath) { ::unlink(pathFor(journalPath).c_str()); }

std::vector<RecoveredText> recoverOlderVersions(const std::string& folder, uint64_t pathHash,
                                                const VeltoRecoveryBaseIdentity& current) {
    std::vector<RecoveredText> recovered;
    const std::string prefix = recoveryJournalPrefix(pathHash);
    const std::string own = recoveryJournalName(pathHash, current);
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return recovered;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : names) {
        // The journal of the current version is left out, as its edits still apply to the file on
        // disk.
        if (!name.starts_with(prefix) || !name.ends_with(journalSuffix) || name == own) continue;
        const std::string path = folder + "/" + name;
        // O_NONBLOCK keeps the open from hanging if the name belongs to a FIFO; `readOwnedFile`
        // then refuses anything but a regular file.
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        // Shared: a window that owns the journal holds it exclusively.
        const bool free = ::flock(descriptor, LOCK_SH | LOCK_NB) == 0;
        const auto journal = free ? readOwnedFile(descriptor) : std::nullopt;
        ::close(descriptor);
        // A journal no longer than its header has no edits, which is also the state a cleanup
        // leaves when the name could not be removed.
        if (!journal || journal->size() <= Format::headerBytes) continue;
        const auto header = decodeRecoveryHeader(
            std::span(reinterpret_cast<const uint8_t*>(journal->data()), Format::headerBytes));
        // The name alone does not settle the version: `rebaseBaseIdentity` rewrites the identity
        // in the header without renaming the file.
        if (!header || header->pathHash != pathHash || header->identity == current) continue;
        auto base = readOwnedFile(pathFor(path));
        // Offsets in the frames count from exactly this base, so a copy of another size is passed
        // over.
        if (!base || base->size() != header->identity.byteCount) continue;
        if (auto text = replay(*journal, std::move(*base))) recovered.push_back({path, std::move(*text)});
    }
    return recovered;
}

// The exclusive lock is tried without waiting and held until both names are gone. A journal that
// cannot be opened also gives false.
bool retire(const std::string& journalPath) {
    const int descriptor = ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (free) {
        ::unlink(journalPath.c_str());
        remove(journalPath);
    }
    ::close(descriptor);
    return free;
}

} // namespace velto::VeltoRecoveryBaseCopy

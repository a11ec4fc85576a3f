/*
 * Unpacks a zip archive into an existing folder through libarchive, under limits on time, item
 * count and total bytes. extract opens the folder and the archive, then passes each header to
 * Extraction::entry, which checks the name and type, walks down the folders and hands regular
 * files on to be copied. One Extraction lives through the whole run, so its counters add up across
 * entries. Folders are opened one component at a time, each relative to the descriptor of its
 * parent. The first failure ends the run, and items already written stay in the folder.
 */
#include "platform/archive/ZipExtractor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velto::ZipExtractor {

namespace {

using Error = ZipExtractionError;

// Sole owner of a file descriptor, where a negative value means none. Copying is disabled because
// two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int value = -1) : value_(value) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Closes the old descriptor before storing the new one, so it must not be given the number it
    // already holds.
    void reset(int value = -1) {
        if (value_ >= 0) ::close(value_);
        value_ = value;
    }
    int get() const { return value_; }

private:
    int value_;
};

// Decodes each sequence to its number and does not only check the byte pattern, since overlong
// forms and surrogates can be seen only in the result.
bool isValidUTF8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        // The high bits of the first byte give the length. A continuation byte or any other unfit
        // lead gives 0 and is refused, as is a sequence that runs past the end.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || index + length > text.size()) return false;
        // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // For the bytes C3 B6 the lead gives 3, and (3 << 6) | 0x36 is 0xF6.
        uint32_t scalar = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[index + next]);
            if ((byte & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (byte & 0x3F);
        }
        // The smallest number that needs each length, indexed by length. C0 80 decodes to 0, which
        // is below 0x80, so it is refused as overlong.
        constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (scalar < smallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
        index += length;
    }
    return true;
}

// The components of a relative, "/"-separated path with no empty, "." or
// ".." component; none for anything else.
std::optional<std::vector<std::string>> components(std::string_view path) {
    std::vector<std::string> parts;
    if (path.empty()) return std::nullopt;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        // A leading, doubled or trailing slash shows up as an empty part, so "/a", "a//b" and "a/"
        // are all refused here.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// State of one run. The limits are held by reference and must outlive it, and root is borrowed
// from extract, which closes it. items and bytes are totals over all entries.
struct Extraction {
    const ZipExtractionLimits& limits;
    int root;
    double start = 0;
    int64_t items = 0;
    uint64_t bytes = 0;

    double now() const {
        // A clock supplied in the limits replaces the steady one. The start time must come from
        // this same function, or the difference would mean nothing.
        if (limits.now) return limits.now();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    bool overdue() const { return now() - start > limits.timeoutSeconds; }

    std::optional<Error> count() {
        // Counts first and then compares, so a maximum of 3 lets the third item through and stops
        // the fourth. Callers count before they create, which keeps the refused item off the disk.
        if (++items > limits.maximumItems) return Error::tooManyItems;
        return std::nullopt;
    }

    // Opens (or makes, counting it) the folder `name` inside `parent`.
    std::expected<int, Error> folder(int parent, const std::string& name, bool mayExist) {
        // O_NOFOLLOW makes the open fail if the name is a symbolic link, so the walk can't leave
        // the tree through one. On success the caller owns the returned descriptor.
        int opened = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (opened >= 0) {
            if (mayExist) return opened;
            ::close(opened);
            return std::unexpected(Error::failed);
        }
        // Only a missing name leads to creation. A regular file or a link in its place ends the
        // run.
        if (errno != ENOENT) return std::unexpected(Error::failed);
        if (const auto over = count()) return std::unexpected(*over);
        if (::mkdirat(parent, name.c_str(), 0700) != 0) return std::unexpected(Error::failed);
        opened = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Sets the mode through the descriptor, where the umask has no effect; until then the
        // folder is open to its owner alone.
        if (opened < 0 || ::fchmod(opened, 0755) != 0) {
            if (opened >= 0) ::close(opened);
            return std::unexpected(Error::failed);
        }
        return opened;
    }

    std::optional<Error> file(archive* reader, int parent, const std::string& name, mode_t entryMode) {
        if (const auto over = count()) return over;
        // O_EXCL refuses a name that already exists, so a second entry for the same file fails and
        // does not overwrite the first. The file stays private to its owner until the copy is
        // complete.
        Descriptor output(::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (output.get() < 0) return Error::failed;
        const uint64_t cap = std::min(limits.maximumBytes, limits.expectedBytes);
        while (true) {
            // Checked before every block, so a long file can time out partway. A single read or
            // write in progress is not interrupted.
            if (overdue()) return Error::timedOut;
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF) break;
            // libarchive's status codes fall as they get worse, so a warning still counts as
            // usable data and only codes below it fail.
            if (status < ARCHIVE_WARN) return Error::failed;
            // Only the bytes within the limits are ever written.
            const uint64_t room = cap - bytes;
            // bytes never exceeds cap, because each pass adds at most room, so the subtraction
            // above can't wrap around.
            const auto chunk = std::span(static_cast<const char*>(block), std::min<uint64_t>(size, room));
            // write may take only part of the data, hence the loop. An interrupted call is
            // repeated, while a result of 0 counts as failure and so can't loop forever.
            for (std::size_t done = 0; done < chunk.size();) {
                const ssize_t written = ::write(output.get(), chunk.data() + done, chunk.size() - done);
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) return Error::failed;
                done += static_cast<std::size_t>(written);
            }
            const uint64_t total = bytes + size;
            bytes += chunk.size();
            // Decides by the total the block would have reached. With a maximum of 100, an
            // expected size of 60 and 50 bytes so far, a block of 20 writes 10 and gives
            // wrongSize, since 70 is within the maximum; a block of 60 would reach 110 and give
            // tooManyBytes.
            if (size > room) return total > limits.maximumBytes ? Error::tooManyBytes : Error::wrongSize;
        }
        // Of the archived mode only the question whether any execute bit is set survives, so
        // special bits and write access for others are never carried over.
        if (::fchmod(output.get(), (entryMode & 0111) != 0 ? 0755 : 0644) != 0) return Error::failed;
        return std::nullopt;
    }

    std::optional<Error> entry(archive* reader, archive_entry* item) {
        const char* name = archive_entry_pathname_utf8(item);
        if (name == nullptr) return Error::failed;
        std::string_view path(name);
        const auto type = archive_entry_filetype(item);
        // Folder names in a zip end in a slash, which components would refuse as an empty last
        // part. Only one is removed, so "a//" still fails.
        if (type == AE_IFDIR && path.ends_with('/')) path.remove_suffix(1);
        const auto parts = components(path);
        if (!parts || !isValidUTF8(path)) return Error::failed;
        // Every entry must sit under the one expected top-level name or be that item itself.
        if (parts->front() != limits.topLevelName) return Error::notSingleItem;
        // Links are tested before the general type check so that they get their own errors. The
        // hard link test is needed because such an entry can also report itself as a regular file.
        if (type == AE_IFLNK || archive_entry_symlink(item) != nullptr) return Error::symbolicLink;
        if (archive_entry_hardlink(item) != nullptr) return Error::linkedFile;
        if (type != AE_IFREG && type != AE_IFDIR) return Error::unsupportedItem;

        Descriptor current;
        int parent = root;
        // For a folder entry every component is a folder; for a file the last one is its name.
        // "A/B/c" as a file opens A, then B, and creates c in B.
        const std::size_t folders = type == AE_IFDIR ? parts->size() : parts->size() - 1;
        for (std::size_t index = 0; index < folders; ++index) {
            const auto opened = folder(parent, (*parts)[index], true);
            if (!opened) return opened.error();
            // The child is already open at this point, so its parent's descriptor can be closed.
            // root is never stored in current and so stays open for the next entry.
            current.reset(*opened);
            parent = current.get();
        }
        if (type == AE_IFDIR) return std::nullopt;
        return file(reader, parent, parts->back(), archive_entry_mode(item));
    }
};

} // namespace

std::expected<void, ZipExtractionError> extract(const std::string& path, const std::string& folder,
                                                const ZipExtractionLimits& limits) {
    // The root is filled in below once the folder is open; -1 holds its place so that the clock
    // can start before any file is touched.
    Extraction extraction{limits, -1};
    extraction.start = extraction.now();
    Descriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Descriptor input(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0 || input.get() < 0) return std::unexpected(Error::failed);
    extraction.root = root.get();

    archive* reader = archive_read_new();
    if (reader == nullptr) return std::unexpected(Error::failed);
    // Frees the reader on every return path. It is declared after input and so is destroyed first,
    // while the descriptor the reader uses is still open.
    struct Closer {
        archive* reader;
        ~Closer() { archive_read_free(reader); }
    } closer{reader};
    // The seekable zip reader works from the central directory at the end of the archive, so the
    // input has to be a file that can seek. Blocks of 65536 bytes are read.
    if (archive_read_support_format_zip_seekable(reader) != ARCHIVE_OK ||
        archive_read_open_fd(reader, input.get(), 1 << 16) != ARCHIVE_OK)
        return std::unexpected(Error::failed);
    while (true) {
        if (extraction.overdue()) return std::unexpected(Error::timedOut);
        archive_entry* item = nullptr;
        const int status = archive_read_next_header(reader, &item);
        // Reaching the end of the archive is the only way to succeed.
        if (status == ARCHIVE_EOF) return {};
        if (status < ARCHIVE_WARN) return std::unexpected(Error::failed);
        if (const auto failure = extraction.entry(reader, item)) return std::unexpected(*failure);
    }
}

} // namespace velto::ZipExtractor

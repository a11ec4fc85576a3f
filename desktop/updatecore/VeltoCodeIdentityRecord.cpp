/*
 * Seals a bundle by hashing its files into a JSON record, and later compares the files on disk
 * with that record. Sealing and checking share one walk, which goes down from a folder descriptor
 * and hands each regular file except the record to a visitor: sealing collects digests there,
 * checking looks them up. The walk stops at the first failure and passes its status text up
 * unchanged. Reading a record only parses it and checks its form; the files are compared in a
 * separate call on the result. Any file added or changed after sealing makes that comparison fail,
 * so sealing belongs after the last change to the bundle.
 */
#include "desktop/updatecore/VeltoCodeIdentityRecord.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "desktop/updatecore/VeltoBoundedFile.hpp"
#include "desktop/updatecore/VeltoFolderListing.hpp"
#include "desktop/updatecore/VeltoUpdateJson.hpp"
#include "markdown/base/Utf8.hpp"
#include "platform/bundle/BundleLayout.hpp"

namespace velto {

namespace {

constexpr std::size_t digestBytes = 32;

// Owns one descriptor and closes it on every return path. A failed open may be stored too, so
// callers test get() before use. Copying is deleted because two owners would close the same number
// twice.
class Descriptor {
public:
    explicit Descriptor(int value) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0) ::close(value_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return value_; }

private:
    int value_;
};

// The record's own path inside the bundle.
std::string recordPath() {
    // An empty bundle yields the path with a leading slash at most; dropping it gives the form the
    // walk builds, which has none.
    const std::string full = BundleLayout::codeIdentity("");
    return full.starts_with("/") ? full.substr(1) : full;
}

// Accepts paths whose components are all real names. "a//b", "/a" and "a/" fail because each
// yields an empty component, and "a/../b" fails on "..", so a sealed path cannot point outside the
// bundle.
bool isSealablePath(std::string_view path) {
    if (path.empty() || !Utf8::isValid(path)) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool isDigest(std::string_view text) {
    return text.size() == 2 * digestBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The BLAKE2b-256 digest of a regular file of `size` bytes, streamed through
// one reused buffer; none when it cannot be read or has another size.
std::optional<std::string> digestOf(int folder, const char* name, uint64_t size) {
    thread_local std::vector<unsigned char> buffer(1 << 20);
    // O_NONBLOCK keeps the open from hanging if the name has become a pipe since its status was
    // taken, and O_NOFOLLOW refuses a link put in its place.
    Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, digestBytes);
    uint64_t total = 0;
    while (true) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        // A read broken off by a signal has consumed nothing, so it is simply repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        total += static_cast<uint64_t>(count);
        // A file that grows while being read stops here instead of being followed to its end; one
        // that shrank is caught by the comparison after the loop.
        if (total > size) return std::nullopt;
        crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(count));
    }
    if (total != size) return std::nullopt;
    unsigned char digest[digestBytes];
    crypto_generichash_final(&state, digest, digestBytes);
    char hex[2 * digestBytes + 1];
    sodium_bin2hex(hex, sizeof hex, digest, digestBytes);
    return std::string(hex, 2 * digestBytes);
}

// Visits every regular file below the bundle, hidden ones included, with its
// relative path, folder descriptor, name and status, never following a link.
// A link, a multiply linked file or any other item ends the walk with
// `special`; so does a visitor's failure, with its text.
using Visitor = std::function<std::optional<std::string_view>(const std::string& path, int folder, const char* name,
                                                              const struct stat& status)>;

// Depth-first, keeping one descriptor open per level. Opening each name relative to its folder's
// descriptor means a renamed or swapped parent cannot divert the walk. Empty folders reach no
// visitor, so they are neither sealed nor noticed.
std::optional<std::string_view> walkFolder(int folder, const std::string& prefix, const Visitor& visit) {
    const auto names = namesInFolder(folder);
    if (!names) return VeltoCodeIdentityRecord::modified;
    for (const auto& name : *names) {
        const std::string path = prefix + name;
        struct stat status {};
        // Without following, a link reports its own type and so falls into the special branch
        // below.
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return VeltoCodeIdentityRecord::modified;
        if (S_ISDIR(status.st_mode)) {
            Descriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.get() < 0) return VeltoCodeIdentityRecord::special;
            if (const auto failure = walkFolder(inner.get(), path + "/", visit)) return failure;
        } else if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
            return VeltoCodeIdentityRecord::special;
        } else if (const auto failure = visit(path, folder, name.c_str(), status)) {
            return failure;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> walk(const std::string& bundle, const Visitor& visit) {
    Descriptor root(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
        return errno == ELOOP || errno == ENOTDIR ? VeltoCodeIdentityRecord::special : VeltoCodeIdentityRecord::modified;
    const std::string record = recordPath();
    return walkFolder(root.get(), "", [&](const std::string& path, int folder, const char* name, const struct stat& status) {
        // The record cannot contain its own digest, so it is passed over here. This happens after
        // the type check in walkFolder, so the record itself must still be a regular file with a
        // single link.
        return path == record ? std::nullopt : visit(path, folder, name, status);
    });
}

} // namespace

std::string VeltoCodeIdentityRecord::encoded() const {
    nlohmann::json list = nlohmann::json::array();
    // The JSON library keeps object keys in a sorted map, so the same record always encodes to the
    // same text. It throws on text that is not UTF-8; seal() checks the paths, while identifier
    // and team must already be valid.
    for (const auto& file : files) list.push_back({{"blake2b", file.digest}, {"path", file.path}, {"size", file.size}});
    nlohmann::json object = {{"files", std::move(list)}, {"schema", 1}};
    if (identifier) object["identifier"] = *identifier;
    if (team) object["team"] = *team;
    return object.dump();
}

std::optional<VeltoCodeIdentityRecord> VeltoCodeIdentityRecord::decode(std::string_view text) {
    const auto object = VeltoUpdateJson::parseObject(text);
    if (!object) return std::nullopt;
    int64_t schema = 0;
    const nlohmann::json* list = VeltoUpdateJson::member(*object, "files");
    if (!VeltoUpdateJson::readInteger(*object, "schema", schema) || schema != 1 || list == nullptr || !list->is_array())
        return std::nullopt;
    VeltoCodeIdentityRecord record;
    // Both names are optional: one that cannot be read leaves its field empty and does not reject
    // the record.
    for (const char* name : {"identifier", "team"}) {
        std::string value;
        if (VeltoUpdateJson::readText(*object, name, value))
            (name == std::string_view("identifier") ? record.identifier : record.team) = std::move(value);
    }
    for (const auto& entry : *list) {
        File file;
        if (!entry.is_object() || !VeltoUpdateJson::readText(entry, "path", file.path) ||
            !VeltoUpdateJson::readText(entry, "blake2b", file.digest) ||
            !VeltoUpdateJson::readInteger(entry, "size", file.size) || !isSealablePath(file.path) ||
            !isDigest(file.digest))
            return std::nullopt;
        // Strictly ascending order rules out duplicates in one comparison: "a" after "a" is
        // refused just like "a" after "b". checkSeal() relies on this when it counts.
        if (!record.files.empty() && !(record.files.back().path < file.path)) return std::nullopt; // sorted, unique
        record.files.push_back(std::move(file));
    }
    return record;
}

std::expected<VeltoCodeIdentityRecord, std::string_view> VeltoCodeIdentityRecord::read(const std::string& bundle) {
    const auto bytes = VeltoBoundedFile::read(BundleLayout::codeIdentity(bundle), maximumBytes);
    if (!bytes) return std::unexpected(bytes.error() == VeltoBoundedFile::Error::missing ? missing : unreadable);
    auto record = decode(Utf8::textOf(*bytes));
    if (!record) return std::unexpected(malformed);
    return std::move(*record);
}

std::expected<void, std::string_view> VeltoCodeIdentityRecord::checkSeal(const std::string& bundle) const {
    // The keys are views into the paths in files, which must not change while the map is in use.
    std::unordered_map<std::string_view, const File*> sealed;
    sealed.reserve(files.size());
    for (const auto& file : files) sealed.emplace(file.path, &file);
    std::size_t seen = 0;
    const auto failure = walk(bundle, [&](const std::string& path, int folder, const char* name,
                                          const struct stat& status) -> std::optional<std::string_view> {
        const auto found = sealed.find(path);
        if (found == sealed.end()) return unsealed;
        const File& file = *found->second;
        // The size is compared first, so a file of another length is rejected without being read.
        // A digest that could not be computed is empty and differs from every recorded one, so an
        // unreadable file counts as modified.
        if (static_cast<uint64_t>(status.st_size) != file.size || digestOf(folder, name, file.size) != file.digest)
            return modified;
        ++seen;
        return std::nullopt;
    });
    if (failure) return std::unexpected(*failure);
    // The walk finds extra files but not absent ones. Each visited path counts once and sealed
    // paths are unique, so with three sealed files and two found, seen is 2 and the missing third
    // shows here.
    if (seen != files.size()) return std::unexpected(modified);
    return {};
}

std::expected<void, std::string> VeltoCodeIdentityRecord::seal(const std::string& bundle, const std::string& identifier,
                                                               const std::string& team) {
    // Returns 1 when the library is already initialised, so only a negative result is a failure.
    if (sodium_init() < 0) return std::unexpected(std::string("libsodium could not start"));
    VeltoCodeIdentityRecord record;
    record.identifier = identifier;
    if (!team.empty()) record.team = team;
    std::string problem;
    const auto failure = walk(bundle, [&](const std::string& path, int folder, const char* name,
                                          const struct stat& status) -> std::optional<std::string_view> {
        const auto size = static_cast<uint64_t>(status.st_size);
        auto digest = digestOf(folder, name, size);
        // A path that decode() would later refuse is rejected now, and its name is kept for the
        // error text.
        if (!isSealablePath(path) || !digest) {
            problem = path;
            return modified;
        }
        record.files.push_back({path, size, std::move(*digest)});
        return std::nullopt;
    });
    if (failure) return std::unexpected(std::string(*failure) + (problem.empty() ? "" : ": " + problem));
    // Even a walk in name order is not in path order: it visits "a/c" inside folder "a" before
    // "a-b", yet "-" sorts before "/". decode() demands byte order.
    std::sort(record.files.begin(), record.files.end(), [](const File& a, const File& b) { return a.path < b.path; });

    const std::string path = BundleLayout::codeIdentity(bundle);
    const std::string text = record.encoded();
    // Opened only after the walk has succeeded, so a failed walk leaves an earlier record
    // untouched. The record's folder must already exist.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) return std::unexpected("cannot write " + path);
    const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // A short write counts as failure, and so does an error that is reported only on closing.
    if (::close(descriptor) != 0 || !written) return std::unexpected("cannot write " + path);
    return {};
}

} // namespace velto

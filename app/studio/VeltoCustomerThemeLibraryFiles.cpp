// The library's file layer: the private folder, reading and decoding one
// record, and the atomic write.
#include "app/studio/VeltoCustomerThemeLibrary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/studio/VeltoStudioJSON.hpp"
#include "app/studio/VeltoThemeCodec.hpp"
#include "editor/theme/VeltoThemeCoding.hpp"
#include "platform/files/PrivateFiles.hpp"

namespace velto {

namespace {

using LibraryError = VeltoCustomerThemeLibraryError;

std::unexpected<VeltoStudioError> failure(VeltoStudioError error) { return std::unexpected(std::move(error)); }

std::unexpected<VeltoStudioError> ioFailure(const char* operation, int errorNumber) {
    return failure(LibraryError::io(operation, errorNumber));
}

// The word of a private write's step, as the library names it.
const char* operationWord(PrivateFileStep step) {
    // Each word has to fit the sentence "Could not ... the theme library". Steps without a case of
    // their own are reported as "synchronize".
    switch (step) {
    case PrivateFileStep::beginWriting: return "begin writing";
    case PrivateFileStep::write: return "write";
    case PrivateFileStep::close: return "close";
    case PrivateFileStep::publish: return "publish";
    case PrivateFileStep::openDirectory: return "open";
    case PrivateFileStep::createDirectory: return "protect";
    default: return "synchronize";
    }
}

// Refuses empty files and bounds the buffer readRecord allocates. The upper limit is the one store
// applies before writing.
bool isRecordSize(off_t size) { return size >= 1 && size <= VeltoThemeCodec::maximumPortableBytes; }

} // namespace

std::string VeltoCustomerThemeLibrary::defaultRootURL(const Folders::Sources& sources) {
    std::string base = Folders::data(sources).value_or(Folders::temporary(sources));
    // Normalising also removes the double slash that appears when the base ends in one: "/x/"
    // gives "/x/Velto/Themes".
    return std::filesystem::path(base + "/Velto/Themes").lexically_normal().string();
}

std::string VeltoCustomerThemeLibrary::recordFileName(std::string_view identifier) {
    // Identifiers that pass validation are ASCII (a UUID or "builtin:" and a
    // raw value), where the root locale's lower case is ASCII's.
    std::string name(identifier);
    // Only A to Z change and other bytes pass through, whatever the process locale. "AB-1" and
    // "ab-1" therefore share the file "ab-1.velto-theme", in keeping with lookups that ignore
    // case.
    for (char& byte : name) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return name + std::string(recordExtension);
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeLibrary::protectDirectory() {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test even if it points to a directory.
    if (calls_->lstat(rootURL_.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            return failure(LibraryError::of(LibraryError::Kind::unsafeLibraryDirectory));
        }
    } else if (errno == ENOENT) {
        // Only a missing folder is created; any other lstat error, such as denied access, is
        // reported instead.
        if (auto created = PrivateFiles::createFolders(rootURL_, *calls_); !created) {
            return failure(VeltoStudioSystemError{"create the folder", created.error().errorNumber});
        }
    } else {
        return failure(VeltoStudioSystemError{"inspect the item", errno});
    }
    // Applies to an existing folder as well, so permissions that were loosened return to
    // owner-only at each load and each write.
    if (::chmod(rootURL_.c_str(), 0700) != 0) {
        return ioFailure("protect", errno);
    }
    return {};
}

std::expected<std::vector<uint8_t>, VeltoStudioError> VeltoCustomerThemeLibrary::readRecord(const std::string& path) {
    const std::string fileName = std::filesystem::path(path).filename().string();
    auto corrupt = [&] { return failure(LibraryError::corruptStoredTheme(fileName)); };
    struct stat status {};
    if (calls_->lstat(path.c_str(), &status) != 0) {
        return failure(VeltoStudioSystemError{"inspect the item", errno});
    }
    // Checked before opening, so a device, pipe, link or file of the wrong size is not opened at
    // all.
    if (!S_ISREG(status.st_mode) || !isRecordSize(status.st_size)) {
        return corrupt();
    }
    // Opened without blocking and checked again on the descriptor: a FIFO or
    // link that took the name after the checks above is refused at once.
    int descriptor = calls_->open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // With O_NOFOLLOW, ELOOP means the name is now a symbolic link, which is reported as a
        // corrupt record rather than as a read error.
        return errno == ELOOP ? corrupt() : ioFailure("read", errno);
    }
    // Closes the descriptor on every return below. The errors built from errno are complete before
    // this destructor runs.
    struct Closer {
        FileSystemCalls& calls;
        int descriptor;
        ~Closer() { calls.close(descriptor); }
    } closer{*calls_, descriptor};
    // Overwrites status with the facts of the file actually opened; the buffer size below comes
    // from this call, not from the earlier lstat.
    if (calls_->fstat(descriptor, &status) != 0) {
        return ioFailure("read", errno);
    }
    if (!S_ISREG(status.st_mode) || !isRecordSize(status.st_size)) {
        return corrupt();
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    // read may deliver less than asked for: a 5000-byte record could arrive as 4096 and then 904
    // bytes. An interrupted call is simply repeated.
    while (filled < bytes.size()) {
        ssize_t count = calls_->read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return ioFailure("read", errno);
        }
        // The file ended before the size fstat gave, so it shrank meanwhile. read sets no errno at
        // end of file, hence the explicit EIO.
        if (count == 0) {
            return ioFailure("read", EIO);
        }
        filled += static_cast<std::size_t>(count);
    }
    // Tries for one byte beyond the expected size. Only a result of 0, the end of the file,
    // accepts the buffer; a byte here means the file grew after fstat.
    uint8_t extra = 0;
    ssize_t count = 0;
    do {
        count = calls_->read(descriptor, &extra, 1);
    } while (count < 0 && errno == EINTR);
    if (count != 0) {
        return failure(VeltoThemeCodecError::withNumber(VeltoThemeCodecError::Kind::fileTooLarge,
                                                        VeltoThemeCodec::maximumPortableBytes));
    }
    return bytes;
}

std::expected<VeltoThemeSnapshot, VeltoStudioError>
VeltoCustomerThemeLibrary::decodeRecord(std::span<const uint8_t> bytes, const std::string& fileName) {
    auto shapeFailure = [&] { return failure(LibraryError::corruptStoredTheme(fileName + " (record shape)")); };
    auto tree = VeltoStudioJSON::parseContainer(bytes);
    if (!tree) {
        return failure(LibraryError::corruptStoredTheme(fileName));
    }
    const nlohmann::json& record = *tree;
    // Exactly six members, together with the loop below finding all six names, rules out unknown
    // keys. A record with five of them plus a stranger passes the count but fails the loop.
    if (!record.is_object() || record.size() != 6) {
        return shapeFailure();
    }
    for (const char* key : {"schemaVersion", "identifier", "revision", "name", "baseTheme", "definition"}) {
        if (!record.contains(key)) {
            return shapeFailure();
        }
    }
    // Indexing a const JSON object with a missing key is undefined behaviour, so these lookups
    // must stay after the loop above.
    const nlohmann::json& definitionTree = record["definition"];
    auto schemaVersion = VeltoStudioJSON::wholeSigned(record["schemaVersion"]);
    auto revision = VeltoStudioJSON::wholeUnsigned(record["revision"]);
    // The string tests have to precede the get calls below, which throw on a value of another
    // type. Revision 0 is refused because numbering starts at 1.
    if (!schemaVersion || *schemaVersion != 1 || !revision || *revision < 1 || !record["identifier"].is_string() ||
        !record["name"].is_string() || !record["baseTheme"].is_string()) {
        return shapeFailure();
    }
    auto baseTheme = veltoThemeNameFromRawValue(record["baseTheme"].get<std::string>());
    auto definition = VeltoThemeCoding::decodeDefinition(definitionTree);
    if (!baseTheme || !definition) {
        return shapeFailure();
    }
    // The definition is checked twice: here as the JSON tree it came from, then as the decoded
    // value.
    if (auto shape = VeltoThemeCodec::validateDefinitionShape(definitionTree); !shape) {
        return failure(shape.error());
    }
    if (auto valid = VeltoThemeCodec::validate(*definition); !valid) {
        return failure(valid.error());
    }
    VeltoThemeSnapshot snapshot{record["identifier"].get<std::string>(), *revision, record["name"].get<std::string>(),
                                *baseTheme, std::move(*definition)};
    // The same check that store makes before writing, so a record meets one rule in both
    // directions.
    if (auto valid = VeltoThemeCodec::validate(snapshot); !valid) {
        return failure(valid.error());
    }
    return snapshot;
}

std::expected<std::string, VeltoStudioError> VeltoCustomerThemeLibrary::encodeRecord(const VeltoThemeSnapshot& snapshot) {
    auto definition = VeltoThemeCoding::encode(snapshot.definition);
    if (!definition) {
        return failure(VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::unexpectedShape));
    }
    nlohmann::json record = nlohmann::json::object();
    // These are the six keys decodeRecord insists on. Adding or removing one here means changing
    // its count and key list too, or every newly written record would be rejected on the next
    // load.
    record["schemaVersion"] = 1;
    record["identifier"] = snapshot.identifier;
    record["revision"] = snapshot.revision;
    record["name"] = snapshot.displayName;
    record["baseTheme"] = std::string(rawValue(snapshot.baseTheme));
    record["definition"] = VeltoStudioJSON::sorted(*definition);
    auto text = VeltoStudioJSON::text(record, true);
    if (!text) {
        return failure(VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::unexpectedShape));
    }
    return std::move(*text);
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeLibrary::store(const VeltoThemeSnapshot& snapshot) {
    // Validation, encoding and the size test all come before the write, so a theme that fails any
    // of them leaves an existing record as it was.
    if (auto valid = VeltoThemeCodec::validate(snapshot); !valid) {
        return failure(valid.error());
    }
    auto text = encodeRecord(snapshot);
    if (!text) {
        return std::unexpected(text.error());
    }
    // Without this limit a record could be written that readRecord then refuses for its size.
    if (text->size() > static_cast<std::size_t>(VeltoThemeCodec::maximumPortableBytes)) {
        return failure(VeltoThemeCodecError::withNumber(VeltoThemeCodecError::Kind::encodedFileTooLarge,
                                                        VeltoThemeCodec::maximumPortableBytes));
    }
    // The span only points into text, which must therefore live until the write returns.
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()), text->size());
    return writeAtomically(bytes, rootURL_ + "/" + recordFileName(snapshot.identifier));
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeLibrary::writeAtomically(std::span<const uint8_t> bytes,
                                                                                 const std::string& path) {
    // The folder may have been removed or replaced since the last load; this creates it again or
    // refuses what now stands in its place.
    if (auto protectedFolder = protectDirectory(); !protectedFolder) {
        return protectedFolder;
    }
    std::filesystem::path destination(path);
    // The temporary prefix begins with a dot, so a file left over from an interrupted write is
    // skipped by recordNames.
    auto written = PrivateFiles::writeAtomically(destination.parent_path().string(), destination.filename().string(),
                                                 bytes, std::string(temporaryPrefix), *calls_);
    if (!written) {
        return ioFailure(operationWord(written.error().step), written.error().errorNumber);
    }
    return {};
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeLibrary::synchronizeDirectory() {
    // O_DIRECTORY and O_NOFOLLOW make the open fail if the path is no longer a real directory.
    int descriptor = calls_->open(rootURL_.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return ioFailure("open", errno);
    }
    int result = calls_->fsync(descriptor);
    // Saved before close, which may overwrite errno; it is used only when fsync failed.
    int errorNumber = errno;
    calls_->close(descriptor);
    if (result != 0) {
        return ioFailure("synchronize", errorNumber);
    }
    return {};
}

} // namespace velto

#pragma once

#include "desktop/images/LocalImageSystemCalls.hpp"
#include "desktop/images/MarkdownImageLoader.hpp"
#include "editor/images/EditorLocalImageAuthoring.hpp"

#include <QImage>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velto {

// Writes a pasted, dropped or chosen image into the folder of a Markdown
// document and hands back where it went, so the caller can insert the
// reference or take the file away again. Every file operation works relative
// to the folder's descriptor and creates the new file exclusively; a failure
// after the file was created removes it. Main thread; blocks.
namespace VeltoMacLocalImageAuthoring {

inline constexpr int64_t maximumEncodedBytes = 33'554'432;
inline constexpr int64_t maximumSourcePixels = 268'435'456;
inline constexpr int64_t maximumDecodedPixels = 16'777'216;

// A file's state: two are the same when all seven fields are equal.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modificationSeconds = 0;
    int64_t modificationNanoseconds = 0;
    int64_t changeSeconds = 0;
    int64_t changeNanoseconds = 0;

    static FileIdentity of(const struct stat& status);
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct DirectoryIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

struct Placement {
    EditorLocalImageAuthoring::Reference reference;
    std::string filePath;                 // the document's folder plus the file name
    bool createdFile = false;             // false: an existing file is referenced
    std::optional<FileIdentity> identity; // present exactly when the file was created
};

// A dropped file as it was read.
struct ReadSource {
    std::vector<uint8_t> data;
    std::string path;
    FileIdentity identity;
    DirectoryIdentity parentIdentity;
};

class AuthoringError {
public:
    enum class Kind : uint8_t {
        unsupported,
        directoryUnavailable,
        readFailed,
        writeFailed,
        unsavedDocument,
        invalidSource,
        notRegular,
        tooLarge,
        changedWhileReading,
        invalidName,
        collisionLimit,
        pngEncodingFailed,
    };

    static AuthoringError unsupported(std::string message) { return {Kind::unsupported, 0, std::move(message)}; }
    static AuthoringError withErrno(Kind kind, int32_t code) { return {kind, code, {}}; }
    static AuthoringError plain(Kind kind) { return {kind, 0, {}}; }

    Kind kind() const { return kind_; }
    int32_t code() const { return code_; }
    // The sentence shown to the user.
    std::string errorDescription() const;
    friend bool operator==(const AuthoringError&, const AuthoringError&) = default;

private:
    AuthoringError(Kind kind, int32_t code, std::string message)
        : kind_(kind), code_(code), message_(std::move(message)) {}
    Kind kind_;
    int32_t code_;
    std::string message_;
};

// Decodes encoded bytes as the Markdown image loader does.
using Decoder = std::function<MarkdownEncodedImagePreparationResult(
    std::span<const uint8_t>, const std::optional<std::string>&, const MarkdownImageLoader::Limits&)>;

struct Services {
    std::shared_ptr<LocalImageSystemCalls> calls = LocalImageSystemCalls::standard();
    Decoder decode = MarkdownImageLoader::prepareEncoded;
};

// The limits pasted and dropped images are decoded within.
MarkdownImageLoader::Limits decodingLimits();

// Pasted bytes, decoded and stored as a new PNG file ("pasted-image.png",
// then "pasted-image-2.png" ...). `documentPath` is the document's absolute path.
std::expected<Placement, AuthoringError> placePastedImage(std::span<const uint8_t> data,
                                                          const std::string& documentPath,
                                                          const Services& services = {});
// A dropped or chosen file, read safely, checked by decoding and copied byte
// for byte under its cleaned name; referenced in place when it already lies
// beside the document under that name.
std::expected<Placement, AuthoringError> placeDroppedImage(const std::string& filePath,
                                                           const std::string& documentPath,
                                                           const Services& services = {});
// Removes the placement's file when it is still the one written. True when
// nothing is left to remove; false when the file had to be kept.
bool rollback(const Placement& placement, const Services& services = {});

// The image as PNG bytes within `maximumEncodedBytes`.
std::expected<std::vector<uint8_t>, AuthoringError> encodePNG(const QImage& image);
// All bytes of a dropped file, with the identities of it and its folder.
std::expected<ReadSource, AuthoringError> readSource(const std::string& filePath, const Services& services = {});

} // namespace VeltoMacLocalImageAuthoring

} // namespace velto

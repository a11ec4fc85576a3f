#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "desktop/documents/DocumentFileSystemCalls.hpp"
#include "desktop/export/VeltoPDFExportError.hpp"

class QFile;

namespace velto {

// A private temporary file beside a PDF's destination that takes the PDF's
// bytes and then replaces the destination in one rename. The destination's
// folder and the temporary file stay open from `create` to the end, so no
// name is opened twice: another program that swaps either name for a link
// meanwhile reaches nothing it should not. Dropping the value closes both
// descriptors; call `discard` first to remove the temporary file.
class AtomicPDFFile {
public:
    // Checks the destination and creates its hidden temporary sibling
    // ".<name>.velto-<UUID>.tmp", empty, with mode 0600.
    static std::expected<AtomicPDFFile, VeltoPDFExportError>
    create(const std::string& destination,
           std::shared_ptr<DocumentFileSystemCalls> calls = DocumentFileSystemCalls::standard());

    AtomicPDFFile(AtomicPDFFile&& other) noexcept;
    AtomicPDFFile& operator=(AtomicPDFFile&& other) noexcept;
    AtomicPDFFile(const AtomicPDFFile&) = delete;
    AtomicPDFFile& operator=(const AtomicPDFFile&) = delete;
    ~AtomicPDFFile();

    const std::string& destinationURL() const { return destinationURL_; }
    const std::string& temporaryURL() const { return temporaryURL_; }
    // The temporary file, open for writing on its own descriptor.
    QFile& device() { return *device_; }
    int descriptor() const { return descriptor_; }

    // The bytes written so far, after flushing the device.
    std::expected<uint64_t, VeltoPDFExportError> currentSize();
    // The final size, once the bytes are flushed and synced to storage.
    std::expected<uint64_t, VeltoPDFExportError> finish();
    // Gives the temporary file its final mode, renames it over the
    // destination and syncs the folder. The final mode is the replaced
    // file's, or a new file's under the process's umask (0666 less the
    // mask). A failure after the rename still leaves the new file in place.
    std::expected<void, VeltoPDFExportError> commit();
    // Removes the temporary name while it still names this file; closes.
    void discard();

private:
    AtomicPDFFile(std::shared_ptr<DocumentFileSystemCalls> calls, std::string destination, std::string name,
                  std::string temporaryName, int folder, int descriptor);
    // Whether the temporary name still names the file being written.
    bool temporaryNameHoldsFile();
    mode_t finishedMode();
    std::expected<uint64_t, VeltoPDFExportError> flushedSize();
    void close();

    std::shared_ptr<DocumentFileSystemCalls> calls_;
    std::string destinationURL_;
    std::string temporaryURL_;
    std::string name_;
    std::string temporaryName_;
    int folder_ = -1;
    int descriptor_ = -1;
    std::unique_ptr<QFile> device_;
};

} // namespace velto

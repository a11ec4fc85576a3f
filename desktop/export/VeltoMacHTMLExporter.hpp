#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <QUrl>

#include "desktop/documents/VeltoGuardedSaveError.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "editor/html/EditorHTMLExportStyle.hpp"
#include "editor/html/EditorHTMLExportTypes.hpp"

namespace velto {

// What an HTML export wrote.
struct VeltoHTMLExportResult {
    uint64_t sourceBytes = 0;
    uint64_t outputBytes = 0;
    int64_t referenceDefinitions = 0;

    friend bool operator==(const VeltoHTMLExportResult&, const VeltoHTMLExportResult&) = default;
};

// Why an HTML export failed; each case carries its sentence.
class VeltoHTMLExportError {
public:
    enum class Kind : uint8_t {
        sourceSnapshotUnavailable, // reason
        invalidUTF8,               // offset
        writeFailed,               // errorNumber
        portable,                  // the renderer's error
        exportAlreadyInProgress,
        invalidDestination,
    };

    static VeltoHTMLExportError sourceSnapshotUnavailable(std::string reason) {
        return {Kind::sourceSnapshotUnavailable, std::move(reason), 0, {}};
    }
    static VeltoHTMLExportError invalidUTF8(int64_t offset) { return {Kind::invalidUTF8, {}, offset, {}}; }
    static VeltoHTMLExportError writeFailed(int32_t errorNumber) { return {Kind::writeFailed, {}, errorNumber, {}}; }
    static VeltoHTMLExportError portable(EditorHTMLExportError error) { return {Kind::portable, {}, 0, error}; }
    static VeltoHTMLExportError exportAlreadyInProgress() { return {Kind::exportAlreadyInProgress, {}, 0, {}}; }
    static VeltoHTMLExportError invalidDestination() { return {Kind::invalidDestination, {}, 0, {}}; }

    Kind kind() const { return kind_; }
    const std::string& reason() const { return reason_; }
    // The offset of invalidUTF8, the error number of writeFailed.
    int64_t value() const { return value_; }
    const EditorHTMLExportError& renderer() const { return renderer_; }
    std::string errorDescription() const;

    friend bool operator==(const VeltoHTMLExportError&, const VeltoHTMLExportError&) = default;

private:
    VeltoHTMLExportError(Kind kind, std::string reason, int64_t value, EditorHTMLExportError renderer)
        : kind_(kind), reason_(std::move(reason)), value_(value), renderer_(renderer) {}
    Kind kind_;
    std::string reason_;
    int64_t value_;
    EditorHTMLExportError renderer_;
};

// An export's own error, or the guarded writer's passed on unchanged.
using VeltoHTMLExportFailure = std::variant<VeltoHTMLExportError, VeltoGuardedSaveError>;
std::string message(const VeltoHTMLExportFailure& failure);

// Writes one saved Markdown file as one standalone HTML page: renders a
// private snapshot of exactly the expected version of the file (never an open
// document's memory), and swaps the page in through the guarded writer only
// while the destination is as inspected, so every failure leaves it as it
// was. One export at a time in the process; any thread.
class VeltoMacHTMLExporter {
public:
    // Test seams: the write(2) of the page's bytes, and a call just before
    // the guarded writer's exchange.
    struct Seams {
        std::function<ssize_t(int descriptor, const void* bytes, std::size_t count)> write;
        std::function<void()> beforeExchange;
    };

    VeltoMacHTMLExporter() = default;
    explicit VeltoMacHTMLExporter(Seams seams) : seams_(std::move(seams)) {}

    // `expectedSourceIdentity` none: the identity the file has now.
    std::expected<VeltoHTMLExportResult, VeltoHTMLExportFailure>
    exportFile(const std::string& sourcePath, const QUrl& destination, const EditorHTMLExportStyle& style,
               const std::optional<VeltoRecoveryBaseIdentity>& expectedSourceIdentity,
               const EditorHTMLExportLimits& limits, const std::function<bool()>& isCancelled) const;

private:
    Seams seams_;
};

} // namespace velto

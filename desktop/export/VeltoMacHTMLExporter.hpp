#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "editor/html/EditorHTMLExportStyle.hpp"
#include "editor/html/EditorHTMLExportTypes.hpp"

namespace velto {

// Why an HTML export failed; each case carries its sentence.
struct VeltoHTMLExportError {
    enum class Kind : uint8_t { sourceUnreadable, sourceChanged, exportAlreadyInProgress, rendering, writeFailed };
    Kind kind = Kind::sourceUnreadable;
    int32_t errorNumber = 0;
    std::string detail; // the renderer's sentence, for `rendering`

    std::string errorDescription() const;
    friend bool operator==(const VeltoHTMLExportError&, const VeltoHTMLExportError&) = default;
};

// Exports a saved Markdown file to one standalone HTML page: maps the file,
// refuses when it no longer has the expected identity, renders it with the
// engine's page exporter into a temporary file beside the destination and
// renames that over the destination. One export at a time in the process.
class VeltoMacHTMLExporter {
public:
    std::expected<EditorHTMLExportResult, VeltoHTMLExportError>
    exportFile(const std::string& sourcePath, const std::string& destination, const EditorHTMLExportStyle& style,
               const VeltoRecoveryBaseIdentity& expectedSourceIdentity, const EditorHTMLExportLimits& limits,
               const std::function<bool()>& isCancelled);
};

} // namespace velto

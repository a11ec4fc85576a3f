#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/export/VeltoPDFConfiguration.hpp"
#include "desktop/export/VeltoPDFExportError.hpp"
#include "desktop/export/VeltoPDFExportResult.hpp"

namespace velto {

class VeltoPDFPageTarget;

// An export as `VeltoMacPDFExporter::exportFile` makes it: source, destination,
// configuration and a cancellation test.
using VeltoPDFExportFunction = std::function<std::expected<VeltoPDFExportResult, VeltoPDFExportError>(
    const std::string& source, const std::string& destination, const VeltoPDFConfiguration& configuration,
    const std::function<bool()>& isCancelled)>;

// Exports a saved Markdown file to a paginated PDF whose bytes depend only
// on the source, the configuration, the theme and the fonts. One export
// runs at a time in the process; a second fails at once. The destination
// changes only by the final rename of a finished file.
class VeltoMacPDFExporter {
public:
    // Whether an export can produce a file; "Export as PDF…" is offered only then.
    static constexpr bool producesFiles = true;

    // The fixed metadata packet of every PDF.
    static std::string_view xmpPacket();
    // Content and geometry hashed: the source bytes, then the page width and
    // height and the four margins as little-endian doubles.
    static std::array<uint8_t, 16> documentIdentifier(std::span<const uint8_t> source,
                                                      const VeltoPDFValidatedConfiguration& configuration);

    std::expected<VeltoPDFExportResult, VeltoPDFExportError>
    exportFile(const std::string& sourcePath, const std::string& destination, const VeltoPDFConfiguration& configuration,
               const std::function<bool()>& isCancelled);

    // The pages an export of the same file and configuration writes, drawn
    // onto `target` (a printer's pages) instead of into a file: the same
    // vectors and text. Takes no export lock and writes no file.
    static std::expected<VeltoPDFExportResult, VeltoPDFExportError>
    drawPages(const std::string& sourcePath, const VeltoPDFConfiguration& configuration, VeltoPDFPageTarget& target,
              const std::function<bool()>& isCancelled);
};

} // namespace velto

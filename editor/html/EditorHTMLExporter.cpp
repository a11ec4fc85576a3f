/*
 * Exports Markdown as HTML by first collecting the reference definitions of the whole source, then
 * rendering through a size-limited writer, and flushing last. The definitions must come first
 * because a link may use one that appears later in the text. Both public entry points share this
 * path and differ only in whether they pass a title.
 */
#include "editor/html/EditorHTMLExporter.hpp"

#include <unordered_set>

#include "editor/html/HTMLFragmentRenderer.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"
#include "markdown/parse/FeatureRegistry.hpp"

namespace velto {

std::expected<EditorHTMLExportResult, EditorHTMLExportFailure>
runHTMLExport(const MarkdownSource& source, const EditorHTMLExportStyle& style, const std::optional<std::string>& title,
              const EditorHTMLExportLimits& limits, const std::function<bool()>& isCancelled,
              const EditorHTMLSink& write, const EditorHTMLSourceReadCheck& sourceReadsSucceeded, uint64_t windowBytes) {
    // Calling an empty std::function throws, so an absent callback counts as "not cancelled".
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    const auto fail = [](EditorHTMLExportError error) { return std::unexpected(EditorHTMLExportFailure(error)); };
    if (cancelled()) {
        return fail(EditorHTMLExportError::cancelled());
    }
    const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    ReferenceDefinitionIndex references;
    const ReferenceDefinitionScanner scanner;
    // The callback answers whether to go on, the reverse of `cancelled`. A false result from the
    // discovery is reported as a cancellation.
    if (!scanner.discover({}, source, engine, references, nullptr, [&cancelled] { return !cancelled(); })) {
        return fail(EditorHTMLExportError::cancelled());
    }
    // An export never renders with an incomplete reference table.
    if (references.atCapacity()) {
        return fail(EditorHTMLExportError::referenceDefinitionLimitExceeded(ReferenceDefinitionIndex::maximumDefinitions));
    }
    // Catches a cancellation that came in during the discovery before any output is produced.
    if (cancelled()) {
        return fail(EditorHTMLExportError::cancelled());
    }
    HTMLBoundedWriter writer(limits.maximumOutputBytes, write);
    HTMLFragmentRenderer renderer(source, HTMLThemeStyles{style}, references, writer, isCancelled, windowBytes);
    if (HTMLBoundedWriter::Status rendered = renderer.render(engine, title); !rendered) {
        // The error already has the export's failure type, so a sink's write failure reaches the
        // caller with its error number intact.
        return std::unexpected(rendered.error());
    }
    // Must stay ahead of the flush: output still sitting in the writer's buffer then never reaches
    // the sink when the source was read short.
    if (sourceReadsSucceeded && !sourceReadsSucceeded()) {
        return fail(EditorHTMLExportError::sourceReadFailed());
    }
    if (HTMLBoundedWriter::Status flushed = writer.flush(); !flushed) {
        return std::unexpected(flushed.error());
    }
    // `byteCount` includes buffered bytes, so it equals what the sink received only because the
    // flush above succeeded.
    return EditorHTMLExportResult{source.byteCount(), writer.byteCount(), references.count()};
}

std::expected<EditorHTMLExportResult, EditorHTMLExportFailure>
EditorHTMLDocumentExporter::exportHTML(const MarkdownSource& source, const EditorHTMLExportStyle& style,
                                       const std::string& title, const EditorHTMLExportLimits& limits,
                                       const std::function<bool()>& isCancelled, const EditorHTMLSink& write,
                                       const EditorHTMLSourceReadCheck& sourceReadsSucceeded) {
    // Passing a title, even an empty one, fills the optional, which asks for the standalone page.
    return runHTMLExport(source, style, title, limits, isCancelled, write, sourceReadsSucceeded,
                         ContainerEngine::windowChunkBytes);
}

std::expected<EditorHTMLExportResult, EditorHTMLExportFailure>
EditorHTMLFragmentExporter::exportHTML(const MarkdownSource& source, const EditorHTMLExportStyle& style,
                                       const EditorHTMLExportLimits& limits, const std::function<bool()>& isCancelled,
                                       const EditorHTMLSink& write, const EditorHTMLSourceReadCheck& sourceReadsSucceeded) {
    // `std::nullopt` rather than an empty string asks for the article alone.
    return runHTMLExport(source, style, std::nullopt, limits, isCancelled, write, sourceReadsSucceeded,
                         ContainerEngine::windowChunkBytes);
}

} // namespace velto

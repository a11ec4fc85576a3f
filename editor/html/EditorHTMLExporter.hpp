#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "editor/html/EditorHTMLExportStyle.hpp"
#include "editor/html/EditorHTMLExportTypes.hpp"
#include "markdown/source/MarkdownSource.hpp"

// The HTML export of a whole Markdown source in one streaming pass, with all
// styling inline. The sink receives the output in order, 1 to 65,536 bytes a
// call, only while the export runs; on success it has received exactly
// `outputBytes`, on failure a prefix (bytes still buffered are dropped).
// `isCancelled` (may be empty) is asked before anything else, through the
// discovery of reference definitions, before every window and before the
// closing tags. `sourceReadsSucceeded` (may be empty) is asked before the
// final flush: an export whose source reads fell short fails rather than
// passing for a shorter document. A source must not change while it is read.
namespace velto {

namespace EditorHTMLDocumentExporter {

// A standalone page: doctype, head with metadata and the escaped title, a
// styled body holding one styled article.
std::expected<EditorHTMLExportResult, EditorHTMLExportFailure>
exportHTML(const MarkdownSource& source, const EditorHTMLExportStyle& style, const std::string& title,
           const EditorHTMLExportLimits& limits, const std::function<bool()>& isCancelled, const EditorHTMLSink& write,
           const EditorHTMLSourceReadCheck& sourceReadsSucceeded = {});

} // namespace EditorHTMLDocumentExporter

namespace EditorHTMLFragmentExporter {

// The styled article element alone.
std::expected<EditorHTMLExportResult, EditorHTMLExportFailure>
exportHTML(const MarkdownSource& source, const EditorHTMLExportStyle& style, const EditorHTMLExportLimits& limits,
           const std::function<bool()>& isCancelled, const EditorHTMLSink& write,
           const EditorHTMLSourceReadCheck& sourceReadsSucceeded = {});

} // namespace EditorHTMLFragmentExporter

// Both entry points, with the window size of the parse as a parameter
// (ContainerEngine::windowChunkBytes for the entry points; tests use small
// windows to cut blocks).
std::expected<EditorHTMLExportResult, EditorHTMLExportFailure>
runHTMLExport(const MarkdownSource& source, const EditorHTMLExportStyle& style, const std::optional<std::string>& title,
              const EditorHTMLExportLimits& limits, const std::function<bool()>& isCancelled,
              const EditorHTMLSink& write, const EditorHTMLSourceReadCheck& sourceReadsSucceeded, uint64_t windowBytes);

} // namespace velto

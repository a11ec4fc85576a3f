/*
 * Builds the sentences that describe a failed export, picking by code for the renderer's errors
 * and by the held alternative for the variant.
 */
#include "editor/html/EditorHTMLExportTypes.hpp"

namespace velto {

std::string EditorHTMLExportError::message() const {
    // The code decides what `bytes` means: a limit for outputLimitExceeded, a source offset for
    // parserDidNotAdvance. The return after the switch covers values outside the enum.
    switch (code) {
    case Code::referenceDefinitionLimitExceeded:
        return "The Markdown contains more than " + std::to_string(count) +
               " reference definitions, so Velto refused an incomplete HTML export.";
    case Code::outputLimitExceeded:
        return "The HTML page exceeded its " + std::to_string(bytes) + "-byte output limit.";
    case Code::parserDidNotAdvance:
        return "The Markdown parser could not advance past byte " + std::to_string(bytes) + ".";
    case Code::cancelled:
        return "HTML export was cancelled.";
    case Code::sourceReadFailed:
        return "The Markdown source could not be read completely, so Velto refused an incomplete HTML export.";
    }
    return "HTML export failed.";
}

std::string EditorHTMLWriteFailure::message() const {
    return "Writing the HTML page failed (POSIX " + std::to_string(errorNumber) + ").";
}

std::string message(const EditorHTMLExportFailure& failure) {
    // The generic lambda compiles only if each alternative of the variant has a const `message()`,
    // so a newly added failure type needs one too.
    return std::visit([](const auto& reason) { return reason.message(); }, failure);
}

} // namespace velto

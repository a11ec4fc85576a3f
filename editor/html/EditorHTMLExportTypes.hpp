#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <variant>

namespace velto {

// The most bytes one export may produce.
struct EditorHTMLExportLimits {
    uint64_t maximumOutputBytes = 0;

    // 1 GiB.
    static constexpr EditorHTMLExportLimits standard() { return {1'073'741'824}; }

    friend bool operator==(const EditorHTMLExportLimits&, const EditorHTMLExportLimits&) = default;
};

// Why the renderer ended an export. Payloads by case:
//   referenceDefinitionLimitExceeded  count = ReferenceDefinitionIndex::maximumDefinitions
//   outputLimitExceeded               bytes = maximumOutputBytes
//   parserDidNotAdvance               bytes = offset of the window that made no progress
//   cancelled, sourceReadFailed       none
struct EditorHTMLExportError {
    enum class Code : uint8_t {
        referenceDefinitionLimitExceeded = 0,
        outputLimitExceeded = 1,
        parserDidNotAdvance = 2,
        cancelled = 3,
        sourceReadFailed = 4, // a read of the source came back short or failed
    };

    Code code = Code::cancelled;
    int64_t count = 0;
    uint64_t bytes = 0;

    static EditorHTMLExportError referenceDefinitionLimitExceeded(int64_t maximumDefinitions) {
        return {Code::referenceDefinitionLimitExceeded, maximumDefinitions, 0};
    }
    static EditorHTMLExportError outputLimitExceeded(uint64_t limit) { return {Code::outputLimitExceeded, 0, limit}; }
    static EditorHTMLExportError parserDidNotAdvance(uint64_t offset) { return {Code::parserDidNotAdvance, 0, offset}; }
    static EditorHTMLExportError cancelled() { return {Code::cancelled, 0, 0}; }
    static EditorHTMLExportError sourceReadFailed() { return {Code::sourceReadFailed, 0, 0}; }

    // The sentence shown to the user.
    std::string message() const;

    friend bool operator==(const EditorHTMLExportError&, const EditorHTMLExportError&) = default;
};

// A failure the caller's sink reported: the POSIX error number of the write.
struct EditorHTMLWriteFailure {
    int32_t errorNumber = 0;

    std::string message() const;

    friend bool operator==(const EditorHTMLWriteFailure&, const EditorHTMLWriteFailure&) = default;
};

// How an export failed: the renderer's own error, or the sink's failure
// passed on unchanged.
using EditorHTMLExportFailure = std::variant<EditorHTMLExportError, EditorHTMLWriteFailure>;

std::string message(const EditorHTMLExportFailure& failure);

struct EditorHTMLExportResult {
    uint64_t sourceBytes = 0;       // the source's byte count at the end of the export
    uint64_t outputBytes = 0;       // bytes handed to the sink
    int64_t referenceDefinitions = 0;

    friend bool operator==(const EditorHTMLExportResult&, const EditorHTMLExportResult&) = default;
};

// Takes the next 1 to 65,536 bytes of the output.
using EditorHTMLSink = std::function<std::expected<void, EditorHTMLWriteFailure>(std::span<const uint8_t>)>;

// Answers false when some read of the source failed or came back short since
// the export began (a truncated mapping, a failed piece-table copy). Sources
// never fail a read themselves: they answer fewer bytes, which would pass for
// a shorter document.
using EditorHTMLSourceReadCheck = std::function<bool()>;

} // namespace velto

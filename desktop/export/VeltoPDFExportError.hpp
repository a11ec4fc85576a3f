/*
 * Represents a failed PDF export as one plain value: a kind and a flat set of payload fields, of
 * which a given kind uses some or none. The static functions build one kind each and leave the
 * fields it does not use empty or zero. Comparison goes member by member, so two errors are equal
 * when both kind and payload match.
 */
#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a PDF export failed.
struct VeltoPDFExportError {
    enum class Kind : uint8_t {
        invalidConfiguration,
        temporaryFileCreationFailed,
        writeFailed,
        commitFailed,
        limitExceeded,
        invalidDestination,
        destinationIsDirectory,
        contextCreationFailed,
        exportAlreadyInProgress,
        cancelled,
        sourceChanged,
        sourceUnreadable,
    };

    // A default-constructed value therefore equals cancelled().
    Kind kind = Kind::cancelled;
    std::string text;         // invalidConfiguration; the resource of limitExceeded
    // Zero is also what the kinds without an error number carry, so look at the kind before
    // reading it.
    int32_t errorNumber = 0;  // the file failures
    uint64_t observed = 0;    // limitExceeded
    uint64_t maximum = 0;     // limitExceeded

    // The braces fill the fields in declaration order. Reordering the fields means changing these
    // functions too; swapping observed and maximum would still compile and exchange their values.
    static VeltoPDFExportError invalidConfiguration(std::string reason) { return {Kind::invalidConfiguration, std::move(reason), 0, 0, 0}; }
    static VeltoPDFExportError temporaryFileCreationFailed(int32_t error) { return {Kind::temporaryFileCreationFailed, {}, error, 0, 0}; }
    static VeltoPDFExportError writeFailed(int32_t error) { return {Kind::writeFailed, {}, error, 0, 0}; }
    static VeltoPDFExportError commitFailed(int32_t error) { return {Kind::commitFailed, {}, error, 0, 0}; }
    static VeltoPDFExportError limitExceeded(std::string resource, uint64_t observed, uint64_t maximum) {
        return {Kind::limitExceeded, std::move(resource), 0, observed, maximum};
    }
    static VeltoPDFExportError invalidDestination() { return {Kind::invalidDestination, {}, 0, 0, 0}; }
    static VeltoPDFExportError destinationIsDirectory() { return {Kind::destinationIsDirectory, {}, 0, 0, 0}; }
    static VeltoPDFExportError contextCreationFailed() { return {Kind::contextCreationFailed, {}, 0, 0, 0}; }
    static VeltoPDFExportError exportAlreadyInProgress() { return {Kind::exportAlreadyInProgress, {}, 0, 0, 0}; }
    static VeltoPDFExportError cancelled() { return {Kind::cancelled, {}, 0, 0, 0}; }
    static VeltoPDFExportError sourceChanged() { return {Kind::sourceChanged, {}, 0, 0, 0}; }
    // The Markdown file could not be opened or mapped.
    static VeltoPDFExportError sourceUnreadable(int32_t error) { return {Kind::sourceUnreadable, {}, error, 0, 0}; }

    // The case name and its values: "writeFailed(28)",
    // "limitExceeded(resource: \"pages\", observed: 9, maximum: 8)".
    std::string printedForm() const;
    // The sentence shown to the user.
    std::string errorDescription() const;

    friend bool operator==(const VeltoPDFExportError&, const VeltoPDFExportError&) = default;
};

} // namespace velto

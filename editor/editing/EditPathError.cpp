/*
 * Turns edit path failures into text: a compact form naming the case and its values, and a full
 * sentence built around it. A failure's own printed form visits its variant and picks the free
 * overload for the error type it holds.
 */
#include "editor/editing/EditPathError.hpp"

namespace velto {

std::string printedForm(EditPathError error) {
    switch (error) {
    case EditPathError::emptyPlan:
        return "emptyPlan";
    case EditPathError::editsNotDescendingOrOverlapping:
        return "editsNotDescendingOrOverlapping";
    case EditPathError::outOfBounds:
        return "outOfBounds";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "unknown";
}

std::string printedForm(const VeltoPieceTableError& error) {
    using Code = VeltoPieceTableError::Code;
    // Two labelled numbers in one layout: documentLimit with 12 requested and a limit of 10 prints
    // "documentLimit(actualBytes: 12, maximumBytes: 10)".
    auto labelled = [](const char* name, const char* firstLabel, int64_t first, const char* secondLabel,
                       int64_t second) {
        return std::string(name) + "(" + firstLabel + ": " + std::to_string(first) + ", " + secondLabel + ": " +
               std::to_string(second) + ")";
    };
    switch (error.code) {
    case Code::documentLimit:
        return labelled("documentLimit", "actualBytes", error.requested, "maximumBytes", error.limit);
    case Code::pieceLimit:
        return "pieceLimit(maximumPieces: " + std::to_string(error.limit) + ")";
    case Code::appendStoreLimit:
        return labelled("appendStoreLimit", "actualBytes", error.requested, "maximumBytes", error.limit);
    case Code::temporaryFile:
        return "temporaryFile(" + std::to_string(error.errorNumber) + ")";
    case Code::io:
        return "io(" + std::to_string(error.errorNumber) + ")";
    case Code::outputTooSmall:
        return labelled("outputTooSmall", "requiredBytes", error.requested, "capacityBytes", error.limit);
    case Code::invalidRange:
        return "invalidRange";
    }
    return "unknown";
}

std::string EditPathFailure::printedForm() const {
    // The velto:: qualifier is needed because the member of the same name hides the free overloads
    // from unqualified lookup.
    return std::visit([](const auto& error) { return velto::printedForm(error); }, reason);
}

std::string EditPathFailure::message() const {
    return "That edit could not be applied (" + printedForm() + "), so nothing was changed.";
}

} // namespace velto

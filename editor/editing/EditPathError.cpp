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
    return "unknown";
}

std::string printedForm(const VeltoPieceTableError& error) {
    using Code = VeltoPieceTableError::Code;
    auto pair = [](const char* name, int64_t first, int64_t second) {
        return std::string(name) + "(" + std::to_string(first) + ", " + std::to_string(second) + ")";
    };
    auto single = [](const char* name, int64_t value) {
        return std::string(name) + "(" + std::to_string(value) + ")";
    };
    switch (error.code) {
    case Code::documentLimit:
        return pair("documentLimit", error.requested, error.limit);
    case Code::pieceLimit:
        return single("pieceLimit", error.limit);
    case Code::appendStoreLimit:
        return pair("appendStoreLimit", error.requested, error.limit);
    case Code::temporaryFile:
        return single("temporaryFile", error.errorNumber);
    case Code::io:
        return single("io", error.errorNumber);
    case Code::outputTooSmall:
        return pair("outputTooSmall", error.requested, error.limit);
    case Code::invalidRange:
        return "invalidRange";
    }
    return "unknown";
}

std::string EditPathFailure::printedForm() const {
    return std::visit([](const auto& error) { return velto::printedForm(error); }, reason);
}

std::string EditPathFailure::message() const {
    return "That edit could not be applied (" + printedForm() + "), so nothing was changed.";
}

} // namespace velto

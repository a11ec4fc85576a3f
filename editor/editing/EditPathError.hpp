#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "markdown/storage/VeltoPieceTableError.hpp"

namespace velto {

// Why the edit path refused a plan before touching the source.
enum class EditPathError : uint8_t {
    emptyPlan = 0,
    editsNotDescendingOrOverlapping = 1,
    outOfBounds = 2,
};

// The case name ("emptyPlan"...).
std::string printedForm(EditPathError error);
// The source error in the same style: the case name and its labelled values
// ("pieceLimit(maximumPieces: 8192)", "invalidRange"); the error number of
// `temporaryFile` and `io` stands bare ("io(5)").
std::string printedForm(const VeltoPieceTableError& error);

// What `EditorEditPath::apply` fails with: a refused plan or the source's
// own error, passed on unchanged.
struct EditPathFailure {
    std::variant<EditPathError, VeltoPieceTableError> reason;

    EditPathFailure(EditPathError error) : reason(error) {}                 // NOLINT(google-explicit-constructor)
    EditPathFailure(const VeltoPieceTableError& error) : reason(error) {}   // NOLINT(google-explicit-constructor)

    const EditPathError* planError() const { return std::get_if<EditPathError>(&reason); }
    const VeltoPieceTableError* sourceError() const { return std::get_if<VeltoPieceTableError>(&reason); }

    std::string printedForm() const;
    // The refusal as the canvas shows it.
    std::string message() const;

    friend bool operator==(const EditPathFailure&, const EditPathFailure&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::EditPathError> {
    std::size_t operator()(velto::EditPathError error) const noexcept {
        return std::hash<uint8_t>{}(static_cast<uint8_t>(error));
    }
};

#pragma once

#include <string>

namespace velto {

// A pattern that cannot be parsed or compiled: the 0-based index into the
// pattern's Unicode scalars where the fault was found, and a fixed message.
struct EditorRegexCompileFailure {
    int offset = 0;
    std::string message;

    // "Invalid regex at character " + (offset + 1) + ": " + message.
    std::string sentence() const;

    friend bool operator==(const EditorRegexCompileFailure&, const EditorRegexCompileFailure&) = default;
};

} // namespace velto

#pragma once

#include <cstdint>
#include <string>

namespace velto {

// The theme library's own failures, with their sentences.
struct VeltoCustomerThemeLibraryError {
    enum class Kind : uint8_t {
        libraryFull,            // number: the theme limit
        corruptStoredTheme,     // text: a file name, maybe followed by a reason in brackets
        io,                     // text: the operation word; number: the POSIX error number
        unsafeLibraryDirectory,
        missingTheme,
        revisionExhausted,
    };

    Kind kind = Kind::missingTheme;
    int64_t number = 0;
    std::string text;

    static VeltoCustomerThemeLibraryError libraryFull(int64_t limit) { return {Kind::libraryFull, limit, {}}; }
    static VeltoCustomerThemeLibraryError corruptStoredTheme(std::string text) {
        return {Kind::corruptStoredTheme, 0, std::move(text)};
    }
    static VeltoCustomerThemeLibraryError io(std::string operation, int32_t errorNumber) {
        return {Kind::io, errorNumber, std::move(operation)};
    }
    static VeltoCustomerThemeLibraryError of(Kind kind) { return {kind, 0, {}}; }

    std::string message() const;

    friend bool operator==(const VeltoCustomerThemeLibraryError&, const VeltoCustomerThemeLibraryError&) = default;
};

} // namespace velto

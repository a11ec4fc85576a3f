#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace velto {

enum class SharedLibraryError : uint8_t {
    missing = 0,    // the library could not be loaded
    incomplete = 1, // it lacks a function the program calls
};

// The user-facing sentence.
std::string message(SharedLibraryError error);

// A shared library loaded on demand rather than at start-up, for optional
// features whose libraries pull in many others. It stays loaded for the
// process's life, so the functions it hands out never dangle.
class SharedLibrary {
public:
    // Loads the library by its file name (its soname), resolving all its
    // symbols now and keeping them out of the global namespace.
    static std::expected<SharedLibrary, SharedLibraryError> open(const char* fileName);

    // Loads the library and fills a table of its functions through
    // `resolveAll(library, table)`, which answers whether it found them all.
    template <typename Table, typename ResolveAll>
    static std::expected<Table, SharedLibraryError> table(const char* fileName, ResolveAll resolveAll) {
        const auto library = open(fileName);
        if (!library) return std::unexpected(library.error());
        Table functions{};
        if (!resolveAll(*library, functions)) return std::unexpected(SharedLibraryError::incomplete);
        return functions;
    }

    // The table's address, or its error.
    template <typename Table>
    static std::expected<const Table*, SharedLibraryError> address(const std::expected<Table, SharedLibraryError>& table) {
        if (!table) return std::unexpected(table.error());
        return &*table;
    }

    // Sets `function` to the named function; false when the library has none.
    template <typename Function>
    bool resolve(Function*& function, const char* name) const {
        function = reinterpret_cast<Function*>(symbol(name));
        return function != nullptr;
    }

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* symbol(const char* name) const;

    void* handle_;
};

} // namespace velto

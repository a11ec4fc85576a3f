/*
 * Wraps the dynamic loader, turning a failed load into an error value.
 */
#include "platform/libraries/SharedLibrary.hpp"

#include <dlfcn.h>

namespace velto {

std::string message(SharedLibraryError error) {
    switch (error) {
    case SharedLibraryError::missing: return "A library this feature needs is not installed.";
    case SharedLibraryError::incomplete: return "A library this feature needs is too old.";
    }
    // Reached only by a value outside the enumeration.
    return "A library this feature needs could not be loaded.";
}

std::expected<SharedLibrary, SharedLibraryError> SharedLibrary::open(const char* fileName) {
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    // Covers each reason dlopen fails, such as a library that is present but lacks one of its own
    // dependencies.
    if (handle == nullptr) return std::unexpected(SharedLibraryError::missing);
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

} // namespace velto

/*
 * Turns a failed step of making a private temporary file into a POSIX error number and a
 * user-facing sentence; message() takes its reason text from posixCode().
 */
#include "markdown/storage/VeltoPrivateTemporaryFileError.hpp"

#include <cerrno>
#include <cstring>

namespace velto {

int32_t VeltoPrivateTemporaryFileError::posixCode() const {
    return code == Code::invalidPrefix ? EINVAL : errorNumber;
}

std::string VeltoPrivateTemporaryFileError::message() const {
    std::string reason = std::strerror(posixCode());
    switch (code) {
    case Code::create:
        return "A private temporary file could not be created (" + reason + ").";
    case Code::configure:
        return "A private temporary file could not be made private (" + reason + ").";
    case Code::unlink:
        return "A private temporary file could not be detached from its folder (" + reason + ").";
    case Code::invalidPrefix:
        return "A private temporary file was asked for with an invalid name.";
    }
    // Reached only if code holds a value outside the four enumerators, since each of those returns
    // inside the switch.
    return "A private temporary file could not be created.";
}

} // namespace velto

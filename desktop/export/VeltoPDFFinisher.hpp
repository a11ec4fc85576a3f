#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "desktop/export/VeltoPDFExportError.hpp"
#include "markdown/storage/StorageSystemCalls.hpp"

namespace velto {

// Makes a PDF written by Qt's engine depend only on its content: rewrites
// the document information in place, at the same length, to fixed creator,
// producer and epoch date with the real title and author, and adds the file
// identifier to the trailer. Works through the file's descriptor and checks
// that the file has exactly the layout it rewrites; anything else fails
// with writeFailed(EINVAL) and leaves a file the caller must discard.
namespace VeltoPDFFinisher {

// The title Qt is given so that its information dictionary has room for
// the final one. Qt dates its dictionary "Z" at UTC and "+hh'mm'" elsewhere,
// six bytes more; the title takes up the difference, so the dictionary has
// one length in every time zone.
std::string placeholderTitle(const std::optional<std::string>& title, const std::optional<std::string>& author,
                             int utcOffsetSeconds);

std::expected<void, VeltoPDFExportError> finish(int descriptor, const std::string& placeholder,
                                                const std::optional<std::string>& title,
                                                const std::optional<std::string>& author,
                                                const std::array<uint8_t, 16>& identifier,
                                                StorageSystemCalls& calls = *StorageSystemCalls::standard());

} // namespace VeltoPDFFinisher

} // namespace velto

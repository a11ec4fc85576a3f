#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "desktop/export/VeltoPDFConfiguration.hpp"

namespace velto {

// Why a PDF setting could not be decoded: a required key missing, a value
// of the wrong type, or a string that is no raw value.
struct VeltoPDFDecodingError {
    enum class Kind : uint8_t { keyNotFound, typeMismatch, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    std::string key;  // the key concerned; empty for a bare value
    friend bool operator==(const VeltoPDFDecodingError&, const VeltoPDFDecodingError&) = default;
};

// The enumerations code as their raw strings; the records as keyed objects
// in their field order, optional texts only when present.
namespace VeltoPDFConfigurationCoding {

nlohmann::ordered_json encode(VeltoPDFPaper value);
nlohmann::ordered_json encode(VeltoPDFOrientation value);
nlohmann::ordered_json encode(VeltoPDFColorMode value);
nlohmann::ordered_json encode(const VeltoPDFMargins& value);
nlohmann::ordered_json encode(const VeltoPDFPageChrome& value);
nlohmann::ordered_json encode(const VeltoPDFPageRange& value);

std::expected<VeltoPDFPaper, VeltoPDFDecodingError> decodePaper(const nlohmann::ordered_json& tree);
std::expected<VeltoPDFOrientation, VeltoPDFDecodingError> decodeOrientation(const nlohmann::ordered_json& tree);
std::expected<VeltoPDFColorMode, VeltoPDFDecodingError> decodeColorMode(const nlohmann::ordered_json& tree);
std::expected<VeltoPDFMargins, VeltoPDFDecodingError> decodeMargins(const nlohmann::ordered_json& tree);
std::expected<VeltoPDFPageChrome, VeltoPDFDecodingError> decodePageChrome(const nlohmann::ordered_json& tree);
std::expected<VeltoPDFPageRange, VeltoPDFDecodingError> decodePageRange(const nlohmann::ordered_json& tree);

} // namespace VeltoPDFConfigurationCoding

} // namespace velto

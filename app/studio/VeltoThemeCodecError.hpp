#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a customer theme was refused by the codec, with the sentence shown to
// the user. The size cases carry the byte limit, not the size found.
struct VeltoThemeCodecError {
    enum class Kind : uint8_t {
        fileTooLarge,        // number: the byte limit
        unsupportedSchema,   // number: the version found
        invalidNumber,       // text: the JSON path of the field
        unsupportedFont,     // text: the face name
        encodedFileTooLarge, // number: the byte limit
        emptyFile,
        malformedJSON,
        unexpectedShape,
        invalidName,
        invalidIdentifier,
        invalidRevision,
    };

    Kind kind = Kind::malformedJSON;
    int64_t number = 0;
    std::string text;

    static VeltoThemeCodecError of(Kind kind) { return {kind, 0, {}}; }
    static VeltoThemeCodecError withNumber(Kind kind, int64_t number) { return {kind, number, {}}; }
    static VeltoThemeCodecError withText(Kind kind, std::string text) { return {kind, 0, std::move(text)}; }

    std::string message() const;

    friend bool operator==(const VeltoThemeCodecError&, const VeltoThemeCodecError&) = default;
};

} // namespace velto

/*
 * Turns theme snapshots and definitions into JSON and back, reporting a failure as an error kind
 * with the path of the field. Encoder and Decoder each pick a branch by type at compile time and
 * recurse through keyed types with visitFields, extending the path as they go. The value helpers
 * run them on a JSON tree, the text helpers add printing or parsing, and the public functions only
 * choose the type. Inside, a failure travels as a false return with failure set, and exceptions
 * from the JSON library become errors too.
 */
#include "editor/theme/VeltoThemeCoding.hpp"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include "editor/theme/VeltoThemeFields.hpp"

namespace velto::VeltoThemeCoding {

namespace {

using Kind = VeltoThemeCodingErrorKind;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
concept IntegerField = std::same_as<T, int32_t> || std::same_as<T, int64_t> || std::same_as<T, uint64_t>;

// The root path is empty, so a top-level key gets no leading dot: an empty parent and b give b,
// while a and b give a.b.
std::string childPath(const std::string& parent, std::string_view key) {
    if (parent.empty()) {
        return std::string(key);
    }
    std::string path = parent;
    path += '.';
    path += key;
    return path;
}

std::string elementPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

// Run before a string goes into the tree, because the library's dump throws on malformed UTF-8,
// and by then the field's path is lost. An empty string passes.
bool isValidUTF8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    // U8_NEXT works with 32-bit offsets, so a longer text is refused before the narrowed length is
    // used.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) {
            return false;
        }
    }
    return true;
}

// ---- Writing ----

class Encoder {
public:
    // Set by fail, which also supplies the false that write returns. encodeValue dereferences it
    // unchecked, so a new failing branch must go through fail as well.
    std::optional<VeltoThemeCodingError> failure;

    template <typename T>
    bool write(const T& value, nlohmann::ordered_json& out, const std::string& path) {
        if constexpr (std::same_as<T, VeltoAppearance> || std::same_as<T, VeltoThemeName>) {
            out = std::string(rawValue(value));
        } else if constexpr (VeltoKeyedType<T>) {
            // ordered_json keeps insertion order, so keys come out in the order in which
            // visitFields visits the fields.
            out = nlohmann::ordered_json::object();
            return visitFields(value, [&](std::string_view key, const auto& field) {
                using Field = std::remove_cvref_t<decltype(field)>;
                if constexpr (IsOptional<Field>::value) {
                    // An empty optional leaves its key out instead of writing null; the Decoder
                    // reads either as empty.
                    if (!field) {
                        return true;
                    }
                    return write(*field, out[std::string(key)], childPath(path, key));
                } else {
                    // The reference from out[key] is used only during this call. ordered_json
                    // holds its members in a vector, so adding the next key can move them.
                    return write(field, out[std::string(key)], childPath(path, key));
                }
            });
        } else if constexpr (IsVector<T>::value) {
            out = nlohmann::ordered_json::array();
            for (std::size_t index = 0; index < value.size(); ++index) {
                // Adds a placeholder and fills it in place; the reference from back() holds
                // because nothing else is added to this array until the nested write returns.
                out.push_back(nullptr);
                if (!write(value[index], out.back(), elementPath(path, index))) {
                    return false;
                }
            }
        } else if constexpr (std::same_as<T, std::string>) {
            if (!isValidUTF8(value)) {
                return fail(path);
            }
            out = value;
        } else if constexpr (std::same_as<T, double>) {
            // JSON has no NaN or infinity, and the library would print null, which the Decoder
            // refuses for a required number.
            if (!std::isfinite(value)) {
                return fail(path);
            }
            out = value;
        } else if constexpr (std::same_as<T, uint64_t>) {
            // Stored unsigned so that values above the signed 64-bit maximum stay exact.
            out = static_cast<uint64_t>(value);
        } else if constexpr (std::same_as<T, int32_t> || std::same_as<T, int64_t>) {
            out = static_cast<int64_t>(value);
        } else {
            // The condition depends on T, so it fails only when this branch is instantiated,
            // turning an unsupported field type into a compile error.
            static_assert(sizeof(T) == 0, "no keyed form for this type");
        }
        return true;
    }

private:
    bool fail(const std::string& path) {
        failure = VeltoThemeCodingError{Kind::invalidValue, path};
        return false;
    }
};

// On failure the partly built tree is dropped. The path is not known where a library exception is
// caught, so that error carries an empty one.
template <typename T>
std::expected<nlohmann::ordered_json, VeltoThemeCodingError> encodeValue(const T& value) {
    try {
        Encoder encoder;
        nlohmann::ordered_json out;
        if (!encoder.write(value, out, std::string())) {
            return std::unexpected(*encoder.failure);
        }
        return out;
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(VeltoThemeCodingError{Kind::invalidValue, std::string()});
    }
}

template <typename T>
std::expected<std::string, VeltoThemeCodingError> encodeText(const T& value, int indent) {
    auto tree = encodeValue(value);
    if (!tree) {
        return std::unexpected(tree.error());
    }
    try {
        // A negative indent prints everything on one line, 0 breaks lines without indenting, and 2
        // indents each level by two spaces.
        return tree->dump(indent < 0 ? -1 : indent);
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(VeltoThemeCodingError{Kind::invalidValue, std::string()});
    }
}

// ---- Reading ----

template <typename Json>
class Decoder {
public:
    std::optional<VeltoThemeCodingError> failure;

    template <typename T>
    bool read(const Json& node, T& out, const std::string& path) {
        // Comes before the type checks so that null in a required place reports valueNotFound, not
        // typeMismatch. Optional fields catch null before calling read.
        if (node.is_null()) {
            return fail(Kind::valueNotFound, path);
        }
        if constexpr (std::same_as<T, VeltoAppearance> || std::same_as<T, VeltoThemeName>) {
            if (!node.is_string()) {
                return fail(Kind::typeMismatch, path);
            }
            const auto& raw = node.template get_ref<const typename Json::string_t&>();
            std::optional<T> value;
            if constexpr (std::same_as<T, VeltoAppearance>) {
                value = veltoAppearanceFromRawValue(raw);
            } else {
                value = veltoThemeNameFromRawValue(raw);
            }
            if (!value) {
                return fail(Kind::dataCorrupted, path);
            }
            out = *value;
            return true;
        } else if constexpr (VeltoKeyedType<T>) {
            if (!node.is_object()) {
                return fail(Kind::typeMismatch, path);
            }
            // Only the type's own fields are looked up, so extra keys in the object are ignored.
            // When a field fails, fields read earlier keep their new values in out; decodeValue
            // then discards the whole value.
            return visitFields(out, [&](std::string_view key, auto& field) {
                using Field = std::remove_cvref_t<decltype(field)>;
                std::string fieldPath = childPath(path, key);
                auto found = node.find(std::string(key));
                if constexpr (IsOptional<Field>::value) {
                    if (found == node.end() || found->is_null()) {
                        field.reset();
                        return true;
                    }
                    // Read into a temporary so that a failed read leaves the optional as it was.
                    typename Field::value_type value{};
                    if (!read(*found, value, fieldPath)) {
                        return false;
                    }
                    field = std::move(value);
                    return true;
                } else {
                    if (found == node.end()) {
                        return fail(Kind::keyNotFound, fieldPath);
                    }
                    return read(*found, field, fieldPath);
                }
            });
        } else if constexpr (IsVector<T>::value) {
            if (!node.is_array()) {
                return fail(Kind::typeMismatch, path);
            }
            T values;
            values.reserve(node.size());
            for (std::size_t index = 0; index < node.size(); ++index) {
                typename T::value_type value{};
                if (!read(node[index], value, elementPath(path, index))) {
                    return false;
                }
                values.push_back(std::move(value));
            }
            out = std::move(values);
            return true;
        } else if constexpr (std::same_as<T, std::string>) {
            if (!node.is_string()) {
                return fail(Kind::typeMismatch, path);
            }
            out = node.template get_ref<const typename Json::string_t&>();
            return true;
        } else if constexpr (std::same_as<T, double>) {
            // Accepts integers too, so 12 reads as 12.0; an integer beyond 2^53 may be rounded.
            if (!node.is_number()) {
                return fail(Kind::typeMismatch, path);
            }
            out = node.template get<double>();
            return true;
        } else if constexpr (IntegerField<T>) {
            return readInteger(node, out, path);
        } else {
            static_assert(sizeof(T) == 0, "no keyed form for this type");
        }
    }

private:
    bool fail(Kind kind, const std::string& path) {
        failure = VeltoThemeCodingError{kind, path};
        return false;
    }

    // An integer field takes a JSON integer that fits, or a whole float that
    // fits; a fraction or an out-of-range number is corrupted data.
    template <IntegerField T>
    bool readInteger(const Json& node, T& out, const std::string& path) {
        using Limits = std::numeric_limits<T>;
        // Must come before is_number_integer, which is also true for unsigned numbers: a value
        // above the signed 64-bit maximum would not survive as int64_t. For an int32_t field
        // 2147483647 passes and 2147483648 is dataCorrupted.
        if (node.is_number_unsigned()) {
            uint64_t value = node.template get<uint64_t>();
            if (value > static_cast<uint64_t>(Limits::max())) {
                return fail(Kind::dataCorrupted, path);
            }
            out = static_cast<T>(value);
            return true;
        }
        if (node.is_number_integer()) {
            int64_t value = node.template get<int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (value < static_cast<int64_t>(Limits::min()) || value > static_cast<int64_t>(Limits::max())) {
                    return fail(Kind::dataCorrupted, path);
                }
            } else if (value < 0) {
                // The cast below would wrap -1 to 18446744073709551615.
                return fail(Kind::dataCorrupted, path);
            }
            out = static_cast<T>(value);
            return true;
        }
        if (node.is_number_float()) {
            double value = node.template get<double>();
            // Limits::min() is 0 or a power of two, and Limits::max() + 1 is
            // a power of two, so both bounds are exact doubles.
            double lower = static_cast<double>(Limits::min());
            // Halving first keeps the integer sum from overflowing: for int32_t, 2147483647 / 2 +
            // 1 = 1073741824, and doubling it gives 2147483648.0, the first value that doesn't
            // fit.
            double upperExclusive = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
            // Has to precede the cast, since converting a double outside the target range is
            // undefined. 3.0 becomes 3, while 3.5 fails the truncation test.
            if (!std::isfinite(value) || std::trunc(value) != value || value < lower || value >= upperExclusive) {
                return fail(Kind::dataCorrupted, path);
            }
            out = static_cast<T>(value);
            return true;
        }
        // Reached by strings, booleans, arrays and objects; read has already dealt with null.
        return fail(Kind::typeMismatch, path);
    }
};

// Json is a template parameter, so json and ordered_json trees are each read directly, without
// converting one to the other. The value starts default-built and is returned only after the whole
// read succeeds.
template <typename T, typename Json>
std::expected<T, VeltoThemeCodingError> decodeValue(const Json& tree) {
    try {
        Decoder<Json> decoder;
        T value{};
        if (!decoder.read(tree, value, std::string())) {
            return std::unexpected(*decoder.failure);
        }
        return value;
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(VeltoThemeCodingError{Kind::dataCorrupted, std::string()});
    }
}

template <typename T>
std::expected<T, VeltoThemeCodingError> decodeText(std::string_view text) {
    try {
        // The last argument turns parse exceptions off, so malformed or empty text comes back as a
        // discarded value. Key order doesn't matter, since the Decoder looks keys up by name.
        nlohmann::json tree = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (tree.is_discarded()) {
            return std::unexpected(VeltoThemeCodingError{Kind::dataCorrupted, std::string()});
        }
        return decodeValue<T>(tree);
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(VeltoThemeCodingError{Kind::dataCorrupted, std::string()});
    }
}

} // namespace

std::expected<nlohmann::ordered_json, VeltoThemeCodingError> encode(const VeltoThemeSnapshot& snapshot) {
    return encodeValue(snapshot);
}

std::expected<nlohmann::ordered_json, VeltoThemeCodingError> encode(const VeltoThemeDefinition& definition) {
    return encodeValue(definition);
}

std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decodeSnapshot(const nlohmann::json& tree) {
    return decodeValue<VeltoThemeSnapshot>(tree);
}

// Takes the tree type that encode returns, so an encoded snapshot can be decoded as it is.
std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decodeSnapshot(const nlohmann::ordered_json& tree) {
    return decodeValue<VeltoThemeSnapshot>(tree);
}

std::expected<VeltoThemeDefinition, VeltoThemeCodingError> decodeDefinition(const nlohmann::json& tree) {
    return decodeValue<VeltoThemeDefinition>(tree);
}

std::expected<VeltoThemeDefinition, VeltoThemeCodingError> decodeDefinition(const nlohmann::ordered_json& tree) {
    return decodeValue<VeltoThemeDefinition>(tree);
}

std::expected<std::string, VeltoThemeCodingError> encodeJSONText(const VeltoThemeSnapshot& snapshot, int indent) {
    return encodeText(snapshot, indent);
}

std::expected<std::string, VeltoThemeCodingError> encodeJSONText(const VeltoThemeDefinition& definition,
                                                                 int indent) {
    return encodeText(definition, indent);
}

// Malformed JSON gives dataCorrupted with an empty path; a field that can't be read gives its own
// kind and path.
std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decodeSnapshotJSONText(std::string_view text) {
    return decodeText<VeltoThemeSnapshot>(text);
}

std::expected<VeltoThemeDefinition, VeltoThemeCodingError> decodeDefinitionJSONText(std::string_view text) {
    return decodeText<VeltoThemeDefinition>(text);
}

} // namespace velto::VeltoThemeCoding

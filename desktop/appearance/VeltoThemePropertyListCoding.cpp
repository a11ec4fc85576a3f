/*
 * Converts a theme between its keyed JSON tree and a property-list value by walking either tree
 * recursively, carrying the current node's path so that an error can name it. Writing runs from
 * snapshot to keyed tree to property list to bytes; reading runs the same chain backwards, and the
 * first failing step ends it. The walks look at value types alone and leave the theme's fields to
 * VeltoThemeCoding. Exceptions from the JSON library stop at the two tree conversions, where they
 * become coding errors with an empty path.
 */
#include "desktop/appearance/VeltoThemePropertyListCoding.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "editor/theme/VeltoThemeCoding.hpp"

namespace velto::VeltoThemePropertyListCoding {

namespace {

using Kind = VeltoThemeCodingErrorKind;

// The root path is empty, so a top-level key stands alone. Together with the index suffix the
// walks add for arrays, key "b" in the second element of "a" becomes "a[1].b".
std::string child(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

// All or nothing: the first child that fails returns its error, path already complete, and the
// partly built container is dropped.
std::expected<PropertyList, VeltoThemeCodingError> fromTree(const nlohmann::ordered_json& tree, const std::string& path) {
    switch (tree.type()) {
    case nlohmann::json::value_t::object: {
        PropertyList dictionary;
        for (const auto& [key, value] : tree.items()) {
            auto converted = fromTree(value, child(path, key));
            if (!converted) {
                return converted;
            }
            dictionary.set(key, std::move(*converted));
        }
        return dictionary;
    }
    case nlohmann::json::value_t::array: {
        PropertyList::Array elements;
        for (std::size_t index = 0; index < tree.size(); ++index) {
            auto converted = fromTree(tree[index], path + "[" + std::to_string(index) + "]");
            if (!converted) {
                return converted;
            }
            elements.push_back(std::move(*converted));
        }
        return PropertyList(std::move(elements));
    }
    case nlohmann::json::value_t::string: return PropertyList(tree.get<std::string>());
    case nlohmann::json::value_t::boolean: return PropertyList(tree.get<bool>());
    case nlohmann::json::value_t::number_integer: return PropertyList(tree.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        uint64_t value = tree.get<uint64_t>();
        // The cast below keeps the value only up to this limit: 9223372036854775807 passes, while
        // 9223372036854775808 is refused instead of turning negative.
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return std::unexpected(VeltoThemeCodingError{Kind::invalidValue, path});
        }
        return PropertyList(static_cast<int64_t>(value));
    }
    // The stored type decides, not the value, so a float of 12.0 stays a real and does not become
    // an integer.
    case nlohmann::json::value_t::number_float: return PropertyList(tree.get<double>());
    // JSON null lands here too, so a null member fails the whole conversion rather than being left
    // out.
    default: return std::unexpected(VeltoThemeCodingError{Kind::invalidValue, path});
    }
}

// The first accessor that yields a value decides the JSON type, with containers tried before
// scalars. As in the other direction, one failing child ends the walk.
std::expected<nlohmann::ordered_json, VeltoThemeCodingError> fromValue(const PropertyList& value,
                                                                       const std::string& path) {
    if (const auto* entries = value.asDictionary()) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const PropertyListEntry& entry : *entries) {
            auto converted = fromValue(entry.value, child(path, entry.key));
            if (!converted) {
                return converted;
            }
            // Members keep the order of the entries; a repeated key would keep its first position
            // and take the last value.
            object[entry.key] = std::move(*converted);
        }
        return object;
    }
    if (const auto* elements = value.asArray()) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (std::size_t index = 0; index < elements->size(); ++index) {
            auto converted = fromValue((*elements)[index], path + "[" + std::to_string(index) + "]");
            if (!converted) {
                return converted;
            }
            array.push_back(std::move(*converted));
        }
        return array;
    }
    if (const std::string* text = value.text()) {
        return nlohmann::ordered_json(*text);
    }
    if (auto flag = value.boolean()) {
        return nlohmann::ordered_json(*flag);
    }
    if (auto number = value.integer()) {
        return nlohmann::ordered_json(*number);
    }
    if (auto real = value.real()) {
        return nlohmann::ordered_json(*real);
    }
    return std::unexpected(VeltoThemeCodingError{Kind::typeMismatch, path});
}

} // namespace

std::expected<PropertyList, VeltoThemeCodingError> toPropertyList(const nlohmann::ordered_json& tree) {
    try {
        return fromTree(tree, std::string());
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(VeltoThemeCodingError{Kind::invalidValue, std::string()});
    }
}

std::expected<nlohmann::ordered_json, VeltoThemeCodingError> toTree(const PropertyList& value) {
    try {
        return fromValue(value, std::string());
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(VeltoThemeCodingError{Kind::dataCorrupted, std::string()});
    }
}

std::expected<PropertyList, VeltoThemeCodingError> encode(const VeltoThemeSnapshot& snapshot) {
    auto tree = VeltoThemeCoding::encode(snapshot);
    if (!tree) {
        return std::unexpected(tree.error());
    }
    return toPropertyList(*tree);
}

// A successful toTree says only that each value has a JSON form; whether the tree describes a
// theme is left to decodeSnapshot.
std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decode(const PropertyList& value) {
    auto tree = toTree(value);
    if (!tree) {
        return std::unexpected(tree.error());
    }
    return VeltoThemeCoding::decodeSnapshot(*tree);
}

std::expected<std::vector<uint8_t>, VeltoThemeCodingError> encodeBytes(const VeltoThemeSnapshot& snapshot,
                                                                       PropertyListCoding::Format format) {
    auto value = encode(snapshot);
    if (!value) {
        return std::unexpected(value.error());
    }
    // A failure of the writer is reported as invalidValue without a path, whereas an error from
    // encode above keeps its own kind and path.
    auto bytes = PropertyListCoding::write(*value, format);
    if (!bytes) {
        return std::unexpected(VeltoThemeCodingError{Kind::invalidValue, std::string()});
    }
    return *bytes;
}

std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decodeBytes(std::span<const uint8_t> bytes, std::size_t cap) {
    // The cap is applied by the reader, before any conversion. Errors from decode, further down,
    // pass through with their own kind and path.
    auto value = PropertyListCoding::read(bytes, cap);
    if (!value) {
        return std::unexpected(VeltoThemeCodingError{Kind::dataCorrupted, std::string()});
    }
    return decode(*value);
}

} // namespace velto::VeltoThemePropertyListCoding

/*
 * Moves theme data between JSON text and values the codec can check. Ordered trees are rebuilt
 * with sorted keys, text is written and parsed without letting JSON exceptions out, and numbers
 * become 64-bit integers only when nothing is lost. Refused text and unfit numbers come back as an
 * empty optional.
 */
#include "app/studio/VeltoStudioJSON.hpp"

#include <cmath>
#include <cstdint>

namespace velto::VeltoStudioJSON {

// nlohmann::json keeps object keys in a std::map, so inserting them is what sorts them; arrays
// keep their element order.
nlohmann::json sorted(const nlohmann::ordered_json& tree) {
    if (tree.is_object()) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, value] : tree.items()) {
            object[key] = sorted(value);
        }
        return object;
    }
    if (tree.is_array()) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& element : tree) {
            array.push_back(sorted(element));
        }
        return array;
    }
    switch (tree.type()) {
    case nlohmann::json::value_t::string: return tree.get<std::string>();
    case nlohmann::json::value_t::boolean: return tree.get<bool>();
    case nlohmann::json::value_t::number_integer: return tree.get<int64_t>();
    case nlohmann::json::value_t::number_unsigned: return tree.get<uint64_t>();
    case nlohmann::json::value_t::number_float: return tree.get<double>();
    // Null ends up here, and so would a binary value.
    default: return nullptr;
    }
}

std::optional<std::string> text(const nlohmann::json& tree, bool prettyPrinted) {
    try {
        // dump throws on a string that is not UTF-8; -1 asks for one line without added spaces.
        std::string written = tree.dump(prettyPrinted ? 2 : -1);
        if (prettyPrinted) {
            written += '\n';
        }
        return written;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> parseContainer(std::span<const uint8_t> bytes) {
    // The last argument turns parse exceptions off, so bad text gives a discarded value instead.
    nlohmann::json tree = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (tree.is_discarded() || !(tree.is_object() || tree.is_array())) {
        return std::nullopt;
    }
    return tree;
}

namespace {

// A float that is finite and whole, within [minimum, limit).
bool isWholeBelow(double number, double minimum, double limit) {
    return std::isfinite(number) && std::trunc(number) == number && number >= minimum && number < limit;
}

} // namespace

std::optional<int64_t> wholeSigned(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<int64_t>();
    }
    if (value.is_number_unsigned()) {
        uint64_t number = value.get<uint64_t>();
        return number <= static_cast<uint64_t>(INT64_MAX) ? std::optional<int64_t>(static_cast<int64_t>(number))
                                                          : std::nullopt;
    }
    // INT64_MAX has no exact double, so the limit is 2^63, itself excluded because casting it
    // would be undefined. 3.0 gives 3, 3.5 gives none.
    if (value.is_number_float() && isWholeBelow(value.get<double>(), -0x1p63, 0x1p63)) {
        return static_cast<int64_t>(value.get<double>());
    }
    return std::nullopt;
}

std::optional<uint64_t> wholeUnsigned(const nlohmann::json& value) {
    // is_number_integer is also true for unsigned values, so these are taken first; read as
    // int64_t, one above INT64_MAX would turn negative.
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>();
    }
    if (value.is_number_integer()) {
        int64_t number = value.get<int64_t>();
        return number >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(number)) : std::nullopt;
    }
    if (value.is_number_float() && isWholeBelow(value.get<double>(), 0, 0x1p64)) {
        return static_cast<uint64_t>(value.get<double>());
    }
    return std::nullopt;
}

} // namespace velto::VeltoStudioJSON

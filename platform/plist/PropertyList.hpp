#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velto {

struct PropertyListEntry;

// A date: seconds since 2001-01-01 00:00:00 UTC, as property lists keep it.
struct PropertyListDate {
    double secondsSinceReferenceDate = 0;
    friend bool operator==(const PropertyListDate&, const PropertyListDate&) = default;
};

// One property-list value: Boolean, signed 64-bit integer, real, text
// (UTF-8), data, date, array or dictionary. Dictionaries keep their keys in
// insertion order; `set` replaces a key in place. Compared by value, the
// order of dictionary keys included.
class PropertyList {
public:
    using Data = std::vector<uint8_t>;
    using Array = std::vector<PropertyList>;
    using Dictionary = std::vector<PropertyListEntry>;
    using Storage = std::variant<bool, int64_t, double, std::string, Data, PropertyListDate, Array, Dictionary>;

    PropertyList();  // an empty dictionary
    PropertyList(bool value);
    PropertyList(int value);
    PropertyList(int64_t value);
    PropertyList(double value);
    PropertyList(const char* value);
    PropertyList(std::string value);
    PropertyList(Data value);
    PropertyList(PropertyListDate value);
    PropertyList(Array value);
    PropertyList(Dictionary value);

    static PropertyList dictionary() { return PropertyList(Dictionary{}); }
    static PropertyList array() { return PropertyList(Array{}); }

    bool isBoolean() const { return std::holds_alternative<bool>(storage_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(storage_); }
    bool isReal() const { return std::holds_alternative<double>(storage_); }
    bool isText() const { return std::holds_alternative<std::string>(storage_); }
    bool isData() const { return std::holds_alternative<Data>(storage_); }
    bool isDate() const { return std::holds_alternative<PropertyListDate>(storage_); }
    bool isArray() const { return std::holds_alternative<Array>(storage_); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(storage_); }

    // The value when it has that type, else none (nullptr for containers).
    std::optional<bool> boolean() const;
    std::optional<int64_t> integer() const;
    std::optional<double> real() const;
    const std::string* text() const;
    const Data* data() const;
    std::optional<PropertyListDate> date() const;
    const Array* asArray() const;
    Array* asArray();
    const Dictionary* asDictionary() const;
    Dictionary* asDictionary();

    // Dictionary access; `find` gives nullptr for a missing key or a value
    // that is no dictionary. `set` and `remove` do nothing on other types.
    const PropertyList* find(std::string_view key) const;
    void set(std::string_view key, PropertyList value);
    bool remove(std::string_view key);
    // Array access: appends; does nothing on other types.
    void append(PropertyList value);

    const Storage& storage() const { return storage_; }

    // Containers nested in this value, itself included (0 for a scalar).
    std::size_t depth() const;

    friend bool operator==(const PropertyList& left, const PropertyList& right);

private:
    Storage storage_;
};

struct PropertyListEntry {
    std::string key;
    PropertyList value;
    friend bool operator==(const PropertyListEntry&, const PropertyListEntry&) = default;
};

} // namespace velto

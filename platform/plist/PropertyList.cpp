/*
 * Holds one property list value as a variant of scalars, text, data, dates, arrays and
 * dictionaries, the last two nesting further values. The accessors answer for the exact kind
 * stored and convert nothing, giving an empty optional or a null pointer otherwise. Dictionaries
 * are sequences of entries searched from the front, so lookups take linear time and new keys go to
 * the end. The editing methods build on the same accessors and leave a value of the wrong kind
 * unchanged.
 */
#include "platform/plist/PropertyList.hpp"

#include <algorithm>

namespace velto {

// A default value is an empty dictionary, ready for set; append does nothing on it, so a list has
// to start from an Array.
PropertyList::PropertyList() : storage_(Dictionary{}) {}
PropertyList::PropertyList(bool value) : storage_(value) {}
// Without this overload an int literal would be ambiguous between bool, int64_t and double.
PropertyList::PropertyList(int value) : storage_(static_cast<int64_t>(value)) {}
PropertyList::PropertyList(int64_t value) : storage_(value) {}
PropertyList::PropertyList(double value) : storage_(value) {}
// Keeps a string literal from choosing the bool constructor through the pointer-to-bool
// conversion. The pointer must not be null.
PropertyList::PropertyList(const char* value) : storage_(std::string(value)) {}
PropertyList::PropertyList(std::string value) : storage_(std::move(value)) {}
PropertyList::PropertyList(Data value) : storage_(std::move(value)) {}
PropertyList::PropertyList(PropertyListDate value) : storage_(value) {}
PropertyList::PropertyList(Array value) : storage_(std::move(value)) {}
PropertyList::PropertyList(Dictionary value) : storage_(std::move(value)) {}

std::optional<bool> PropertyList::boolean() const {
    if (auto* value = std::get_if<bool>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}
std::optional<int64_t> PropertyList::integer() const {
    // A value built from 3.0 holds a double and yields nothing here, just as one built from 1
    // yields nothing from boolean().
    if (auto* value = std::get_if<int64_t>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}
std::optional<double> PropertyList::real() const {
    if (auto* value = std::get_if<double>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}
// Points into this value's own storage, so it must not be used after the value is reassigned or
// destroyed.
const std::string* PropertyList::text() const { return std::get_if<std::string>(&storage_); }
const PropertyList::Data* PropertyList::data() const { return std::get_if<Data>(&storage_); }
std::optional<PropertyListDate> PropertyList::date() const {
    if (auto* value = std::get_if<PropertyListDate>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}
const PropertyList::Array* PropertyList::asArray() const { return std::get_if<Array>(&storage_); }
PropertyList::Array* PropertyList::asArray() { return std::get_if<Array>(&storage_); }
const PropertyList::Dictionary* PropertyList::asDictionary() const { return std::get_if<Dictionary>(&storage_); }
PropertyList::Dictionary* PropertyList::asDictionary() { return std::get_if<Dictionary>(&storage_); }

// Null stands both for a missing key and for a value that is not a dictionary. The pointer refers
// into the entries, so don't keep it across a set or remove.
const PropertyList* PropertyList::find(std::string_view key) const {
    const Dictionary* entries = asDictionary();
    if (entries == nullptr) {
        return nullptr;
    }
    for (const PropertyListEntry& entry : *entries) {
        if (entry.key == key) {
            return &entry.value;
        }
    }
    return nullptr;
}

void PropertyList::set(std::string_view key, PropertyList value) {
    Dictionary* entries = asDictionary();
    if (entries == nullptr) {
        return;
    }
    for (PropertyListEntry& entry : *entries) {
        if (entry.key == key) {
            // Replacing in place keeps the key's position and avoids a second entry for it.
            entry.value = std::move(value);
            return;
        }
    }
    entries->push_back({std::string(key), std::move(value)});
}

// Erases the first entry with the key and keeps the order of the rest; true only if one was
// erased.
bool PropertyList::remove(std::string_view key) {
    Dictionary* entries = asDictionary();
    if (entries == nullptr) {
        return false;
    }
    auto found = std::find_if(entries->begin(), entries->end(), [&](const auto& entry) { return entry.key == key; });
    if (found == entries->end()) {
        return false;
    }
    entries->erase(found);
    return true;
}

void PropertyList::append(PropertyList value) {
    if (Array* elements = asArray()) {
        elements->push_back(std::move(value));
    }
}

// Counts nested containers: a scalar is 0, an empty array 1, and an array holding a dictionary of
// numbers 2. It recurses once per level, so stack use grows with the nesting.
std::size_t PropertyList::depth() const {
    std::size_t deepest = 0;
    if (const Array* elements = asArray()) {
        for (const PropertyList& element : *elements) {
            deepest = std::max(deepest, element.depth());
        }
        return deepest + 1;
    }
    if (const Dictionary* entries = asDictionary()) {
        for (const PropertyListEntry& entry : *entries) {
            deepest = std::max(deepest, entry.value.depth());
        }
        return deepest + 1;
    }
    return 0;
}

// The variant compares the kind before the content, so integer 1 and real 1.0 are unequal.
bool operator==(const PropertyList& left, const PropertyList& right) { return left.storage_ == right.storage_; }

} // namespace velto

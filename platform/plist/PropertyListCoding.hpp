#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "platform/plist/PropertyList.hpp"
#include "platform/plist/PropertyListError.hpp"

namespace velto {

// XML and binary property lists over libplist 2.2.
//
// libplist's readers and writers recurse per level, and its writers indent
// every level, so nesting is capped at `maximumDepth` containers: XML is
// refused by a linear tag scan before libplist parses it, binary input by the
// conversion into the value tree, and deeper trees are not written. Binary
// input is read only up to `maximumBinaryBytes`, a size libplist's reader
// handles whatever the nesting. Integers are read as signed 64-bit values.
namespace PropertyListCoding {

enum class Format : uint8_t { xml, binary };

inline constexpr std::size_t maximumDepth = 64;
inline constexpr std::size_t maximumBinaryBytes = 32768;

// Reads either format (binary when the bytes begin "bplist00"); more than
// `cap` bytes is tooLarge.
std::expected<PropertyList, PropertyListError> read(std::span<const uint8_t> bytes, std::size_t cap);

std::expected<std::vector<uint8_t>, PropertyListError> write(const PropertyList& value, Format format);

// Whether the XML nests at most `maximumDepth` containers: a linear scan of
// <array> and <dict> tags outside comments, CDATA and declarations.
bool xmlNestingWithinLimit(std::span<const uint8_t> bytes);

} // namespace PropertyListCoding

} // namespace velto

/*
 * Converts between property-list bytes and PropertyList values by way of a libplist node tree.
 * Reading checks the size, tells binary from XML by the leading bytes, scans XML nesting, lets
 * libplist parse, then copies the tree recursively into a value that holds no pointer into
 * libplist memory. Writing builds a node tree from the value and serialises it. Both recursions
 * carry the number of enclosing containers and stop at maximumDepth, while Node owns the trees so
 * that early error returns free them. The size and XML nesting checks have to stay ahead of the
 * parser calls.
 */
#include "platform/plist/PropertyListCoding.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include <plist/plist.h>

namespace velto::PropertyListCoding {

namespace {

// plist_free releases a node together with its children, so a child handed to a parent must first
// be released from its own Node.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

constexpr std::string_view binaryMagic = "bplist00";

// Decodes one scalar at a time and refuses malformed sequences; empty text passes. Reading and
// writing share it, so text that convert accepts also meets the UTF-8 check in build.
bool isValidUTF8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        auto byte = static_cast<uint8_t>(text[index]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte
        // (0x80 to 0xBF) or a lead byte above 0xF7.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || index + length > text.size()) {
            return false;
        }
        // The mask keeps the lead byte's payload bits. For E2 82 AC the length is 3 and 0x7F >> 3
        // is 0x0F, which leaves 2; the two continuation bytes then bring the scalar to 0x20AC.
        uint32_t scalar = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t offset = 1; offset < length; ++offset) {
            auto next = static_cast<uint8_t>(text[index + offset]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            scalar = (scalar << 6) | (next & 0x3F);
        }
        // Indexed by length: the least scalar that needs that many bytes. It refuses overlong
        // forms such as C0 80, which decodes to 0 although a two-byte sequence must reach 0x80.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (scalar < smallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

// libplist node → value; refuses depth beyond the cap and types we do not keep.
std::expected<PropertyList, PropertyListError> convert(plist_t node, std::size_t depth) {
    // The root has depth 0, so 64 nested containers pass and the 65th, met at depth 64, is
    // refused. Scalars need no check because they do not recurse.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyList(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PropertyList(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyList(value);
    }
    case PLIST_STRING: {
        char* value = nullptr;
        // libplist allocates the string and leaves it to the caller, hence the free once the text
        // is copied.
        plist_get_string_val(node, &value);
        std::string text = value != nullptr ? value : "";
        std::free(value);
        if (!isValidUTF8(text)) {
            return std::unexpected(PropertyListError::corrupt);
        }
        return PropertyList(std::move(text));
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        PropertyList::Data bytes(value, value + length);
        std::free(value);
        return PropertyList(std::move(bytes));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return PropertyList(PropertyListDate{seconds + microseconds / 1e6});
    }
    case PLIST_ARRAY: {
        if (depth >= maximumDepth) {
            return std::unexpected(PropertyListError::tooDeep);
        }
        PropertyList::Array elements;
        uint32_t count = plist_array_get_size(node);
        elements.reserve(count);
        for (uint32_t index = 0; index < count; ++index) {
            // The first failing element ends the whole conversion with its error; the elements
            // gathered so far are dropped.
            auto element = convert(plist_array_get_item(node, index), depth + 1);
            if (!element) {
                return element;
            }
            elements.push_back(std::move(*element));
        }
        return PropertyList(std::move(elements));
    }
    case PLIST_DICT: {
        if (depth >= maximumDepth) {
            return std::unexpected(PropertyListError::tooDeep);
        }
        PropertyList::Dictionary entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        while (iterator != nullptr) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A null value marks the end of the dictionary.
            if (value == nullptr) {
                std::free(key);
                break;
            }
            std::string keyText = key != nullptr ? key : "";
            std::free(key);
            auto converted = convert(value, depth + 1);
            if (!converted || !isValidUTF8(keyText)) {
                // The iterator has no owner object, so this early return frees it by hand. An
                // error inside the value takes precedence over a malformed key.
                std::free(iterator);
                return converted ? std::unexpected(PropertyListError::corrupt) : converted;
            }
            entries.push_back({std::move(keyText), std::move(*converted)});
        }
        std::free(iterator);
        return PropertyList(std::move(entries));
    }
    default:
        return std::unexpected(PropertyListError::corrupt);
    }
}

// Visits the value's storage with one call operator per alternative; Builder carries depth as a
// member because a local struct cannot capture it. A new alternative in Storage needs an operator
// here and a case in convert.
std::expected<Node, PropertyListError> build(const PropertyList& value, std::size_t depth) {
    struct Builder {
        std::size_t depth;
        std::expected<Node, PropertyListError> operator()(bool v) const { return Node(plist_new_bool(v ? 1 : 0)); }
        std::expected<Node, PropertyListError> operator()(int64_t v) const {
            // A negative number keeps its bits in the unsigned node: -1 is stored as 2^64 - 1,
            // which the cast in convert turns back into -1.
            return Node(plist_new_uint(static_cast<uint64_t>(v)));
        }
        std::expected<Node, PropertyListError> operator()(double v) const {
            if (!std::isfinite(v)) {
                return std::unexpected(PropertyListError::encoding);
            }
            return Node(plist_new_real(v));
        }
        std::expected<Node, PropertyListError> operator()(const std::string& v) const {
            // The node is made from a C string, so text with an embedded NUL would be cut short
            // there; it is refused instead.
            if (!isValidUTF8(v) || v.find('\0') != std::string::npos) {
                return std::unexpected(PropertyListError::encoding);
            }
            return Node(plist_new_string(v.c_str()));
        }
        std::expected<Node, PropertyListError> operator()(const PropertyList::Data& v) const {
            return Node(plist_new_data(reinterpret_cast<const char*>(v.data()), v.size()));
        }
        std::expected<Node, PropertyListError> operator()(PropertyListDate v) const {
            // Rounding down keeps the fraction non-negative for dates before 2001: -1.25 becomes
            // -2 seconds and 750000 microseconds, which convert adds up to -1.25 again.
            double whole = std::floor(v.secondsSinceReferenceDate);
            if (!std::isfinite(whole) || whole < INT32_MIN || whole > INT32_MAX) {
                return std::unexpected(PropertyListError::encoding);
            }
            // A fraction such as 0.9999999 rounds to 1000000, a full second, so it is held at
            // 999999.
            auto microseconds = static_cast<int32_t>(std::lround((v.secondsSinceReferenceDate - whole) * 1e6));
            return Node(plist_new_date(static_cast<int32_t>(whole), std::min(microseconds, 999999)));
        }
        std::expected<Node, PropertyListError> operator()(const PropertyList::Array& v) const {
            if (depth >= maximumDepth) {
                return std::unexpected(PropertyListError::tooDeep);
            }
            Node node(plist_new_array());
            for (const PropertyList& element : v) {
                auto child = build(element, depth + 1);
                if (!child) {
                    return child;
                }
                // The parent takes the child over, and release keeps the child's Node from freeing
                // it a second time. If a later element fails, node frees the children already
                // appended.
                plist_array_append_item(static_cast<plist_t>(node.get()), static_cast<plist_t>(child->release()));
            }
            return node;
        }
        std::expected<Node, PropertyListError> operator()(const PropertyList::Dictionary& v) const {
            if (depth >= maximumDepth) {
                return std::unexpected(PropertyListError::tooDeep);
            }
            Node node(plist_new_dict());
            for (const PropertyListEntry& entry : v) {
                // Keys are passed as C strings too, so they follow the same rules as text.
                if (!isValidUTF8(entry.key) || entry.key.find('\0') != std::string::npos) {
                    return std::unexpected(PropertyListError::encoding);
                }
                auto child = build(entry.value, depth + 1);
                if (!child) {
                    return child;
                }
                plist_dict_set_item(static_cast<plist_t>(node.get()), entry.key.c_str(),
                                    static_cast<plist_t>(child->release()));
            }
            return node;
        }
    };
    return std::visit(Builder{depth}, value.storage());
}

// `at` must not exceed bytes.size(), since the unsigned subtraction would wrap. Comparing lengths
// first keeps memcmp inside the bytes.
bool startsWith(std::span<const uint8_t> bytes, std::size_t at, std::string_view text) {
    return bytes.size() - at >= text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

} // namespace

bool xmlNestingWithinLimit(std::span<const uint8_t> bytes) {
    std::size_t depth = 0;
    std::size_t index = 0;
    // Moves index just past the next `end`, or beyond the input when there is none, which ends the
    // main loop.
    auto skipPast = [&](std::string_view end) {
        while (index < bytes.size() && !startsWith(bytes, index, end)) {
            ++index;
        }
        index += end.size();
    };
    while (index < bytes.size()) {
        if (bytes[index] != '<') {
            ++index;
            continue;
        }
        // Comments and CDATA come before the general branches: those stop at the first ">", so a
        // <dict> inside a comment would otherwise be counted.
        if (startsWith(bytes, index, "<!--")) {
            skipPast("-->");
        } else if (startsWith(bytes, index, "<![CDATA[")) {
            skipPast("]]>");
        } else if (startsWith(bytes, index, "</")) {
            if (startsWith(bytes, index, "</array") || startsWith(bytes, index, "</dict")) {
                // A closing tag without an opening one leaves the depth at 0 instead of wrapping
                // the unsigned count.
                depth = depth > 0 ? depth - 1 : 0;
            }
            skipPast(">");
        } else if (startsWith(bytes, index, "<array") || startsWith(bytes, index, "<dict")) {
            std::size_t start = index;
            skipPast(">");
            // index now stands just past ">", so index - 2 is the character before it: for
            // "<array/>" at 0, index is 8 and byte 6 is "/". Such a tag opens no level.
            bool selfClosing = index >= 2 && index - 2 > start && index - 2 < bytes.size() && bytes[index - 2] == '/';
            if (!selfClosing && ++depth > maximumDepth) {
                return false;
            }
        } else {
            skipPast(">");
        }
    }
    return true;
}

std::expected<PropertyList, PropertyListError> read(std::span<const uint8_t> bytes, std::size_t cap) {
    if (bytes.size() > cap) {
        return std::unexpected(PropertyListError::tooLarge);
    }
    bool binary = startsWith(bytes, 0, binaryMagic);
    // This limit holds even under a larger cap: with a cap of 100,000, a binary list of 40,000
    // bytes is tooLarge.
    if (binary && bytes.size() > maximumBinaryBytes) {
        return std::unexpected(PropertyListError::tooLarge);
    }
    // libplist takes a 32-bit length, which the cast below would truncate for larger input.
    if (bytes.size() > UINT32_MAX) {
        return std::unexpected(PropertyListError::tooLarge);
    }
    plist_t root = nullptr;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    auto length = static_cast<uint32_t>(bytes.size());
    if (binary) {
        plist_from_bin(text, length, &root);
    } else {
        if (!xmlNestingWithinLimit(bytes)) {
            return std::unexpected(PropertyListError::tooDeep);
        }
        if (bytes.empty()) {
            return std::unexpected(PropertyListError::corrupt);
        }
        plist_from_xml(text, length, &root);
    }
    if (root == nullptr) {
        return std::unexpected(PropertyListError::corrupt);
    }
    // Frees the parsed tree whether convert succeeds or fails.
    Node owner(root);
    return convert(root, 0);
}

std::expected<std::vector<uint8_t>, PropertyListError> write(const PropertyList& value, Format format) {
    auto node = build(value, 0);
    if (!node) {
        return std::unexpected(node.error());
    }
    char* output = nullptr;
    uint32_t length = 0;
    if (format == Format::xml) {
        plist_to_xml(static_cast<plist_t>(node->get()), &output, &length);
    } else {
        plist_to_bin(static_cast<plist_t>(node->get()), &output, &length);
    }
    if (output == nullptr) {
        return std::unexpected(PropertyListError::encoding);
    }
    // The bytes are copied out before libplist's buffer goes back through the free function that
    // matches its writer.
    std::vector<uint8_t> bytes(output, output + length);
    if (format == Format::xml) {
        plist_to_xml_free(output);
    } else {
        plist_to_bin_free(output);
    }
    return bytes;
}

} // namespace velto::PropertyListCoding

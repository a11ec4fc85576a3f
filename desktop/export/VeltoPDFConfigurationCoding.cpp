/*
 * Converts PDF settings to and from ordered JSON trees, reporting bad input as error values.
 * Decoding of records goes through `required`, which finds a key with `member`, checks the value's
 * JSON type and only then converts it; enumerations go through `decodeRaw`. Each decoder stops at
 * its first failure. Only shape and type are checked here, while limits such as the smallest
 * margin belong to `VeltoPDFValidatedConfiguration::validating`.
 */
#include "desktop/export/VeltoPDFConfigurationCoding.hpp"

#include <nlohmann/json.hpp>

namespace velto::VeltoPDFConfigurationCoding {

namespace {

using Tree = nlohmann::ordered_json;
template <typename T> using Decoded = std::expected<T, VeltoPDFDecodingError>;

VeltoPDFDecodingError failure(VeltoPDFDecodingError::Kind kind, std::string key = {}) { return {kind, std::move(key)}; }

// Compares the string with `rawValue` of each listed case, so a case left out of the array cannot
// be decoded. The match is exact: "a4" is accepted, while "A4" gives `dataCorrupted`. Errors carry
// no key, since a bare value has none.
template <typename Enumeration, std::size_t count>
Decoded<Enumeration> decodeRaw(const Tree& tree, const std::array<Enumeration, count>& cases) {
    if (!tree.is_string()) return std::unexpected(failure(VeltoPDFDecodingError::Kind::typeMismatch));
    const auto& raw = tree.get_ref<const std::string&>();
    for (Enumeration value : cases)
        if (rawValue(value) == raw) return value;
    return std::unexpected(failure(VeltoPDFDecodingError::Kind::dataCorrupted));
}

// The member `key` of an object, or why there is none.
Decoded<const Tree*> member(const Tree& tree, const char* key) {
    if (!tree.is_object()) return std::unexpected(failure(VeltoPDFDecodingError::Kind::typeMismatch));
    const auto found = tree.find(key);
    if (found == tree.end()) return std::unexpected(failure(VeltoPDFDecodingError::Kind::keyNotFound, key));
    // Points into the caller's tree and so is valid only while that tree lives and stays
    // unmodified.
    return &*found;
}

// `isKind` is a pointer to one of the tree's own type predicates, such as `&Tree::is_string`.
// Testing it first matters because `get` throws on a mismatched type, whereas callers expect a
// `typeMismatch` naming the key.
template <typename Value, typename Check>
Decoded<Value> required(const Tree& tree, const char* key, Check isKind) {
    auto found = member(tree, key);
    if (!found) return std::unexpected(found.error());
    if (!((**found).*isKind)()) return std::unexpected(failure(VeltoPDFDecodingError::Kind::typeMismatch, key));
    return (**found).template get<Value>();
}

// A missing key succeeds with an empty optional, but a key that is present must hold a string, so
// an explicit null is a `typeMismatch`.
Decoded<std::optional<std::string>> optionalText(const Tree& tree, const char* key) {
    if (!tree.contains(key)) return std::optional<std::string>();
    auto text = required<std::string>(tree, key, &Tree::is_string);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

} // namespace

Tree encode(VeltoPDFPaper value) { return std::string(rawValue(value)); }
Tree encode(VeltoPDFOrientation value) { return std::string(rawValue(value)); }
Tree encode(VeltoPDFColorMode value) { return std::string(rawValue(value)); }

// The ordered tree keeps insertion order, so the order of these assignments is the order of the
// keys in the output.
Tree encode(const VeltoPDFMargins& value) {
    Tree tree = Tree::object();
    tree["top"] = value.top;
    tree["leading"] = value.leading;
    tree["bottom"] = value.bottom;
    tree["trailing"] = value.trailing;
    return tree;
}

Tree encode(const VeltoPDFPageChrome& value) {
    Tree tree = Tree::object();
    // An absent text leaves its key out instead of writing null, which `optionalText` would refuse
    // on the way back.
    if (value.header) tree["header"] = *value.header;
    if (value.footer) tree["footer"] = *value.footer;
    tree["showsPageNumber"] = value.showsPageNumber;
    return tree;
}

Tree encode(const VeltoPDFPageRange& value) {
    Tree tree = Tree::object();
    tree["firstPage"] = value.firstPage;
    tree["lastPage"] = value.lastPage;
    return tree;
}

Decoded<VeltoPDFPaper> decodePaper(const Tree& tree) { return decodeRaw(tree, allVeltoPDFPapers); }
Decoded<VeltoPDFOrientation> decodeOrientation(const Tree& tree) { return decodeRaw(tree, allVeltoPDFOrientations); }
Decoded<VeltoPDFColorMode> decodeColorMode(const Tree& tree) { return decodeRaw(tree, allVeltoPDFColorModes); }

Decoded<VeltoPDFMargins> decodeMargins(const Tree& tree) {
    VeltoPDFMargins margins;
    // Pairs each key with a pointer to its member, so one loop body fills all four. With several
    // bad keys, the first in this order is reported.
    for (auto [key, field] : {std::pair{"top", &VeltoPDFMargins::top}, std::pair{"leading", &VeltoPDFMargins::leading},
                              std::pair{"bottom", &VeltoPDFMargins::bottom},
                              std::pair{"trailing", &VeltoPDFMargins::trailing}}) {
        // `is_number` accepts whole numbers too, so 61 decodes as 61.0.
        auto value = required<double>(tree, key, &Tree::is_number);
        if (!value) return std::unexpected(value.error());
        margins.*field = *value;
    }
    return margins;
}

Decoded<VeltoPDFPageChrome> decodePageChrome(const Tree& tree) {
    // Reading the required key first also rejects a tree that is no object, which `optionalText`
    // alone would take as a missing text.
    auto shows = required<bool>(tree, "showsPageNumber", &Tree::is_boolean);
    if (!shows) return std::unexpected(shows.error());
    auto header = optionalText(tree, "header");
    if (!header) return std::unexpected(header.error());
    auto footer = optionalText(tree, "footer");
    if (!footer) return std::unexpected(footer.error());
    return VeltoPDFPageChrome{std::move(*header), std::move(*footer), *shows};
}

Decoded<VeltoPDFPageRange> decodePageRange(const Tree& tree) {
    // A number written with a fraction, such as 1.0, is a `typeMismatch` here. The order of the
    // two pages is not compared, so 5 to 2 decodes and is refused later by validation.
    auto first = required<int64_t>(tree, "firstPage", &Tree::is_number_integer);
    if (!first) return std::unexpected(first.error());
    auto last = required<int64_t>(tree, "lastPage", &Tree::is_number_integer);
    if (!last) return std::unexpected(last.error());
    return VeltoPDFPageRange{*first, *last};
}

} // namespace velto::VeltoPDFConfigurationCoding

/*
 * Checks that a theme snapshot survives the trip to a property list and back, and that values the
 * theme cannot hold are refused. Every test starts from customerTheme(). Some go through encode
 * and decode, whose in-memory tree can be altered between the two calls, and others through
 * encodeBytes and decodeBytes, which add the XML or binary form. Results carry either a value or
 * an error with the path of the field at fault.
 */
#include "desktop/appearance/VeltoThemePropertyListCoding.hpp"

#include <limits>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "desktop/tests/appearance/AppearanceTestSupport.hpp"
#include "editor/theme/VeltoThemeCoding.hpp"

namespace velto {
namespace {

using Format = PropertyListCoding::Format;
using testing::customerTheme;

TEST(VeltoThemePropertyListCoding, RoundTripsInBothFormatsWithKeysInFieldOrder) {
    VeltoThemeSnapshot snapshot = customerTheme();
    for (Format format : {Format::xml, Format::binary}) {
        auto bytes = VeltoThemePropertyListCoding::encodeBytes(snapshot, format);
        ASSERT_TRUE(bytes.has_value());
        auto decoded = VeltoThemePropertyListCoding::decodeBytes(*bytes, 1 << 20);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(*decoded, snapshot);
    }
    auto value = VeltoThemePropertyListCoding::encode(snapshot);
    ASSERT_TRUE(value.has_value());
    auto tree = VeltoThemeCoding::encode(snapshot);
    std::vector<std::string> keys;
    for (const auto& entry : *value->asDictionary()) {
        keys.push_back(entry.key);
    }
    // The JSON coding of the same snapshot serves as the reference for key order, so a field added
    // or moved in one coding alone fails here.
    std::vector<std::string> treeKeys;
    for (const auto& [key, ignored] : tree->items()) {
        treeKeys.push_back(key);
    }
    EXPECT_EQ(keys, treeKeys);
    // Alphabetical order would put "definition" ahead of "identifier", so this tells field order
    // from sorted keys even if both codings were sorted.
    EXPECT_EQ(keys.front(), "identifier");
}

TEST(VeltoThemePropertyListCoding, NumbersAreRealsEvenWhenWholeAndIntegerFieldsIntegers) {
    auto value = VeltoThemePropertyListCoding::encode(customerTheme());
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->find("revision")->isInteger());
    const PropertyList* background = value->find("definition")->find("background");
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->find("alpha")->isReal());  // 1.0
    EXPECT_EQ(background->find("alpha")->real(), 1.0);
}

TEST(VeltoThemePropertyListCoding, ANumberFieldAcceptsAnInteger) {
    auto value = VeltoThemePropertyListCoding::encode(customerTheme());
    value->asDictionary();
    PropertyList definition = *value->find("definition");
    PropertyList background = *definition.find("background");
    // An integer 1 replaces the real 1.0 that encode wrote. The changed dictionaries are then put
    // back from the inside out, background into definition and definition into the root.
    background.set("alpha", 1);
    definition.set("background", background);
    value->set("definition", definition);
    auto decoded = VeltoThemePropertyListCoding::decode(*value);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, customerTheme());
}

TEST(VeltoThemePropertyListCoding, RefusesDatesDataAndRevisionsOutsideTheSignedRange) {
    // Property lists have date and data types that JSON lacks; the error must name the field that
    // held one.
    for (PropertyList odd : {PropertyList(PropertyListDate{1}), PropertyList(PropertyList::Data{1})}) {
        auto value = VeltoThemePropertyListCoding::encode(customerTheme());
        value->set("displayName", odd);
        auto decoded = VeltoThemePropertyListCoding::decode(*value);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().path, "displayName");
    }

    VeltoThemeSnapshot huge = customerTheme();
    // One past the signed maximum, 9223372036854775808, fits the unsigned field but not a signed
    // 64-bit integer. Casting before adding keeps the sum from overflowing.
    huge.revision = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
    auto encoded = VeltoThemePropertyListCoding::encode(huge);
    ASSERT_FALSE(encoded.has_value());
    EXPECT_EQ(encoded.error(), (VeltoThemeCodingError{VeltoThemeCodingErrorKind::invalidValue, "revision"}));
    // The signed maximum itself is still accepted and must come back unchanged.
    huge.revision = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    auto largest = VeltoThemePropertyListCoding::encodeBytes(huge, Format::binary);
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(VeltoThemePropertyListCoding::decodeBytes(*largest, 1 << 20)->revision, huge.revision);

    auto value = VeltoThemePropertyListCoding::encode(customerTheme());
    // The lower bound: a signed integer can hold -1, but the unsigned revision cannot.
    value->set("revision", int64_t{-1});
    EXPECT_FALSE(VeltoThemePropertyListCoding::decode(*value).has_value());
}

} // namespace
} // namespace velto

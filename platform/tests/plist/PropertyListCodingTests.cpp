/*
 * Checks the reading and writing of property lists in the XML and binary formats. One sample value
 * holding each supported type is sent through both formats and through Python's plistlib, while
 * small generators build deeply nested input as XML text, as values and as raw binary bytes. The
 * remaining tests fix the limits on size and depth and the error given for each, together with
 * damaged input and values that neither format can hold.
 */
#include "platform/plist/PropertyListCoding.hpp"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using Format = PropertyListCoding::Format;

// Views the text without copying it, so the text must outlive the span; a temporary passed within
// one call expression does.
std::span<const uint8_t> span(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// 2024-02-29 12:30:15 UTC in seconds since 2001-01-01.
constexpr double sampleDate = 730902615;

// Picks values that a careless conversion would change: each byte value, both ends of the 64-bit
// integer range, empty containers and an empty string.
PropertyList sample() {
    PropertyList::Data bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<uint8_t>(value));
    }
    PropertyList nested;
    nested.set("z", 1);
    PropertyList inner;
    inner.set("b", PropertyList::Array{true});
    nested.set("a", inner);

    PropertyList root;
    root.set("flag", true);
    root.set("off", false);
    root.set("count", 42);
    root.set("negative", -7);
    root.set("smallest", std::numeric_limits<int64_t>::min());
    root.set("largest", std::numeric_limits<int64_t>::max());
    // 0.1 has no exact binary form, so the written text needs enough digits to give back the same
    // double.
    root.set("real", 0.1);
    // A real without a fraction, which must not come back as an integer.
    root.set("whole", 14.0);
    // The smallest positive double; rounding it to zero would break the equality check.
    root.set("tiny", 5e-324);
    // Mixes characters that XML must escape with letters outside ASCII.
    root.set("text", "Grüße <&> \u2603");
    root.set("empty", "");
    root.set("data", bytes);
    root.set("date", PropertyListDate{sampleDate});
    root.set("list", PropertyList::Array{1, "two", 3.5, PropertyList::array(), PropertyList::dictionary()});
    root.set("nested", nested);
    return root;
}

std::string nestedArrays(std::size_t depth) {
    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (std::size_t level = 0; level < depth; ++level) {
        text += "<array>";
    }
    for (std::size_t level = 0; level < depth; ++level) {
        text += "</array>";
    }
    return text + "</plist>";
}

// Wraps the integer 1 in `depth` arrays. The integer does not count as a level, so nestedValue(64)
// is still within the limit.
PropertyList nestedValue(std::size_t depth) {
    PropertyList value = 1;
    for (std::size_t level = 0; level < depth; ++level) {
        value = PropertyList(PropertyList::Array{value});
    }
    return value;
}

TEST(PropertyListCoding, RoundTripsEveryTypeInBothFormats) {
    for (Format format : {Format::xml, Format::binary}) {
        SCOPED_TRACE(format == Format::xml ? "xml" : "binary");
        auto bytes = PropertyListCoding::write(sample(), format);
        ASSERT_TRUE(bytes.has_value());
        auto read = PropertyListCoding::read(*bytes, 1 << 20);
        ASSERT_TRUE(read.has_value()) << message(read.error());
        EXPECT_EQ(*read, sample());
    }
}

TEST(PropertyListCoding, IntegersKeepTheirSignAndRealsStayReals) {
    auto xml = PropertyListCoding::write(sample(), Format::xml);
    ASSERT_TRUE(xml.has_value());
    std::string text(xml->begin(), xml->end());
    // Looks at the text itself, since a round trip alone would not show how the number is spelled.
    EXPECT_NE(text.find("<integer>-7</integer>"), std::string::npos) << text;
    // The most negative value has no positive counterpart in 64 bits, so code that negates it
    // before printing would overflow.
    EXPECT_NE(text.find("<integer>-9223372036854775808</integer>"), std::string::npos);
    auto read = PropertyListCoding::read(*xml, 1 << 20);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->find("whole")->isReal());
    EXPECT_TRUE(read->find("count")->isInteger());
}

TEST(PropertyListCoding, NestingIsCappedAtSixtyFourContainers) {
    // The second argument is the size limit in bytes, set high enough here that depth is what
    // decides.
    auto atLimit = PropertyListCoding::read(span(nestedArrays(64)), 1 << 20);
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(atLimit->depth(), 64u);
    EXPECT_EQ(PropertyListCoding::read(span(nestedArrays(65)), 1 << 20).error(), PropertyListError::tooDeep);
    // Deep enough to crash libplist's recursive parser: refused by the scan.
    EXPECT_EQ(PropertyListCoding::read(span(nestedArrays(100000)), 4 << 20).error(), PropertyListError::tooDeep);
    // Self-closing containers and tags in comments do not nest.
    std::string flat = "<plist><array>" + std::string("<!--") + std::string(100, 'x') + "<array>-->";
    // These 200 empty containers are siblings. A scan that counted them as opened but not closed
    // would pass 64 levels and refuse a list that is just two deep.
    for (int index = 0; index < 100; ++index) {
        flat += "<array/><dict/>";
    }
    flat += "</array></plist>";
    EXPECT_TRUE(PropertyListCoding::read(span(flat), 1 << 20).has_value());

    // The writer keeps the same limit as the reader, whichever format is asked for.
    EXPECT_TRUE(PropertyListCoding::write(nestedValue(64), Format::xml).has_value());
    EXPECT_EQ(PropertyListCoding::write(nestedValue(65), Format::xml).error(), PropertyListError::tooDeep);
    EXPECT_EQ(PropertyListCoding::write(nestedValue(65), Format::binary).error(), PropertyListError::tooDeep);
}

// A binary list of one-element arrays chained `depth` deep, with two-byte
// object references and offsets.
std::vector<uint8_t> chainedBinary(int depth) {
    std::vector<uint8_t> bytes(span("bplist00").begin(), span("bplist00").end());
    std::vector<uint64_t> offsets;
    // Object n is an array that holds object n + 1, three bytes each. For a depth of 64 the arrays
    // start at 8, 11, 14 and so on, the integer that ends the chain is object 64 at offset 200,
    // and the offset table starts at 202.
    for (int object = 0; object < depth; ++object) {
        offsets.push_back(bytes.size());
        bytes.push_back(0xA1);  // array of one reference, to the next object
        // References are written with the high byte first, as are the offsets and the trailer
        // fields.
        bytes.push_back(static_cast<uint8_t>((object + 1) >> 8));
        bytes.push_back(static_cast<uint8_t>(object + 1));
    }
    offsets.push_back(bytes.size());
    bytes.push_back(0x10);  // integer, one byte
    bytes.push_back(0x01);
    uint64_t tableOffset = bytes.size();
    // The table has one entry per object, in object order, so a reference is an index into it.
    for (uint64_t offset : offsets) {
        bytes.push_back(static_cast<uint8_t>(offset >> 8));
        bytes.push_back(static_cast<uint8_t>(offset));
    }
    // The file ends in these 32 bytes. The number of the top object is left at zero, which makes
    // the outermost array the root. Just the low two bytes of the object count and of the table
    // offset are filled in, so both must stay below 65,536.
    uint8_t trailer[32] = {};
    trailer[6] = 2;  // offset size
    trailer[7] = 2;  // reference size
    trailer[14] = static_cast<uint8_t>(offsets.size() >> 8);
    trailer[15] = static_cast<uint8_t>(offsets.size());
    trailer[30] = static_cast<uint8_t>(tableOffset >> 8);
    trailer[31] = static_cast<uint8_t>(tableOffset);
    bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
    return bytes;
}

TEST(PropertyListCoding, DeepBinaryIsRefusedWhenConverted) {
    // Sixty-four arrays round one integer: the integer adds no level, so this sits exactly at the
    // limit.
    auto atLimit = PropertyListCoding::read(chainedBinary(64), 32768);
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(atLimit->depth(), 64u);
    EXPECT_EQ(PropertyListCoding::read(chainedBinary(65), 32768).error(), PropertyListError::tooDeep);
    // As deep as 32,768 bytes allow: libplist's reader copes, the conversion refuses.
    int deepest = (32768 - 8 - 32 - 4) / 5;
    auto deep = chainedBinary(deepest);
    ASSERT_LE(deep.size(), 32768u);
    EXPECT_EQ(PropertyListCoding::read(deep, 32768).error(), PropertyListError::tooDeep);
}

TEST(PropertyListCoding, SizeCapsAndDamagedInput) {
    auto xml = PropertyListCoding::write(sample(), Format::xml);
    ASSERT_TRUE(xml.has_value());
    // The limit is inclusive: a list of exactly that size is read, and one byte less of allowance
    // refuses it.
    EXPECT_EQ(PropertyListCoding::read(*xml, xml->size() - 1).error(), PropertyListError::tooLarge);
    EXPECT_TRUE(PropertyListCoding::read(*xml, xml->size()).has_value());

    std::vector<uint8_t> bigBinary(span("bplist00").begin(), span("bplist00").end());
    // Binary input has a cap of its own besides the caller's. The padding is zeros and forms no
    // valid list, so the size must be judged before the content.
    bigBinary.resize(PropertyListCoding::maximumBinaryBytes + 1);
    EXPECT_EQ(PropertyListCoding::read(bigBinary, 1 << 20).error(), PropertyListError::tooLarge);

    // Covers no input at all, text that is no list, an unclosed dictionary and a binary header
    // with next to nothing behind it. Just the failure is checked, not which error it gives.
    for (std::string_view damaged : {std::string_view(""), std::string_view("hello"),
                                     std::string_view("<plist><dict><key>a</key></plist>"),
                                     std::string_view("bplist00\x01\x02")}) {
        SCOPED_TRACE(std::string(damaged));
        auto read = PropertyListCoding::read(span(damaged), 1 << 20);
        EXPECT_FALSE(read.has_value());
    }
}

TEST(PropertyListCoding, RefusesValuesWithoutAPropertyListForm) {
    // Not-a-number is refused as a value, although other reals are accepted.
    EXPECT_EQ(PropertyListCoding::write(PropertyList(std::nan("")), Format::xml).error(), PropertyListError::encoding);
    // The byte 0xFF never occurs in UTF-8, so this string is not valid text.
    EXPECT_EQ(PropertyListCoding::write(PropertyList(std::string("\xff")), Format::binary).error(),
              PropertyListError::encoding);
    PropertyList badKey;
    // An overlong encoding of the zero character, which UTF-8 forbids; keys are held to the same
    // rule as string values.
    badKey.set("\xc0\x80", 1);
    EXPECT_EQ(PropertyListCoding::write(badKey, Format::xml).error(), PropertyListError::encoding);
}

// Python's plistlib reads our output to equal values, and we read its output.
TEST(PropertyListCoding, PeerCheckWithPythonPlistlib) {
    testing::TestFolder folder;
    for (Format format : {Format::xml, Format::binary}) {
        auto bytes = PropertyListCoding::write(sample(), format);
        ASSERT_TRUE(bytes.has_value());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before Python opens it.
        std::ofstream(folder / (format == Format::xml ? "ours.xml" : "ours.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    // The script gets four paths: the two files written above, then the two that it has to create.
    std::string command = "python3 '" VELTO_TEST_FIXTURES "/plist_peer.py' '" + (folder / "ours.xml") + "' '" +
                          (folder / "ours.bin") + "' '" + (folder / "peer.xml") + "' '" + (folder / "peer.bin") + "'";
    int status = std::system(command.c_str());
    // system() returns a wait status, not an exit code, so a normal end is checked before the code
    // is taken from it.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (const char* name : {"peer.xml", "peer.bin"}) {
        SCOPED_TRACE(name);
        std::ifstream input(folder / name, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        auto read = PropertyListCoding::read(bytes, 1 << 20);
        ASSERT_TRUE(read.has_value()) << message(read.error());
        EXPECT_EQ(*read, sample());
    }
}

} // namespace
} // namespace velto

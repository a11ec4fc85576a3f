/*
 * Checks how byte offsets in a UTF-8 document are mapped to characters, words and lines, including
 * in text that is not well formed. Character and word questions are answered from a window of
 * decoded UTF-16 around the offset, whose two tables translate between units and bytes; line
 * questions look for line feed bytes instead. The first tests use small tables of cases with
 * hand-counted offsets. The later ones compare the window's decoder with ICU and Python on seeded
 * random bytes, and the character boundaries with the Unicode break test data.
 */
#include "desktop/canvas/VeltoMacTextBoundaries.hpp"

#include <gtest/gtest.h>

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "editor/tests/shared/PeerTools.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using Boundaries = VeltoMacTextBoundaries;

// Copies the bytes unchanged, so a test can put ill-formed UTF-8 into a document. The source is
// returned by value and must outlive the Boundaries built on it in the tests.
BufferMarkdownSource sourceOf(const std::string& text) {
    return BufferMarkdownSource(std::vector<uint8_t>(text.begin(), text.end()));
}

// Each flag is two regional indicators of four bytes, eight bytes in all, which is why the offsets
// around a flag below differ by 8.
const std::string kFlagFrance = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // U+1F1EB U+1F1F7
const std::string kFlagItaly = "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9";   // U+1F1EE U+1F1F9
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 18 bytes
const std::string kEAcute = "\xC3\xA9";
const std::string kCombiningAcute = "\xCC\x81";

// An offset inside a scalar counts as that scalar's start before the search begins. In "a", flag,
// "b" the second indicator starts at 5, so offset 7 is taken as 5, and the boundaries around it
// are those of the whole flag, 1 and 9. In "a", é, "b" offset 2 is taken as 1, which gives 0 and
// 3.
TEST(VeltoMacTextBoundariesTest, CharacterBoundaries) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t offset;
        uint64_t previous;
        uint64_t next;
    };
    // Longer than the window's reach of 2,048 bytes to one side, so at offset 2500 the window no
    // longer starts at 0 and the result has to be converted back with the window's start.
    const std::string longRun(3000, 'x');
    const Case cases[] = {
        {"flag is one character", "a" + kFlagFrance + "b", 1, 0, 9},
        {"after the flag", "a" + kFlagFrance + "b", 9, 1, 10},
        {"inside the flag's second indicator", "a" + kFlagFrance + "b", 7, 1, 9},
        {"family emoji is one character", "a" + kFamily + "b", 1, 0, 19},
        {"after the family", "a" + kFamily + "b", 19, 1, 20},
        {"combining accent stays with its base", "e" + kCombiningAcute + "x", 0, 0, 3},
        {"before x after a combined e", "e" + kCombiningAcute + "x", 3, 0, 4},
        {"inside a two-byte scalar maps to its start", "a" + kEAcute + "b", 2, 0, 3},
        {"ill-formed lone continuation bytes are one character each", "a\x80\x80" "b", 2, 1, 3},
        {"truncated three-byte sequence is one character", "a\xE2\x82" "b", 1, 0, 3},
        {"surrogate encoding is one character per byte", "\xED\xA0\x80", 1, 0, 2},
        {"start and end of the text", "ab", 0, 0, 1},
        {"at the end", "ab", 2, 1, 2},
        {"past the end is clamped", "ab", 9, 1, 2},
        {"CR LF is one character", "a\r\nb", 1, 0, 3},
        {"far into a long run", longRun, 2500, 2499, 2501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BufferMarkdownSource source = sourceOf(c.text);
        const Boundaries boundaries(source);
        EXPECT_EQ(boundaries.previousCharacterBoundary(c.offset), c.previous);
        EXPECT_EQ(boundaries.nextCharacterBoundary(c.offset), c.next);
    }
}

TEST(VeltoMacTextBoundariesTest, WindowTablesMapEveryByteAndUnit) {
    // "a", é, an ill-formed "\xE2\x82", U+1F600, "\xFF".
    const std::string text = "a" + kEAcute + "\xE2\x82" "\xF0\x9F\x98\x80" "\xFF";
    const BufferMarkdownSource source = sourceOf(text);
    // The ten bytes decode to six UTF-16 units, and both tables carry one extra entry for the end.
    // The emoji at bytes 5 to 8 fills units 3 and 4: both units map back to byte 5, and all four
    // bytes map to unit 3. The ill-formed pair at 3 and 4 shares one replacement character, unit
    // 2. A byte offset past the window gives the end index, 6.
    const Boundaries::Window window = Boundaries(source).window(3);
    EXPECT_EQ(window.start, 0u);
    EXPECT_EQ(window.string, std::u16string(u"a\u00E9\uFFFD\U0001F600\uFFFD"));
    EXPECT_EQ(window.byteAtUTF16, (std::vector<uint64_t>{0, 1, 3, 5, 5, 9, 10}));
    EXPECT_EQ(window.utf16AtByte, (std::vector<size_t>{0, 1, 1, 2, 2, 3, 3, 3, 3, 5, 6}));
    EXPECT_EQ(window.utf16Index(100), 6u);
}

TEST(VeltoMacTextBoundariesTest, WindowReachesTwoKilobytesEachSideOnScalarStarts) {
    // Two-byte scalars throughout: 2048 back from an odd offset lands inside one.
    std::string text;
    for (int k = 0; k < 3000; ++k) text += kEAcute;
    const BufferMarkdownSource source = sourceOf(text);
    const Boundaries boundaries(source);
    // 3001 - 2048 = 953 falls inside the scalar at 952, so the start moves down to 952. 3001 +
    // 2048 = 5049 falls inside the scalar at 5048, so the end moves down to 5048. The 4096 bytes
    // between them are 2048 two-byte scalars of one unit each.
    const Boundaries::Window window = boundaries.window(3001);
    EXPECT_EQ(window.start, 952u);
    EXPECT_EQ(window.end(), 5048u);
    EXPECT_EQ(window.string.size(), 2048u);
    // Near either end of the text the window is cut off at 0 or at the byte count.
    const Boundaries::Window atStart = boundaries.window(10);
    EXPECT_EQ(atStart.start, 0u);
    EXPECT_EQ(boundaries.window(6000).end(), 6000u);
}

TEST(VeltoMacTextBoundariesTest, DecomposingDeletion) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t before;
        std::optional<Boundaries::DecomposingDeletion> expected;
    };
    // An expected value holds the range to replace, the bytes to put there and the caret offset
    // afterwards. Removing the accent of é at 1 to 3 leaves "e" and puts the caret at 1 + 1 = 2.
    // When another indicator follows a shortened flag, the kept indicator pairs up with it, so
    // offset 4 would lie inside the new flag and the caret goes to 0.
    const Case cases[] = {
        {"precomposed e acute becomes e", "x" + kEAcute, 3, Boundaries::DecomposingDeletion{{1, 3}, "e", 2}},
        {"plain letter deleted whole", "ab", 2, Boundaries::DecomposingDeletion{{1, 2}, "", 1}},
        {"at the start nothing", "ab", 0, std::nullopt},
        {"flag followed by another indicator keeps the caret at the start", kFlagFrance + kFlagItaly, 8,
         Boundaries::DecomposingDeletion{{0, 8}, "\xF0\x9F\x87\xAB", 0}},
        {"flag at the end puts the caret after the kept indicator", kFlagFrance, 8,
         Boundaries::DecomposingDeletion{{0, 8}, "\xF0\x9F\x87\xAB", 4}},
        {"ill-formed byte deleted whole", "a\xFF", 2, Boundaries::DecomposingDeletion{{1, 2}, "", 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BufferMarkdownSource source = sourceOf(c.text);
        EXPECT_EQ(Boundaries(source).decomposingDeletion(c.before), c.expected);
    }
}

TEST(VeltoMacTextBoundariesTest, WordMotion) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t offset;
        uint64_t previousStart;
        uint64_t nextEnd;
    };
    // Dashes form no word, so the search ends where the window does: backward from 2900 at 2900 -
    // 2048 = 852, forward from 100 at 100 + 2048 = 2148. Where the text ends sooner, the result is
    // 0 or 3000.
    const std::string noBoundary = std::string(3000, '-');
    const Case cases[] = {
        {"inside a word", "hello world", 8, 6, 11},
        {"between words", "hello world", 5, 0, 11},
        {"start of the document", "hello world", 0, 0, 5},
        {"end of the document", "hello world", 11, 6, 11},
        {"punctuation is no word", "one, two", 4, 0, 8},
        {"number is a word", "abc 123 def", 3, 0, 7},
        {"inside a multi-byte scalar of a word", "caf" + kEAcute + " ok", 4, 0, 5},
        {"more than 2,048 bytes without a word stop at the window's edge", noBoundary, 2900, 852, 3000},
        {"forward through a long run stops at the window's edge", noBoundary, 100, 0, 2148},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BufferMarkdownSource source = sourceOf(c.text);
        const Boundaries boundaries(source);
        EXPECT_EQ(boundaries.previousWordStart(c.offset), c.previousStart);
        EXPECT_EQ(boundaries.nextWordEnd(c.offset), c.nextEnd);
        // The two boundary members must agree with previousWordStart and nextWordEnd in all these
        // cases.
        EXPECT_EQ(boundaries.previousWordBoundary(c.offset), c.previousStart);
        EXPECT_EQ(boundaries.nextWordBoundary(c.offset), c.nextEnd);
    }
}

TEST(VeltoMacTextBoundariesTest, DoubleClickAndWordExpansion) {
    struct Case {
        const char* label;
        std::string text;
        ByteRange input;
        ByteRange doubleClick; // of input.lowerBound
        ByteRange expanded;
    };
    // The two answers differ for a caret between segments. A double click takes the segment that
    // starts at the offset, while an empty range widens the one before it: at 2 in "ab cd" the
    // click gives the space, 2 to 3, and the widening gives "ab", 0 to 2. Right after a line feed
    // the widening looks forward instead, so it doesn't reach back into the previous line. At the
    // end of the text both take the last segment.
    const Case cases[] = {
        {"inside a word", "hello world", {7, 7}, {6, 11}, {6, 11}},
        {"end of the text selects the last word", "hello world", {11, 11}, {6, 11}, {6, 11}},
        {"empty document", "", {0, 0}, {0, 0}, {0, 0}},
        {"caret right after a line feed widens the word after it", "ab\ncd", {3, 3}, {3, 5}, {3, 5}},
        {"caret after a word widens that word", "ab cd", {2, 2}, {2, 3}, {0, 2}},
        {"caret inside a run of spaces selects the run", "ab    cd", {4, 4}, {2, 6}, {2, 6}},
        {"selection ending inside a word widens to its end", "hello world", {1, 8}, {0, 5}, {0, 11}},
        {"a punctuation mark alone", "a,b", {1, 1}, {1, 2}, {0, 1}},
        {"ill-formed byte is one character", "a \xFF\xFF", {2, 2}, {2, 3}, {1, 2}},
        {"inside a multi-byte scalar counts as its start", "x " + kEAcute + "t", {3, 3}, {2, 5}, {1, 2}},
        {"flag never split", "a " + kFlagFrance, {10, 10}, {2, 10}, {2, 10}},
        {"inside a flag", "a " + kFlagFrance + "b", {7, 7}, {2, 10}, {2, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BufferMarkdownSource source = sourceOf(c.text);
        const Boundaries boundaries(source);
        EXPECT_EQ(boundaries.doubleClickRange(c.input.lowerBound), c.doubleClick);
        EXPECT_EQ(boundaries.wordRange(c.input), c.expanded);
    }
}

TEST(VeltoMacTextBoundariesTest, SelectionLongerThanTheWindowWidensItsUpperEndThere) {
    const std::string text = "start " + std::string(5000, ' ') + "tail end";
    const BufferMarkdownSource source = sourceOf(text);
    // The upper end lies far outside a window around offset 1, so it needs one of its own. "tail"
    // starts at 6 + 5000 = 5006, and 5008 inside it widens to 5010.
    const ByteRange widened = Boundaries(source).wordRange(ByteRange(1, 5008));
    EXPECT_EQ(widened, ByteRange(0, 5010));
}

TEST(VeltoMacTextBoundariesTest, Lines) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t offset;
        uint64_t limit;
        uint64_t start;
        uint64_t end;
        std::optional<ByteRange> range;
    };
    const std::string longLine = "a\n" + std::string(70000, 'x') + "\nb";
    // The limit applies to lineRange alone and counts the line feed itself. In "ab\ncdef\n" offset
    // 5 is three bytes from the line feed at 2, and bytes 5 to 7 take in the one at 7, so limit 3
    // is enough. From offset 6 the way back takes four bytes, from offset 4 the way forward does,
    // and both give no range. lineStart and lineEnd still find the line in those cases.
    const Case cases[] = {
        {"first line starts at 0", "ab\ncd", 1, 65536, 0, 2, ByteRange(0, 2)},
        {"last line without a line feed ends at the byte count", "ab\ncd", 4, 65536, 3, 5, ByteRange(3, 5)},
        {"on a line feed gets the line it ends", "ab\ncd", 2, 65536, 0, 2, ByteRange(0, 2)},
        {"right after a line feed gets the line it starts", "ab\ncd", 3, 65536, 3, 5, ByteRange(3, 5)},
        {"empty line gives an empty range at the offset", "ab\n\ncd", 3, 65536, 3, 3, ByteRange(3, 3)},
        {"carriage return is an ordinary byte", "ab\r\ncd", 2, 65536, 0, 3, ByteRange(0, 3)},
        {"past the end is clamped", "ab\ncd", 99, 65536, 3, 5, ByteRange(3, 5)},
        {"line exactly at the limit both ways", "ab\ncdef\n", 5, 3, 3, 7, ByteRange(3, 7)},
        {"line start just past the limit", "ab\ncdef\n", 6, 3, 3, 7, std::nullopt},
        {"line end just past the limit", "ab\ncdef\n", 4, 3, 3, 7, std::nullopt},
        {"line longer than the limit", longLine, 100, 65536, 2, 70002, std::nullopt},
        {"long line found with reads of several chunks", longLine, 35000, 70000, 2, 70002, ByteRange(2, 70002)},
        {"document start within the limit", std::string(5000, 'y'), 4000, 4000, 0, 5000, ByteRange(0, 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BufferMarkdownSource source = sourceOf(c.text);
        const Boundaries boundaries(source);
        EXPECT_EQ(boundaries.lineStart(c.offset), c.start);
        EXPECT_EQ(boundaries.lineEnd(c.offset), c.end);
        EXPECT_EQ(boundaries.lineRange(c.offset, c.limit), c.range);
    }
    const BufferMarkdownSource source = sourceOf("a\nb");
    const Boundaries boundaries(source);
    EXPECT_FALSE(boundaries.isLineFeed(0));
    EXPECT_TRUE(boundaries.isLineFeed(1));
    // Offset 3 is the byte count, where there is no byte to read; the answer is false.
    EXPECT_FALSE(boundaries.isLineFeed(3));
}

// Seeded random byte strings biased towards lead and continuation bytes, so
// that ill-formed runs are common; VELTO_BOUNDARIES_SEED overrides the seed.
std::vector<std::vector<uint8_t>> randomByteStrings(int count) {
    uint32_t seed = 20261217;
    if (const char* text = std::getenv("VELTO_BOUNDARIES_SEED")) seed = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    // Printed on each run so that a failure can be repeated by setting the variable to this
    // number.
    std::printf("decoder seed %u\n", seed);
    std::mt19937 random(seed);
    const uint8_t alphabet[] = {0x41, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF, 0x0A, 0x20};
    std::vector<std::vector<uint8_t>> strings(static_cast<size_t>(count));
    for (auto& bytes : strings) {
        // Lengths run from 0 to 23, so empty strings are tested too.
        bytes.resize(random() % 24);
        for (uint8_t& byte : bytes) byte = alphabet[random() % std::size(alphabet)];
    }
    return strings;
}

// ICU's substituting converter replaces each maximal subpart by one U+FFFD,
// as the window's decoder must.
TEST(VeltoMacTextBoundariesTest, DecoderMatchesIcuOnRandomBytes) {
    const auto strings = randomByteStrings(2000);
    for (size_t round = 0; round < strings.size(); ++round) {
        const std::vector<uint8_t>& bytes = strings[round];
        const Boundaries::Window window = Boundaries::Window::decoding(0, bytes);
        // A byte yields at most one UTF-16 unit, so this always has room, and the extra unit keeps
        // the buffer from being empty when there are no bytes.
        std::u16string expected(bytes.size() * 2 + 1, u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(expected.data()), static_cast<int32_t>(expected.size()), &length,
                             reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), 0xFFFD,
                             nullptr, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        expected.resize(static_cast<size_t>(length));
        ASSERT_EQ(window.string, expected) << "round " << round;
        // Each table has one entry more than what it indexes, so the end offset can be looked up
        // like any other.
        ASSERT_EQ(window.byteAtUTF16.size(), window.string.size() + 1);
        ASSERT_EQ(window.utf16AtByte.size(), bytes.size() + 1);
        ASSERT_EQ(window.utf16AtByte.back(), window.string.size());
    }
}

// Python's bytes.decode("utf-8", "replace") as an outside peer: the same
// replacement characters at the same places.
TEST(VeltoMacTextBoundariesTest, DecoderMatchesPythonOnRandomBytes) {
    ASSERT_TRUE(PeerTools::installed("/usr/bin/python3")) << "install the packages of scripts/packages.txt";
    const auto strings = randomByteStrings(2000);
    std::string input;
    for (const auto& bytes : strings) {
        // Hexadecimal keeps each string on one line, even when it contains the byte 0x0A.
        static const char digits[] = "0123456789abcdef";
        for (const uint8_t byte : bytes) input += {digits[byte >> 4], digits[byte & 15]};
        input += '\n';
    }
    // Writes one line of hexadecimal for each input line, a blank one for an empty string, so that
    // the results stay in step with the rounds. The little-endian encoding is named outright
    // because plain "utf-16" would put a byte order mark in front.
    const char* decoder = "import sys\n"
                          "for line in open(sys.argv[1]):\n"
                          "    text = bytes.fromhex(line.strip()).decode('utf-8', 'replace')\n"
                          "    sys.stdout.write(text.encode('utf-16-le').hex() + '\\n')\n";
    const std::optional<std::string> output = PeerTools::run({"/usr/bin/python3", "-c", decoder}, input);
    ASSERT_TRUE(output);
    std::istringstream lines(*output);
    std::string line;
    for (size_t round = 0; round < strings.size(); ++round) {
        ASSERT_TRUE(std::getline(lines, line)) << "round " << round;
        std::u16string expected;
        // Four digits make one unit, low byte first: "e900" gives low 0xE9 and high 0x00, which is
        // U+00E9.
        for (size_t at = 0; at + 4 <= line.size(); at += 4) {
            const auto low = std::stoul(line.substr(at, 2), nullptr, 16);
            const auto high = std::stoul(line.substr(at + 2, 2), nullptr, 16);
            expected.push_back(static_cast<char16_t>(high << 8 | low));
        }
        EXPECT_EQ(Boundaries::Window::decoding(0, strings[round]).string, expected) << "round " << round;
    }
}

// Checks both character-boundary members against the Unicode test file
// (Debian's unicode-data).
TEST(VeltoMacTextBoundariesTest, CharacterBoundariesMatchGraphemeBreakTest) {
    std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    ASSERT_TRUE(file) << "GraphemeBreakTest.txt is missing: install the packages of scripts/packages.txt";
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        // Drops the trailing comment; a line without a '#' is kept whole, because find then
        // returns npos.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::istringstream tokens(line);
        std::string token, text;
        std::vector<uint64_t> breaks;
        // Turns a line into a text and the byte offsets of its breaks. "÷ 0020 × 0308 ÷ 0020 ÷"
        // gives 0, 3 and 4, since U+0308 takes two bytes and no break is recorded before it.
        while (tokens >> token) {
            if (token == "\xC3\xB7") { // ÷
                breaks.push_back(text.size());
            } else if (token != "\xC3\x97") { // ×
                const auto scalar = static_cast<UChar32>(std::stoul(token, nullptr, 16));
                // The macro below writes without checking for room, so the buffer must hold the
                // longest UTF-8 sequence.
                uint8_t buffer[U8_MAX_LENGTH];
                int32_t written = 0;
                U8_APPEND_UNSAFE(buffer, written, scalar);
                text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(written));
            }
        }
        const BufferMarkdownSource source = sourceOf(text);
        const Boundaries boundaries(source);
        // Neighbouring breaks enclose one character, so each pair is checked forward from its
        // start and backward from its end.
        for (size_t k = 1; k < breaks.size(); ++k) {
            SCOPED_TRACE(line);
            EXPECT_EQ(boundaries.nextCharacterBoundary(breaks[k - 1]), breaks[k]);
            EXPECT_EQ(boundaries.previousCharacterBoundary(breaks[k]), breaks[k - 1]);
        }
        ++checked;
    }
    // Without this a file holding nothing but comments would pass.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace velto

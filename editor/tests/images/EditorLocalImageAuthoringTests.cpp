/*
 * Checks how a suggested image name becomes a Markdown reference, made of a filename, an encoded
 * destination and an escaped alt text, and how that reference becomes one edit in a document. Most
 * tests build the reference through a helper that fixes PNG as the format and compare it with
 * literal strings. The last test instead hands the Markdown to the external cmark program and
 * compares what comes back, and it is skipped where cmark cannot run.
 */
#include "editor/images/EditorLocalImageAuthoring.hpp"

#include "markdown/source/BufferMarkdownSource.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace velto {
namespace {

using namespace EditorLocalImageAuthoring;

constexpr std::array<std::string_view, 1> png{"png"};

// Attempt 1 leaves the stem as it is, and a later attempt appends its number, as in "a-4096.png".
// The fallback takes the place of a name that is absent or has nothing usable in its stem.
std::optional<Reference> named(std::optional<std::string> name, int attempt = 1,
                               std::string_view fallback = "image") {
    return reference(name, png, "png", fallback, attempt);
}

// Counts units, not bytes: "é" takes two bytes in UTF-8, so 118 of them make 236 bytes.
std::string repeated(std::string_view unit, int times) {
    std::string text;
    for (int index = 0; index < times; ++index) text += unit;
    return text;
}

TEST(EditorLocalImageAuthoring, MakesSafePortableFilenames) {
    struct Case {
        const char* what;
        std::optional<std::string> name;
        int attempt;
        std::optional<std::string> filename; // none: no reference
    };
    // Attempts 1 to 4096 are the accepted range, tested at both ends and one step beyond. For
    // "a/b\c.gif" the last component is c.gif, gif is not an accepted extension, and so the stem c
    // gets ".png". In "photo.png.jpg" just the last extension is replaced, which leaves
    // "photo.png" as the stem.
    const Case cases[] = {
        {"attempt 0", "a.png", 0, std::nullopt},
        {"attempt 1", "a.png", 1, "a.png"},
        {"attempt 4096", "a.png", 4096, "a-4096.png"},
        {"attempt 4097", "a.png", 4097, std::nullopt},
        {"folders of both kinds", "a/b\\c.gif", 1, "c.png"},
        {"only separators", "///", 1, "image.png"},
        {"no name", std::nullopt, 1, "image.png"},
        {"only unsafe scalars", "???.png", 1, "image.png"},
        {"a run of unsafe scalars", "a::b.png", 1, "a-b.png"},
        {"unsafe run before a space", "a<>b c.png", 1, "a-b c.png"},
        {"trimmed ends", " -x- .png", 1, "x.png"},
        {"control characters", "\x01" "a\x7f" "b.png", 1, "a-b.png"},
        {"hidden file is a whole stem", ".hidden", 1, "hidden.png"},
        {"trailing dot is a whole stem", "photo.", 1, "photo.png"},
        {"other extension", "photo.png.jpg", 1, "photo.png.png"},
        {"reserved lowercase", "con.png", 1, "image-con.png"},
        {"reserved port", "COM1.png", 1, "image-COM1.png"},
        {"COM0 is free", "COM0.png", 1, "COM0.png"},
        {"COMA is free", "COMA.png", 1, "COMA.png"},
        {"reserved without extension", "lpt3", 1, "image-lpt3.png"},
        {"reserved clock", "clock$.png", 1, "image-clock$.png"},
        {"name with spaces", "My Photo (1).PNG", 1, "My Photo (1).PNG"},
        {"second attempt", "My Photo (1).PNG", 2, "My Photo (1)-2.PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = named(c.name, c.attempt);
        // Must be fatal: the comparison below dereferences both optionals, and this line is what
        // guarantees that they are filled together.
        ASSERT_EQ(made.has_value(), c.filename.has_value());
        if (made) {
            EXPECT_EQ(made->filename, *c.filename);
        }
    }
}

TEST(EditorLocalImageAuthoring, ChoosesTheExtensionFromTheContainer) {
    // "tar.gz" is listed as accepted, yet "scan.tar.gz" becomes "scan.tar.tiff": the extension is
    // what follows the last dot, here "gz", and that matches no entry. "TIFF" matches without
    // regard to case and keeps its own spelling.
    constexpr std::array<std::string_view, 3> tiff{"tar.gz", "tiff", "tif"};
    EXPECT_EQ(reference("scan.TIFF", tiff, "tiff", "image", 1)->filename, "scan.TIFF");
    EXPECT_EQ(reference("scan.tar.gz", tiff, "tiff", "image", 1)->filename, "scan.tar.tiff");
    constexpr std::array<std::string_view, 2> jpeg{"jpg", "jpeg"};
    EXPECT_EQ(reference("photo.png", jpeg, "jpg", "image", 1)->filename, "photo.jpg");
    EXPECT_EQ(reference("photo.jpeg", jpeg, "jpg", "image", 1)->filename, "photo.jpeg");
    // An empty canonical extension, one with a hyphen and one of 11 letters give no reference. The
    // 10 letters tested after the loop are still accepted.
    for (std::string_view canonical : {"", "p-g", "abcdefghijk"}) {
        SCOPED_TRACE(canonical);
        EXPECT_FALSE(reference("a.png", png, canonical, "image", 1));
    }
    EXPECT_TRUE(reference("a.png", png, "abcdefghij", "image", 1));
}

TEST(EditorLocalImageAuthoring, CutsLongStemsOnScalarBoundaries) {
    // The whole filename is held to 240 bytes. ".png" takes 4 and leaves 236, which is 118 times
    // "é". "-10.png" takes 7 and leaves 233, where 116 of them fill 232 bytes and the odd byte
    // stays unused, because half a character would be invalid UTF-8.
    const std::string longStem = repeated("é", 300) + ".png";
    EXPECT_EQ(named(longStem, 1)->filename, repeated("é", 118) + ".png");
    EXPECT_EQ(named(longStem, 10)->filename, repeated("é", 116) + "-10.png");
    // The byte budget leaves 236 bytes: the cut ends on "." and loses it.
    EXPECT_EQ(named(repeated("a", 235) + "..b.png", 1)->filename, repeated("a", 235) + ".png");
    // Here the 236th byte is the hyphen, which is trimmed from the end just as the dot is.
    EXPECT_EQ(named(repeated("a", 235) + "-.b.png", 1)->filename, repeated("a", 235) + ".png");
    const std::array<std::string_view, 1> wide{"abcdefghij"};
    EXPECT_EQ(reference(repeated("é", 5), wide, "abcdefghij", "image", 1)->filename, repeated("é", 5) + ".abcdefghij");
}

TEST(EditorLocalImageAuthoring, EncodesTheDestinationAndEscapesTheAltText) {
    const auto photo = named("My Photo (1).PNG");
    // A space or a bare parenthesis could end the link destination early, so these are
    // percent-encoded.
    EXPECT_EQ(photo->destination, "My%20Photo%20%281%29.PNG");
    EXPECT_EQ(photo->altText, "My Photo (1)");
    // The attempt number tells files apart, so it goes into the filename but not into the alt
    // text.
    EXPECT_EQ(named("My Photo (1).PNG", 2)->altText, "My Photo (1)");
    // Brackets delimit the alt text in Markdown and therefore get a backslash, while the
    // underscores further down stay as they are.
    EXPECT_EQ(named("a[b]c.png")->altText, "a\\[b\\]c");
    EXPECT_EQ(named("é~_.png")->destination, "%C3%A9~_.png");
    EXPECT_EQ(named("_em_.png")->altText, "_em_");
    // A backslash never reaches the text: names split at it, stems lose it.
    EXPECT_EQ(named(std::nullopt, 1, "a[b]\\c")->altText, "a\\[b\\]-c");
    const auto pasted = named(std::nullopt, 1, "pasted-image");
    EXPECT_EQ(pasted->filename, "pasted-image.png");
    EXPECT_EQ(named(std::nullopt, 3, "pasted-image")->filename, "pasted-image-3.png");
}

TEST(EditorLocalImageAuthoring, PlansOneStructuralEditAtTheSelection) {
    const std::string text = "ab";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const BufferMarkdownSource source(bytes);
    const Reference pasted = *named(std::nullopt, 1, "pasted-image");
    const std::string inserted = "![pasted-image](pasted-image.png)";

    const auto atEnd = insertionPlan(pasted, EditorSelection::caret(2), source);
    ASSERT_TRUE(atEnd);
    ASSERT_EQ(atEnd->edits.size(), 1u);
    EXPECT_EQ(atEnd->edits[0].replacedRange, ByteRange(2, 2));
    EXPECT_EQ(std::string(atEnd->edits[0].replacement.begin(), atEnd->edits[0].replacement.end()), inserted);
    // The inserted text is 33 bytes long, so a caret at 2 ends at 35, just behind the closing
    // parenthesis.
    EXPECT_EQ(atEnd->selectionAfter, EditorSelection::caret(2 + inserted.size()));
    EXPECT_EQ(atEnd->coalescing, UndoCoalescingClass::structural);
    EXPECT_EQ(atEnd->presentationIntent, EditorEditPresentationIntent::none);

    // The source holds two bytes, so offset 2 is the last valid caret and 3 yields no plan.
    EXPECT_FALSE(insertionPlan(pasted, EditorSelection::caret(3), source));

    // A selection made backwards, from 2 to 1, still replaces the ordered range 1..2.
    const auto over = insertionPlan(pasted, EditorSelection(2, 1), source);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->edits[0].replacedRange, ByteRange(1, 2));
    EXPECT_EQ(over->selectionAfter, EditorSelection::caret(1 + inserted.size()));
}

// What a CommonMark reader makes of an inserted reference.
std::optional<std::string> cmarkHTML(const std::string& markdown) {
    // Has to be a writable array, since mkstemp puts the generated name in place of the X
    // characters.
    char path[] = "/tmp/velto-cmark-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) return std::nullopt;
    FILE* file = fdopen(descriptor, "w");
    std::fputs(markdown.c_str(), file);
    std::fclose(file);
    FILE* pipe = popen(("cmark " + std::string(path) + " 2>/dev/null").c_str(), "r");
    std::string html;
    char buffer[4096];
    // A pipe that failed to open ends the loop before the first read and is reported as status -1
    // below.
    for (std::size_t read; pipe && (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) html.append(buffer, read);
    // The output is read to its end before pclose waits for the program, and the input file is
    // removed after that, when cmark no longer needs it. If cmark is not installed, the shell
    // exits with a nonzero status and the result is empty.
    const int status = pipe ? pclose(pipe) : -1;
    std::remove(path);
    if (status != 0) return std::nullopt;
    return html;
}

std::string htmlUnescaped(std::string text) {
    const std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    // "&amp;" has to come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand
    // first would turn it into "<".
    for (const auto& [entity, character] : entities)
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, entity.size(), character);
    return text;
}

TEST(EditorLocalImageAuthoring, ACommonMarkReaderGetsTheNameAndTextBack) {
    if (!cmarkHTML("x")) GTEST_SKIP() << "cmark is not installed";
    const std::vector<std::optional<std::string>> names = {
        "My Photo (1).PNG", "a::b.png", "a<>b c.png", "con.png", "é~ & 'q'.png", "(x)[y].png",
        repeated("é", 300) + ".png", std::nullopt};
    for (const auto& name : names) {
        // Attempt 2 puts "-2." before the extension of each filename, which gives the stem lookup
        // below a fixed mark to search for.
        const Reference made = *named(name, 2, "a[b]\\c");
        SCOPED_TRACE(made.filename);
        const std::string markdown = "![" + made.altText + "](" + made.destination + ")\n";
        const auto html = cmarkHTML(markdown);
        ASSERT_TRUE(html);
        // The match holds iterators into the HTML string, so that string has to stay alive and
        // unchanged while the groups are read.
        std::smatch match;
        ASSERT_TRUE(std::regex_search(*html, match, std::regex("<img src=\"([^\"]*)\" alt=\"([^\"]*)\"")));
        EXPECT_EQ(htmlUnescaped(match[1]), made.destination);
        // The text before the last "-2." is the stem without its number, as the alt text should
        // show it. For "con.png" the filename is "image-con-2.png" and the expected text
        // "image-con".
        const std::string stem = made.filename.substr(0, made.filename.rfind("-2."));
        EXPECT_EQ(htmlUnescaped(match[2]), stem);
    }
}

} // namespace
} // namespace velto

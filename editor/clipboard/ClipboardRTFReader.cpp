/*
 * Converts RTF bytes to Markdown in one pass. read walks the bytes and hands backslashes to
 * readControl, which passes control words on to readControlWord; text from either path goes
 * through appendScalar into segments_, one for each run of equal formatting, and markdown joins
 * them at the end. Braces save and restore the formatting, the skipping flag and the fallback
 * length through groups_, so changes to these end with their group. A wrong signature, a cut-off
 * or malformed escape, or too many segments gives no result. cursor_ only moves forward, so an
 * object serves a single read.
 */
#include "editor/clipboard/ClipboardRTFReader.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "editor/clipboard/ClipboardMarkdownText.hpp"
#include "editor/clipboard/ClipboardText.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

// Destinations whose groups hold no document text.
constexpr std::array<std::string_view, 16> skippedRTFDestinations{
    "fonttbl", "colortbl", "stylesheet", "info", "generator", "pict", "object", "header",
    "footer", "headerl", "headerr", "footerl", "footerr", "filetbl", "listtable", "listoverridetable",
};

// A parameter stops growing here, so no run of digits can overflow it.
constexpr int64_t parameterCeiling = std::numeric_limits<int64_t>::max() / 10;

constexpr bool isLetter(uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
constexpr bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
constexpr int hexValue(uint8_t byte) {
    return isDigit(byte) ? byte - '0'
           : (byte >= 'a' && byte <= 'f') ? byte - 'a' + 10
           : (byte >= 'A' && byte <= 'F') ? byte - 'A' + 10
                                          : -1;
}

// Tops out at the int64_t maximum instead of overflowing. The division tests for that beforehand
// and holds for a non-negative b, which the constructor ensures with max(..., 0).
int64_t saturatingProduct(int64_t a, int64_t b) {
    if (a > 0 && b > std::numeric_limits<int64_t>::max() / a) {
        return std::numeric_limits<int64_t>::max();
    }
    return a * b;
}

} // namespace

// Each allowed HTML tag pays for 16 segments. A negative limit counts as 0, with which the first
// text already overflows.
ClipboardRTFReader::ClipboardRTFReader(std::span<const uint8_t> bytes, const EditorClipboardLimits& limits)
    : bytes_(bytes), limits_(limits), segmentLimit_(saturatingProduct(16, std::max<int64_t>(limits.maximumHTMLTags, 0))),
      codePage_(ClipboardCodePages::find(ClipboardCodePages::windowsLatin1)) {}

std::optional<std::string> ClipboardRTFReader::read() {
    static constexpr std::string_view signature = "{\\rtf";
    if (bytes_.size() < signature.size() || Utf8::textOf(bytes_.first(signature.size())) != signature) {
        return std::nullopt;
    }
    while (cursor_ < bytes_.size()) {
        const uint8_t byte = bytes_[cursor_];
        // Tested before everything else, because the bytes after \bin can hold braces and
        // backslashes that are not syntax.
        if (binaryBytes_ > 0) {
            --binaryBytes_;
            ++cursor_;
        } else if (byte == '{') {
            highSurrogate_.reset();
            // The code page is not saved, so a change to it outlasts the group.
            groups_.push_back({state_, skipping_, fallbackCount_});
            pendingFallback_ = 0;
            ++cursor_;
        } else if (byte == '}') {
            highSurrogate_.reset();
            // A closing brace without an open group is passed over rather than treated as an
            // error, and groups still open at the end are accepted too.
            if (!groups_.empty()) {
                state_ = groups_.back().state;
                skipping_ = groups_.back().skipping;
                fallbackCount_ = groups_.back().fallbackCount;
                groups_.pop_back();
            }
            pendingFallback_ = 0;
            ++cursor_;
        } else if (byte == '\\') {
            if (!readControl()) {
                return std::nullopt;
            }
        } else {
            // Raw line breaks are not text and do not count as fallback.
            if (byte != '\r' && byte != '\n') {
                appendByte(byte);
            }
            ++cursor_;
        }
    }
    if (overflow_) {
        return std::nullopt;
    }
    return markdown();
}

bool ClipboardRTFReader::readControl() {
    if (cursor_ + 1 >= bytes_.size()) {
        return false;
    }
    const uint8_t next = bytes_[cursor_ + 1];
    const std::optional<char32_t> highSurrogate = highSurrogate_;
    highSurrogate_.reset();
    if (next == '\'') {
        if (cursor_ + 3 >= bytes_.size()) {
            return false;
        }
        const int high = hexValue(bytes_[cursor_ + 2]);
        const int low = hexValue(bytes_[cursor_ + 3]);
        if (high < 0 || low < 0) {
            return false;
        }
        // The two hex digits make one byte in the current code page: "\'e9" is 14 * 16 + 9 = 233.
        appendByte(static_cast<uint8_t>(high * 16 + low));
        cursor_ += 4;
        return true;
    }
    if (next == '*') {
        // \* marks a destination that a reader may ignore, so the rest of the group is dropped
        // until its closing brace restores the flag.
        skipping_ = true;
        pendingFallback_ = 0;
        cursor_ += 2;
        return true;
    }
    if (next == '\\' || next == '{' || next == '}') {
        appendScalar(next);
        cursor_ += 2;
        return true;
    }
    // A control word: letters, an optional sign and digits, one space.
    std::size_t at = cursor_ + 1;
    std::string word;
    while (at < bytes_.size() && isLetter(bytes_[at])) {
        word += static_cast<char>(bytes_[at] | 0x20);
        ++at;
    }
    bool negative = false;
    if (at < bytes_.size() && bytes_[at] == '-') {
        negative = true;
        ++at;
    }
    std::optional<int64_t> parameter;
    while (at < bytes_.size() && isDigit(bytes_[at])) {
        const int64_t value = parameter.value_or(0);
        // Once the ceiling is reached further digits are dropped; below it, value * 10 + 9 still
        // fits.
        parameter = value >= parameterCeiling ? value : value * 10 + (bytes_[at] - '0');
        ++at;
    }
    if (parameter && negative) {
        parameter = -*parameter;
    }
    // Only one space belongs to the control word; a second one is text.
    if (at < bytes_.size() && bytes_[at] == ' ') {
        ++at;
    }
    cursor_ = at;
    // Fallback text is plain characters; any control word ends it.
    pendingFallback_ = 0;
    readControlWord(word, parameter, highSurrogate);
    return true;
}

void ClipboardRTFReader::readControlWord(std::string_view word, std::optional<int64_t> parameter,
                                         std::optional<char32_t> highSurrogate) {
    if (word.empty()) {
        return;
    }
    if (std::find(skippedRTFDestinations.begin(), skippedRTFDestinations.end(), word) != skippedRTFDestinations.end()) {
        skipping_ = true;
        return;
    }
    // "\b" and "\b1" switch a style on, "\b0" switches it off.
    const bool on = !parameter || *parameter != 0;
    if (word == "b") {
        state_.bold = on;
    } else if (word == "i") {
        state_.italic = on;
    } else if (word == "strike") {
        state_.strike = on;
    } else if (word == "plain") {
        state_ = ClipboardRTFState{};
    } else if (word == "f") {
        // Font 1 is the one writeRTF uses for code; another number, or none, ends the monospace
        // state.
        state_.monospace = parameter == 1;
    } else if (word == "par" || word == "line") {
        appendScalar('\n');
    } else if (word == "tab") {
        appendScalar('\t');
    } else if (word == "emdash") {
        appendScalar(U'\u2014');
    } else if (word == "endash") {
        appendScalar(U'\u2013');
    } else if (word == "bullet") {
        appendScalar(U'\u2022');
    } else if (word == "u") {
        if (parameter) {
            // Code points above 32767 are written as negative 16-bit numbers.
            const int64_t codePoint = *parameter < 0 ? *parameter + 65536 : *parameter;
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                highSurrogate_ = static_cast<char32_t>(codePoint);
            } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                // Characters beyond U+FFFF come as two escapes, one per UTF-16 unit.
                if (highSurrogate) {
                    // The reverse of the split in appendRTFEscaped: 0xD83D and 0xDE00 give 0x10000
                    // + (0x3D << 10) + 0x200 = 0x1F600. A low half without a high one adds
                    // nothing.
                    appendScalar(0x10000 + ((*highSurrogate - 0xD800) << 10) + static_cast<char32_t>(codePoint - 0xDC00));
                }
            } else if (codePoint >= 0 && codePoint <= 0x10FFFF) {
                appendScalar(static_cast<char32_t>(codePoint));
            }
        }
        // Fallback characters follow every \u, with a number or not.
        pendingFallback_ = fallbackCount_;
    } else if (word == "uc") {
        if (parameter) {
            fallbackCount_ = std::max<int64_t>(*parameter, 0);
        }
    } else if (word == "ansicpg") {
        const ClipboardCodePages::CodePage* page = parameter ? ClipboardCodePages::find(*parameter) : nullptr;
        // appendByte dereferences codePage_ untested, so an unknown or absent number selects the
        // Latin 1 page instead of storing null.
        codePage_ = page != nullptr ? page : ClipboardCodePages::find(ClipboardCodePages::windowsLatin1);
    } else if (word == "bin") {
        binaryBytes_ = parameter && *parameter > 0 ? *parameter : 0;
    }
}

void ClipboardRTFReader::appendByte(uint8_t byte) {
    if (pendingFallback_ > 0) {
        --pendingFallback_;
        return;
    }
    highSurrogate_.reset();
    appendScalar(ClipboardCodePages::character(*codePage_, byte));
}

void ClipboardRTFReader::appendScalar(char32_t scalar) {
    // Counted here as well, because escaped characters such as "\{" arrive without passing through
    // appendByte.
    if (pendingFallback_ > 0) {
        --pendingFallback_;
        return;
    }
    if (skipping_) {
        return;
    }
    std::string text;
    Utf8::append(text, scalar);
    append(text);
}

void ClipboardRTFReader::append(std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (static_cast<int64_t>(segments_.size()) >= segmentLimit_) {
        // Only flagged here: read goes on through the remaining bytes and then gives no result.
        overflow_ = true;
        return;
    }
    // Text arrives one character at a time. Joining it to a segment of equal state turns a bold
    // "ab" into "**ab**" instead of "**a****b**".
    if (!segments_.empty() && segments_.back().state == state_) {
        segments_.back().text += text;
    } else {
        segments_.push_back({std::string(text), state_});
    }
}

std::string ClipboardRTFReader::markdown() const {
    std::string out;
    for (const ClipboardRTFSegment& segment : segments_) {
        std::string piece = ClipboardMarkdownText::markdownEscaped(segment.text);
        if (piece.empty()) {
            continue;
        }
        // Marks are added from the inside out. The code span comes first, since markers inside
        // backticks would be literal; a bold italic "x" becomes "*x*" and then "***x***".
        if (segment.state.monospace) {
            piece = ClipboardMarkdownText::inlineCodeSpan(piece);
        }
        if (segment.state.strike) {
            piece = "~~" + piece + "~~";
        }
        if (segment.state.italic) {
            piece = "*" + piece + "*";
        }
        if (segment.state.bold) {
            piece = "**" + piece + "**";
        }
        out += piece;
    }
    if (out.empty()) {
        return out;
    }
    return ClipboardText::trimmedOfNewlines(out) + "\n";
}

} // namespace velto

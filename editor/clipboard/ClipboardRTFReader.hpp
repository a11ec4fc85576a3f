#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/clipboard/ClipboardCodePages.hpp"
#include "editor/clipboard/EditorClipboardLimits.hpp"

namespace velto {

// The character style of a run of pasted RTF.
struct ClipboardRTFState {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool monospace = false; // font 1, the monospace font of the editor's own RTF

    friend constexpr bool operator==(const ClipboardRTFState&, const ClipboardRTFState&) = default;
};

// One run of text (never empty) in one state.
struct ClipboardRTFSegment {
    std::string text;
    ClipboardRTFState state;

    friend bool operator==(const ClipboardRTFSegment&, const ClipboardRTFSegment&) = default;
};

// A small reader of pasted RTF: groups, bold, italic, strikethrough, font 1
// as monospace, paragraph, line and tab breaks, a few typographic symbols,
// hex escapes through the document's single-byte code page, Unicode escapes
// with their \ucN fallback characters (a surrogate pair of escapes gives its
// one character, a lone surrogate nothing); the destinations that hold no text
// are skipped and everything else is ignored. The styled runs become
// Markdown. Runs are bounded by 16 times `maximumHTMLTags`.
//
// One reader reads its bytes once: construct, then call `read()`.
class ClipboardRTFReader {
public:
    ClipboardRTFReader(std::span<const uint8_t> bytes, const EditorClipboardLimits& limits);

    // The Markdown of the bytes, or nothing when they do not begin with
    // "{\rtf", end inside an escape, hold a bad hex escape or need more runs
    // than the limit allows.
    std::optional<std::string> read();

    // The runs read so far.
    const std::vector<ClipboardRTFSegment>& segments() const { return segments_; }

private:
    struct Group {
        ClipboardRTFState state;
        bool skipping = false;
        int64_t fallbackCount = 1;
    };

    // The result of one control sequence: read on, or refuse the input.
    bool readControl();
    void readControlWord(std::string_view word, std::optional<int64_t> parameter,
                         std::optional<char32_t> highSurrogate);
    void append(std::string_view text);
    void appendByte(uint8_t byte);
    void appendScalar(char32_t scalar);
    std::string markdown() const;

    std::span<const uint8_t> bytes_;
    EditorClipboardLimits limits_;
    int64_t segmentLimit_ = 0;
    std::size_t cursor_ = 0;
    ClipboardRTFState state_;
    bool skipping_ = false;
    int64_t fallbackCount_ = 1;   // \ucN: fallback characters after each \u
    int64_t pendingFallback_ = 0; // fallback characters still to step over
    int64_t binaryBytes_ = 0;     // raw bytes of \binN still to step over
    std::optional<char32_t> highSurrogate_; // of a \u pair waiting for its low half
    const ClipboardCodePages::CodePage* codePage_ = nullptr;
    std::vector<Group> groups_;
    std::vector<ClipboardRTFSegment> segments_;
    bool overflow_ = false;
};

} // namespace velto

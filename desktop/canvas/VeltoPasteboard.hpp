#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A clipboard the canvas copies to and pastes from: it lists its formats,
// reads one format as text or bytes, and has its whole contents replaced by
// an ordered list of formats in one write. `general()` is the system
// clipboard; tests use VeltoMemoryPasteboard. Main thread only.
class VeltoPasteboard {
public:
    // The application's own Markdown flavour, UTF-8; the same bytes are also
    // offered under the registered type other programs ask for.
    static constexpr std::string_view markdownType = "com.tessarwick.velto.markdown";
    static constexpr std::string_view registeredMarkdownType = "text/markdown";
    static constexpr std::string_view plainTextType = "text/plain";
    static constexpr std::string_view htmlType = "text/html";
    // RTF is written under the first and read from either.
    static constexpr std::string_view rtfType = "text/rtf";
    static constexpr std::string_view alternateRTFType = "application/rtf";

    struct Item {
        std::string format;
        std::vector<uint8_t> bytes;
        friend bool operator==(const Item&, const Item&) = default;
    };

    virtual ~VeltoPasteboard() = default;

    virtual std::vector<std::string> formats() const = 0;
    bool hasFormat(std::string_view format) const;
    // The format's contents as UTF-8 text; none when it is not offered.
    virtual std::optional<std::string> string(std::string_view format) const = 0;
    virtual std::optional<std::vector<uint8_t>> data(std::string_view format) const = 0;
    // Clears the pasteboard and declares and writes `items` in order; false
    // when the write failed, leaving the old contents.
    virtual bool replaceContents(const std::vector<Item>& items) = 0;

    // RTF bytes under either RTF format.
    std::optional<std::vector<uint8_t>> rtf() const;
    // Markdown text under the application's flavour, else the registered one.
    std::optional<std::string> markdown() const;
    bool hasMarkdown() const;

    // The system clipboard (QClipboard); needs a QGuiApplication.
    static VeltoPasteboard& general();
};

// A pasteboard in memory whose writes can be made to fail.
class VeltoMemoryPasteboard final : public VeltoPasteboard {
public:
    std::vector<Item> items;
    bool failsWrites = false;
    int writes = 0; // replaceContents calls, failed ones included

    std::vector<std::string> formats() const override;
    std::optional<std::string> string(std::string_view format) const override;
    std::optional<std::vector<uint8_t>> data(std::string_view format) const override;
    bool replaceContents(const std::vector<Item>& newItems) override;
    // Replaces the contents with text items, as another application would.
    void set(std::vector<std::pair<std::string, std::string>> texts);
};

} // namespace velto

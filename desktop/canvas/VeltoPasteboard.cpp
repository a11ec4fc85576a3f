/*
 * Implements the shared pasteboard lookups and two stores behind them: the system clipboard
 * through Qt and a list of items in memory. The helpers for RTF and Markdown are built on the
 * virtual `formats`, `string` and `data`, so they work the same over either store. Both stores
 * report a format that is not offered as no value, which differs from one offered with empty
 * contents.
 */
#include "desktop/canvas/VeltoPasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace velto {

namespace {

QString qString(std::string_view text) {
    // The length is passed because a string_view need not end in a null byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) { return text.toStdString(); }

// The system clipboard. Plain text and HTML go through QMimeData's text and
// HTML so every X11 and Wayland peer sees its usual targets; other formats
// are raw bytes. A QClipboard write cannot fail.
class QtPasteboard final : public VeltoPasteboard {
public:
    std::vector<std::string> formats() const override {
        std::vector<std::string> result;
        // With no MIME data the list stays empty.
        if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData())
            for (const QString& format : mime->formats()) result.push_back(utf8(format));
        return result;
    }

    std::optional<std::string> string(std::string_view format) const override {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime) return std::nullopt;
        // Plain text and HTML are asked for through QMimeData's own accessors, mirroring how
        // `replaceContents` writes them; any other format is returned as its bytes, with no check
        // that they are UTF-8.
        if (format == plainTextType) {
            if (!mime->hasText()) return std::nullopt;
            return utf8(mime->text());
        }
        if (format == htmlType) {
            if (!mime->hasHtml()) return std::nullopt;
            return utf8(mime->html());
        }
        if (!mime->hasFormat(qString(format))) return std::nullopt;
        return mime->data(qString(format)).toStdString();
    }

    // Returns the bytes offered under the exact format name, without the text accessors that
    // `string` uses for plain text and HTML.
    std::optional<std::vector<uint8_t>> data(std::string_view format) const override {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime || !mime->hasFormat(qString(format))) return std::nullopt;
        const QByteArray bytes = mime->data(qString(format));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    bool replaceContents(const std::vector<Item>& items) override {
        // Not deleted here: setMimeData hands ownership to the clipboard. All items go into this
        // one object first, so they replace the old contents together. If a format occurs twice,
        // the later item wins.
        auto* mime = new QMimeData;
        for (const Item& item : items) {
            const auto* first = reinterpret_cast<const char*>(item.bytes.data());
            const QByteArray bytes(first, static_cast<qsizetype>(item.bytes.size()));
            if (item.format == plainTextType)
                mime->setText(QString::fromUtf8(bytes));
            else if (item.format == htmlType)
                mime->setHtml(QString::fromUtf8(bytes));
            else
                mime->setData(qString(item.format), bytes);
        }
        QGuiApplication::clipboard()->setMimeData(mime);
        return true;
    }
};

} // namespace

bool VeltoPasteboard::hasFormat(std::string_view format) const {
    const auto all = formats();
    return std::ranges::find(all, format) != all.end();
}

std::optional<std::vector<uint8_t>> VeltoPasteboard::rtf() const {
    // Tests whether the format is present, not whether it has bytes, so an empty first format
    // still wins over the alternate.
    if (auto bytes = data(rtfType)) return bytes;
    return data(alternateRTFType);
}

std::optional<std::string> VeltoPasteboard::markdown() const {
    if (auto text = string(markdownType)) return text;
    return string(registeredMarkdownType);
}

bool VeltoPasteboard::hasMarkdown() const {
    return hasFormat(markdownType) || hasFormat(registeredMarkdownType);
}

VeltoPasteboard& VeltoPasteboard::general() {
    // Created on the first call and shared by all callers; it has no fields, so each read asks the
    // clipboard anew.
    static QtPasteboard pasteboard;
    return pasteboard;
}

std::vector<std::string> VeltoMemoryPasteboard::formats() const {
    std::vector<std::string> result;
    for (const Item& item : items) result.push_back(item.format);
    return result;
}

std::optional<std::string> VeltoMemoryPasteboard::string(std::string_view format) const {
    // Text is the stored bytes unchanged, whatever the format; nothing is converted or validated.
    auto bytes = data(format);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<uint8_t>> VeltoMemoryPasteboard::data(std::string_view format) const {
    // If a format occurs twice, the first item is the one found.
    const auto found = std::ranges::find(items, format, &Item::format);
    if (found == items.end()) return std::nullopt;
    return found->bytes;
}

bool VeltoMemoryPasteboard::replaceContents(const std::vector<Item>& newItems) {
    ++writes;
    // Returns before `items` is touched, so a failed write keeps the old contents.
    if (failsWrites) return false;
    items = newItems;
    return true;
}

// Leaves `writes` alone, so the counter covers only `replaceContents` calls. `texts` is taken by
// value, which lets the format names be moved out of it.
void VeltoMemoryPasteboard::set(std::vector<std::pair<std::string, std::string>> texts) {
    items.clear();
    for (auto& [format, text] : texts) items.push_back({std::move(format), {text.begin(), text.end()}});
}

} // namespace velto

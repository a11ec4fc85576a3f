#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/html/EditorHTMLExporter.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

// Helpers shared by the HTML export tests: exports of a Markdown text into a
// string, and the article's body with the style attributes taken off, so a
// case states only the elements and text it is about.
namespace velto::HTMLExportTestSupport {

inline EditorHTMLExportStyle defaultStyle() { return EditorHTMLExportStyle(VeltoThemeDefinition{}, 100); }

inline BufferMarkdownSource sourceOf(std::string_view markdown) {
    return BufferMarkdownSource(std::span(reinterpret_cast<const uint8_t*>(markdown.data()), markdown.size()));
}

// A sink appending to `out`, with the sizes of its calls in `calls`.
inline EditorHTMLSink collecting(std::string& out, std::vector<std::size_t>* calls = nullptr) {
    return [&out, calls](std::span<const uint8_t> bytes) -> std::expected<void, EditorHTMLWriteFailure> {
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (calls) {
            calls->push_back(bytes.size());
        }
        return {};
    };
}

// The output of an export of `markdown`; the fragment unless `title` is
// given. Fails the test when the export fails.
inline std::string exported(std::string_view markdown, uint64_t windowBytes = ContainerEngine::windowChunkBytes,
                            const std::optional<std::string>& title = std::nullopt,
                            const EditorHTMLExportStyle& style = defaultStyle()) {
    const BufferMarkdownSource source = sourceOf(markdown);
    std::string out;
    const auto result = runHTMLExport(source, style, title, EditorHTMLExportLimits::standard(), {}, collecting(out), {},
                                      windowBytes);
    EXPECT_TRUE(result.has_value()) << "export failed for: " << markdown;
    if (result) {
        EXPECT_EQ(result->outputBytes, out.size());
    }
    return out;
}

// `html` without its style attributes.
inline std::string withoutStyles(std::string_view html) {
    std::string out;
    constexpr std::string_view attribute = " style=\"";
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t found = html.find(attribute, at);
        if (found == std::string_view::npos) {
            out.append(html.substr(at));
            break;
        }
        out.append(html.substr(at, found - at));
        const std::size_t close = html.find('"', found + attribute.size());
        at = close == std::string_view::npos ? html.size() : close + 1;
    }
    return out;
}

// The rendered blocks between the article's tags, without style attributes.
inline std::string bodyOf(std::string_view markdown, uint64_t windowBytes = ContainerEngine::windowChunkBytes) {
    const std::string html = withoutStyles(exported(markdown, windowBytes));
    constexpr std::string_view head = "<article>\n";
    constexpr std::string_view tail = "</article>\n";
    if (!html.starts_with(head) || !html.ends_with(tail)) {
        ADD_FAILURE() << "no article around: " << html;
        return html;
    }
    return html.substr(head.size(), html.size() - head.size() - tail.size());
}

inline bool isVoidElement(std::string_view tag) {
    return tag == "meta" || tag == "input" || tag == "img" || tag == "hr" || tag == "br";
}

// The element tree the page spells out: each element as its depth, ":"
// and its tag, in document order; a closing tag that does not match the
// open element gives "unbalanced </tag>", an element never closed
// "unclosed <tag>". Attribute values hold no ">" (it is escaped), so a tag
// ends at the first ">".
inline std::vector<std::string> spelledOutElements(std::string_view page) {
    std::vector<std::string> out;
    std::vector<std::string> open;
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        const std::size_t end = page.find('>', at);
        if (end == std::string_view::npos) {
            break;
        }
        const std::string_view tag = page.substr(at + 1, end - at - 1);
        if (tag.starts_with('!')) {
            continue;
        }
        if (tag.starts_with('/')) {
            if (!open.empty() && open.back() == tag.substr(1)) {
                open.pop_back();
            } else {
                out.push_back("unbalanced </" + std::string(tag.substr(1)) + ">");
            }
            continue;
        }
        const std::string name(tag.substr(0, tag.find_first_of(" \n")));
        out.push_back(std::to_string(open.size()) + ":" + name);
        if (!isVoidElement(name)) {
            open.push_back(name);
        }
    }
    for (const std::string& name : open) {
        out.push_back("unclosed <" + name + ">");
    }
    return out;
}

// A Markdown text and the article's blocks it gives, style attributes removed.
struct RenderCase {
    const char* markdown;
    const char* body;
};

inline void expectBodies(std::span<const RenderCase> cases) {
    for (const RenderCase& c : cases) {
        EXPECT_EQ(bodyOf(c.markdown), c.body) << c.markdown;
    }
}

inline std::string fixture(const std::string& name) {
    std::ifstream file(std::string(VELTO_TEST_FIXTURES) + "/html/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

} // namespace velto::HTMLExportTestSupport

/*
 * Turns the text of a code block into coloured tokens, or says why there are none. The function
 * plan checks for cancellation, then the byte limit, then lowercases the language name and maps it
 * through the alias table, and only after that runs a SyntaxLexer over the text. An empty optional
 * means cancelled; an unknown language or a reached limit shows in the flags of the returned plan.
 */
#include "markdown/highlight/SyntaxHighlightPlanner.hpp"

#include <array>
#include <memory>
#include <utility>

#include <unicode/ucasemap.h>

#include "markdown/highlight/LanguageTables.hpp"
#include "markdown/highlight/SyntaxLexer.hpp"

namespace velto::SyntaxHighlightPlanner {

namespace {

struct Alias {
    std::string_view name;
    std::string_view canonical;
};

// Each canonical name is also listed as an alias of itself, because canonicalLanguage searches
// only the first column. Names have to be in lower case, as plan lowercases its input before the
// search.
constexpr std::array<Alias, 33> aliases = {{
    {"bash", "bash"},
    {"c", "c"},
    {"c++", "cpp"},
    {"cpp", "cpp"},
    {"cxx", "cpp"},
    {"css", "css"},
    {"diff", "diff"},
    {"patch", "diff"},
    {"html", "html"},
    {"javascript", "javascript"},
    {"js", "javascript"},
    {"json", "json"},
    {"markdown", "markdown"},
    {"md", "markdown"},
    {"objective-c", "objective-c"},
    {"objc", "objective-c"},
    {"python", "python"},
    {"ruby", "ruby"},
    {"rust", "rust"},
    {"py", "python"},
    {"rb", "ruby"},
    {"rs", "rust"},
    {"shell", "bash"},
    {"sh", "bash"},
    {"zsh", "bash"},
    {"sql", "sql"},
    {"swift", "swift"},
    {"xml", "xml"},
    {"yaml", "yaml"},
    {"yml", "yaml"},
    {"plaintext", "plaintext"},
    {"text", "plaintext"},
    {"txt", "plaintext"},
}};

// Full Unicode lowercase mapping (root locale), ASCII without ICU.
std::string lowercased(std::string_view word) {
    bool isAscii = true;
    for (char c : word) {
        isAscii = isAscii && static_cast<unsigned char>(c) < 0x80;
    }
    if (isAscii) {
        std::string result(word);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> caseMap(ucasemap_open("", 0, &status), &ucasemap_close);
    // With at most INT32_MAX / 4 bytes, size * 3 + 4 below still fits the int32_t lengths that ICU
    // takes.
    if (U_FAILURE(status) || word.size() > INT32_MAX / 4) {
        return std::string(word);
    }
    std::string result(word.size() * 3 + 4, '\0');
    int32_t length = ucasemap_utf8ToLower(caseMap.get(), result.data(), static_cast<int32_t>(result.size()),
                                          word.data(), static_cast<int32_t>(word.size()), &status);
    // On overflow ICU returns the length it needs, so the second call gets a buffer of that size.
    // The status is reset first because ICU functions do nothing when handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        result.assign(static_cast<std::size_t>(length), '\0');
        length = ucasemap_utf8ToLower(caseMap.get(), result.data(), static_cast<int32_t>(result.size()), word.data(),
                                      static_cast<int32_t>(word.size()), &status);
    }
    if (U_FAILURE(status)) {
        return std::string(word);
    }
    result.resize(static_cast<std::size_t>(length));
    return result;
}

SyntaxHighlightPlan limitedPlan() { return SyntaxHighlightPlan{{}, false, true}; }

} // namespace

const std::unordered_set<std::string_view>& supportedLanguages() {
    static const std::unordered_set<std::string_view> names = [] {
        std::unordered_set<std::string_view> set;
        for (const Alias& alias : aliases) {
            set.insert(alias.name);
        }
        return set;
    }();
    return names;
}

// The result points at the string literals of the alias table, so it stays valid after the
// argument is gone; plan relies on this when it passes a temporary.
std::optional<std::string_view> canonicalLanguage(std::string_view lowercasedLanguage) {
    for (const Alias& alias : aliases) {
        if (alias.name == lowercasedLanguage) {
            return alias.canonical;
        }
    }
    return std::nullopt;
}

uint64_t utf8Length(std::u16string_view text) {
    uint64_t bytes = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // A surrogate pair is two units but one four-byte character, so the second unit is
            // skipped. A lone surrogate falls to the three-byte case, the size of U+FFFD.
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

std::optional<SyntaxHighlightPlan> plan(std::u16string_view text, std::optional<std::string_view> language,
                                        const SyntaxHighlightLimits& limits,
                                        const std::function<bool()>& isCancelled) {
    if (isCancelled && isCancelled()) {
        return std::nullopt;
    }
    // The sign is tested before the cast, since -1 as uint64_t would be the largest value and let
    // any text through. This comes before the language checks, so an oversized text without a
    // language still reports reachedLimit.
    if (limits.maximumSourceBytes < 0 ||
        utf8Length(text) > static_cast<uint64_t>(limits.maximumSourceBytes)) {
        return limitedPlan();
    }
    if (!language) {
        return SyntaxHighlightPlan{};
    }
    std::optional<std::string_view> canonical = canonicalLanguage(lowercased(*language));
    if (!canonical) {
        return SyntaxHighlightPlan{};
    }
    if (*canonical == "plaintext") {
        return SyntaxHighlightPlan{{}, true, false};
    }
    SyntaxLexer lexer(text, *canonical, limits, &isCancelled, LanguageTables::shared(*canonical));
    lexer.run();
    if (lexer.cancelled()) {
        return std::nullopt;
    }
    // Tokens found before the limit are dropped, which keeps the rule that a limited plan is
    // empty.
    if (lexer.overflowed()) {
        return limitedPlan();
    }
    return SyntaxHighlightPlan{lexer.takeTokens(), true, false};
}

} // namespace velto::SyntaxHighlightPlanner

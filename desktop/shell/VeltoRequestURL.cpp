/*
 * Splits a request URL into scheme, host, path and query items, and converts text to and from
 * percent encoding. parse gets the scheme from urlScheme, cuts the rest at its delimiters and runs
 * each query name and value through percentDecode; one bad part rejects the whole URL. Host and
 * path are kept as written, still encoded.
 */
#include "desktop/shell/VeltoRequestURL.hpp"

#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string_view> urlScheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    // The scheme must start with a letter, so "9a:b" has none.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t index = 1; index < colon; ++index) {
        const char c = text[index];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return text.substr(0, colon);
}

std::string percentEncode(std::string_view value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        // A slash stays as it is, so an encoded path keeps its separators, while a space becomes
        // %20.
        if (isUnreserved(c) || c == '/') {
            encoded.push_back(c);
            continue;
        }
        // char may be signed; without the cast a byte above 0x7F could index outside the digit
        // table. The byte 0xC3 gives %C3.
        const auto byte = static_cast<unsigned char>(c);
        encoded.push_back('%');
        encoded.push_back(digits[byte >> 4]);
        encoded.push_back(digits[byte & 0x0F]);
    }
    return encoded;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c == '%') {
            // Both digits must be present, so "%4" fails, while "%41" gives 4 * 16 + 1 = 65, the
            // letter A.
            if (index + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[index + 1]);
            const int low = hexValue(text[index + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            index += 2;
        }
        // Catches a raw zero byte as well as one written %00.
        if (c == '\0') return std::nullopt;
        decoded.push_back(c);
    }
    // Checked on the whole result, since one character may be spread over several escapes, as in
    // %C3%A9.
    if (!Utf8::isValid(decoded)) return std::nullopt;
    return decoded;
}

std::optional<VeltoRequestURL> VeltoRequestURL::parse(std::string_view text) {
    const std::optional<std::string_view> scheme = urlScheme(text);
    if (!scheme) return std::nullopt;
    std::string_view rest = text.substr(scheme->size() + 1);
    if (!rest.starts_with("//") || rest.find('#') != std::string_view::npos) return std::nullopt;
    rest.remove_prefix(2);

    VeltoRequestURL url;
    url.scheme = std::string(*scheme);
    const std::size_t hostEnd = rest.find_first_of("/?");
    url.host = std::string(rest.substr(0, hostEnd));
    rest = hostEnd == std::string_view::npos ? std::string_view{} : rest.substr(hostEnd);
    const std::size_t question = rest.find('?');
    url.path = std::string(rest.substr(0, question));
    // Without a question mark queryItems keeps its initial value.
    if (question == std::string_view::npos) return url;

    std::string_view query = rest.substr(question + 1);
    std::vector<QueryItem> items;
    while (true) {
        const std::size_t ampersand = query.find('&');
        // Splitting comes before decoding, so %26 or %3D inside a value does not act as a
        // delimiter. Only the first equals sign divides an item: "a=b=c" gives a the value "b=c",
        // and a bare "a" has no value.
        const std::string_view item = query.substr(0, ampersand);
        const std::size_t equals = item.find('=');
        std::optional<std::string> name = percentDecode(item.substr(0, equals));
        if (!name) return std::nullopt;
        std::optional<std::string> value;
        if (equals != std::string_view::npos) {
            value = percentDecode(item.substr(equals + 1));
            if (!value) return std::nullopt;
        }
        items.push_back({std::move(*name), std::move(value)});
        if (ampersand == std::string_view::npos) break;
        query.remove_prefix(ampersand + 1);
    }
    url.queryItems = std::move(items);
    return url;
}

} // namespace velto

#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/theme/DarculaAttribute.hpp"
#include "editor/theme/VeltoThemeColorToken.hpp"

namespace velto {

// Where a wired colour comes from: its code palette slot and the scheme
// attribute whose resolved foreground it is.
struct VeltoDarculaProvenance {
    std::string_view slot;
    std::string_view attribute;
    VeltoThemeColorToken color;
};

// The public Darcula colour scheme as constant data: 327 text attributes in
// fourteen groups, 33 editor colours, the 17 names left to the default scheme,
// and fourteen wired code colours. Each table is built once, on first use
// (safe when first uses race), and never changes afterwards.
namespace VeltoDarculaScheme {

inline constexpr std::string_view sourceCommit = "b81b3ef68bc2e6b8cbd6d1dde11d97bb9d73d1f8";
inline constexpr std::string_view sourceURL =
    "https://github.com/JetBrains/intellij-community/blob/b81b3ef68bc2e6b8cbd6d1dde11d97bb9d73d1f8"
    "/platform/platform-resources/src/Darcula.xml";

inline constexpr VeltoThemeColorToken editorBackground = VeltoThemeColorToken::fromRGB(0x2B2B2B);
inline constexpr VeltoThemeColorToken editorForeground = VeltoThemeColorToken::fromRGB(0xA9B7C6);

const std::vector<DarculaAttribute>& languageAgnostic();
const std::vector<DarculaAttribute>& diagnostics();
const std::vector<DarculaAttribute>& jvm();
const std::vector<DarculaAttribute>& markup();
const std::vector<DarculaAttribute>& stylesheets();
const std::vector<DarculaAttribute>& dataFormats();
const std::vector<DarculaAttribute>& scripting();
const std::vector<DarculaAttribute>& nativeCode();
const std::vector<DarculaAttribute>& regularExpressions();
const std::vector<DarculaAttribute>& grammarTooling();
const std::vector<DarculaAttribute>& console();
const std::vector<DarculaAttribute>& versionControl();
const std::vector<DarculaAttribute>& editorFurniture();
const std::vector<DarculaAttribute>& projectScopes();

// The fourteen groups joined in the order above.
const std::vector<DarculaAttribute>& all();

// The editor colours by name; none of them is an attribute.
const std::map<std::string, VeltoThemeColorToken, std::less<>>& editorColors();

// Attributes the scheme leaves to its default scheme; none has a row.
const std::vector<std::string>& inheritsFromDefaultScheme();

// Exact, case-sensitive hashed lookup among the rows of all().
std::optional<DarculaAttribute> attribute(std::string_view name);

// The foreground of the named row, else editorForeground.
VeltoThemeColorToken resolvedForeground(std::string_view name);

// The colours of the fourteen code palette slots. Constants: reading them
// builds no table.
namespace Wired {
inline constexpr VeltoThemeColorToken keyword = VeltoThemeColorToken::fromRGB(0xCC7832);
inline constexpr VeltoThemeColorToken string = VeltoThemeColorToken::fromRGB(0x6A8759);
inline constexpr VeltoThemeColorToken number = VeltoThemeColorToken::fromRGB(0x6897BB);
inline constexpr VeltoThemeColorToken comment = VeltoThemeColorToken::fromRGB(0x808080);
inline constexpr VeltoThemeColorToken type = VeltoThemeColorToken::fromRGB(0x769AA5);
inline constexpr VeltoThemeColorToken function = VeltoThemeColorToken::fromRGB(0xFFC66D);
inline constexpr VeltoThemeColorToken property = VeltoThemeColorToken::fromRGB(0x9876AA);
inline constexpr VeltoThemeColorToken variable = VeltoThemeColorToken::fromRGB(0xA9B7C6);
inline constexpr VeltoThemeColorToken constant = VeltoThemeColorToken::fromRGB(0x9876AA);
// "DEFAULT_OPERATION_SIGN" has no foreground: the editor foreground.
inline constexpr VeltoThemeColorToken operatorSymbol = VeltoThemeColorToken::fromRGB(0xA9B7C6);
inline constexpr VeltoThemeColorToken tag = VeltoThemeColorToken::fromRGB(0xE8BF6A);
inline constexpr VeltoThemeColorToken attribute = VeltoThemeColorToken::fromRGB(0xBABABA);
inline constexpr VeltoThemeColorToken metadata = VeltoThemeColorToken::fromRGB(0xBBB529);
inline constexpr VeltoThemeColorToken builtin = VeltoThemeColorToken::fromRGB(0x8888C6);
} // namespace Wired

// One record per wired colour, in the order of the Wired members.
inline constexpr std::array<VeltoDarculaProvenance, 14> wiredProvenance{{
    {"keyword", "DEFAULT_KEYWORD", Wired::keyword},
    {"string", "DEFAULT_STRING", Wired::string},
    {"number", "DEFAULT_NUMBER", Wired::number},
    {"comment", "DEFAULT_LINE_COMMENT", Wired::comment},
    {"type", "DEFAULT_CLASS_REFERENCE", Wired::type},
    {"function", "DEFAULT_FUNCTION_DECLARATION", Wired::function},
    {"property", "DEFAULT_INSTANCE_FIELD", Wired::property},
    {"variable", "DEFAULT_IDENTIFIER", Wired::variable},
    {"constant", "DEFAULT_CONSTANT", Wired::constant},
    {"operator", "DEFAULT_OPERATION_SIGN", Wired::operatorSymbol},
    {"tag", "HTML_TAG_NAME", Wired::tag},
    {"attribute", "HTML_ATTRIBUTE_NAME", Wired::attribute},
    {"metadata", "DEFAULT_METADATA", Wired::metadata},
    {"builtin", "PY.BUILTIN_NAME", Wired::builtin},
}};

} // namespace VeltoDarculaScheme

} // namespace velto

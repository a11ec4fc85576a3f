/*
 * Turns a control word, written without its backslash, into a `ControlWordEntry` that tells the
 * parser how to treat it. The constant tables are merged into one hash map on the first lookup,
 * and later lookups share that map. `lookupControlWord` answers for every kind of word, while
 * `lookupDelimiter` goes through it and lets only delimiters pass. Names match exactly and by
 * case, so `sigma` and `Sigma` are separate entries. Keys and texts are views of string literals,
 * so the map owns no characters and its entries cannot dangle.
 */
#include <string_view>
#include <unordered_map>
#include <utility>

#include "markdown/math/MathParserState.hpp"

namespace velto::MathParser {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Control words naming one character, emitted as `symbol`.
constexpr Pair symbolTable[] = {
    // Greek small letters.
    {"alpha", "\u03B1"}, {"beta", "\u03B2"}, {"gamma", "\u03B3"}, {"delta", "\u03B4"},
    {"epsilon", "\u03B5"}, {"varepsilon", "\u03F5"}, {"zeta", "\u03B6"}, {"eta", "\u03B7"},
    {"theta", "\u03B8"}, {"vartheta", "\u03D1"}, {"iota", "\u03B9"}, {"kappa", "\u03BA"},
    {"lambda", "\u03BB"}, {"mu", "\u03BC"}, {"nu", "\u03BD"}, {"xi", "\u03BE"},
    {"omicron", "\u03BF"}, {"pi", "\u03C0"}, {"varpi", "\u03D6"}, {"rho", "\u03C1"},
    {"varrho", "\u03F1"}, {"sigma", "\u03C3"}, {"varsigma", "\u03C2"}, {"tau", "\u03C4"},
    {"upsilon", "\u03C5"}, {"phi", "\u03C6"}, {"varphi", "\u03D5"}, {"chi", "\u03C7"},
    {"psi", "\u03C8"}, {"omega", "\u03C9"},
    // Greek capital letters.
    {"Gamma", "\u0393"}, {"Delta", "\u0394"}, {"Theta", "\u0398"}, {"Lambda", "\u039B"},
    {"Xi", "\u039E"}, {"Pi", "\u03A0"}, {"Sigma", "\u03A3"}, {"Upsilon", "\u03A5"},
    {"Phi", "\u03A6"}, {"Psi", "\u03A8"}, {"Omega", "\u03A9"},
    // Relations.
    {"le", "\u2264"}, {"leq", "\u2264"}, {"ge", "\u2265"}, {"geq", "\u2265"},
    {"ne", "\u2260"}, {"neq", "\u2260"}, {"approx", "\u2248"}, {"sim", "\u223C"},
    {"simeq", "\u2243"}, {"cong", "\u2245"}, {"equiv", "\u2261"}, {"propto", "\u221D"},
    {"ll", "\u226A"}, {"gg", "\u226B"}, {"in", "\u2208"}, {"notin", "\u2209"},
    {"ni", "\u220B"}, {"subset", "\u2282"}, {"subseteq", "\u2286"}, {"supset", "\u2283"},
    {"supseteq", "\u2287"},
    // Sets and logic.
    {"cup", "\u222A"}, {"cap", "\u2229"}, {"setminus", "\u2216"}, {"emptyset", "\u2205"},
    {"varnothing", "\u2205"}, {"land", "\u2227"}, {"wedge", "\u2227"}, {"lor", "\u2228"},
    {"vee", "\u2228"}, {"neg", "\u00AC"}, {"lnot", "\u00AC"}, {"forall", "\u2200"},
    {"exists", "\u2203"}, {"nexists", "\u2204"}, {"top", "\u22A4"}, {"bot", "\u22A5"},
    // Binary operators.
    {"times", "\u00D7"}, {"cdot", "\u00B7"}, {"ast", "\u2217"}, {"star", "\u22C6"},
    {"circ", "\u2218"}, {"bullet", "\u2022"}, {"div", "\u00F7"}, {"pm", "\u00B1"},
    {"mp", "\u2213"}, {"oplus", "\u2295"}, {"otimes", "\u2297"}, {"odot", "\u2299"},
    // Other symbols.
    {"infty", "\u221E"}, {"partial", "\u2202"}, {"nabla", "\u2207"}, {"ldots", "\u2026"},
    {"cdots", "\u22EF"}, {"vdots", "\u22EE"}, {"ddots", "\u22F1"}, {"hbar", "\u210F"},
    {"ell", "\u2113"}, {"Re", "\u211C"}, {"Im", "\u2111"}, {"angle", "\u2220"},
    {"triangle", "\u25B3"},
    // Arrows.
    {"to", "\u2192"}, {"rightarrow", "\u2192"}, {"gets", "\u2190"}, {"leftarrow", "\u2190"},
    {"leftrightarrow", "\u2194"}, {"Rightarrow", "\u21D2"}, {"Leftarrow", "\u21D0"},
    {"Leftrightarrow", "\u21D4"}, {"mapsto", "\u21A6"}, {"uparrow", "\u2191"}, {"downarrow", "\u2193"},
    {"updownarrow", "\u2195"}, {"Uparrow", "\u21D1"}, {"Downarrow", "\u21D3"}, {"Updownarrow", "\u21D5"},
    {"longrightarrow", "\u27F6"}, {"longleftarrow", "\u27F5"},
};
// Pins the number of entries, so adding or removing a symbol fails to compile until this count is
// changed with it.
static_assert(std::size(symbolTable) == 120);

// Large operators, emitted as `operatorName` with `limits` set.
constexpr Pair largeOperatorTable[] = {
    {"sum", "\u2211"}, {"prod", "\u220F"}, {"coprod", "\u2210"}, {"int", "\u222B"}, {"iint", "\u222C"},
    {"iiint", "\u222D"}, {"oint", "\u222E"}, {"lim", "lim"}, {"min", "min"}, {"max", "max"},
};

// Function names, emitted as `operatorName` holding the name, `limits` clear.
constexpr std::string_view functionNames[] = {
    "log", "ln", "exp", "sin", "cos", "tan", "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "det", "gcd",
};

// These entries carry an enumerator instead of text, and the two names can differ: `vec` gives
// `MathAccent::vector` and `ddot` gives `MathAccent::doubleDot`.
constexpr std::pair<std::string_view, MathAccent> accentTable[] = {
    {"hat", MathAccent::hat},     {"widehat", MathAccent::widehat},     {"bar", MathAccent::bar},
    {"vec", MathAccent::vector},  {"dot", MathAccent::dot},             {"ddot", MathAccent::doubleDot},
    {"tilde", MathAccent::tilde}, {"widetilde", MathAccent::wideTilde},
};

// Characters that are both symbols and scalable delimiters.
constexpr Pair delimiterTable[] = {
    {"langle", "\u27E8"}, {"rangle", "\u27E9"}, {"lceil", "\u2308"}, {"rceil", "\u2309"},
    {"lfloor", "\u230A"}, {"rfloor", "\u230B"}, {"vert", "|"},       {"Vert", "\u2016"},
};

// The word selects a style and has no character of its own, so its map entry is built with empty
// text.
constexpr std::pair<std::string_view, MathStyle> styleTable[] = {
    {"mathrm", MathStyle::roman},     {"mathit", MathStyle::italic},     {"mathbf", MathStyle::bold},
    {"mathsf", MathStyle::sansSerif}, {"mathtt", MathStyle::monospaced},
};

using ControlWordMap = std::unordered_map<std::string_view, ControlWordEntry>;

// One map over the six tables; no name occurs in two of them.
ControlWordMap buildControlWords() {
    // `emplace` keeps the entry already there when a key comes again. A name added to two tables
    // would therefore silently keep the meaning from the loop that runs first, so names must stay
    // unique across the tables.
    ControlWordMap map;
    for (const auto& [name, text] : symbolTable) {
        map.emplace(name, ControlWordEntry{ControlWordKind::symbol, text});
    }
    // The text is either a sign or a plain word: `sum` yields U+2211, while `lim` yields the
    // letters "lim". Both get the same kind, which is what separates `lim`, `min` and `max` from
    // the names in `functionNames`.
    for (const auto& [name, text] : largeOperatorTable) {
        map.emplace(name, ControlWordEntry{ControlWordKind::largeOperator, text});
    }
    // The name serves as both key and text, so `sin` maps to an entry whose text is "sin".
    for (std::string_view name : functionNames) {
        map.emplace(name, ControlWordEntry{ControlWordKind::functionName, name});
    }
    // The empty braces fill the text slot, because the accent comes after it in the positional
    // initializer.
    for (const auto& [name, accent] : accentTable) {
        map.emplace(name, ControlWordEntry{ControlWordKind::accent, {}, accent});
    }
    for (const auto& [name, text] : delimiterTable) {
        map.emplace(name, ControlWordEntry{ControlWordKind::delimiter, text});
    }
    // `MathAccent::hat` only fills the slot before the style and carries no meaning here. Readers
    // must check `kind` before using `accent` or `style`.
    for (const auto& [name, style] : styleTable) {
        map.emplace(name, ControlWordEntry{ControlWordKind::style, {}, MathAccent::hat, style});
    }
    return map;
}

// The static local is built on the first call, and the language guarantees that this happens once
// even when threads race to it. Afterwards the map is only read through a const reference, so
// lookups need no lock.
const ControlWordMap& controlWords() {
    static const ControlWordMap map = buildControlWords();
    return map;
}

} // namespace

// Returns null for an unknown name. Otherwise the pointer leads into the static map, so the caller
// must not free it, and it stays valid because the map never changes after it is built.
const ControlWordEntry* lookupControlWord(std::string_view name) {
    const ControlWordMap& map = controlWords();
    auto found = map.find(name);
    return found == map.end() ? nullptr : &found->second;
}

// Narrows `lookupControlWord` to delimiters: `langle` gives U+27E8, while `alpha` gives nullopt
// although the map knows it. An unknown name and a known word of another kind look the same to the
// caller.
std::optional<std::string_view> lookupDelimiter(std::string_view name) {
    const ControlWordEntry* entry = lookupControlWord(name);
    if (entry == nullptr || entry->kind != ControlWordKind::delimiter) {
        return std::nullopt;
    }
    // The view refers to a string literal, so it may be kept without copying.
    return entry->text;
}

} // namespace velto::MathParser

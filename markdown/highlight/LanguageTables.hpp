#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/highlight/WordSet.hpp"

namespace velto {

// The vocabulary of the table-driven code lexer for one canonical language:
// word sets that classify identifiers (case-sensitive, whole words), comment
// markers and language switches. Fixed program data.
struct LanguageTables {
    WordSet keywords;             // also '@' words such as "@interface"
    WordSet constants;            // tested before keywords
    WordSet builtins;             // when not directly called
    WordSet types;
    WordSet typeDeclarations;     // keywords after which the next identifier is a type
    WordSet functionDeclarations; // ... a function, and a parameter list may follow
    WordSet variableDeclarations; // ... a variable
    std::vector<std::u16string> lineComments;                          // tried in order
    std::vector<std::pair<std::u16string, std::u16string>> blockComments; // opener, closer
    bool hasHashDirectives = false;  // '#' starts a directive (a Rust attribute too)
    bool hasBacktickStrings = false; // '`' starts a string
    bool hasLifetimes = false;       // a quote followed by a name is a lifetime label
    bool isShell = false;            // '$' variables, options, no escapes in '...'
    bool hasTripleQuotes = false;    // """ and ''' open a comment-coloured string

    // The tables of a canonical language name ("swift", "cpp"...); any name
    // without an entry of its own gets the default entry.
    explicit LanguageTables(std::string_view language);

    // The same tables, built once per language and shared (thread-safe).
    static const LanguageTables& shared(std::string_view language);

    // "true", "false", "null", "nil", "None", ...: the 14 constants of every
    // language that does not replace them. Built once.
    static const WordSet& defaultConstants();

    friend bool operator==(const LanguageTables&, const LanguageTables&) = default;
};

} // namespace velto

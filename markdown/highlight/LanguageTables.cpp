/*
 * Supplies the fixed vocabulary of the code lexer: word lists per language, turned into the word
 * sets, comment markers and switches of a LanguageTables. The constexpr lists are the raw data;
 * the constructor compares the language name, builds sets from the matching lists and leaves the
 * rest at their defaults. The function shared builds ten named entries and a fallback on first
 * use, then hands out references to them. A word may stand in several lists: "class" is a keyword
 * and also tells that the next identifier is a type.
 */
#include "markdown/highlight/LanguageTables.hpp"

#include <array>
#include <cctype>
#include <span>
#include <string>

namespace velto {

namespace {

using Words = std::span<const std::string_view>;

// Each entry starts from this set, so the Swift, C, JavaScript, Python, Ruby and Rust lists below
// leave out words such as "true" and "nil".
constexpr std::string_view defaultConstantWords[] = {
    "true", "false", "null", "nil", "None", "True", "False", "NULL", "nullptr", "undefined", "NaN", "Infinity",
    "YES",  "NO",
};

// Contextual words such as "convenience", "indirect" and "prefix" are listed beside the reserved
// ones, and the set does not tell them apart.
constexpr std::string_view swiftKeywords[] = {
    "actor", "as", "associatedtype", "async", "await", "break", "case", "catch", "class",
    "continue", "convenience", "default", "defer", "deinit", "do", "dynamic", "else", "enum",
    "extension", "fallthrough", "fileprivate", "final", "for", "func", "guard", "if", "import",
    "in", "indirect", "infix", "init", "inout", "internal", "is", "lazy", "let", "mutating",
    "nonisolated", "open", "operator", "override", "postfix", "precedencegroup", "prefix",
    "private", "protocol", "public", "repeat", "required", "rethrows", "return", "self", "Self",
    "some", "static", "struct", "subscript", "super", "switch", "throw", "throws", "try",
    "typealias", "unowned", "var", "weak", "where", "while",
};
constexpr std::string_view swiftBuiltins[] = {
    "print", "assert", "precondition", "fatalError", "min", "max", "abs",
};
constexpr std::string_view swiftTypes[] = {
    "Any", "AnyObject", "Array", "Bool", "Character", "Data", "Date", "Dictionary", "Double",
    "Error", "Float", "Int", "Int8", "Int16", "Int32", "Int64", "Never", "Optional", "Result",
    "Set", "String", "Substring", "UInt", "UInt8", "UInt16", "UInt32", "UInt64", "URL", "Void",
};
// Each of these is in swiftKeywords too; this list only adds that the identifier after it names a
// type.
constexpr std::string_view swiftTypeDeclarations[] = {
    "class", "struct", "enum", "protocol", "extension", "actor", "typealias", "associatedtype",
};

// C, C++ and Objective-C share this list, so "class" and "namespace" are keywords in a C block as
// well.
constexpr std::string_view cFamilyKeywords[] = {
    "alignas", "alignof", "auto", "break", "case", "catch", "class", "const", "constexpr",
    "continue", "decltype", "default", "delete", "do", "else", "enum", "explicit", "export",
    "extern", "for", "friend", "goto", "if", "inline", "mutable", "namespace", "new", "noexcept",
    "operator", "private", "protected", "public", "register", "reinterpret_cast", "return",
    "sizeof", "static", "static_cast", "struct", "switch", "template", "this", "throw", "try",
    "typedef", "typename", "union", "using", "virtual", "volatile", "while",
};
// Added to cFamilyKeywords for Objective-C only. The '@' is part of the word, so "@end" is in the
// set and "end" is not.
constexpr std::string_view objectiveCKeywords[] = {
    "@interface", "@implementation", "@property", "@end", "@selector", "self", "super", "in", "out",
};
// Also shared by the three C languages: "id", "SEL" and "BOOL" count as types in C and C++ too.
constexpr std::string_view cFamilyTypes[] = {
    "bool", "char", "double", "float", "int", "long", "short", "signed", "unsigned", "void",
    "size_t", "ssize_t", "ptrdiff_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int8_t",
    "int16_t", "int32_t", "int64_t", "wchar_t", "char16_t", "char32_t", "id", "instancetype", "IMP",
    "SEL", "BOOL",
};
// With "namespace" here, the name after it is treated as a type name.
constexpr std::string_view cFamilyTypeDeclarations[] = {
    "class", "struct", "enum", "union", "namespace",
};

// Words that TypeScript adds, such as "readonly" and "type", are in the list as well; "type" is
// not among the type declarations below, so it is a keyword only.
constexpr std::string_view javascriptKeywords[] = {
    "as", "async", "await", "break", "case", "catch", "class", "const", "continue", "debugger",
    "default", "delete", "do", "else", "enum", "export", "extends", "finally", "for", "from",
    "function", "get", "if", "implements", "import", "in", "instanceof", "interface", "let", "new",
    "of", "package", "private", "protected", "public", "readonly", "return", "set", "static",
    "super", "switch", "this", "throw", "try", "type", "typeof", "var", "void", "while", "with",
    "yield",
};
constexpr std::string_view javascriptBuiltins[] = {
    "console", "document", "window", "globalThis", "process", "require", "fetch", "setTimeout",
    "setInterval", "parseInt", "parseFloat",
};
constexpr std::string_view javascriptTypes[] = {
    "Array", "BigInt", "Boolean", "Date", "Error", "Function", "JSON", "Map", "Math", "Number",
    "Object", "Promise", "Proxy", "RegExp", "Set", "String", "Symbol", "WeakMap", "WeakSet",
};
constexpr std::string_view javascriptTypeDeclarations[] = {"class", "interface", "enum"};
// All three are in javascriptKeywords too; a word listed only here would mark the next name
// without being a keyword itself.
constexpr std::string_view javascriptVariableDeclarations[] = {"let", "const", "var"};

constexpr std::string_view pythonKeywords[] = {
    "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del", "elif",
    "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
    "match", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield",
};
// Names by convention, not reserved words in Python; the constructor merges them into the keyword
// set.
constexpr std::string_view pythonExtraKeywords[] = {"self", "cls"};
constexpr std::string_view pythonBuiltins[] = {
    "abs", "all", "any", "enumerate", "filter", "format", "getattr", "hasattr", "isinstance",
    "iter", "len", "map", "max", "min", "next", "open", "print", "range", "repr", "reversed",
    "round", "setattr", "sorted", "sum", "super", "zip",
};
constexpr std::string_view pythonTypes[] = {
    "bool", "bytes", "complex", "dict", "float", "frozenset", "int", "list", "object", "set", "str",
    "tuple", "type",
};

constexpr std::string_view rubyKeywords[] = {
    "alias", "and", "begin", "break", "case", "class", "def", "defined?", "do", "else", "elsif",
    "end", "ensure", "for", "if", "in", "module", "next", "not", "or", "redo", "rescue", "retry",
    "return", "self", "super", "then", "undef", "unless", "until", "when", "while", "yield",
};
// Ruby has these as methods, not reserved words, so "raise" and "require" are absent from
// rubyKeywords.
constexpr std::string_view rubyBuiltins[] = {
    "attr_accessor", "attr_reader", "attr_writer", "puts", "print", "require", "require_relative",
    "raise", "lambda", "proc", "loop",
};
constexpr std::string_view rubyTypes[] = {
    "Array", "Hash", "Integer", "Float", "String", "Symbol", "Range", "Proc",
};
constexpr std::string_view rubyTypeDeclarations[] = {"class", "module"};

constexpr std::string_view rustKeywords[] = {
    "as", "async", "await", "break", "const", "continue", "crate", "dyn", "else", "enum", "extern",
    "fn", "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref",
    "return", "self", "Self", "static", "struct", "super", "trait", "type", "union", "unsafe",
    "use", "where", "while",
};
// Macro names without the '!' that follows them in source: the entry for "println!" is "println".
constexpr std::string_view rustBuiltins[] = {
    "println", "print", "format", "vec", "panic", "assert", "write", "writeln", "matches", "todo",
};
constexpr std::string_view rustTypes[] = {
    "bool", "char", "f32", "f64", "i8", "i16", "i32", "i64", "i128", "isize", "str", "u8", "u16",
    "u32", "u64", "u128", "usize", "String", "Vec", "Option", "Result", "Box", "Rc", "Arc",
    "HashMap",
};
// Since "mod" is included, the name of a module is treated like the name of a type.
constexpr std::string_view rustTypeDeclarations[] = {"struct", "enum", "trait", "type", "union", "mod"};

constexpr std::string_view bashKeywords[] = {
    "case", "coproc", "do", "done", "elif", "else", "esac", "fi", "for", "function", "if", "in",
    "select", "then", "time", "until", "while",
};
// The only two constants of a shell block; "true" and "false" are commands there and stand in
// bashBuiltins.
constexpr std::string_view bashConstants[] = {"yes", "no"};
constexpr std::string_view bashBuiltins[] = {
    "alias", "break", "cd", "command", "continue", "declare", "echo", "eval", "exec", "exit",
    "export", "false", "getopts", "hash", "kill", "let", "local", "printf", "pushd", "popd", "read",
    "readonly", "return", "set", "shift", "shopt", "source", "test", "trap", "true", "type",
    "typeset", "ulimit", "umask", "unalias", "unset", "wait",
};

// Lower case only: wordSetWithUpperCase adds the capitals when the set is built.
constexpr std::string_view sqlKeywords[] = {
    "add", "all", "alter", "and", "as", "asc", "begin", "between", "by", "case", "cast", "check",
    "column", "commit", "constraint", "create", "cross", "default", "delete", "desc", "distinct",
    "drop", "else", "end", "exists", "foreign", "from", "full", "group", "having", "in", "index",
    "inner", "insert", "into", "is", "join", "key", "left", "like", "limit", "not", "offset", "on",
    "or", "order", "outer", "primary", "references", "right", "rollback", "select", "set", "table",
    "then", "transaction", "union", "unique", "update", "using", "values", "view", "when", "where",
    "with",
};
constexpr std::string_view sqlConstants[] = {"null", "true", "false"};
constexpr std::string_view sqlTypes[] = {
    "bigint", "blob", "boolean", "char", "date", "datetime", "decimal", "double", "float", "int",
    "integer", "numeric", "real", "smallint", "text", "time", "timestamp", "varchar",
};
// Both spellings are written out because this list goes through wordSet, which adds none.
constexpr std::string_view sqlTypeDeclarations[] = {"table", "TABLE", "view", "VIEW", "index", "INDEX"};

// Takes the words exactly as listed, so case matters: "none" does not match the entry "None".
WordSet wordSet(Words words) {
    WordSet set;
    for (std::string_view word : words) {
        set.insert(word);
    }
    return set;
}

// Each word as listed and in full upper case.
WordSet wordSetWithUpperCase(Words words) {
    // "select" yields "select" and "SELECT"; a mixed form such as "Select" is not in the set.
    WordSet set;
    for (std::string_view word : words) {
        set.insert(word);
        std::string upper(word);
        for (char& c : upper) {
            // std::toupper is defined only for unsigned char values and EOF, so a negative char
            // has to be converted before the call.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        set.insert(std::string_view(upper));
    }
    return set;
}

// Extends a set in place and keeps what it already holds, for a language that adds words to a base
// list.
void addWords(WordSet& set, Words words) {
    for (std::string_view word : words) {
        set.insert(word);
    }
}

// Assigns both lists, so markers set earlier are replaced, not extended. Opener and closer form
// one pair and must stay in that order.
void useSlashComments(LanguageTables& tables) {
    tables.lineComments = {u"//"};
    tables.blockComments = {{u"/*", u"*/"}};
}

} // namespace

// A function-local static is ready whenever the first LanguageTables is built, even during the
// static initialisation of another source file. The constructor copies the set, so an entry can
// replace its constants without touching this one.
const WordSet& LanguageTables::defaultConstants() {
    static const WordSet constants = wordSet(defaultConstantWords);
    return constants;
}

// Names are compared exactly and in canonical form: "cpp" has a branch, while "c++" or "CPP" falls
// to the last one. A branch sets only what differs from the member defaults, so a set it does not
// mention stays empty and a switch stays false. The exception is constants, which starts as a copy
// of the default set.
LanguageTables::LanguageTables(std::string_view language) : constants(defaultConstants()) {
    if (language == "swift") {
        keywords = wordSet(swiftKeywords);
        builtins = wordSet(swiftBuiltins);
        types = wordSet(swiftTypes);
        typeDeclarations = wordSet(swiftTypeDeclarations);
        functionDeclarations = WordSet{"func"};
        variableDeclarations = WordSet{"let", "var"};
        useSlashComments(*this);
        hasHashDirectives = true;
    } else if (language == "c" || language == "cpp" || language == "objective-c") {
        keywords = wordSet(cFamilyKeywords);
        if (language == "objective-c") {
            // Has to follow the assignment above, which would throw the added words away.
            addWords(keywords, objectiveCKeywords);
        }
        types = wordSet(cFamilyTypes);
        typeDeclarations = wordSet(cFamilyTypeDeclarations);
        useSlashComments(*this);
        hasHashDirectives = true;
    } else if (language == "javascript") {
        keywords = wordSet(javascriptKeywords);
        builtins = wordSet(javascriptBuiltins);
        types = wordSet(javascriptTypes);
        typeDeclarations = wordSet(javascriptTypeDeclarations);
        functionDeclarations = WordSet{"function"};
        variableDeclarations = wordSet(javascriptVariableDeclarations);
        useSlashComments(*this);
        hasBacktickStrings = true;
    } else if (language == "python") {
        keywords = wordSet(pythonKeywords);
        addWords(keywords, pythonExtraKeywords);
        builtins = wordSet(pythonBuiltins);
        types = wordSet(pythonTypes);
        typeDeclarations = WordSet{"class"};
        functionDeclarations = WordSet{"def"};
        // Only line comments are set: triple-quoted text is handled through hasTripleQuotes, not
        // as a block comment.
        lineComments = {u"#"};
        hasTripleQuotes = true;
    } else if (language == "ruby") {
        keywords = wordSet(rubyKeywords);
        builtins = wordSet(rubyBuiltins);
        types = wordSet(rubyTypes);
        typeDeclarations = wordSet(rubyTypeDeclarations);
        functionDeclarations = WordSet{"def"};
        lineComments = {u"#"};
    } else if (language == "rust") {
        keywords = wordSet(rustKeywords);
        builtins = wordSet(rustBuiltins);
        types = wordSet(rustTypes);
        typeDeclarations = wordSet(rustTypeDeclarations);
        functionDeclarations = WordSet{"fn"};
        variableDeclarations = WordSet{"let"};
        useSlashComments(*this);
        // In Rust '#' opens attributes such as "#[derive(Debug)]"; the same switch serves the
        // preprocessor lines of C.
        hasHashDirectives = true;
        // Lets the label in "&'a str" be told from a quoted character.
        hasLifetimes = true;
    } else if (language == "bash") {
        keywords = wordSet(bashKeywords);
        // Overwrites the default set copied in the initialiser list; without this "true" would be
        // both a constant and a builtin.
        constants = wordSet(bashConstants);
        builtins = wordSet(bashBuiltins);
        lineComments = {u"#"};
        isShell = true;
    } else if (language == "sql") {
        keywords = wordSetWithUpperCase(sqlKeywords);
        // Replaces the defaults, so "NULL" still matches through its upper-case form, but "nil"
        // and "None" no longer do.
        constants = wordSetWithUpperCase(sqlConstants);
        types = wordSetWithUpperCase(sqlTypes);
        typeDeclarations = wordSet(sqlTypeDeclarations);
        lineComments = {u"--"};
        blockComments = {{u"/*", u"*/"}};
    } else {
        // Names without a branch, such as "json", get only slash comments and the default
        // constants.
        useSlashComments(*this);
    }
}

// The reference points at a static object, so it stays valid for the rest of the run. The first
// call builds all eleven entries, whichever language is asked for; later calls only scan the ten
// names.
const LanguageTables& LanguageTables::shared(std::string_view language) {
    // Names and entries are matched by position. A new language needs its name here, its entry at
    // the same index below, both sizes raised and a branch in the constructor; with the name
    // missing here, the fallback is returned even if the constructor knows the language.
    static constexpr std::array<std::string_view, 10> named = {
        "swift", "c", "cpp", "objective-c", "javascript", "python", "ruby", "rust", "bash", "sql",
    };
    static const std::array<LanguageTables, 10> tables = {
        LanguageTables(named[0]), LanguageTables(named[1]), LanguageTables(named[2]), LanguageTables(named[3]),
        LanguageTables(named[4]), LanguageTables(named[5]), LanguageTables(named[6]), LanguageTables(named[7]),
        LanguageTables(named[8]), LanguageTables(named[9]),
    };
    static const LanguageTables fallback{std::string_view()};
    for (std::size_t i = 0; i < named.size(); ++i) {
        // "python" is found at i = 5 and gives tables[5], which was built from named[5].
        if (named[i] == language) {
            return tables[i];
        }
    }
    // SyntaxHighlightPlanner gets here with canonical names such as "css" and "yaml".
    return fallback;
}

} // namespace velto

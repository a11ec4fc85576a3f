#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velto {

// Zero-width tests between two scalars of the document.
enum class EditorRegexAssertion : uint8_t {
    lineStart = 0,
    lineEnd = 1,
    documentStart = 2,
    documentEnd = 3,
    wordBoundary = 4,
    notWordBoundary = 5,
};

// One member of a bracket class.
struct EditorRegexClassTerm {
    enum class Kind : uint8_t { literal = 0, scalarRange = 1, digit = 2, space = 3, word = 4 };

    Kind kind = Kind::literal;
    // literal: the folded bytes of one scalar.
    std::vector<uint8_t> bytes;
    // scalarRange: raw scalar values, both ends included.
    char32_t lower = 0;
    char32_t upper = 0;

    static EditorRegexClassTerm literal(std::vector<uint8_t> bytes) {
        return {Kind::literal, std::move(bytes), 0, 0};
    }
    static EditorRegexClassTerm scalarRange(char32_t lower, char32_t upper) {
        return {Kind::scalarRange, {}, lower, upper};
    }
    static EditorRegexClassTerm digit() { return {Kind::digit, {}, 0, 0}; }
    static EditorRegexClassTerm space() { return {Kind::space, {}, 0, 0}; }
    static EditorRegexClassTerm word() { return {Kind::word, {}, 0, 0}; }

    friend bool operator==(const EditorRegexClassTerm&, const EditorRegexClassTerm&) = default;
};

// What one document scalar is matched against.
struct EditorRegexAtom {
    enum class Kind : uint8_t { literal = 0, digit = 1, space = 2, word = 3, characterClass = 4, any = 5 };

    Kind kind = Kind::any;
    // literal: the folded bytes of one pattern scalar.
    std::vector<uint8_t> bytes;
    // characterClass: the terms in written order.
    std::vector<EditorRegexClassTerm> terms;
    // digit, space, word, characterClass: the negated form.
    bool negated = false;

    static EditorRegexAtom literal(std::vector<uint8_t> bytes) { return {Kind::literal, std::move(bytes), {}, false}; }
    static EditorRegexAtom digit(bool negated) { return {Kind::digit, {}, {}, negated}; }
    static EditorRegexAtom space(bool negated) { return {Kind::space, {}, {}, negated}; }
    static EditorRegexAtom word(bool negated) { return {Kind::word, {}, {}, negated}; }
    static EditorRegexAtom characterClass(std::vector<EditorRegexClassTerm> terms, bool negated) {
        return {Kind::characterClass, {}, std::move(terms), negated};
    }
    static EditorRegexAtom any() { return {Kind::any, {}, {}, false}; }

    friend bool operator==(const EditorRegexAtom&, const EditorRegexAtom&) = default;
};

// The parsed pattern. Depth is bounded by the parser's group limit.
struct EditorRegexNode {
    enum class Kind : uint8_t {
        atom = 0,          // consumes one scalar
        assertion = 1,     // consumes nothing
        concatenation = 2, // two or more items in sequence
        alternation = 3,   // two or more branches, earlier preferred
        repetition = 4,    // children[0] repeated minimum..maximum times
        empty = 5,         // matches the empty string
    };

    Kind kind = Kind::empty;
    EditorRegexAtom atomValue;
    EditorRegexAssertion assertionValue = EditorRegexAssertion::lineStart;
    // concatenation items, alternation branches, or the one repeated node.
    std::vector<EditorRegexNode> children;
    int minimum = 0;
    // Absent: unbounded.
    std::optional<int> maximum;
    bool greedy = true;

    static EditorRegexNode atom(EditorRegexAtom atom) {
        EditorRegexNode node;
        node.kind = Kind::atom;
        node.atomValue = std::move(atom);
        return node;
    }
    static EditorRegexNode assertion(EditorRegexAssertion assertion) {
        EditorRegexNode node;
        node.kind = Kind::assertion;
        node.assertionValue = assertion;
        return node;
    }
    static EditorRegexNode concatenation(std::vector<EditorRegexNode> items) {
        EditorRegexNode node;
        node.kind = Kind::concatenation;
        node.children = std::move(items);
        return node;
    }
    static EditorRegexNode alternation(std::vector<EditorRegexNode> branches) {
        EditorRegexNode node;
        node.kind = Kind::alternation;
        node.children = std::move(branches);
        return node;
    }
    static EditorRegexNode repetition(EditorRegexNode repeated, int minimum, std::optional<int> maximum, bool greedy) {
        EditorRegexNode node;
        node.kind = Kind::repetition;
        node.children.push_back(std::move(repeated));
        node.minimum = minimum;
        node.maximum = maximum;
        node.greedy = greedy;
        return node;
    }
    static EditorRegexNode empty() { return EditorRegexNode{}; }

    friend bool operator==(const EditorRegexNode&, const EditorRegexNode&) = default;
};

} // namespace velto

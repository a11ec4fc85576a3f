/*
 * Tells which classes an ASCII character belongs to, using a table computed at compile time with
 * one byte of class bits per character. The predicates either test a bit through has or compare
 * the unit directly; both ways a unit of 128 or more gives false.
 */
#pragma once

#include <array>
#include <cstdint>

namespace velto {

// Character classes of the highlighter's lexers. Only ASCII units are
// classified; every other UTF-16 unit is in no class.
namespace SyntaxCharacters {

// Each class is its own bit, so one character can be in several: '-' is both an operator and a
// markup name unit.
enum : uint8_t {
    blankClass = 1 << 0,       // space, tab
    letterClass = 1 << 1,      // A-Z, a-z
    digitClass = 1 << 2,       // 0-9
    hexDigitClass = 1 << 3,    // 0-9, A-F, a-f
    identifierClass = 1 << 4,  // letter, digit, '_'
    operatorClass = 1 << 5,    // ! % & * + - . / : < = > ? ^ | ~
    markupNameClass = 1 << 6,  // letter, digit, '_', '-', '.', ':'
};

inline constexpr std::array<uint8_t, 128> classes = [] {
    std::array<uint8_t, 128> table{};
    table[' '] |= blankClass;
    table['\t'] |= blankClass;
    for (int c = 'a'; c <= 'z'; ++c) {
        table[c] |= letterClass | identifierClass | markupNameClass;
        // The index gives the capital letter: for 'c' it is 99 - 97 + 65 = 67, which is 'C'.
        table[c - 'a' + 'A'] |= letterClass | identifierClass | markupNameClass;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[c] |= digitClass | hexDigitClass | identifierClass | markupNameClass;
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        table[c] |= hexDigitClass;
        table[c - 'a' + 'A'] |= hexDigitClass;
    }
    table['_'] |= identifierClass | markupNameClass;
    for (char c : {'-', '.', ':'}) {
        table[static_cast<unsigned char>(c)] |= markupNameClass;
    }
    for (char c : {'!', '%', '&', '*', '+', '-', '.', '/', ':', '<', '=', '>', '?', '^', '|', '~'}) {
        table[static_cast<unsigned char>(c)] |= operatorClass;
    }
    return table;
}();

// The range test has to come first, as it keeps larger units from indexing past the 128 entries. A
// mask of several bits asks for at least one of them.
constexpr bool has(char16_t unit, uint8_t mask) { return unit < 128 && (classes[unit] & mask) != 0; }

constexpr bool isBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }
constexpr bool isLetter(char16_t unit) { return has(unit, letterClass); }
constexpr bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
constexpr bool isHexDigit(char16_t unit) { return has(unit, hexDigitClass); }
// Digits are left out, so "x1" can start an identifier and "1x" cannot.
constexpr bool isIdentifierStart(char16_t unit) { return unit == u'_' || has(unit, letterClass); }
constexpr bool isIdentifierUnit(char16_t unit) { return has(unit, identifierClass); }
constexpr bool isOperatorUnit(char16_t unit) { return has(unit, operatorClass); }
constexpr bool isMarkupNameUnit(char16_t unit) { return has(unit, markupNameClass); }
constexpr bool isUppercase(char16_t unit) { return unit >= u'A' && unit <= u'Z'; }
constexpr bool isLowercase(char16_t unit) { return unit >= u'a' && unit <= u'z'; }

} // namespace SyntaxCharacters
} // namespace velto

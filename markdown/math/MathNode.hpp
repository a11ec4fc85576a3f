#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "markdown/math/MathEnumerations.hpp"

namespace velto {

// One node of a math formula tree. A node is an immutable value: its case
// and payload live in a shared, never-changed object, so copying a node (or a
// whole tree) is constant time and trees may be read from any thread.
class MathNode {
public:
    // The cases, in the order that gives their index (used by hashing).
    struct Row;
    struct Symbol;
    struct Text;
    struct Fraction;
    struct Radical;
    struct Superscript;
    struct Subscripted;
    struct Scripts;
    struct Styled;
    struct OperatorName;
    struct Accent;
    struct Overline;
    struct Underline;
    struct OverUnder;
    struct Delimited;
    struct Matrix;
    struct Spacing;
    struct Space;

    using Value = std::variant<Row, Symbol, Text, Fraction, Radical, Superscript, Subscripted, Scripts, Styled,
                               OperatorName, Accent, Overline, Underline, OverUnder, Delimited, Matrix, Spacing, Space>;

    enum class Kind : uint8_t {
        row = 0,
        symbol = 1,
        text = 2,
        fraction = 3,
        radical = 4,
        superscript = 5,
        subscripted = 6,
        scripts = 7,
        styled = 8,
        operatorName = 9,
        accent = 10,
        overline = 11,
        underline = 12,
        overUnder = 13,
        delimited = 14,
        matrix = 15,
        spacing = 16,
        space = 17,
    };

    // An empty row.
    MathNode();

    static MathNode row(std::vector<MathNode> items);
    static MathNode symbol(std::string text);
    static MathNode text(std::string text);
    static MathNode fraction(MathNode numerator, MathNode denominator);
    static MathNode radical(MathNode radicand);
    static MathNode superscript(MathNode base, MathNode exponent);
    static MathNode subscripted(MathNode base, MathNode subscriptNode);
    static MathNode scripts(MathNode base, MathNode subscriptNode, MathNode superscriptNode);
    static MathNode styled(MathStyle style, MathNode body);
    static MathNode operatorName(std::string name, bool limits);
    static MathNode accent(MathAccent accent, MathNode body);
    static MathNode overline(MathNode body);
    static MathNode underline(MathNode body);
    static MathNode overUnder(MathNode base, std::optional<MathNode> over, std::optional<MathNode> under);
    static MathNode delimited(std::string left, MathNode body, std::string right);
    static MathNode matrix(MathEnvironment environment, std::vector<std::vector<MathNode>> rows);
    static MathNode spacing(MathSpacing spacing);
    static MathNode space();

    Kind kind() const;
    const Value& value() const;
    // The payload when the node is of case `Case`, else null.
    template <typename Case>
    const Case* as() const;

    // Linear one-line form, such as "x_(i)^(2)".
    std::string plainText() const;
    // Spoken form, such as "fraction, numerator a, denominator b".
    std::string accessibilityDescription() const;

    // Structure for logs and test failures, such as "fraction(symbol(a), symbol(b))".
    std::string debugDescription() const;

    std::size_t hash() const;
    friend bool operator==(const MathNode& left, const MathNode& right);

private:
    explicit MathNode(std::shared_ptr<const Value> value) : value_(std::move(value)) {}
    static MathNode make(Value value);

    void appendPlainText(std::string& out) const;
    void appendAccessibilityDescription(std::string& out) const;

    std::shared_ptr<const Value> value_;
};

struct MathNode::Row {
    std::vector<MathNode> items;
    friend bool operator==(const Row&, const Row&) = default;
};

struct MathNode::Symbol {
    std::string text;
    friend bool operator==(const Symbol&, const Symbol&) = default;
};

struct MathNode::Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};

struct MathNode::Fraction {
    MathNode numerator;
    MathNode denominator;
    friend bool operator==(const Fraction&, const Fraction&) = default;
};

struct MathNode::Radical {
    MathNode radicand;
    friend bool operator==(const Radical&, const Radical&) = default;
};

struct MathNode::Superscript {
    MathNode base;
    MathNode exponent;
    friend bool operator==(const Superscript&, const Superscript&) = default;
};

struct MathNode::Subscripted {
    MathNode base;
    MathNode subscriptNode;
    friend bool operator==(const Subscripted&, const Subscripted&) = default;
};

struct MathNode::Scripts {
    MathNode base;
    MathNode subscriptNode;
    MathNode superscriptNode;
    friend bool operator==(const Scripts&, const Scripts&) = default;
};

struct MathNode::Styled {
    MathStyle style = MathStyle::roman;
    MathNode body;
    friend bool operator==(const Styled&, const Styled&) = default;
};

// An operator: a function name ("sin"), or a large operator ("∑", "lim")
// with `limits` set.
struct MathNode::OperatorName {
    std::string name;
    bool limits = false;
    friend bool operator==(const OperatorName&, const OperatorName&) = default;
};

struct MathNode::Accent {
    MathAccent accent = MathAccent::hat;
    MathNode body;
    friend bool operator==(const Accent&, const Accent&) = default;
};

struct MathNode::Overline {
    MathNode body;
    friend bool operator==(const Overline&, const Overline&) = default;
};

struct MathNode::Underline {
    MathNode body;
    friend bool operator==(const Underline&, const Underline&) = default;
};

struct MathNode::OverUnder {
    MathNode base;
    std::optional<MathNode> over;
    std::optional<MathNode> under;
    friend bool operator==(const OverUnder&, const OverUnder&) = default;
};

// A body between two scalable delimiters; an empty text is an invisible side.
struct MathNode::Delimited {
    std::string left;
    MathNode body;
    std::string right;
    friend bool operator==(const Delimited&, const Delimited&) = default;
};

// Rows of cells; rows may hold different numbers of cells.
struct MathNode::Matrix {
    MathEnvironment environment = MathEnvironment::matrix;
    std::vector<std::vector<MathNode>> rows;
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

struct MathNode::Spacing {
    MathSpacing spacing = MathSpacing::thin;
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

struct MathNode::Space {
    friend bool operator==(const Space&, const Space&) = default;
};

std::ostream& operator<<(std::ostream& stream, const MathNode& node);

inline const MathNode::Value& MathNode::value() const { return *value_; }

template <typename Case>
const Case* MathNode::as() const {
    return std::get_if<Case>(value_.get());
}

} // namespace velto

template <>
struct std::hash<velto::MathNode> {
    std::size_t operator()(const velto::MathNode& node) const noexcept { return node.hash(); }
};

/*
 * Builds math formula trees and renders them as plain text, spoken text and debug text. The
 * factories wrap a payload in a shared constant variant, and equality, hashing and the renderers
 * then walk the tree by visiting that variant and recursing into child nodes. The text renderers
 * append to one string passed down the recursion, so a public method creates the buffer and its
 * append counterpart fills it. Several parts depend on the variant's alternatives, the Kind
 * numbers and the kind name table sharing one order.
 */
#include "markdown/math/MathNode.hpp"

#include <algorithm>
#include <ostream>
#include <utility>

#include "markdown/base/Hash.hpp"

namespace velto {

namespace {

// Merges several lambdas into one visitor by inheriting their call operators. When a visitor lists
// its cases without a generic lambda, adding an alternative to the variant stops it compiling
// until the new case is handled, which is the reminder to extend hashing and rendering.
template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
// Lets the template arguments be deduced from the lambdas, whose types cannot be written out.
template <typename... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// Built once on first use, with the initialization guarded by the language against concurrent
// callers, and then shared by default-constructed nodes. They therefore need no allocation of
// their own and still point at a real value.
const std::shared_ptr<const MathNode::Value>& emptyRow() {
    static const std::shared_ptr<const MathNode::Value> value =
        std::make_shared<const MathNode::Value>(MathNode::Row{});
    return value;
}

} // namespace

// Points at the shared empty row instead of leaving the pointer null, because the other methods
// dereference value_ without checking it. A node that has been moved from does hold a null
// pointer, so assign to it before using it again.
MathNode::MathNode() : value_(emptyRow()) {}

// The factories below all end here. The payload is moved into a new constant object, so nothing
// can change it afterwards and copies of the node only share the pointer.
MathNode MathNode::make(Value value) { return MathNode(std::make_shared<const Value>(std::move(value))); }

// The factories check nothing: an empty item list, an empty text or an uneven matrix is stored as
// given.
MathNode MathNode::row(std::vector<MathNode> items) { return make(Row{std::move(items)}); }
MathNode MathNode::symbol(std::string text) { return make(Symbol{std::move(text)}); }
MathNode MathNode::text(std::string text) { return make(Text{std::move(text)}); }
MathNode MathNode::fraction(MathNode numerator, MathNode denominator) {
    return make(Fraction{std::move(numerator), std::move(denominator)});
}
MathNode MathNode::radical(MathNode radicand) { return make(Radical{std::move(radicand)}); }
MathNode MathNode::superscript(MathNode base, MathNode exponent) {
    return make(Superscript{std::move(base), std::move(exponent)});
}
MathNode MathNode::subscripted(MathNode base, MathNode subscriptNode) {
    return make(Subscripted{std::move(base), std::move(subscriptNode)});
}
MathNode MathNode::scripts(MathNode base, MathNode subscriptNode, MathNode superscriptNode) {
    return make(Scripts{std::move(base), std::move(subscriptNode), std::move(superscriptNode)});
}
MathNode MathNode::styled(MathStyle style, MathNode body) { return make(Styled{style, std::move(body)}); }
MathNode MathNode::operatorName(std::string name, bool limits) {
    return make(OperatorName{std::move(name), limits});
}
MathNode MathNode::accent(MathAccent accent, MathNode body) { return make(Accent{accent, std::move(body)}); }
MathNode MathNode::overline(MathNode body) { return make(Overline{std::move(body)}); }
MathNode MathNode::underline(MathNode body) { return make(Underline{std::move(body)}); }
MathNode MathNode::overUnder(MathNode base, std::optional<MathNode> over, std::optional<MathNode> under) {
    return make(OverUnder{std::move(base), std::move(over), std::move(under)});
}
MathNode MathNode::delimited(std::string left, MathNode body, std::string right) {
    return make(Delimited{std::move(left), std::move(body), std::move(right)});
}
MathNode MathNode::matrix(MathEnvironment environment, std::vector<std::vector<MathNode>> rows) {
    return make(Matrix{environment, std::move(rows)});
}
MathNode MathNode::spacing(MathSpacing spacing) { return make(Spacing{spacing}); }
MathNode MathNode::space() { return make(Space{}); }

// The cast is right only while the Kind numbers follow the order of alternatives in Value; Matrix,
// for example, is alternative 15 and Kind::matrix is 15.
MathNode::Kind MathNode::kind() const { return static_cast<Kind>(value_->index()); }

// Two nodes sharing one payload are equal without a walk. Otherwise the variants are compared,
// first by alternative and then by payload, which calls this operator again for the children.
// Shared subtrees are thus skipped even when their parents were built separately.
bool operator==(const MathNode& left, const MathNode& right) {
    return left.value_ == right.value_ || *left.value_ == *right.value_;
}

// Feeds in the same fields that equality compares, so equal nodes get equal hashes even when their
// payloads are separate objects. A field added to a payload struct joins its defaulted equality by
// itself, but has to be added here by hand.
std::size_t MathNode::hash() const {
    std::size_t seed = 0;
    // The case index goes in first so that symbol("x") and text("x"), whose payloads hold the same
    // string, contribute different input.
    hashCombine(seed, value_->index());
    std::visit(Overloaded{
                   [&](const Row& row) {
                       // The length marks where this row's items stop. Without it, items of a
                       // nested row and those that follow it would be harder to tell apart.
                       hashCombine(seed, row.items.size());
                       for (const MathNode& item : row.items) {
                           hashCombine(seed, item);
                       }
                   },
                   [&](const Symbol& symbol) { hashCombine(seed, symbol.text); },
                   [&](const Text& text) { hashCombine(seed, text.text); },
                   [&](const Fraction& fraction) {
                       hashCombine(seed, fraction.numerator);
                       hashCombine(seed, fraction.denominator);
                   },
                   [&](const Radical& radical) { hashCombine(seed, radical.radicand); },
                   [&](const Superscript& node) {
                       hashCombine(seed, node.base);
                       hashCombine(seed, node.exponent);
                   },
                   [&](const Subscripted& node) {
                       hashCombine(seed, node.base);
                       hashCombine(seed, node.subscriptNode);
                   },
                   [&](const Scripts& node) {
                       hashCombine(seed, node.base);
                       hashCombine(seed, node.subscriptNode);
                       hashCombine(seed, node.superscriptNode);
                   },
                   [&](const Styled& node) {
                       hashCombine(seed, node.style);
                       hashCombine(seed, node.body);
                   },
                   [&](const OperatorName& node) {
                       hashCombine(seed, node.name);
                       hashCombine(seed, node.limits);
                   },
                   [&](const Accent& node) {
                       hashCombine(seed, node.accent);
                       hashCombine(seed, node.body);
                   },
                   [&](const Overline& node) { hashCombine(seed, node.body); },
                   [&](const Underline& node) { hashCombine(seed, node.body); },
                   [&](const OverUnder& node) {
                       hashCombine(seed, node.base);
                       // Presence flags keep the two optional slots distinct. Without them, a base
                       // x with only y above and a base x with only y below would both feed in
                       // just x and y; with them the sequences are x, true, y, false and x, false,
                       // true, y.
                       hashCombine(seed, node.over.has_value());
                       if (node.over) {
                           hashCombine(seed, *node.over);
                       }
                       hashCombine(seed, node.under.has_value());
                       if (node.under) {
                           hashCombine(seed, *node.under);
                       }
                   },
                   [&](const Delimited& node) {
                       hashCombine(seed, node.left);
                       hashCombine(seed, node.body);
                       hashCombine(seed, node.right);
                   },
                   [&](const Matrix& node) {
                       hashCombine(seed, node.environment);
                       hashCombine(seed, node.rows.size());
                       for (const std::vector<MathNode>& row : node.rows) {
                           // Row lengths record the shape: one row of a and b feeds 1, 2, a, b,
                           // while two rows of one cell feed 2, 1, a, 1, b.
                           hashCombine(seed, row.size());
                           for (const MathNode& cell : row) {
                               hashCombine(seed, cell);
                           }
                       }
                   },
                   [&](const Spacing& node) { hashCombine(seed, node.spacing); },
                   [&](const Space&) {},
               },
               *value_);
    return seed;
}

std::string MathNode::plainText() const {
    std::string out;
    appendPlainText(out);
    return out;
}

// Appends to the caller's string rather than returning one, so a deep tree does not build and copy
// a temporary at each level. Text already in the buffer is kept, which the spoken form relies on
// when it switches to this method midway. The recursion goes as deep as the tree.
void MathNode::appendPlainText(std::string& out) const {
    std::visit(Overloaded{
                   [&](const Row& row) {
                       for (const MathNode& item : row.items) {
                           item.appendPlainText(out);
                       }
                   },
                   [&](const Symbol& symbol) { out += symbol.text; },
                   [&](const Text& text) { out += text.text; },
                   [&](const Fraction& fraction) {
                       // Both parts are wrapped even when they are single symbols, so the extent
                       // of each stays clear: a+b over c gives "(a+b)/(c)".
                       out += "(";
                       fraction.numerator.appendPlainText(out);
                       out += ")/(";
                       fraction.denominator.appendPlainText(out);
                       out += ")";
                   },
                   [&](const Radical& radical) {
                       out += "sqrt(";
                       radical.radicand.appendPlainText(out);
                       out += ")";
                   },
                   [&](const Superscript& node) {
                       node.base.appendPlainText(out);
                       out += "^(";
                       node.exponent.appendPlainText(out);
                       out += ")";
                   },
                   [&](const Subscripted& node) {
                       node.base.appendPlainText(out);
                       out += "_(";
                       node.subscriptNode.appendPlainText(out);
                       out += ")";
                   },
                   [&](const Scripts& node) {
                       // The base is written without parentheses and the subscript comes before
                       // the superscript, whichever was typed first in the source.
                       node.base.appendPlainText(out);
                       out += "_(";
                       node.subscriptNode.appendPlainText(out);
                       out += ")^(";
                       node.superscriptNode.appendPlainText(out);
                       out += ")";
                   },
                   [&](const Styled& node) { node.body.appendPlainText(out); },
                   [&](const OperatorName& node) { out += node.name; },
                   [&](const Accent& node) { node.body.appendPlainText(out); },
                   [&](const Overline& node) { node.body.appendPlainText(out); },
                   [&](const Underline& node) { node.body.appendPlainText(out); },
                   [&](const OverUnder& node) {
                       node.base.appendPlainText(out);
                       // Under comes before over, matching the subscript-first order of scripts. A
                       // sum with i below and n above reads "∑_(i)^(n)", and a missing part leaves
                       // no empty parentheses behind.
                       if (node.under) {
                           out += "_(";
                           node.under->appendPlainText(out);
                           out += ")";
                       }
                       if (node.over) {
                           out += "^(";
                           node.over->appendPlainText(out);
                           out += ")";
                       }
                   },
                   [&](const Delimited& node) {
                       out += node.left;
                       node.body.appendPlainText(out);
                       out += node.right;
                   },
                   [&](const Matrix& node) {
                       // Apart from cases, the environments look alike here: a pmatrix and a
                       // bmatrix holding a, b and c, d both print "[a, b; c, d]". A cases node
                       // with rows a and b prints "cases { a; b".
                       out += node.environment == MathEnvironment::cases ? "cases { " : "[";
                       for (std::size_t rowIndex = 0; rowIndex < node.rows.size(); ++rowIndex) {
                           // Separators go before each element except the first, so there is no
                           // trailing one; an empty matrix prints "[]".
                           if (rowIndex > 0) {
                               out += "; ";
                           }
                           const std::vector<MathNode>& cells = node.rows[rowIndex];
                           for (std::size_t cellIndex = 0; cellIndex < cells.size(); ++cellIndex) {
                               if (cellIndex > 0) {
                                   out += ", ";
                               }
                               cells[cellIndex].appendPlainText(out);
                           }
                       }
                       // The cases form has no closing brace.
                       if (node.environment != MathEnvironment::cases) {
                           out += "]";
                       }
                   },
                   [&](const Spacing& node) {
                       // A negative space pulls its neighbours together, so it adds nothing. The
                       // other widths, even qquad, collapse to one space.
                       if (node.spacing != MathSpacing::negativeThin) {
                           out += " ";
                       }
                   },
                   [&](const Space&) { out += " "; },
               },
               *value_);
}

std::string MathNode::accessibilityDescription() const {
    std::string out;
    appendAccessibilityDescription(out);
    return out;
}

// Words are produced only for the cases listed; the generic lambda at the end sends the rest to
// the plain form. That switch covers the whole subtree: a row holding a fraction a over b is
// described as "(a)/(b)", while the same fraction as the root, or directly inside a radical, is
// spelled out. A case newly added to the variant falls into the generic branch without a compile
// error.
void MathNode::appendAccessibilityDescription(std::string& out) const {
    std::visit(Overloaded{
                   [&](const Fraction& fraction) {
                       out += "fraction, numerator ";
                       fraction.numerator.appendAccessibilityDescription(out);
                       out += ", denominator ";
                       fraction.denominator.appendAccessibilityDescription(out);
                   },
                   [&](const Radical& radical) {
                       out += "square root of ";
                       radical.radicand.appendAccessibilityDescription(out);
                   },
                   [&](const Superscript& node) {
                       // Children are described by this same method, so nesting is spoken: the
                       // root of x squared becomes "square root of x, superscript 2".
                       node.base.appendAccessibilityDescription(out);
                       out += ", superscript ";
                       node.exponent.appendAccessibilityDescription(out);
                   },
                   [&](const Subscripted& node) {
                       node.base.appendAccessibilityDescription(out);
                       out += ", subscript ";
                       node.subscriptNode.appendAccessibilityDescription(out);
                   },
                   [&](const Scripts& node) {
                       node.base.appendAccessibilityDescription(out);
                       out += ", subscript ";
                       node.subscriptNode.appendAccessibilityDescription(out);
                       out += ", superscript ";
                       node.superscriptNode.appendAccessibilityDescription(out);
                   },
                   [&](const Matrix& node) {
                       // Rows may differ in length, so the widest one gives the column count: rows
                       // of 2 and 3 cells are announced as 3 columns, and a matrix without rows as
                       // 0.
                       std::size_t columns = 0;
                       for (const std::vector<MathNode>& row : node.rows) {
                           columns = std::max(columns, row.size());
                       }
                       out += rawValue(node.environment);
                       out += ", ";
                       out += std::to_string(node.rows.size());
                       out += " rows, ";
                       out += std::to_string(columns);
                       out += " columns, ";
                       // The cells follow in plain form after the size, so a pmatrix ends up as
                       // "pmatrix, 2 rows, 2 columns, [a, b; c, d]".
                       appendPlainText(out);
                   },
                   [&](const auto&) { appendPlainText(out); },
               },
               *value_);
}

namespace {

// Indexed by the numeric Kind, so the order must match that enumeration; entry 9, for instance, is
// operatorName. The array takes its length from the list, so a forgotten name is not reported by
// the compiler.
constexpr const char* kindNames[] = {
    "row",          "symbol", "text",      "fraction",  "radical",   "superscript", "subscripted",
    "scripts",      "styled", "operatorName", "accent", "overline",  "underline",   "overUnder",
    "delimited",    "matrix", "spacing",   "space",
};

// Declared ahead because the list helper and this function call each other.
void appendDebug(const MathNode& node, std::string& out);

// An empty list adds nothing, so a default node prints as "row()".
void appendDebugList(const std::vector<MathNode>& nodes, std::string& out) {
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        if (index > 0) {
            out += ", ";
        }
        appendDebug(nodes[index], out);
    }
}

// Being a free function, it reads the node through the public kind() and value(). It writes the
// case name, an opening parenthesis, the payload and a closing parenthesis, so x squared becomes
// "superscript(symbol(x), symbol(2))". Text is copied without quotes or escaping, so the output is
// for reading and cannot be parsed back reliably. Inside the lambdas, a parameter called node
// hides the outer one and is the payload.
void appendDebug(const MathNode& node, std::string& out) {
    out += kindNames[static_cast<std::size_t>(node.kind())];
    out += "(";
    std::visit(Overloaded{
                   [&](const MathNode::Row& row) { appendDebugList(row.items, out); },
                   [&](const MathNode::Symbol& symbol) { out += symbol.text; },
                   [&](const MathNode::Text& text) { out += text.text; },
                   [&](const MathNode::Fraction& node) { appendDebugList({node.numerator, node.denominator}, out); },
                   [&](const MathNode::Radical& node) { appendDebug(node.radicand, out); },
                   [&](const MathNode::Superscript& node) { appendDebugList({node.base, node.exponent}, out); },
                   [&](const MathNode::Subscripted& node) { appendDebugList({node.base, node.subscriptNode}, out); },
                   [&](const MathNode::Scripts& node) {
                       appendDebugList({node.base, node.subscriptNode, node.superscriptNode}, out);
                   },
                   [&](const MathNode::Styled& node) {
                       out += rawValue(node.style);
                       out += ", ";
                       appendDebug(node.body, out);
                   },
                   [&](const MathNode::OperatorName& node) {
                       out += node.name;
                       // The flag shows only when set: "operatorName(lim, limits)" against
                       // "operatorName(sin)".
                       out += node.limits ? ", limits" : "";
                   },
                   [&](const MathNode::Accent& node) {
                       out += rawValue(node.accent);
                       out += ", ";
                       appendDebug(node.body, out);
                   },
                   [&](const MathNode::Overline& node) { appendDebug(node.body, out); },
                   [&](const MathNode::Underline& node) { appendDebug(node.body, out); },
                   [&](const MathNode::OverUnder& node) {
                       appendDebug(node.base, out);
                       out += ", over: ";
                       // Both branches of the conditional must have type void, hence the cast
                       // around the append. Unlike the plain form, an absent part is spelled
                       // "none", and over is printed before under.
                       node.over ? appendDebug(*node.over, out) : void(out += "none");
                       out += ", under: ";
                       node.under ? appendDebug(*node.under, out) : void(out += "none");
                   },
                   [&](const MathNode::Delimited& node) {
                       // An empty delimiter still keeps its place between the commas, so an
                       // invisible left side shows as "delimited(, " followed by the body.
                       out += node.left;
                       out += ", ";
                       appendDebug(node.body, out);
                       out += ", ";
                       out += node.right;
                   },
                   [&](const MathNode::Matrix& node) {
                       out += rawValue(node.environment);
                       // Brackets around each row keep the shape visible, including rows of
                       // unequal length and empty rows, which print as "[]".
                       for (const std::vector<MathNode>& row : node.rows) {
                           out += ", [";
                           appendDebugList(row, out);
                           out += "]";
                       }
                   },
                   [&](const MathNode::Spacing& node) { out += rawValue(node.spacing); },
                   [&](const MathNode::Space&) {},
               },
               node.value());
    out += ")";
}

} // namespace

std::string MathNode::debugDescription() const {
    std::string out;
    appendDebug(*this, out);
    return out;
}

std::ostream& operator<<(std::ostream& stream, const MathNode& node) { return stream << node.debugDescription(); }

} // namespace velto

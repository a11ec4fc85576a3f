#pragma once

#include <string>
#include <vector>

// The pieces random math sources are made of, and formulas that parse,
// shared by the fuzz tests of the parser and of the typesetter.
namespace velto::MathFuzzCorpus {

inline const std::vector<std::string> mathTokens = {
    "\\", "{", "}", "^", "_", "&", "\\\\", " ", "x", "1", "+", "(", ")", "[", "]", "|", ".", ",", ";", "!",
    "\\frac", "\\sqrt", "\\left", "\\right", "\\begin{matrix}", "\\end{matrix}", "\\begin{cases}", "\\end{cases}",
    "\\begin{foo}", "\\text", "\\operatorname", "\\overset", "\\mathbf", "\\vec", "\\alpha", "\\sum", "\\lim", "\\sin",
    "\\langle", "\\quad", "\\,", "\\end", "\\begin",
};

inline const std::vector<std::string> validFormulas = {
    "x^2 + y_i^2 = \\frac{1}{2}",
    "\\sum_{i=1}^n \\alpha_i \\cdot x^{i}",
    "\\left( \\frac{a}{b} \\right) \\quad \\sqrt{\\overline{z}}",
    "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}",
    "\\begin{cases} x & y \\\\ \\text{else} & 0 \\end{cases}",
    "\\overset{!}{=} \\underset{k}{\\max} \\operatorname{sgn}(x)",
    "\\mathbf{v} \\times \\vec{w} \\, \\hat{n} \\ddot{x}",
    "\\left\\langle \\psi \\right| e^{-i \\pi}",
};

} // namespace velto::MathFuzzCorpus

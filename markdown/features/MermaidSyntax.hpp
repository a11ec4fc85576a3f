#pragma once

#include <string_view>

// Mermaid diagrams are fenced code blocks whose info string is this word.
namespace velto::MermaidSyntax {

inline constexpr std::string_view infoWord = "mermaid";

} // namespace velto::MermaidSyntax

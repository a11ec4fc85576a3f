#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::MermaidFeature {

// "Mermaid": names the diagram construct (fenced code whose info string is
// `MermaidSyntax::infoWord`); it has no hooks and produces no kinds. The
// editing engine binds its behaviour to the name. Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::MermaidFeature

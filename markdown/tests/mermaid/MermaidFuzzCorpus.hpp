#pragma once

#include <string>
#include <vector>

// The pieces random Mermaid sources are made of, and diagrams that parse,
// shared by the fuzz tests of the parser and of the renderer.
namespace velto::MermaidFuzzCorpus {

inline const std::vector<std::string> mermaidTokens = {
    "\n", "\r", "\r\n", " ", "-->", "---", "-.->", "==>", "|", "[", "]", "(", ")", "((", "))", "{", "}", "\"", "\\",
    "\\\"", ":", ",", "A", "B", "x_1", "subgraph s [T]\n", "end\n", "graph TD\n", "flowchart LR\n",
    "sequenceDiagram\n", "participant ", "actor ", " as ", "Note over A,B: ", "Note left of ", "activate ",
    "deactivate ", "loop ", "alt ", "else ", "par ", "and ", "opt ", "autonumber\n", "->>", "-->>", "-x", "--)", "->",
    "%%", "%%{", "style ", "click ",
};

inline const std::vector<std::string> validDiagrams = {
    "graph TD\nA[Start] --> B{Is it?}\nB -->|Yes| C((Done))\nB -.-> D(Retry)\nD ==> A\n",
    "flowchart LR\nsubgraph one [First]\n  a1-->a2\nend\nsubgraph two [\"Second\"]\n  b1---b2\nend\na2-->b1\n",
    "sequenceDiagram\nparticipant A as Alice\nactor B\nA->>B: Hello\nB-->>A: Hi\nNote over A,B: chat\n",
    "sequenceDiagram\nautonumber\nloop Every minute\nA-)B: ping\nalt ok\nB--xA: fail\nelse\nB->A: ok\nend\nend\n",
    "sequenceDiagram\npar one\nA->B: x\nand two\nC->D: y\nend\nactivate A\ndeactivate A\n",
};

} // namespace velto::MermaidFuzzCorpus

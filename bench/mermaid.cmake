# Mermaid diagrams: the flowchart layout of 2,048 nodes and 4,096 edges beside
# a plain Kahn topological order of the same graph; cold renders of a
# 200-node flowchart and a 140-message sequence diagram beside their parse;
# their first draw into a 2x image beside plain QPainter calls at the same
# places, and later draws beside a plain drawImage of the same pixel size.
velto_benchmark(mermaid ${CMAKE_CURRENT_LIST_DIR}/MermaidBench.cpp velto_desktop_text)

# Math typesetting of 50 everyday formulas at 20 pt in display style: cold
# (cache emptied before each) beside the parse alone and the source shaped as
# one line, and warm cache hits beside a bare hash map lookup of the same keys.
velto_benchmark(math ${CMAKE_CURRENT_LIST_DIR}/MathBench.cpp velto_desktop_text)

# The canvas's accessibility answers over a band of 262,144 bytes of mixed
# Markdown: the value, a fresh element tree and the bridge's offset map, each
# beside reading the same bytes from the source.
velto_benchmark(accessibility ${CMAKE_CURRENT_LIST_DIR}/AccessibilityBench.cpp velto_desktop_canvas)

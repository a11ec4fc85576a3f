# The format bar's refresh and placement after caret moves through a 64 KiB
# mixed band, beside one linear pass over the band's spans.
velto_benchmark(formatbar ${CMAKE_CURRENT_LIST_DIR}/FormatBarBench.cpp velto_desktop_canvas)

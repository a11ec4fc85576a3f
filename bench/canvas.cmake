# The canvas's band re-parse in the middle of 1, 16 and 64 MiB documents
# beside the layout engine alone on the same range, and a far seek in passes.
velto_benchmark(canvas ${CMAKE_CURRENT_LIST_DIR}/CanvasBench.cpp velto_desktop_canvas)

# The canvas's band re-parse in the middle of 1, 16 and 64 MiB documents
# beside the layout engine alone on the same range, a far seek in passes, and
# one drawing pass of the viewport beside Qt's drawText of the same text.
velto_benchmark(canvas ${CMAKE_CURRENT_LIST_DIR}/CanvasBench.cpp velto_desktop_canvas)

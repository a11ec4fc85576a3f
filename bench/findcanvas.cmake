# The canvas's incremental find over 16 MiB on the real main loop: slices,
# the longest slice and the wall time beside one uncut search in the same run.
velto_benchmark(findcanvas ${CMAKE_CURRENT_LIST_DIR}/FindCanvasBench.cpp velto_desktop_canvas)

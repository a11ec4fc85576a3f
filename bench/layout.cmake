# The layout engine on a 64 KiB mixed band with a width-caching measurer and
# with the canvas's own measurer, beside the caching measurer called once per
# word and space in a bare loop; typing into a long paragraph through a canvas.
velto_benchmark(layout ${CMAKE_CURRENT_LIST_DIR}/LayoutBench.cpp velto_editor_layout velto_desktop_text
  velto_desktop_canvas)

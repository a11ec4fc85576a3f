# Typing into a paragraph in the middle of 1, 16 and 64 MiB documents through
# the canvas's plan application, each keystroke followed by one drawing pass,
# and heading-slug navigation on 16 MiB.
velto_benchmark(caret ${CMAKE_CURRENT_LIST_DIR}/CaretBench.cpp velto_desktop_canvas)

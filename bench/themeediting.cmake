# A committed edit of the Themes window's editing model (set then read back a
# colour field of a built-in theme), beside one JSON parse and dump of the
# same definition's text.
velto_benchmark(themeediting ${CMAKE_CURRENT_LIST_DIR}/ThemeEditingBench.cpp velto_studio)

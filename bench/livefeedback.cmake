# Conflict markers laid out again on a 64 KiB mixed band, as every refresh
# does, with 512 and 16 conflicts each inside its own display line; beside
# them one pass over the band's lines and one text projection alone.
velto_benchmark(livefeedback ${CMAKE_CURRENT_LIST_DIR}/LiveFeedbackBench.cpp velto_desktop_canvas)

# Inline text: one screen of a mixed document built, projected, shaped and
# drawn with its decorations, beside QPainter::drawText of the same strings
# and beside the same frame without the inline-math cache.
velto_benchmark(inlinetext ${CMAKE_CURRENT_LIST_DIR}/InlineTextBench.cpp velto_desktop_text)

# The text measurer: cold and warm widths of a mixed band beside Qt's font
# metrics, and drawing shaped lines beside QPainter::drawText.
velto_benchmark(textmeasure ${CMAKE_CURRENT_LIST_DIR}/TextMeasureBench.cpp velto_desktop_text)

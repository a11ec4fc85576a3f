# Typing into 1, 16 and 64 MiB documents through the document and its window
# (journal, token badge, text checking, live edits), with and without three
# large images in view, beside the viewport drawn alone.
velto_benchmark(keystroke ${CMAKE_CURRENT_LIST_DIR}/KeystrokeBench.cpp velto_desktop_document)

# Opening a document at 1, 16 and 64 MiB with Live Edits off and on, each
# phase on its own, beside read() of the whole file and memchr over it.
velto_benchmark(docopen ${CMAKE_CURRENT_LIST_DIR}/DocumentOpenBench.cpp velto_desktop_document)

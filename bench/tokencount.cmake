# The token estimate's recount in a document window at 1 and 60 MiB, beside a
# bare byte-table loop over the same sample size.
velto_benchmark(tokencount ${CMAKE_CURRENT_LIST_DIR}/TokenCountBench.cpp velto_desktop_document)

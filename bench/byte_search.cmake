velto_benchmark(byte_search ${CMAKE_CURRENT_LIST_DIR}/ByteSearchBench.cpp velto_markdown_source)

# The token estimate's profile detection on a 64 KiB sample and its badge
# text, beside one std::count pass over the same bytes.
velto_benchmark(tokens ${CMAKE_CURRENT_LIST_DIR}/TokenEstimateBench.cpp velto_editor_tokens)

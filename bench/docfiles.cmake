# Baseline capture and guarded save at 1, 16 and 60 MiB, beside a plain copy
# and a plain write + fsync + rename of the same bytes.
velto_benchmark(docfiles ${CMAKE_CURRENT_LIST_DIR}/DocumentFilesBench.cpp velto_desktop_documents)

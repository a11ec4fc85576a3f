# Incremental parsing: an edit's shift, reconcile and band parse on large
# documents beside md4c re-parsing them whole, and a far seek through the
# structural index beside a state-only scan of the whole document; footnote
# discovery after an edit beside discovery of the whole document.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELTO_BENCH_INCREMENTAL_MD4C REQUIRED IMPORTED_TARGET md4c)
velto_benchmark(incremental ${CMAKE_CURRENT_LIST_DIR}/IncrementalBench.cpp velto_markdown_incremental
  velto_markdown_indexes velto_markdown_storage PkgConfig::VELTO_BENCH_INCREMENTAL_MD4C)

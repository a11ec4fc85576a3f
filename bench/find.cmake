# Find sessions over a mapped document, beside memcpy measured in the same
# run, and regular expressions beside RE2 and PCRE2-JIT on the same bytes
# (both linked into this benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELTO_BENCH_RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(VELTO_BENCH_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)

velto_benchmark(find ${CMAKE_CURRENT_LIST_DIR}/FindBench.cpp velto_editor_find
  PkgConfig::VELTO_BENCH_RE2 PkgConfig::VELTO_BENCH_PCRE2)

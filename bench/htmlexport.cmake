# A whole document exported to an HTML page, beside md4c's HTML renderer and
# cmark-gfm's on the same bytes (both linked into this benchmark only). Uses
# the realistic documents that parse.cmake generates.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELTO_BENCH_HTML_MD4C REQUIRED IMPORTED_TARGET md4c-html)
pkg_check_modules(VELTO_BENCH_HTML_CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)

velto_benchmark(htmlexport ${CMAKE_CURRENT_LIST_DIR}/HTMLExportBench.cpp velto_editor_html velto_editor_theme
  PkgConfig::VELTO_BENCH_HTML_MD4C PkgConfig::VELTO_BENCH_HTML_CMARK_GFM)
add_dependencies(velto_bench_htmlexport velto_bench_parse_document)
target_compile_definitions(velto_bench_htmlexport PRIVATE
  VELTO_REALISTIC_DOCUMENT="${CMAKE_CURRENT_BINARY_DIR}/realistic-16mib.md"
  VELTO_INTERNATIONAL_DOCUMENT="${CMAKE_CURRENT_BINARY_DIR}/realistic-international-16mib.md")

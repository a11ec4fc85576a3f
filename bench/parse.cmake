# Whole-document parsing through the container engine, beside md4c and
# cmark-gfm on the same bytes (linked into this benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELTO_BENCH_MD4C REQUIRED IMPORTED_TARGET md4c)
pkg_check_modules(VELTO_BENCH_CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)

set(VELTO_REALISTIC_DOCUMENT ${CMAKE_CURRENT_BINARY_DIR}/realistic-16mib.md)
add_custom_command(
  OUTPUT ${VELTO_REALISTIC_DOCUMENT}
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tools/generate_realistic_markdown.py ${VELTO_REALISTIC_DOCUMENT}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tools/generate_realistic_markdown.py
  COMMENT "Generating the realistic Markdown document for the parse benchmark")
set(VELTO_INTERNATIONAL_DOCUMENT ${CMAKE_CURRENT_BINARY_DIR}/realistic-international-16mib.md)
add_custom_command(
  OUTPUT ${VELTO_INTERNATIONAL_DOCUMENT}
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tools/generate_realistic_markdown.py ${VELTO_INTERNATIONAL_DOCUMENT}
          16777216 --international
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tools/generate_realistic_markdown.py
  COMMENT "Generating the international realistic Markdown document for the parse benchmark")
add_custom_target(velto_bench_parse_document DEPENDS ${VELTO_REALISTIC_DOCUMENT} ${VELTO_INTERNATIONAL_DOCUMENT})

velto_benchmark(parse ${CMAKE_CURRENT_LIST_DIR}/ParseBench.cpp velto_markdown_parse
  PkgConfig::VELTO_BENCH_MD4C PkgConfig::VELTO_BENCH_CMARK_GFM)
add_dependencies(velto_bench_parse velto_bench_parse_document)
target_compile_definitions(velto_bench_parse PRIVATE VELTO_REALISTIC_DOCUMENT="${VELTO_REALISTIC_DOCUMENT}"
  VELTO_INTERNATIONAL_DOCUMENT="${VELTO_INTERNATIONAL_DOCUMENT}")

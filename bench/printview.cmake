# Preparing a print of the first MiB of the realistic document (source
# snapshot, export, reopening) beside the PDF export of the same bytes, and
# every page printed to a PDF file. Uses the realistic document that
# parse.cmake generates.
velto_benchmark(printview ${CMAKE_CURRENT_LIST_DIR}/PrintViewBench.cpp velto_desktop_export Qt6::Gui Qt6::PrintSupport)
add_dependencies(velto_bench_printview velto_bench_parse_document)
target_compile_definitions(velto_bench_printview PRIVATE
  VELTO_REALISTIC_DOCUMENT="${CMAKE_CURRENT_BINARY_DIR}/realistic-16mib.md")

# The first MiB of the realistic document exported to Letter PDF pages,
# beside Qt's own Markdown path on the same bytes. Uses the realistic
# document that parse.cmake generates.
velto_benchmark(pdfexport ${CMAKE_CURRENT_LIST_DIR}/PDFExportBench.cpp velto_desktop_export Qt6::Gui)
add_dependencies(velto_bench_pdfexport velto_bench_parse_document)
target_compile_definitions(velto_bench_pdfexport PRIVATE
  VELTO_REALISTIC_DOCUMENT="${CMAKE_CURRENT_BINARY_DIR}/realistic-16mib.md")

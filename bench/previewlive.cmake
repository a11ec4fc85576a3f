# One live-preview update of a 1 MiB file beside the preview canvas's own
# reparse and layout, with the background capture beside them. Uses the
# realistic document that parse.cmake generates.
velto_benchmark(previewlive ${CMAKE_CURRENT_LIST_DIR}/PreviewLiveBench.cpp velto_desktop_previews benchmark::benchmark_main)
add_dependencies(velto_bench_previewlive velto_bench_parse_document)
target_compile_definitions(velto_bench_previewlive PRIVATE
  VELTO_REALISTIC_DOCUMENT="${CMAKE_CURRENT_BINARY_DIR}/realistic-16mib.md")

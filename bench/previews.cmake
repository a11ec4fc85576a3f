# The thumbnailer's wall time from start to exit on the first MiB of the
# realistic document, a page at 1024 and a card at 128, beside a program
# that only starts a Qt application offscreen and registers the fonts
# (started the same way, with the session bus disabled), and beside the PNG
# encoding of the written page alone. Ratios to the baseline are counters.
velto_benchmark(previews ${CMAKE_CURRENT_LIST_DIR}/PreviewsBench.cpp velto_desktop_previews velto_thumbnailer
  velto_platform_process Qt6::Widgets)
add_executable(velto_bench_previews_startup ${CMAKE_CURRENT_LIST_DIR}/PreviewsStartupMain.cpp)
target_link_libraries(velto_bench_previews_startup PRIVATE velto_options velto_desktop_fonts velto_platform_bundle
  Qt6::Widgets)
add_dependencies(velto_bench_previews velto_bench_parse_document velto-thumbnailer velto_bench_previews_startup)
target_compile_definitions(velto_bench_previews PRIVATE
  VELTO_REALISTIC_DOCUMENT="${CMAKE_CURRENT_BINARY_DIR}/realistic-16mib.md"
  VELTO_THUMBNAILER_BINARY="$<TARGET_FILE:velto-thumbnailer>"
  VELTO_STARTUP_BINARY="$<TARGET_FILE:velto_bench_previews_startup>")
# One live-preview update of a 1 MiB file beside the preview canvas's own
# reparse and layout, with the background capture beside them.
target_sources(velto_bench_previews PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PreviewLiveBench.cpp)

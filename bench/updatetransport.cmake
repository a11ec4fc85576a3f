# Downloading a 256 MiB update archive from the loopback HTTPS server through
# the update transport, beside a bare libcurl transfer of the same URL.
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BenchCurl REQUIRED IMPORTED_TARGET libcurl)
velto_benchmark(updatetransport ${CMAKE_CURRENT_LIST_DIR}/UpdateTransportBench.cpp velto_desktop_updatecore
  OpenSSL::SSL Qt6::Core PkgConfig::BenchCurl)
target_compile_definitions(velto_bench_updatetransport PRIVATE
  VELTO_NET_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/platform/tests/fixtures/net")

# Verifying a 256 MiB update archive in the page cache, beside the least work
# its check needs (a read into fresh memory and one SHA-512 pass) and the
# SHA-512 pass alone.
velto_benchmark(updatesignature ${CMAKE_CURRENT_LIST_DIR}/UpdateSignatureBench.cpp velto_desktop_updatecore)

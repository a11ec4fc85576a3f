# The two walks of an update over whole bundles: the seal check of a
# 256 MiB, 2,000-file bundle beside one BLAKE2b pass over 256 MiB in memory,
# and the extraction of a 512 MiB, 4,000-file zip beside bsdtar.
velto_benchmark(updatestaging ${CMAKE_CURRENT_LIST_DIR}/UpdateStagingBench.cpp velto_desktop_updatecore)

# Image loading: a 24-megapixel JPEG loaded as a 1280-pixel thumbnail beside a
# full decode and smooth scale, and the checked local read of a 100 KiB file
# four folders below the root beside a plain open and read.
velto_benchmark(images ${CMAKE_CURRENT_LIST_DIR}/ImagesBench.cpp velto_desktop_images)

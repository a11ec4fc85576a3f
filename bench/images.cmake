# Image loading: a 24-megapixel JPEG loaded as a 1280-pixel thumbnail beside a
# full decode and smooth scale, and the checked local read of a 100 KiB file
# four folders below the root beside a plain open and read.
velto_benchmark(images ${CMAKE_CURRENT_LIST_DIR}/ImagesBench.cpp velto_desktop_images)
# A document window opened on a short document ending in three 6000 × 4000
# JPEGs in view, then typed into at its end: pictures loaded while laying out
# (the baseline) beside loaded later on the work queue.
velto_benchmark(images_canvas ${CMAKE_CURRENT_LIST_DIR}/ImagesCanvasBench.cpp velto_desktop_canvas Qt6::Widgets)

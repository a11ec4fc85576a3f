# Rich blocks: what a band layout asks of 20 cached blocks (recognition and
# render-cache lookups) beside hashing their bytes and walking their spans;
# warm canvas drawing of a formula, a 200-node diagram and a large picture
# into a 2x image beside drawing the same lines or bitmap directly (and, for
# the formula, the same lines over one plain fill of the block: the least any
# panel costs). A diagram's first draw (a new image of it) beside its drawing
# routine alone straight onto the same target. Drawing is timed by the wall
# clock, since Qt blends large images on worker threads as well.
velto_benchmark(richblocks ${CMAKE_CURRENT_LIST_DIR}/RichBlocksBench.cpp velto_desktop_text velto_markdown_parse)

# Hit testing at the middle of every display line and a caret moved down from
# every line of a 64 KiB mixed band, beside one text projection and one
# concealment pass alone.
velto_benchmark(hitmotion ${CMAKE_CURRENT_LIST_DIR}/HitMotionBench.cpp velto_desktop_canvas)

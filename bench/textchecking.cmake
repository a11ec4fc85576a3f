# Text checking beside the least work each part could do: the projection of a
# 64 KiB mixed band beside one word pass over its prose (and one pass over
# the band's spans); the marks of every display line with 2,048 marks beside
# a bare search; typing substitutions over 10,000 keystrokes beside one
# projection build (and Hunspell's suggest for the keystrokes that end a
# misspelt word), with a word-boundary pass over 256 units; one full check of
# a 16,384-unit text on the checker's queue beside Hunspell's spell alone.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
velto_benchmark(textchecking ${CMAKE_CURRENT_LIST_DIR}/TextCheckingBench.cpp velto_desktop_canvas PkgConfig::BENCH_HUNSPELL)

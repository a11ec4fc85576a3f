# Diff and replay of a changed file under 100 local edits, beside memcmp over
# the same two mappings.
velto_benchmark(liveedit ${CMAKE_CURRENT_LIST_DIR}/LiveEditBench.cpp velto_editor_liveedit)

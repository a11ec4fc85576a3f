# The document's merge of an outside change on 15 MiB with 100 local edits
# (main-thread part and utility part), beside the engine's replay alone; and
# turning Live Edits on over the file's own mapping at 1, 16 and 60 MiB,
# beside the baseline capture and a copy_file_range of the same file.
velto_benchmark(liveflow ${CMAKE_CURRENT_LIST_DIR}/LiveFlowBench.cpp velto_desktop_document)

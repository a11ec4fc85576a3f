# Recording into the recovery journal on the typing thread (median and p99
# per transaction while the writer drains), beside an uncontended mutex and a
# copy of the same plan, and sustained frames and flushes per second.
velto_benchmark(journal ${CMAKE_CURRENT_LIST_DIR}/JournalBench.cpp velto_desktop_recovery)

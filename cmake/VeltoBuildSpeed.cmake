# What keeps a cold build short: components compiled in unity batches, and
# the fastest linker the machine has.

# Unity batches: each component's sources compile a few at a time in one
# translation unit, so the shared headers are read and their templates
# instantiated once per batch rather than once per file. A file whose
# file-local names clash with a neighbour's is kept apart with
# velto_unity_apart() in its folder's CMakeLists.txt. Both presets turn it
# on; -DVELTO_UNITY_BUILD=OFF compiles file by file.
option(VELTO_UNITY_BUILD "Compile each component's sources in unity batches" ON)
set(VELTO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
if(VELTO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELTO_UNITY_BATCH_SIZE})
endif()

# velto_unity_apart(<files...>): compiles the named sources (relative to the
# current folder) on their own, outside the unity batches.
function(velto_unity_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# velto_light_test_programs(<folders...>): the test programs defined in the
# folders compile without optimisation in every build. They hold checks, not
# the product: unoptimised they compile about a quarter faster than at -O1,
# and their time is spent in the product's code, which keeps the build's
# level, as do the benchmarks.
set(VELTO_TEST_PROGRAM_OPTIONS -O0)
function(velto_light_test_programs)
  foreach(folder ${ARGN})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
        target_compile_options(${target} PRIVATE ${VELTO_TEST_PROGRAM_OPTIONS})
      endif()
    endforeach()
  endforeach()
endfunction()

# mold, else lld, else the compiler's default linker.
include(CheckLinkerFlag)
set(VELTO_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: mold, else lld, else the default)")
set(velto_linker "${VELTO_LINKER}")
if("${velto_linker}" STREQUAL "")
  foreach(candidate mold lld)
    check_linker_flag(CXX -fuse-ld=${candidate} VELTO_LINKER_${candidate}_WORKS)
    if(VELTO_LINKER_${candidate}_WORKS)
      set(velto_linker ${candidate})
      break()
    endif()
  endforeach()
endif()
if(NOT "${velto_linker}" STREQUAL "")
  add_link_options(-fuse-ld=${velto_linker})
endif()

# Test order: a cold ctest run (no timings of an earlier run) starts tests in
# the order they are defined, so a test of minutes defined last would run
# alone at the end while the other cores idle. The tests named here start
# first: their COST is the seconds they take in a sanitizer build, which
# ctest's own timings replace after a first run.

# velto_slow_tests(<test program> <seconds> <Suite.Test>...): the program's
# named tests (as GoogleTest lists them) start before the tests without a
# cost, and before those with a lower one. Called after the program's tests
# are discovered (velto_component, velto_program_tests); a name the program
# no longer lists is passed over.
function(velto_slow_tests target seconds)
  get_target_property(prefix ${target} VELTO_TEST_PREFIX)
  if(NOT prefix)
    message(FATAL_ERROR "velto_slow_tests: ${target} has no discovered tests")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_order_${seconds}.cmake)
  set(text "")
  foreach(name ${ARGN})
    string(APPEND text "list(FIND ${target}_TESTS [==[${prefix}.${name}]==] found)\n"
      "if(NOT found EQUAL -1)\n"
      "  set_tests_properties([==[${prefix}.${name}]==] PROPERTIES COST ${seconds})\n"
      "endif()\n")
  endforeach()
  file(WRITE ${file} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

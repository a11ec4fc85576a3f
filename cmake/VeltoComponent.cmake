# Shared compile options and the component helper used by every library.
#
# A library is a set of components, one per concern folder. Each component is
# a static library of its folder's sources (an interface library when the
# folder holds headers only) with its own test executable built from
# tests/<folder>/. Components build and test on their own, so a change in one
# concern recompiles and relinks only what depends on it.

add_library(velto_options INTERFACE)
target_include_directories(velto_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_features(velto_options INTERFACE cxx_std_23)
target_compile_options(velto_options INTERFACE -Wall -Wextra)
if(VELTO_SANITIZE)
  # The sanitizers' instrumentation makes GCC's flow analysis report
  # uninitialised reads inside the standard library (std::regex) that are not there.
  target_compile_options(velto_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    -Wno-maybe-uninitialized)
  target_link_options(velto_options INTERFACE -fsanitize=address,undefined)
  # The sanitizers' metadata gives a position-independent program millions of
  # relocations, applied at every start (a third of a small test's time), so
  # this build's programs link at a fixed address.
  target_link_options(velto_options INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# velto_discovered_environment(<out> <NAME=value list>): the list as one
# ENVIRONMENT value for gtest_discover_tests(... DISCOVERY_MODE POST_BUILD).
# Its separators pass gtest_discover_tests, the build-time discovery command
# and its script; nine backslashes before each is what reaches the discovered
# tests as a plain separator (fewer split the list into further properties).
function(velto_discovered_environment out environment)
  string(REPLACE ";" [[\\\\\\\\\;]] escaped "${environment}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# velto_component(<library> <folder> [DEPS targets...] [TEST_DEPS targets...]
#                 [EXTRA_FOLDERS folders...] [ENVIRONMENT NAME=value...]
#                 [TIMEOUT seconds])
# Defines <library>_<folder> and, when tests are on, <library>_<folder>_tests.
# EXTRA_FOLDERS joins further folders (and their tests) into the same component,
# for concerns that call each other and so cannot link as separate libraries.
# ENVIRONMENT sets variables for every test of the component.
# TIMEOUT bounds each of the component's tests: a hang guard, long enough for
# the slowest one on a loaded two-core machine (default 90 s, ten times as
# long in sanitizer builds), so that only a runaway case fails, under its own
# name.
function(velto_component library folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;TEST_DEPS;EXTRA_FOLDERS;ENVIRONMENT" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(target ${library}_${name})
  set(sources "")
  set(headers "")
  set(tests "")
  foreach(member ${folder} ${ARG_EXTRA_FOLDERS})
    file(GLOB_RECURSE member_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${member}/*.cpp)
    file(GLOB_RECURSE member_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${member}/*.hpp)
    file(GLOB_RECURSE member_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${member}/*.cpp)
    list(APPEND sources ${member_sources})
    list(APPEND headers ${member_headers})
    list(APPEND tests ${member_tests})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_link_libraries(${target} PUBLIC velto_options ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE ${headers})
    target_link_libraries(${target} INTERFACE velto_options ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ${library}_COMPONENTS ${target})

  if(VELTO_BUILD_TESTS)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS}
        GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${target}_tests PRIVATE
        VELTO_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
      set(test_properties "")
      if(ARG_ENVIRONMENT)
        velto_discovered_environment(environment "${ARG_ENVIRONMENT}")
        list(APPEND test_properties ENVIRONMENT "${environment}")
      endif()
      set(timeout 90)
      if(ARG_TIMEOUT)
        set(timeout ${ARG_TIMEOUT})
      endif()
      if(VELTO_SANITIZE)
        math(EXPR timeout "${timeout} * 10")
      endif()
      gtest_discover_tests(${target}_tests
        TEST_PREFIX "${library}.${name}."
        DISCOVERY_MODE POST_BUILD
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${test_properties} TIMEOUT ${timeout})
      set_target_properties(${target}_tests PROPERTIES VELTO_TEST_PREFIX "${library}.${name}")
    endif()
  endif()
endfunction()

# velto_program_tests(<target> <prefix>): discovers the tests of a program's
# folder (they run the built program) under the desktop test environment,
# each bounded by 60 s (300 s in sanitizer builds).
function(velto_program_tests target prefix)
  velto_discovered_environment(environment "${VELTO_DESKTOP_TEST_ENVIRONMENT}")
  set(timeout 60)
  if(VELTO_SANITIZE)
    set(timeout 300)
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${prefix}." DISCOVERY_MODE POST_BUILD
    PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${timeout})
  set_target_properties(${target} PROPERTIES VELTO_TEST_PREFIX "${prefix}")
endfunction()

# velto_library(<library>): the library target that links all its components.
function(velto_library library)
  get_property(components GLOBAL PROPERTY ${library}_COMPONENTS)
  add_library(${library} INTERFACE)
  target_link_libraries(${library} INTERFACE ${components})
endfunction()

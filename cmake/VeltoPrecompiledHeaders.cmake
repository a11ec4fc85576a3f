# Precompiled headers: the headers most translation units read (cmake/pch/)
# are compiled once per kind of target, and every target of that kind loads
# them from there instead of parsing them again in each unity batch.
#
# A kind is the Qt level of the target's link closure (Widgets, Gui or Core)
# and whether it is a test program. Targets without Qt compile without: their
# sources read few headers, fewer than loading the header costs (in a
# sanitizer build the Qt-free parsers compiled a quarter slower with it).
# Each kind has one holder target that builds the header with the flags its
# users compile with: the same Qt modules' definitions and -fPIC, the
# sanitizers, and for test programs their optimisation level and GoogleTest.
# Users reuse the holder's header.
# GCC silently ignores a header whose flags or macros differ from the user's,
# so its warning is an error here: a mismatch fails the build and names the
# difference instead of slowing every batch down.
#
# -DVELTO_PRECOMPILED_HEADERS=OFF compiles without them (every source must
# still include what it uses; that build shows a missing include).
option(VELTO_PRECOMPILED_HEADERS "Share precompiled headers between targets of one kind" ON)

set(_velto_pch_folder ${CMAKE_CURRENT_LIST_DIR}/pch)
# Per Qt level, from 1 (Core) to 3 (Widgets): its name, header and module.
set(_velto_pch_level_names "" core gui widgets)
set(_velto_pch_level_headers ""
  ${_velto_pch_folder}/QtCore.hpp ${_velto_pch_folder}/QtGui.hpp ${_velto_pch_folder}/QtWidgets.hpp)
set(_velto_pch_level_qt "" Qt6::Core Qt6::Gui Qt6::Widgets)

# _velto_links(<target> <wanted> <out>): whether the link closure of <target>
# holds the target <wanted>.
function(_velto_links target wanted out)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  set(key _VELTO_LINKS_${target}_${wanted})
  get_property(known GLOBAL PROPERTY ${key} SET)
  if(known)
    get_property(found GLOBAL PROPERTY ${key})
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()
  set(found OFF)
  if(target STREQUAL wanted)
    set(found ON)
  endif()
  # Marked before the walk, so that a cycle ends.
  set_property(GLOBAL PROPERTY ${key} ${found})
  get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT deps)
    set(deps "")
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND deps ${own})
    endif()
  endif()
  foreach(dep IN LISTS deps)
    if(found)
      break()
    endif()
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(dep MATCHES "^\\$<" OR NOT TARGET "${dep}")
      continue()
    endif()
    _velto_links(${dep} ${wanted} found)
  endforeach()
  set_property(GLOBAL PROPERTY ${key} ${found})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# _velto_qt_level(<target> <out>): 3 when the link closure of <target> holds
# Qt Widgets, 2 Qt Gui, 1 Qt Core, else 0.
function(_velto_qt_level target out)
  foreach(level 3 2 1)
    list(GET _velto_pch_level_qt ${level} qt)
    _velto_links(${target} ${qt} found)
    if(found)
      set(${out} ${level} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} 0 PARENT_SCOPE)
endfunction()

# _velto_pch_holder(<level> <tests> <out>): the holder target of a kind,
# defined on first use.
function(_velto_pch_holder level tests out)
  list(GET _velto_pch_level_names ${level} name)
  set(holder velto_pch_${name})
  if(tests)
    set(holder ${holder}_tests)
  endif()
  if(NOT TARGET ${holder})
    set(source ${CMAKE_BINARY_DIR}/velto_pch/${holder}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// Builds the precompiled header that its kind of target reuses.\n")
    endif()
    add_library(${holder} OBJECT ${source})
    set_target_properties(${holder} PROPERTIES UNITY_BUILD OFF)
    list(GET _velto_pch_level_qt ${level} qt)
    target_link_libraries(${holder} PRIVATE velto_options ${qt})
    list(GET _velto_pch_level_headers ${level} headers)
    if(tests)
      target_link_libraries(${holder} PRIVATE GTest::gtest)
      target_compile_options(${holder} PRIVATE ${VELTO_TEST_PROGRAM_OPTIONS})
      list(APPEND headers ${_velto_pch_folder}/Tests.hpp)
    endif()
    target_precompile_headers(${holder} PRIVATE ${headers})
    target_compile_options(${holder} PRIVATE -Werror=invalid-pch)
  endif()
  set(${out} ${holder} PARENT_SCOPE)
endfunction()

# velto_precompiled_headers(): every library and program defined in the
# current folder reuses the precompiled header of its kind. Called last in
# each folder, where the folder's imported targets (pkg-config modules) can
# still be seen. Test programs are those whose name ends in _tests (see
# velto_light_test_programs).
function(velto_precompiled_headers)
  if(NOT VELTO_PRECOMPILED_HEADERS)
    return()
  endif()
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    # A program without the shared options (a test's stub) compiles without
    # the sanitizers, so no header of a sanitizer build fits it.
    _velto_links(${target} velto_options shared_options)
    if(NOT shared_options)
      continue()
    endif()
    _velto_qt_level(${target} level)
    if(level EQUAL 0)
      continue()
    endif()
    set(tests OFF)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
      set(tests ON)
    endif()
    _velto_pch_holder(${level} ${tests} holder)
    target_precompile_headers(${target} REUSE_FROM ${holder})
    target_compile_options(${target} PRIVATE -Werror=invalid-pch)
  endforeach()
endfunction()

# velto_without_precompiled_headers(<files...>): compiles the named sources
# (relative to the current folder) on their own and without the precompiled
# header. For GCC 12's false -Warray-bounds on std::string concatenation
# (std::string(count, c) + "text"), which the header's different inlining
# brings out in these files.
function(velto_without_precompiled_headers)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

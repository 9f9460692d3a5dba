# One static library per engine subsystem, one test program per subsystem.
# Sources are globbed so a new file needs no edit here; CONFIGURE_DEPENDS makes
# the build notice files that appear or vanish.

# A test build without GoogleTest would silently have no tests.
if(ZC_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# zc_subsystem(NAME DEPENDS a b c)
#   builds library zc_NAME from engine/NAME/*.cpp (recursively).
function(zc_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_LIBS;PUBLIC_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A subsystem whose first sources have not landed yet still links.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(zc_${name} STATIC ${sources})
  target_include_directories(zc_${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
  target_compile_options(zc_${name} PRIVATE ${ZC_WARNINGS})
  # Sanitized code takes long to compile, and an engine source's own lines are
  # few beside the headers it parses: eight to a unit halve the engine's share
  # of the test command's build. Builds by hand stay one source to a unit, so
  # they still catch a source that leans on another's includes.
  if(ZC_UNITY_ENGINE)
    set_target_properties(zc_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(zc_${name} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(zc_${name} PUBLIC zc_${dep})
  endforeach()
  target_link_libraries(zc_${name} PRIVATE ${ARG_PRIVATE_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
endfunction()

# zc_test_program(TARGET)
#   what every GoogleTest program shares. Its own code is assertions run once:
#   optimising it under the sanitizers made a third of a build from scratch,
#   and the engine it tests keeps the build's flags. GoogleTest and the
#   standard headers nearly every test includes are parsed once per program.
#   Test sources are compiled eight to a unit: a test file is mostly expansions
#   of GoogleTest's macros and of the same engine templates, which a unit
#   emits once instead of once per file, and that halves the build of the
#   tests from scratch. File-local helpers therefore need names of their own,
#   and a fixture in an unnamed namespace is no longer in the unit's main file,
#   which GCC would warn about for every test of it.
function(zc_test_program target)
  target_compile_options(${target} PRIVATE ${ZC_WARNINGS} $<$<CONFIG:Debug>:-O0> -Wno-subobject-linkage)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h> <algorithm> <cmath> <cstddef> <cstdint> <functional> <limits> <memory> <optional> <string>
    <string_view> <utility> <vector>
    "${PROJECT_SOURCE_DIR}/engine/foundation/core/Result.h" "${PROJECT_SOURCE_DIR}/engine/foundation/core/String.h")
endfunction()

# zc_subsystem_tests(NAME LIBS ...)
#   builds NAME_tests from tests/NAME/*.cpp and registers its suites with CTest.
function(zc_subsystem_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  # Shared test helpers live in tests/support/ and are included as "support/...".
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  zc_test_program(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE zc_${name} ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    ZC_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZC_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  zc_discover_test_suites(${name}_tests)
endfunction()

# zc_discover_test_suites(TARGET [TIMEOUT seconds] [LABELS label...])
#   registers one CTest test per GoogleTest suite of TARGET, named "Suite.*",
#   which runs the suite's tests in one process. A process per test cost more
#   than most tests do: a sanitized test program takes about 0.2 s of processor
#   time to start, and a suite's shared fixture (a loaded map, a virtual X
#   server) was made again for every test. The suites are listed after each
#   link, as gtest_discover_tests lists tests; the program's
#   CROSSCOMPILING_EMULATOR, if any, runs the listing and the suites.
#   A suite's cost lets CTest start long suites first on a build that has no
#   timings yet: its number of tests, or what zc_test_suite_costs gives it.
function(zc_discover_test_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      "-DPROGRAM=$<TARGET_FILE:${target}>" "-DEMULATOR=${emulator}" "-DOUTPUT=${listing}"
      "-DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}" "-DTIMEOUT=${ARG_TIMEOUT}" "-DLABELS=${ARG_LABELS}"
      "-DCOSTS=$<TARGET_PROPERTY:${target},ZC_SUITE_COSTS>"
      -P ${PROJECT_SOURCE_DIR}/cmake/ZandrivelListTestSuites.cmake
    BYPRODUCTS ${listing}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${listing}\")\n"
    "  include(\"${listing}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# zc_test_suite_costs(TARGET Suite=seconds ...)
#   the suites of TARGET that take far longer than their number of tests says,
#   with their time in the sanitized build: on two cores a long suite started
#   last runs on alone.
function(zc_test_suite_costs target)
  set_property(TARGET ${target} APPEND PROPERTY ZC_SUITE_COSTS ${ARGN})
endfunction()

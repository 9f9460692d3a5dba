# Script mode: lists PROGRAM's GoogleTest suites and writes OUTPUT, which adds
# one CTest test per suite (see zc_discover_test_suites).
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${status}):\n${listing}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(count_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

foreach(entry IN LISTS COSTS)
  if(entry MATCHES "^(.+)=([0-9]+)$")
    set(count_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  # Disabled suites are listed but run nothing.
  if(suite MATCHES "^DISABLED_|/DISABLED_")
    continue()
  endif()
  set(name "${suite}.*")
  string(APPEND script
    "add_test([==[${name}]==] ${EMULATOR} [==[${PROGRAM}]==] [==[--gtest_filter=${name}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " TIMEOUT ${TIMEOUT} COST ${count_${suite}}")
  if(LABELS)
    string(APPEND script " LABELS [==[${LABELS}]==]")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE ${OUTPUT} "${script}")

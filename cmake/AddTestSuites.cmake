# Registers the tests of one GoogleTest binary with ctest, one entry per test suite: the suite's
# tests run in one process, which spares the start of a sanitizer process for every test (most of
# the test run's time when each test had its own). Run after the binary is linked; writes OUT,
# which ctest includes.
#   EXE     the test binary          PREFIX  the entries' first word (the binary's subsystem)
#   OUT     the file to write        WINDOW  the suites of window tests, separated by commas: each of
#                                             their tests runs alone, started first, for up to an hour
# A test that skips fails its suite's entry: only a window test may skip (where no X server can be
# had), and it is then reported as skipped.
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${EXE} --gtest_list_tests RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
string(REPLACE "," ";" window_suites "${WINDOW}")
set(environment "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
set(content "")
set(suite "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  if(line MATCHES "^[^ ].*\\.[ ]*$")
    string(STRIP "${line}" suite)
    string(REGEX REPLACE "\\.$" "" suite "${suite}")
    if(NOT suite IN_LIST window_suites)
      set(entry "${PREFIX}.${suite}")
      string(APPEND content "add_test([==[${entry}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${entry}]==] PROPERTIES ENVIRONMENT [==[${environment}]==]"
        " FAIL_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    endif()
  elseif(line MATCHES "^  [^ ]" AND suite IN_LIST window_suites)
    string(STRIP "${line}" test)
    set(entry "${PREFIX}.${suite}.${test}")
    string(APPEND content "add_test([==[${entry}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.${test}]==])\n"
      "set_tests_properties([==[${entry}]==] PROPERTIES ENVIRONMENT [==[${environment}]==]"
      " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT 3600 COST 100000)\n")
  endif()
endforeach()
file(WRITE ${OUT} "${content}")

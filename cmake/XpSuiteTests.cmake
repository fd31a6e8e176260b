# xp_add_suite_tests(TARGET [ENVIRONMENT list])
#
# Registers the GoogleTest program TARGET with CTest a few tests at a time:
# after every link the program lists its tests, and each CTest entry runs up
# to XP_TESTS_PER_PROCESS tests of one suite in one process (a suite's tests
# share their fixture and run one after another, as GoogleTest runs them
# anyway). Starting a sanitized test program costs most of a second of CPU,
# so one process per test spent more on starting than many tests take; one
# process for the whole program would leave the processors idle behind its
# slowest suite.
set(XP_TESTS_PER_PROCESS 8 CACHE STRING "Tests of one suite that one CTest entry runs in one process")

function(xp_add_suite_tests target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  # The environment travels as one argument: its entries joined by "|".
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  # In a ThreadSanitizer build every entry reads the suppressions of
  # tests/tsan.supp, put in front of whatever TSAN_OPTIONS the caller set
  # (the caller's own options come later and win): a test, and a program it
  # starts as a child (which inherits the environment), report the same
  # races whether the test command started them or somebody by hand. (The
  # sanitizers also take ":" between two options, and it is not trimmed.)
  # The path is quoted: the sanitizers part their options at blanks, and a
  # checkout may lie in a folder whose name holds them.
  set(modification "")
  if(XP_TSAN)
    set(suppressions "${CMAKE_SOURCE_DIR}/tests/tsan.supp")
    set(quote "\"")
    if(suppressions MATCHES "\"")
      set(quote "'")
    endif()
    set(modification "TSAN_OPTIONS=string_prepend:suppressions=${quote}${suppressions}${quote}:")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "CTEST_FILE=${listing}"
            -D "TEST_ENVIRONMENT=${environment}" -D "TEST_ENVIRONMENT_MODIFICATION=${modification}"
            -D "TESTS_PER_PROCESS=${XP_TESTS_PER_PROCESS}"
            -P ${CMAKE_SOURCE_DIR}/cmake/XpSuiteTestsList.cmake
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

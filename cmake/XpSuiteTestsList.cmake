cmake_policy(SET CMP0007 NEW)

# Run by xp_add_suite_tests after a test program is linked: writes CTEST_FILE
# with one CTest entry for every TESTS_PER_PROCESS tests of a suite of
# TEST_EXECUTABLE. TEST_ENVIRONMENT is the entries' environment,
# TEST_ENVIRONMENT_MODIFICATION (one entry, may be empty) a change to the
# caller's environment they make. Each entry carries the program's name as
# its label, so that one program's entries run alone (ctest -L base_tests).
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${result}):\n${output}")
endif()

string(REPLACE "|" ";" TEST_ENVIRONMENT "${TEST_ENVIRONMENT}")
get_filename_component(program "${TEST_EXECUTABLE}" NAME)

# Bracket arguments keep names with any character whole.
function(xp_flush_chunk)
  if(chunk)
    list(JOIN chunk ":" filter)
    set(name "${suite}")
    if(chunk_index GREATER 0 OR more)
      math(EXPR shown "${chunk_index} + 1")
      set(name "${suite}:${shown}")
    endif()
    xp_write_entry("${name}" "${filter}")
    set(script "${script}" PARENT_SCOPE)
  endif()
endfunction()

# One entry NAME running the tests of FILTER.
function(xp_write_entry name filter)
  set(labels "${program}")
  # A window manager's answers come late on a loaded machine, and the
  # tests under one wait for its answers to settle: each runs in an entry
  # of its own (see xp_write_suite), with nothing beside it, and is
  # labelled so that the test command can run these entries on their own
  # once nothing else runs.
  if(filter MATCHES "UnderA(Real)?WindowManager")
    list(APPEND labels window_manager)
  endif()
  string(APPEND script
         "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[${TEST_ENVIRONMENT}]==] "
         "LABELS [==[${labels}]==])\n")
  if(filter MATCHES "UnderA(Real)?WindowManager")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES RUN_SERIAL TRUE)\n")
  endif()
  if(TEST_ENVIRONMENT_MODIFICATION)
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT_MODIFICATION "
                         "[==[${TEST_ENVIRONMENT_MODIFICATION}]==])\n")
  endif()
  set(script "${script}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(script "")
set(suite "")
set(tests "")
# Each suite's tests are gathered, then cut into chunks.
macro(xp_write_suite)
  if(suite AND NOT suite MATCHES "^DISABLED_" AND tests)
    set(chunk "")
    set(chunk_index 0)
    set(position 0)
    # A test under a window manager is an entry of its own, named after
    # it: it runs with nothing beside it, and its suite's other tests need
    # not wait with it.
    set(alone "")
    foreach(test IN LISTS tests)
      if(test MATCHES "UnderA(Real)?WindowManager")
        list(APPEND alone "${test}")
      endif()
    endforeach()
    if(alone)
      list(REMOVE_ITEM tests ${alone})
      foreach(test IN LISTS alone)
        xp_write_entry("${suite}.${test}" "${suite}.${test}")
      endforeach()
    endif()
    list(LENGTH tests count)
    foreach(test IN LISTS tests)
      list(APPEND chunk "${suite}.${test}")
      math(EXPR position "${position} + 1")
      list(LENGTH chunk size)
      if(size EQUAL TESTS_PER_PROCESS)
        set(more FALSE)
        if(position LESS count)
          set(more TRUE)
        endif()
        xp_flush_chunk()
        set(chunk "")
        math(EXPR chunk_index "${chunk_index} + 1")
      endif()
    endforeach()
    set(more FALSE)
    xp_flush_chunk()
  endif()
endmacro()

foreach(line IN LISTS lines)
  # Comments stand behind "  #" (parameters of typed and value tests).
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^  +([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      list(APPEND tests "${test}")
    endif()
  elseif(line MATCHES "^([^ ].*)\\.$")
    set(next_suite "${CMAKE_MATCH_1}")
    xp_write_suite()
    set(suite "${next_suite}")
    set(tests "")
  endif()
endforeach()
xp_write_suite()

file(WRITE "${CTEST_FILE}" "${script}")

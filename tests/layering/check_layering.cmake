# Configures the small module stack of project/ once per case and checks that
# the build accepts a stack ordered from the bottom up and refuses every
# dependency on a module that is not below.
#
#   cmake -DXP_SOURCE_DIR=<tree> -DXP_WORK_DIR=<dir> -P check_layering.cmake
cmake_policy(VERSION 3.25)
set(cases
    "ordered|0|"
    "higher_dep|1|Module 'imaging' may not depend on 'engine'"
    "same_rank_dep|1|Module 'pellora' may not depend on 'tessaro'"
    "linked_later|1|Module 'records' may not depend on 'framework' \\(target_link_libraries\\)"
    "browsers_apart|1|Module 'tessaro_browser' may not depend on 'browser'"
    "unranked_module|1|Module 'gadgets' has no place in the stack"
    "other_browser|1|'tessaro' reaches 'browser'")
set(failed 0)
set(passed 0)
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 mustFail)
  list(LENGTH fields count)
  set(expected "")
  if(count GREATER 2)
    list(GET fields 2 expected)
  endif()
  set(build ${XP_WORK_DIR}/${name})
  file(REMOVE_RECURSE ${build})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/project -B ${build}
            -DXP_SOURCE_DIR=${XP_SOURCE_DIR} -DXP_LAYER_CASE=${name}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(ok TRUE)
  if(mustFail AND result EQUAL 0)
    set(ok FALSE)
  elseif(NOT mustFail AND NOT result EQUAL 0)
    set(ok FALSE)
  elseif(expected AND NOT err MATCHES "${expected}")
    set(ok FALSE)
  endif()
  if(ok)
    math(EXPR passed "${passed} + 1")
  else()
    math(EXPR failed "${failed} + 1")
    message("case ${name}: configure answered ${result}, expected failure: ${mustFail}\n${err}")
  endif()
endforeach()
message("${passed} passed, ${failed} failed")
if(failed)
  message(FATAL_ERROR "the module stack check let a case through")
endif()

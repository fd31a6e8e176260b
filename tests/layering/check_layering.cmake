# Configures the small module stack of project/ once per case and checks that
# the build accepts a stack ordered from the bottom up and refuses every
# dependency on a module that is not below. Then holds the rooms of the two
# programs to their table (check_rooms.cmake): first small trees made here,
# each with one fault the check must find (or none), then the project's own.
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

# --- The rooms of the programs ---------------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/check_rooms.cmake)

# Each case: its name, whether the check must find a fault, what the fault's
# line must say, then its files as "path|line|line…" under a tree of its
# own. Every tree also holds a room of each kind that keeps to its row.
set(kept_files
    "pellora/src/common/Ground.cpp|#include \"pellora/common/Ground.h\"|#include \"base/XpString.h\""
    "pellora/include/pellora/common/Ground.h|#pragma once"
    "pellora/src/workspace/Shelf.cpp|#include \"pellora/workspace/Shelf.h\"|#include \"pellora/common/Ground.h\""
    "pellora/include/pellora/workspace/Shelf.h|#pragma once|#include <pellora/common/Ground.h>"
    "pellora/src/app/Shell.cpp|#include \"pellora/preview/Pane.h\"|// The shell opens the batch dialog.|#include \"pellora/batch/Batch.h\""
    "tessaro/src/document/Doc.cpp|#include \"tessaro/dialogs/Save.h\"|// The document asks the main window for its menus.|#include \"tessaro/app/Frame.h\"")
set(room_cases
    "rooms_kept|0|"
    "room_uses_higher|1|pellora/src/common/Low.cpp: room 'common' may not use 'workspace'"
    "header_uses_higher|1|pellora/include/pellora/workspace/Low.h: room 'workspace' may not use 'app'"
    "comment_not_enough|1|pellora/src/common/Low.cpp: room 'common' may not use 'browser'"
    "comment_missing|1|tessaro/src/document/Low.cpp: room 'document' uses 'app' .* without a comment"
    "comment_not_right_over|1|pellora/src/app/Low.cpp: room 'app' uses 'batch'"
    "beside_not_below|1|tessaro/src/browser/Low.cpp: room 'browser' may not use 'palettes'"
    "room_without_row|1|pellora/src/gadgets/Low.cpp: 'gadgets' is no room of pellora")
set(room_uses_higher_files
    "pellora/src/common/Low.cpp|#include \"pellora/common/Ground.h\"|#include \"pellora/workspace/Shelf.h\"")
set(header_uses_higher_files
    "pellora/include/pellora/workspace/Low.h|#pragma once|#include \"pellora/app/PipeDispatcher.h\"")
set(comment_not_enough_files
    "pellora/src/common/Low.cpp|// Panel bitmaps come from the tiles' loader.|#include \"pellora/browser/Tile.h\"")
set(comment_missing_files
    "tessaro/src/document/Low.cpp|#include \"tessaro/app/Frame.h\"")
set(comment_not_right_over_files
    "pellora/src/app/Low.cpp|// The shell opens the batch dialog.|#include \"pellora/common/Ground.h\"|#include \"pellora/batch/Batch.h\"")
set(beside_not_below_files
    "tessaro/src/browser/Low.cpp|#include \"tessaro/controls/Edit.h\"|#include \"tessaro/palettes/Bars.h\"")
set(room_without_row_files
    "pellora/src/gadgets/Low.cpp|#include \"pellora/common/Ground.h\"")

set(failed 0)
set(passed 0)
foreach(entry ${room_cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 mustFind)
  list(GET fields 2 expected)
  set(tree ${XP_WORK_DIR}/rooms/${name})
  file(REMOVE_RECURSE ${tree})
  foreach(file_entry ${kept_files} ${${name}_files})
    string(REPLACE "|" ";" lines "${file_entry}")
    list(POP_FRONT lines path)
    string(REPLACE ";" "\n" text "${lines}")
    file(WRITE ${tree}/${path} "${text}\n")
  endforeach()
  xp_check_program_rooms(${tree} faults)
  string(REPLACE ";" "\n" faultText "${faults}")
  set(ok TRUE)
  if(mustFind AND NOT faults)
    set(ok FALSE)
  elseif(NOT mustFind AND faults)
    set(ok FALSE)
  elseif(expected AND NOT faultText MATCHES "${expected}")
    set(ok FALSE)
  endif()
  if(ok)
    math(EXPR passed "${passed} + 1")
  else()
    math(EXPR failed "${failed} + 1")
    message("rooms case ${name}: a fault expected: ${mustFind} (${expected}); found:\n${faultText}")
  endif()
endforeach()
message("rooms: ${passed} passed, ${failed} failed")
if(failed)
  message(FATAL_ERROR "the rooms check let a case through")
endif()

xp_check_program_rooms(${XP_SOURCE_DIR} faults)
if(faults)
  string(REPLACE ";" "\n  " faultText "${faults}")
  message(FATAL_ERROR "a room uses a room its row in the README does not name:\n  ${faultText}")
endif()

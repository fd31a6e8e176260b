# xp_add_module(NAME DEPS lib... [TEST_DEPS lib...] [OWN_TEST_MAIN])
#
# One static library per top-level folder: sources in src/ (recursively),
# public headers in include/, unit tests in tests/ (one GoogleTest program per
# module, named <NAME>_tests). Files are picked up by glob so that adding a
# source file never needs an edit here. With OWN_TEST_MAIN the module's tests
# bring their own main (a GUI module's, which owns the QApplication).
#
# The libraries form a stack, from the bottom up:
#   platform, base, records, imaging, engine, framework, ui, uikit, browser,
#   then the deliverables pellora, tessaro and fundix.
# tessaro's own file browser (tessaro_browser) shares the rank of pellora's
# browser library: the two use the same class names for different designs,
# and the check below refuses any link between them.
# A module may depend only on modules below it; a lower module reaches a
# higher one only through an interface it owns, which the higher one
# registers at start-up. A dependency on a module of the same rank or above
# stops the configuration: the build refuses a cycle before it can form.
# Libraries that are not modules (pugixml, Qt, JPEG, helper libraries of the
# tests) are not ranked and may be used anywhere.
include(${CMAKE_CURRENT_LIST_DIR}/XpSuiteTests.cmake)

set(XP_MODULE_RANKS
    platform=0 base=1 records=2 imaging=3 engine=4 framework=5 ui=6 uikit=7 browser=8
    tessaro_browser=8 pellora=9 tessaro=9 fundix=9)

# The modules in building order.
set(XP_MODULES "")
foreach(entry ${XP_MODULE_RANKS})
  string(REGEX REPLACE "=.*" "" module "${entry}")
  list(APPEND XP_MODULES ${module})
endforeach()

# Modules whose folder is not named after them (module=folder, relative to
# the top of the tree); every other module lives in the folder of its name.
set(XP_MODULE_FOLDERS tessaro_browser=tessaro/browser)

# OUT receives the folder of module NAME.
function(xp_module_folder name out)
  set(folder ${name})
  foreach(entry ${XP_MODULE_FOLDERS})
    if(entry MATCHES "^${name}=(.+)$")
      set(folder ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# OUT receives the rank of NAME, or -1 when NAME is not a module.
function(xp_module_rank name out)
  set(rank -1)
  foreach(entry ${XP_MODULE_RANKS})
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(rank ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# Stops the configuration when module NAME depends on one of DEPS that is
# not below it. WHERE says how the dependency was declared.
function(xp_check_module_deps name where)
  xp_module_rank(${name} mine)
  if(mine EQUAL -1)
    message(FATAL_ERROR "Module '${name}' has no place in the stack of libraries: "
                        "add it to XP_MODULE_RANKS in cmake/XpModule.cmake.")
  endif()
  foreach(dep ${ARGN})
    # Link items may come wrapped, as in $<LINK_ONLY:engine>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(dep STREQUAL name)
      continue()
    endif()
    xp_module_rank("${dep}" theirs)
    if(NOT theirs EQUAL -1 AND NOT theirs LESS mine)
      message(FATAL_ERROR "Module '${name}' may not depend on '${dep}' (${where}): '${dep}' is not below "
                          "'${name}' in the stack of libraries (${XP_MODULES}). A lower library reaches a "
                          "higher one only through an interface of its own that the higher one registers.")
    endif()
  endforeach()
endfunction()

# Checks every module target once all of them exist, so that a dependency
# added after xp_add_module (target_link_libraries) is caught as well.
# OUT receives what TARGET links directly: its own links and those it hands
# to its users.
function(xp_direct_links target out)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  if(usage)
    list(APPEND links ${usage})
  endif()
  set(${out} ${links} PARENT_SCOPE)
endfunction()

function(xp_check_module_layers)
  foreach(module ${XP_MODULES})
    if(NOT TARGET ${module})
      continue()
    endif()
    xp_direct_links(${module} links)
    xp_check_module_deps(${module} "target_link_libraries" ${links})
  endforeach()
  xp_check_separate_browsers()
endfunction()

# pellora's browser library ("browser") and tessaro's file browser
# ("tessaro_browser") share class names for different designs: a program, or
# a test program, that reached both would hold two meanings of one name.
# Each program names only its own, and nothing links the other's.
set(XP_SEPARATE_LINKS "pellora:tessaro_browser" "tessaro:browser" "browser:tessaro_browser" "tessaro_browser:browser")

# OUT receives every library that TARGET reaches through its links, and
# NAMES (when given) also the names of the links that are no target here
# (imported targets are imported in the folders that use them).
function(xp_reachable_links target out)
  set(seen "")
  set(names "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current IN_LIST seen OR current IN_LIST names)
      continue()
    endif()
    list(APPEND names ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    xp_direct_links(${current} direct)
    list(APPEND pending ${direct})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} ${names} PARENT_SCOPE)
  endif()
endfunction()

function(xp_check_separate_browsers)
  foreach(pair ${XP_SEPARATE_LINKS})
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 module)
    list(GET pair 1 other)
    foreach(target ${module} ${module}_tests)
      if(TARGET ${target})
        xp_reachable_links(${target} reached)
        if(other IN_LIST reached)
          message(FATAL_ERROR "'${target}' reaches '${other}': pellora's browser library and tessaro's "
                              "file browser share class names and never meet in one program.")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# The test programs' files are compiled several to a unit: their own code is
# small and unoptimised, and parsing the headers (Qt's, GoogleTest's and the
# module's) took two thirds of each compile. Each test file keeps its names in
# a namespace of its own, so that files compiled together cannot clash. GCC
# warns of a test class whose base is a file's unnamed fixture as soon as the
# file is not the unit's main file, which is how every test works.
#
# The units are written here rather than by CMake's own unity build, whose
# units name their files by absolute path: ours name them from the top of the
# tree, so that a unit's text, and so its entry in the compiler cache, is the
# same in every checkout.
option(XP_UNITY_TESTS "Compile the test programs' files several to a unit" ON)
set(XP_UNITY_TEST_BATCH 8 CACHE STRING "Test files compiled in one unit")

function(xp_unity_test_program target)
  if(NOT XP_UNITY_TESTS)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(units "")
  set(unit_text "")
  set(in_unit 0)
  set(index 0)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE absolute)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${absolute}" NORMALIZE inside)
    if(NOT inside OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    # The JPEG library's header defines FAR and NEAR, which name constants
    # of the window layout in the files after it.
    string(APPEND unit_text "#include \"${relative}\"\n#undef FAR\n#undef NEAR\n")
    set_source_files_properties(${absolute} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR in_unit "${in_unit} + 1")
    if(in_unit EQUAL XP_UNITY_TEST_BATCH)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/xp_unity/${target}_${index}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${unit_text}")
      list(APPEND units ${unit})
      math(EXPR index "${index} + 1")
      set(unit_text "")
      set(in_unit 0)
    endif()
  endforeach()
  if(in_unit GREATER 0)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/xp_unity/${target}_${index}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${unit_text}")
    list(APPEND units ${unit})
  endif()
  target_sources(${target} PRIVATE ${units})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# xp_test_paths(TARGET NAME VALUE [NAME VALUE ...]): TARGET, a test program,
# is built with the paths of things it reads (resources in the source tree,
# programs of the build) as constants NAME, declared in tests/XpTestPaths.h
# and defined in a file generated for it. They are not compile definitions:
# a definition holding the checkout's path would set every file of the
# program apart in the compiler cache, in each checkout. A VALUE may hold
# generator expressions.
function(xp_test_paths target)
  set(text "// Generated by xp_test_paths: the paths ${target} is built with.\n#include \"XpTestPaths.h\"\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    string(APPEND text "const char ${name}[] = \"${value}\";\n")
  endwhile()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/xp_test_paths/${target}_paths.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "${text}")
  target_sources(${target} PRIVATE ${file})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endfunction()

function(xp_add_module name)
  cmake_parse_arguments(ARG "OWN_TEST_MAIN" "" "DEPS;TEST_DEPS" ${ARGN})
  xp_check_module_deps(${name} "DEPS of xp_add_module" ${ARG_DEPS})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()

  if(XP_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      add_executable(${name}_tests ${test_sources})
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                       ${CMAKE_SOURCE_DIR}/tests)
      set(test_main xp_test_main)
      if(ARG_OWN_TEST_MAIN)
        set(test_main "")
      endif()
      target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock ${test_main})
      target_compile_options(${name}_tests PRIVATE ${XP_TEST_CODE_OPTIONS})
      xp_unity_test_program(${name}_tests)
      xp_add_suite_tests(${name}_tests
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
    endif()
  endif()
endfunction()

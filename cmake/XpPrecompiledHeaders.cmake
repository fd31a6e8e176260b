# Precompiled headers: the standard library, Qt's widget headers and, in
# the test programs, GoogleTest. Parsing these takes most of a file's compile
# time (the test programs' files are small and not optimised), so a build
# compiles them once instead of once per file.
#
# The targets that use Qt's widgets compile their own header each: they
# differ in flags the compiler insists on matching (position-independent
# code, definitions), so sharing one would be refused.
#
# The targets below the window layer (the libraries up to the framework,
# their test programs, the test-file generators and the fuzz targets) share
# a header of the standard library (and GoogleTest in the test programs):
# one for the libraries and programs, one for the test programs, which are
# not optimised, and one each for libraries built as position-independent
# code. A target that reaches Qt there (the platform layer) compiles its own,
# as Qt adds flags of its own. Loading the header costs a fraction of a
# second, where parsing the standard library took most of such a file's
# compile: the libraries up to the engine and their test programs built in
# a fifth less CPU time from an empty cache under ThreadSanitizer, and in a
# third less in the fuzz build.
#
# Files compiled with options of their own keep compiling without a header
# (a header is refused when, say, the handling of signed overflow differs).
# Nothing may rely on the header for its includes: the GCC build has none.
#
# Only clang builds use them by default (the ThreadSanitizer and fuzz builds):
# clang loads its header in a fraction of a second, and a test program's file
# of the window layer compiles in half the time or less. GCC 12 spends
# several seconds of CPU loading a header of this size for every file, which
# is as much as parsing the headers costs: measured on the sanitizer build,
# files compiled no faster or slower with it.
#
# ccache caches both the headers and the files that use them (it needs the
# sloppiness "pch_defines,time_macros"; clang is given -fno-pch-timestamp).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(xp_pch_default ON)
else()
  set(xp_pch_default OFF)
endif()
option(XP_PCH "Compile the heavy common headers once per target" ${xp_pch_default})

set(XP_PCH_STD_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdlib> <cstring>
    <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <new> <optional> <set>
    <string> <string_view> <thread> <utility> <vector>)
# The shared header of the targets below the window layer: the Qt targets'
# list and the further headers those libraries use most.
set(XP_PCH_LOWER_HEADERS
    ${XP_PCH_STD_HEADERS} <cerrno> <cstddef> <cstdio> <limits> <random> <span> <sstream> <type_traits>)
set(XP_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
set(XP_PCH_QT_HEADERS
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu>
    <QMouseEvent> <QPainter> <QPointer> <QPushButton> <QString> <QTimer> <QVBoxLayout> <QWidget>)

# Whether TARGET reaches Qt's widget library through its links (Qt's targets
# are imported in the folders that use them, so they are matched by name).
function(xp_uses_qt_widgets target out)
  xp_reachable_links(${target} reached names)
  if("Qt6::Widgets" IN_LIST names)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# Without its time stamp, clang's header is the same for the same input,
# which ccache needs to reuse it and the files that include it.
function(xp_pch_without_timestamp target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# A file compiled with options of its own cannot use its target's header.
function(xp_pch_skip_own_options target)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# xp_precompile_headers(TARGET [TESTS] [HEADERS header...]): TARGET compiles
# its own header of HEADERS (the standard library and Qt's widget headers
# when not given); TESTS adds GoogleTest's headers.
function(xp_precompile_headers target)
  cmake_parse_arguments(ARG "TESTS" "" "HEADERS" ${ARGN})
  if(NOT XP_PCH OR NOT TARGET ${target})
    return()
  endif()
  set(headers ${ARG_HEADERS})
  if(NOT headers)
    set(headers ${XP_PCH_STD_HEADERS} ${XP_PCH_QT_HEADERS})
  endif()
  if(ARG_TESTS)
    list(APPEND headers ${XP_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  xp_pch_without_timestamp(${target})
  xp_pch_skip_own_options(${target})
endfunction()

# OUT receives the names of the libraries whose usage requirements reach
# TARGET's compile lines: its own links and what each of them hands on to its
# users, without what a static library hands only to the linker.
function(xp_compile_links target out)
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending "")
  endif()
  set(names "")
  while(pending)
    list(POP_FRONT pending current)
    if(current MATCHES "^\\$<LINK_ONLY:" OR current IN_LIST names)
      continue()
    endif()
    list(APPEND names ${current})
    if(TARGET ${current})
      get_target_property(usage ${current} INTERFACE_LINK_LIBRARIES)
      if(usage)
        list(APPEND pending ${usage})
      endif()
    endif()
  endwhile()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# NAME compiles the shared header of the targets below the window layer with
# the flags they have in common: the directory's options, the test programs'
# options with TESTS (GoogleTest's headers too), position-independent code
# with PIC. Made when a first target needs it.
function(xp_shared_header_target name tests pic)
  if(TARGET ${name})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/xp_pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the shared precompiled header.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE Threads::Threads)
  set(headers ${XP_PCH_LOWER_HEADERS})
  if(tests)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
    target_compile_options(${name} PRIVATE ${XP_TEST_CODE_OPTIONS})
    list(APPEND headers ${XP_PCH_TEST_HEADERS})
  endif()
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ${pic})
  target_precompile_headers(${name} PRIVATE ${headers})
  xp_pch_without_timestamp(${name})
endfunction()

# Gives TARGET, which does not use Qt's widgets, the shared header its flags
# allow, or a header of its own when Qt reaches its compile lines.
function(xp_share_lower_headers target)
  get_target_property(type ${target} TYPE)
  xp_compile_links(${target} links)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options "")
  endif()
  # A test program: GoogleTest and the test programs' options.
  set(tests OFF)
  if(type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST links)
    set(tests ON)
    foreach(option ${XP_TEST_CODE_OPTIONS})
      if(NOT option IN_LIST options)
        set(tests OFF)
      endif()
    endforeach()
  endif()
  # Options of the test programs on a target that is none: a header of its own.
  set(own OFF)
  if(NOT tests AND XP_TEST_CODE_OPTIONS)
    foreach(option ${XP_TEST_CODE_OPTIONS})
      if(option IN_LIST options)
        set(own ON)
      endif()
    endforeach()
  endif()
  list(FILTER links INCLUDE REGEX "^Qt6?::")
  if(links OR own)
    # A header of its own pays only over several files.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 4)
      return()
    endif()
    if(tests)
      xp_precompile_headers(${target} TESTS HEADERS ${XP_PCH_LOWER_HEADERS})
    else()
      xp_precompile_headers(${target} HEADERS ${XP_PCH_LOWER_HEADERS})
    endif()
    return()
  endif()
  # An executable's position-independent code is the compiler's default.
  get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
  if(NOT pic OR type STREQUAL "EXECUTABLE")
    set(pic OFF)
  else()
    set(pic ON)
  endif()
  set(donor xp_pch_std)
  if(tests)
    string(APPEND donor _tests)
  endif()
  if(pic)
    string(APPEND donor _pic)
  endif()
  xp_shared_header_target(${donor} ${tests} ${pic})
  target_precompile_headers(${target} REUSE_FROM ${donor})
  xp_pch_skip_own_options(${target})
endfunction()

# OUT receives every target defined in folder DIR and the folders below it.
function(xp_folder_targets dir out)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    xp_folder_targets(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every module that uses Qt's widgets, and its test program, their
# headers, and every other compiled target outside the window layer the
# shared ones.
function(xp_precompile_module_headers)
  if(NOT XP_PCH)
    return()
  endif()
  set(widget_targets "")
  foreach(module ${XP_MODULES})
    foreach(target ${module} ${module}_tests)
      if(TARGET ${target})
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
          xp_uses_qt_widgets(${target} qt)
          if(qt)
            list(APPEND widget_targets ${target})
          endif()
        endif()
      endif()
    endforeach()
    if(${module} IN_LIST widget_targets)
      xp_precompile_headers(${module})
    endif()
    if(${module}_tests IN_LIST widget_targets)
      xp_precompile_headers(${module}_tests TESTS)
    endif()
  endforeach()

  xp_folder_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR target MATCHES "^xp_pch_std")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reused)
      continue()
    endif()
    xp_uses_qt_widgets(${target} qt)
    if(NOT qt)
      xp_share_lower_headers(${target})
    endif()
  endforeach()
endfunction()

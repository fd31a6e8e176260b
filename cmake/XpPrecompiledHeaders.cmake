# Precompiled headers for the targets that use Qt's widgets: the standard
# library, Qt's widget headers and, in the test programs, GoogleTest. Parsing
# these takes most of such a file's compile time (the test programs' files are
# small and not optimised), so a build compiles them once per target instead
# of once per file. The libraries below the window layer do not get one:
# loading a precompiled header costs a few seconds of its own, about what
# parsing their lighter headers costs.
#
# Each target compiles its own header: the targets differ in flags the
# compilers insist on matching (optimisation, position-independent code,
# sanitizer options, definitions), so sharing one would be refused. Files
# with options of their own keep compiling without one, for the same reason.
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

# xp_precompile_headers(TARGET [TESTS]): TESTS adds GoogleTest's headers.
function(xp_precompile_headers target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT XP_PCH OR NOT TARGET ${target})
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  xp_uses_qt_widgets(${target} qt)
  if(NOT qt)
    return()
  endif()
  set(headers ${XP_PCH_STD_HEADERS} ${XP_PCH_QT_HEADERS})
  if(ARG_TESTS)
    list(APPEND headers ${XP_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # Without its time stamp, clang's header is the same for the same input,
  # which ccache needs to reuse it and the files that include it.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  # A file compiled with options of its own cannot use the target's header.
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Gives every module that uses Qt's widgets, and its test program, their headers.
function(xp_precompile_module_headers)
  foreach(module ${XP_MODULES})
    xp_precompile_headers(${module})
    xp_precompile_headers(${module}_tests TESTS)
  endforeach()
endfunction()

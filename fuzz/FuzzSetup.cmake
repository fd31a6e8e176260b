# Instruments every library of a fuzz build for coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer. Included by the top-level CMakeLists.txt before
# the modules are added, so the code under test is built the same way as the
# fuzz targets themselves (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "XP_BUILD_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(XP_SANITIZE)
  # The sanitizer build that runs the tests builds the fuzz targets too, so
  # that the test command compiles everything once: its code gets libFuzzer's
  # edge counters only. Comparison hooks on every compare of the image code
  # would slow each test run for a gain the short runs of the test command
  # hardly see; a long campaign uses a fuzz build of its own, which has them.
  add_compile_options(-fsanitize-coverage=inline-8bit-counters,pc-table)
else()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

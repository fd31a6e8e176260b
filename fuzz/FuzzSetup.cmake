# Instruments every library of a fuzz build for coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer. Included by the top-level CMakeLists.txt before
# the modules are added, so the code under test is built the same way as the
# fuzz targets themselves (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "XP_BUILD_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

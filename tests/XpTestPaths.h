#pragma once
// The paths a test program is built with: the resources it reads where they
// lie in the source tree, and the programs and files of the build it starts
// or loads. Each test program's build generates the file that defines the
// ones it uses (xp_test_paths in cmake/XpModule.cmake); they are constants
// rather than compile definitions so that no compiled file holds the path of
// the checkout it was built in.

// ui_tests
extern const char UI_TEST_FRAMEWORK_RESOURCES[];
// browser_tests
extern const char BROWSER_TEST_FRAMEWORK_RESOURCES[];
extern const char BROWSER_TEST_PELLORA_RESOURCES[];
// framework_tests
extern const char BF_TEST_RESOURCE_DIR[];
extern const char BF_TEST_SOURCE_ROOT[];
// tessaro_tests
extern const char TESSARO_TEST_RESOURCES[];
extern const char TESSARO_TEST_BITMAPS[];
extern const char TESSARO_TEST_PROGRAM[];
// pellora_tests
extern const char PELLORA_TEST_RESOURCES[];
extern const char PELLORA_TEST_FRAMEWORK_RESOURCES[];
extern const char PELLORA_TEST_PROGRAM[];
extern const char PELLORA_TEST_CONVERTER[];
// fundix_tests
extern const char FDX_LIBRARY_PATH[];

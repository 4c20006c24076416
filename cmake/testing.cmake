# GoogleTest for the unit tests beside the code, and the independent readers
# of TI files and of the calculator's characters (native builds only), so
# that a mistake shared by the code and its tests cannot hide.
#
# Debian's GoogleTest is built for this machine only: a cross build builds
# it from its source, and runs the unit tests under the emulator.
if(CMAKE_CROSSCOMPILING)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TIFILES2 REQUIRED IMPORTED_TARGET tifiles2)
  pkg_check_modules(TICONV REQUIRED IMPORTED_TARGET ticonv)
endif()
include(GoogleTest)

# The fixtures that the unit tests share with the end-to-end tests.
add_library(wexal_test_fixtures INTERFACE)
target_include_directories(wexal_test_fixtures INTERFACE ${PROJECT_SOURCE_DIR}/tests/support)

# A unit-test program: `name` from `sources`, linked with `libraries`.
function(wexal_unit_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} wexal_test_fixtures wexal_warnings
                                        GTest::gtest_main)
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

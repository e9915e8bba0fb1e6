# GoogleTest for the tests, built by the compiler and the standard library
# that build the tree. Debian's libgtest-dev holds it built for libstdc++,
# which g++ and clang++ both link; with libc++, and in the Windows build, it
# is built here from the sources that the same package installs (Debian's
# googletest package), or from VXTRACT_GOOGLETEST_SOURCE.
# Gives GTest::gtest and GTest::gtest_main.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

check_cxx_source_compiles([[
#include <cstddef>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() { return 0; }
]] VXTRACT_WITH_LIBCXX)

find_path(VXTRACT_GOOGLETEST_SOURCE NAMES googletest/src/gtest-all.cc
  PATHS /usr/src/googletest NO_CMAKE_FIND_ROOT_PATH
  DOC "GoogleTest's sources, for a build whose standard library Debian's libgtest-dev does not fit")

function(vxtract_googletest_from_source)
  if(TARGET GTest::gtest_main)
    return()
  endif()
  if(NOT VXTRACT_GOOGLETEST_SOURCE)
    message(FATAL_ERROR "this build needs GoogleTest built from its sources: install Debian's "
      "googletest package or set VXTRACT_GOOGLETEST_SOURCE")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VXTRACT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

# The tests of the native build.
function(vxtract_find_googletest)
  if(VXTRACT_WITH_LIBCXX)
    vxtract_googletest_from_source()
  else()
    find_package(GTest REQUIRED)
  endif()
endfunction()

# How test programs and their fixtures are compiled. The test sources are
# most of the tree and most of the build time; half of each file's compile
# time is reading GoogleTest, so targets of many files share one
# precompiled copy of it, and their own code (not what is measured) is
# optimised lightly: the core they test keeps the build's own flags.

option(KOBRU_TEST_PCH "Precompile GoogleTest and the standard headers for the test programs" ON)

# kobru_test_target(<target> [PCH]): PCH for targets of several files (a
# precompiled header costs about one file's compile).
function(kobru_test_target target)
  cmake_parse_arguments(arg "PCH" "" "" ${ARGN})
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O1)
  endif()
  if(KOBRU_SANITIZE)
    # The core is checked with both sanitizers; on the test code the undefined
    # behaviour checks mostly add static data (dozens of MB that every process,
    # and every death test's child, must relocate at start-up).
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  if(arg_PCH AND KOBRU_TEST_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <algorithm> <cmath> <cstdio> <cstring>
                              <fstream> <functional> <map> <memory> <sstream> <string> <vector>)
    # ccache caches files compiled with a precompiled header only when told
    # that its timestamps and predefined macros do not matter.
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
                   ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
  endif()
endfunction()

# Environment of every test process: idle OpenMP threads sleep instead of
# spinning on a core that another test was given.
set(KOBRU_TEST_ENVIRONMENT "OMP_WAIT_POLICY=passive")

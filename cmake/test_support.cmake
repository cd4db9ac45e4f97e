# How test programs and their fixtures are compiled. The test sources are
# most of the tree and most of the build time, and most of a test file's
# compile time is the optimiser working through the expanded assertions: the
# tests' own code is optimised lightly (-Og: a third less compile time than
# -O1, as little as -O0, with the tests as quick as at -O1), while the core
# they test keeps the build's own flags. (A precompiled
# GoogleTest was measured too: it saved no compile time worth its 80 MB.)
# Under the sanitizers the test programs' own sources are not optimised at
# all: instrumented, -O0 compiles a test file in about 60 % of the time of
# -O1, and the time of a test is spent in the core, which keeps -O1.
# (-O0 in the plain pass was measured: tests that loop in their own code,
# building grids or reading files back, ran two to five times slower.)

# kobru_test_target(<target>): a test program or fixture library.
function(kobru_test_target target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -Og)
  endif()
  get_target_property(type ${target} TYPE)
  if(KOBRU_SANITIZE AND type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(KOBRU_SANITIZE)
    # The core is checked with both sanitizers; on the test code the undefined
    # behaviour checks mostly add static data (dozens of MB that every process,
    # and every death test's child, must relocate at start-up).
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# kobru_unity_sources(<target>): the test files of a program compiled a few
# to a unit. Each test file includes GoogleTest and the core's headers, and
# reading them is half or more of its compile time: compiled together, they
# are read once per unit. Helpers of a test file have names of their own in
# the program (shared ones are in tests/support).
set(KOBRU_TEST_UNITY_BATCH 16 CACHE STRING "Test files compiled together in one unit (0: one by one)")
function(kobru_unity_sources target)
  if(KOBRU_TEST_UNITY_BATCH GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KOBRU_TEST_UNITY_BATCH})
    # A test file's fixture lives in an anonymous namespace and its tests
    # derive from it: fine in one unit, but GCC takes an included file for a
    # header shared by several units and warns.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Environment of every test process: idle OpenMP threads sleep instead of
# spinning on a core that another test was given.
set(KOBRU_TEST_ENVIRONMENT "OMP_WAIT_POLICY=passive")

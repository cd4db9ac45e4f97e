# The tests that start OpenMP threads: a GoogleTest pattern of their names
# (suite.test, with the instantiation and parameter names where there are
# some), and the largest team they start. CTest gives each such test that many
# cores, so that it never runs more threads than the machine has cores; the
# test programs fail a test that starts more threads than declared here. A
# test that starts threads, in a new file too, adds its line.
set(KOBRU_THREADED_TESTS
  "Forms/FastFlowFlume.*/Threads2" 2
  "Forms/FlumeEndToEnd.*/Threads2" 2
)

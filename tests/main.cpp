// Entry of the test programs: one OpenMP thread unless a test asks for more,
// and a check that a test which starts threads says so in its name, where
// CTest reads how many cores to give it (tests/CMakeLists.txt).
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

namespace {

// Threads of this process now (Linux); 0 where that cannot be read.
int processThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

// The cores a test declares: N for a name with "ThreadsN" in it, else one.
int declaredThreads(const ::testing::TestInfo& test) {
    static const std::regex threads("Threads([0-9]+)");
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::smatch m;
    return std::regex_search(name, m, threads) ? std::stoi(m[1]) : 1;
}

// CTest runs one test per process and gives it the cores its name declares:
// a test that starts more threads than that takes cores other tests were
// given, and on a busy machine its threads wait for each other at every
// barrier. Threads an earlier test of the same process left in the OpenMP
// pool are not counted against a later one.
class DeclaredThreads : public ::testing::EmptyTestEventListener {
    int before_ = 0;
    void OnTestStart(const ::testing::TestInfo&) override { before_ = processThreads(); }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const int after = processThreads();
        const int declared = declaredThreads(test);
        if (before_ > 0 && after > before_ && after > declared)
            ADD_FAILURE() << "this test leaves " << after << " threads running but its name declares " << declared
                          << ": put \"Threads" << after << "\" in its name so that CTest gives it the cores";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A forked child that opens an OpenMP region after the parent used OpenMP
    // hangs in the runtime: death tests re-execute the binary instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The runtime's default is a thread per core of the machine; a test that
    // wants threads asks for its number (and declares it in its name).
    omp_set_num_threads(1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeclaredThreads);
    return RUN_ALL_TESTS();
}

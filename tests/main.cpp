// Entry of the test programs: one OpenMP thread unless a test asks for more,
// and, under CTest, a check that a test starts no more threads than the cores
// CTest gave it (tests/threaded_tests.cmake).
#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Threads of this process now (Linux); 0 where that cannot be read.
int processThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

// CTest runs one test per process and gives it the cores that
// tests/threaded_tests.cmake declares for it, telling the process in
// KOBRU_TEST_THREADS: a test that starts more threads than that takes cores
// other tests were given, and on a busy machine its threads wait for each
// other at every barrier. Threads an earlier test of the same process left in
// the OpenMP pool are not counted against a later one. Without the variable
// (the program run by hand) nothing is checked.
class DeclaredThreads : public ::testing::EmptyTestEventListener {
public:
    explicit DeclaredThreads(int declared) : declared_(declared) {}

private:
    int declared_;
    int before_ = 0;
    void OnTestStart(const ::testing::TestInfo&) override { before_ = processThreads(); }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const auto tooMany = [this](int after) { return before_ > 0 && after > before_ && after > declared_; };
        int after = processThreads();
        // A thread the test started and let go may still be ending (slowly
        // under the sanitizers or on a busy machine); the OpenMP pool's
        // threads stay.
        for (int wait = 0; wait < 200 && tooMany(after); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            after = processThreads();
        }
        if (tooMany(after))
            ADD_FAILURE() << "this test leaves " << after << " threads running, CTest gave it " << declared_
                          << " cores: declare \"" << test.test_suite_name() << "." << test.name() << "\" " << after
                          << " in tests/threaded_tests.cmake";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A forked child that opens an OpenMP region after the parent used OpenMP
    // hangs in the runtime: death tests re-execute the binary instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The runtime's default is a thread per core of the machine; a test that
    // wants threads asks for its number (and declares it).
    omp_set_num_threads(1);
    if (const char* declared = std::getenv("KOBRU_TEST_THREADS"))
        ::testing::UnitTest::GetInstance()->listeners().Append(new DeclaredThreads(std::atoi(declared)));
    return RUN_ALL_TESTS();
}

// Entry of the test programs: one OpenMP thread unless a test asks for more,
// under CTest a check that a test starts no more threads than the cores CTest
// gave it (tests/threaded_tests.cmake), and the style of each test's death tests.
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

// CTest runs a declared test in a process of its own and gives it the cores
// that tests/threaded_tests.cmake declares for it, telling the process in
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

// GoogleTest pattern match ('*', '?', patterns separated by ':').
bool matchesPattern(const char* pattern, const char* end, const char* name) {
    if (pattern == end) return *name == '\0';
    if (*pattern == '*') return matchesPattern(pattern + 1, end, name) || (*name && matchesPattern(pattern, end, name + 1));
    return *name && (*pattern == '?' || *pattern == *name) && matchesPattern(pattern + 1, end, name + 1);
}
bool matchesFilter(const std::string& filter, const std::string& name) {
    for (std::size_t from = 0; from <= filter.size();) {
        std::size_t to = filter.find(':', from);
        if (to == std::string::npos) to = filter.size();
        if (matchesPattern(filter.data() + from, filter.data() + to, name.c_str())) return true;
        from = to + 1;
    }
    return false;
}

// A death test's child forked from the test process (the "fast" style) is
// many times cheaper than one that runs the program again (the "threadsafe"
// style), which under the sanitizers takes half a second just to start. But a
// forked child that opens an OpenMP region after the parent started a thread
// team hangs in the runtime: a test declared to start threads, or one that
// runs where an earlier test left threads, has its children re-execute the
// program. (The case folder fixture gives a forked child the folder the test
// alone wrote, as a re-executed one has.)
class DeathTestStyle : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        const bool fork = processThreads() == 1 && !matchesFilter(KOBRU_THREADED_FILTER, name);
        GTEST_FLAG_SET(death_test_style, fork ? "fast" : "threadsafe");
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A re-executed child hears no test events: it keeps this style, which
    // runs its one death test in that very process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeathTestStyle);
    // The runtime's default is a thread per core of the machine; a test that
    // wants threads asks for its number (and declares it).
    omp_set_num_threads(1);
    if (const char* declared = std::getenv("KOBRU_TEST_THREADS"))
        ::testing::UnitTest::GetInstance()->listeners().Append(new DeclaredThreads(std::atoi(declared)));
    return RUN_ALL_TESTS();
}

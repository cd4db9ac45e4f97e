// The program's own OpenMP wait: set only when the user set none.
#include "core/run/openmp_wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Restores both variables as the test found them.
class OpenMPWait : public ::testing::Test {
protected:
    void SetUp() override {
        for (int k = 0; k < 2; ++k) {
            const char* v = std::getenv(Names[k]);
            had_[k] = v != nullptr;
            if (v) saved_[k] = v;
            unsetenv(Names[k]);
        }
    }
    void TearDown() override {
        for (int k = 0; k < 2; ++k) had_[k] ? setenv(Names[k], saved_[k].c_str(), 1) : unsetenv(Names[k]);
    }
    static constexpr const char* Names[2] = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT"};
    bool had_[2] = {};
    std::string saved_[2];
};

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

}  // namespace

TEST_F(OpenMPWait, ShortSpinUnlessTheUserChoseAWait) {
    // Without arguments to start anew with, the variable is only set.
    chooseOpenMPWait(nullptr);
    EXPECT_EQ(env("GOMP_SPINCOUNT"), OpenMPSpinCount);
    EXPECT_EQ(env("OMP_WAIT_POLICY"), "(unset)");

    struct Case {
        const char* name;
        const char* value;
    };
    const Case users[] = {{"OMP_WAIT_POLICY", "passive"}, {"GOMP_SPINCOUNT", "0"}};
    for (const Case& u : users) {
        SCOPED_TRACE(u.name);
        unsetenv("OMP_WAIT_POLICY");
        unsetenv("GOMP_SPINCOUNT");
        setenv(u.name, u.value, 1);
        char arg0[] = "never-started";
        char* argv[] = {arg0, nullptr};
        chooseOpenMPWait(argv);  // returns: nothing to choose
        EXPECT_EQ(env(u.name), u.value);
        EXPECT_EQ(env(u.name == std::string("GOMP_SPINCOUNT") ? "OMP_WAIT_POLICY" : "GOMP_SPINCOUNT"), "(unset)");
    }
}

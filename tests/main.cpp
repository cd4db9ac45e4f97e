#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A forked child that opens an OpenMP region after the parent used OpenMP
    // hangs in the runtime: death tests re-execute the binary instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}

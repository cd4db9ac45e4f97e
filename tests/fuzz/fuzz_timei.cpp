// The time series "timei" of a transient run (F 17): read by the water flow
// and by the sediment run, and used by their first time steps.
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"timei", KOBRU_FUZZ_WATER_CASE "F 17 1.0\nF 2 YW\n"},
        {"timei", KOBRU_FUZZ_SEDIMENT_CASE "F 17 1.0\nF 2 YS\n"},
    };
    return runFuzzCase(frames, data, size);
}

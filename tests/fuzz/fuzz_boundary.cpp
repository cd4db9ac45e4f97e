// The boundary files the control-file reader takes when they are there:
// "inflow", "inspace" (of a sediment case) and "cyclic" (F 174), then the run
// that uses them.
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"inflow", KOBRU_FUZZ_WATER_CASE "F 2 YW\n"},
        {"inspace", KOBRU_FUZZ_SEDIMENT_CASE "F 2 YS\n"},
        {"cyclic", KOBRU_FUZZ_WATER_CASE "F 174 1\nF 2 YW\n"},
    };
    return runFuzzCase(frames, data, size);
}

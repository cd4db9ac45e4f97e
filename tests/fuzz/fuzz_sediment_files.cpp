// The optional files of the sediment and vegetation options: "cohesion"
// (F 385), "tracer" (F 424), "bagger" (F 386) in a sediment run, "vegdata"
// (F 115) in a water flow.
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"cohesion", KOBRU_FUZZ_SEDIMENT_CASE "F 385 2 1000\nF 2 YS\n"},
        {"tracer", KOBRU_FUZZ_SEDIMENT_CASE "F 424 1\nF 2 YS\n"},
        {"bagger", KOBRU_FUZZ_SEDIMENT_CASE "F 386 2 10\nF 2 YS\n"},
        {"vegdata", KOBRU_FUZZ_WATER_CASE "F 115 1\nF 2 YW\n"},
    };
    return runFuzzCase(frames, data, size);
}

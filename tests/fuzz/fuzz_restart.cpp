// The files a run continues from: "compres", "con2res" and "fracres" (letter
// O), "bedres" and "result" (letter R), each followed by the run that goes on
// from them.
#include "fuzz/flume_controls.h"
#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFrame frames[] = {
        {"compres", KOBRU_FUZZ_WATER_CASE "F 50 1\nF 2 YOW\n"},
        {"con2res", KOBRU_FUZZ_SEDIMENT_CASE "F 2 YOS\n"},
        {"fracres", KOBRU_FUZZ_SEDIMENT_CASE "F 2 YOS\n"},
        {"bedres", KOBRU_FUZZ_SEDIMENT_CASE "F 2 YRS\n"},
        {"result", KOBRU_FUZZ_WATER_CASE "F 2 YRW\n"},
    };
    return runFuzzCase(frames, data, size);
}
